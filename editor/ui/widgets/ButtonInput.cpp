/*
 * Wraps a push button as an input control and passes its clicks on as triggered().
 */
#include "editor/ui/widgets/ButtonInput.h"

#include <QPushButton>

#include "editor/input/HotkeyBinding.h"

namespace ridgemere {

ButtonInput::ButtonInput(QWidget* parent) : InputControl(parent) {
    button_ = new QPushButton(this);
    HotkeyBinding::markAsInputControl(button_);
    setControl(button_, true);
    connect(button_, &QPushButton::clicked, this, &ButtonInput::triggered);
}

QWidget* ButtonInput::control() const {
    return button_;
}

void ButtonInput::activateFromLabel() {
    button_->setFocus(Qt::MouseFocusReason);
    // click() emits the button's own clicked signal, so activating the label also ends in
    // triggered(); a disabled button does nothing.
    button_->click();
}

}  // namespace ridgemere
