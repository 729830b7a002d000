/*
 * Wraps a checkbox so that toggled() reports a click but not a state set through setChecked().
 */
#include "editor/ui/widgets/CheckboxInput.h"

#include <QCheckBox>

namespace ridgemere {

CheckboxInput::CheckboxInput(QWidget* parent) : InputControl(parent) {
    checkBox_ = new QCheckBox(this);
    setControl(checkBox_, false);
    connect(checkBox_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!updating_) {
            emit toggled(checked);
        }
    });
}

QWidget* CheckboxInput::control() const {
    return checkBox_;
}

void CheckboxInput::activateFromLabel() {
    checkBox_->setFocus(Qt::MouseFocusReason);
    checkBox_->click();
}

bool CheckboxInput::isChecked() const {
    return checkBox_->isChecked();
}

void CheckboxInput::setChecked(bool checked) {
    // QCheckBox emits toggled before its setChecked() returns, so the flag has to be up around the
    // call for the constructor's handler to keep quiet.
    updating_ = true;
    checkBox_->setChecked(checked);
    updating_ = false;
}

}  // namespace ridgemere
