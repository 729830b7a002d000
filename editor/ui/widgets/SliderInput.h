#pragma once

#include "editor/ui/widgets/InputControl.h"
#include "editor/ui/widgets/SliderSteps.h"

class QSlider;

namespace ridgemere {

// A horizontal slider that moves in whole steps and reports every change while dragged. A
// value between two steps is shown at the nearer one until the user moves the slider.
class SliderInput : public InputControl {
    Q_OBJECT

  public:
    explicit SliderInput(SliderSteps steps, QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QSlider* slider() const { return slider_; }

    SliderSteps steps() const { return steps_; }
    // A new range; the shown value stays at its step if it still lies in the range.
    void setSteps(SliderSteps steps);
    // Shows `value` at its nearest step, without reporting a change.
    void setValue(double value);
    // The value of the step the slider is on.
    double value() const;

  signals:
    // The user moved the slider to a new step.
    void valueChanged(double value);

  private:
    QSlider* slider_;
    SliderSteps steps_;
    bool updating_ = false;
};

}  // namespace ridgemere
