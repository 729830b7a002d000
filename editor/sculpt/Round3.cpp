#include "editor/sculpt/Round3.h"

#include <cmath>

namespace ridgemere {

double round3(double v) {
    if (!std::isfinite(v)) {
        return v;
    }
    const double scaled = v * 1000.0;
    const double below = std::floor(scaled);
    const double half = (below + 0.5) / 1000.0;
    const double whole =
        static_cast<float>(v) == static_cast<float>(half) ? below + 1.0 : std::floor(scaled + 0.5);
    return whole / 1000.0 + 0.0;  // + 0.0 turns −0 into 0
}

}  // namespace ridgemere
