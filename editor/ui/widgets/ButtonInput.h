#pragma once

#include "editor/ui/widgets/InputControl.h"

class QPushButton;

namespace ridgemere {

// A push button across the box with no caption of its own.
class ButtonInput : public InputControl {
    Q_OBJECT

  public:
    explicit ButtonInput(QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QPushButton* button() const { return button_; }

  signals:
    void triggered();

  private:
    QPushButton* button_;
};

}  // namespace ridgemere
