#pragma once

#include "editor/viewport/lighting/LightingRules.h"

namespace ridgemere {

// A slider's range in whole steps, as the panels' sliders move: from `min` in steps of `step`
// up to the last step not beyond `max`. Values are decimal numbers (0.3, not
// 0.30000000000000004), as the stores keep and the titles show them.
struct SliderSteps {
    double min = 0;
    double max = 1;
    double step = 1;

    // Index of the last position; positions run from 0 to lastPosition().
    int lastPosition() const;
    // The position nearest to `value` (the higher of two equally near), within the range.
    int positionOf(double value) const;
    // The value at a position, rounded to the decimals of min and step.
    double valueAt(int position) const;
};

// value × factor without the binary noise of the product (0.3 × 100 gives 30, not
// 30.000000000000004): what a title shows for a scaled value.
double scaledForDisplay(double value, double factor);

}  // namespace ridgemere
