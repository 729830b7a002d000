/*
 * Maps a QSlider's whole positions to decimal values through steps_: a drag goes out through
 * valueAt and the valueChanged signal, while setValue and setSteps come in through positionOf with
 * updating_ raised, so code that sets the slider hears no echo.
 */
#include "editor/ui/widgets/SliderInput.h"

#include <QHBoxLayout>
#include <QSlider>

namespace ridgemere {

SliderInput::SliderInput(SliderSteps steps, QWidget* parent) : InputControl(parent), steps_(steps) {
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setTracking(true);
    slider_->setSingleStep(1);
    slider_->setRange(0, steps_.lastPosition());
    // The slider's own 8 px padding.
    auto* holder = new QWidget(this);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(8, 8, 8, 8);
    holderLayout->addWidget(slider_);
    setControl(holder, true);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (!updating_) {
            emit valueChanged(steps_.valueAt(position));
        }
    });
}

QWidget* SliderInput::control() const {
    return slider_;
}

void SliderInput::activateFromLabel() {
    slider_->setFocus(Qt::MouseFocusReason);
}

void SliderInput::setSteps(SliderSteps steps) {
    // Read before steps_ is replaced, since value() converts the slider's position with the
    // current steps. At position 5 of 0 to 1 by 0.1 this is 0.5, which lands on position 2 once
    // the step is 0.25.
    const double shown = value();
    steps_ = steps;
    updating_ = true;
    slider_->setRange(0, steps_.lastPosition());
    slider_->setValue(steps_.positionOf(shown));
    updating_ = false;
}

void SliderInput::setValue(double value) {
    updating_ = true;
    slider_->setValue(steps_.positionOf(value));
    updating_ = false;
}

double SliderInput::value() const {
    return steps_.valueAt(slider_->value());
}

}  // namespace ridgemere
