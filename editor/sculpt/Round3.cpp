/*
 * Rounds a double to thousandths by scaling, adding a half and flooring; NaN and infinities pass
 * through unchanged.
 */
#include "editor/sculpt/Round3.h"

#include <cmath>

namespace ridgemere {

double round3(double v) {
    if (!std::isfinite(v)) {
        return v;
    }
    return std::floor(v * 1000.0 + 0.5) / 1000.0 + 0.0;  // + 0.0 turns −0 into 0
}

}  // namespace ridgemere
