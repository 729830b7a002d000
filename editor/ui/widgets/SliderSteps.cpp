#include "editor/ui/widgets/SliderSteps.h"

#include <algorithm>
#include <cmath>

namespace ridgemere {
namespace {

// Steps are counted with this much slack, so that 0.25 with steps of 0.1 from 0.1 (1.4999…
// steps in binary) counts as the exact half that it is in decimal.
constexpr double kSlack = 1e-9;

int decimalsOf(double x) {
    double scale = 1;
    for (int decimals = 0; decimals < 12; ++decimals, scale *= 10) {
        const double scaled = x * scale;
        if (std::abs(scaled - std::round(scaled)) < 1e-6) {
            return decimals;
        }
    }
    return 12;
}

}  // namespace

int SliderSteps::lastPosition() const {
    if (!(step > 0) || !(max > min)) {
        return 0;
    }
    return int(std::floor((max - min) / step + kSlack));
}

int SliderSteps::positionOf(double value) const {
    if (std::isnan(value) || !(step > 0)) {
        return 0;
    }
    const double steps = std::floor((value - min) / step + 0.5 + kSlack);
    return int(std::clamp(steps, 0.0, double(lastPosition())));
}

double SliderSteps::valueAt(int position) const {
    position = std::clamp(position, 0, lastPosition());
    const double scale = std::pow(10.0, std::max(decimalsOf(min), decimalsOf(step)));
    return std::round((min + position * step) * scale) / scale;
}

double scaledForDisplay(double value, double factor) {
    const double product = value * factor;
    if (!std::isfinite(product)) {
        return product;
    }
    // Twelve significant digits keep every real fraction and drop the noise.
    const double magnitude = std::abs(product) < 1 ? 1 : std::abs(product);
    const double scale = std::pow(10.0, 12 - std::ceil(std::log10(magnitude + 1)));
    return std::round(product * scale) / scale;
}

}  // namespace ridgemere
