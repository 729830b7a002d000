/*
 * Inclusive bounds into which stored numbers are clamped when read.
 */
#pragma once

namespace ridgemere {

struct NumberRange {
    double min;
    double max;
};

}  // namespace ridgemere
