#include "editor/sculpt/StrokeSpacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ridgemere {

double StrokeSpacing::spacingFor(double chiselSize) {
    const double spacing = kRadiusShare * chiselSize / 2.0;
    return std::isfinite(spacing) ? std::max(spacing, kMinimumSpacing) : kMinimumSpacing;
}

void StrokeSpacing::begin(const glm::dvec3& at) {
    end_ = at;
    sinceDab_ = 0.0;
    started_ = true;
}

void StrokeSpacing::anchor(const glm::dvec3& at) {
    begin(at);
    sinceDab_ = std::numeric_limits<double>::infinity();
}

void StrokeSpacing::extend(const glm::dvec3& to, double spacing, std::vector<glm::dvec3>& dabs) {
    if (!started_) {
        begin(to);
        dabs.push_back(to);
        return;
    }
    spacing = std::max(spacing, kMinimumSpacing);
    const glm::dvec3 from = end_;
    const double length = glm::distance(from, to);
    end_ = to;
    // A smaller chisel taken up mid-stroke may leave more than a spacing since the last dab.
    double along = std::max(spacing - sinceDab_, 0.0);
    if (along > length) {
        sinceDab_ += length;
        return;
    }
    // Each position reckoned from the piece's start, so that no error builds up along it.
    const double first = along;
    int count = 0;
    for (; along <= length; along = first + spacing * ++count) {
        dabs.push_back(length > 0.0 ? from + (to - from) * (along / length) : to);
    }
    sinceDab_ = length - (first + spacing * (count - 1));
}

}  // namespace ridgemere
