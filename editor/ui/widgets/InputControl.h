#pragma once

#include <QWidget>

namespace ridgemere {

// The padded box around one form control. A click on a field's title acts on the control as a
// click on the control itself would (activateFromLabel).
class InputControl : public QWidget {
    Q_OBJECT

  public:
    // The control inside the box.
    virtual QWidget* control() const = 0;
    virtual void activateFromLabel() = 0;

  protected:
    explicit InputControl(QWidget* parent);
    // Puts the control into the box: stretched across it, or at its natural size at the left.
    void setControl(QWidget* control, bool stretch);
};

}  // namespace ridgemere
