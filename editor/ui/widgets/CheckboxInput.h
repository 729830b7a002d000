#pragma once

#include "editor/ui/widgets/InputControl.h"

class QCheckBox;

namespace ridgemere {

// A checkbox at its natural size at the left of its box.
class CheckboxInput : public InputControl {
    Q_OBJECT

  public:
    explicit CheckboxInput(QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QCheckBox* checkBox() const { return checkBox_; }

    bool isChecked() const;
    // Shows the state without reporting a change.
    void setChecked(bool checked);

  signals:
    // The user ticked or cleared the box.
    void toggled(bool checked);

  private:
    QCheckBox* checkBox_;
    bool updating_ = false;
};

}  // namespace ridgemere
