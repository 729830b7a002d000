#pragma once

#include <cmath>

namespace ridgemere {

// Rounds to the nearest integer, halves toward positive infinity (as the sliders, labels and the
// shadow size do).
inline double roundHalfUp(double value) {
    return std::floor(value + 0.5);
}

}  // namespace ridgemere
