#include "editor/viewport/camera/Framing.h"

#include <algorithm>
#include <cmath>

namespace ridgemere {

namespace {

// A view can dolly out to this many times its framing distance, and in to this fraction of the
// box's radius; the depth range covers both. Their ratio (far / near about 6 000 in a landscape
// view, more in a narrow one) keeps depth precision fine at any scale.
constexpr double kZoomOut = 10.0;
constexpr double kNearFraction = 0.01;

glm::dvec3 unitOr(const glm::dvec3& v, const glm::dvec3& fallback) {
    const double length = glm::length(v);
    return std::isfinite(length) && length > 0.0 ? v / length : fallback;
}

}  // namespace

Framing frameBox(const glm::dvec3& min, const glm::dvec3& max, const glm::dvec3& viewDirection,
                 double verticalFovDegrees, double aspect) {
    const glm::dvec3 centre = (min + max) * 0.5;
    // A point still needs a size to frame; a millionth of its distance from the origin keeps the
    // camera clear of single precision's rounding there.
    const double floor = std::max(1e-6, 1e-6 * glm::length(centre));
    const double radius = std::max(glm::length(max - min) * 0.5, floor);

    const double halfVertical = glm::radians(std::clamp(verticalFovDegrees, 1.0, 179.0)) * 0.5;
    const double safeAspect = aspect > 0.0 && std::isfinite(aspect) ? aspect : 1.0;
    const double halfHorizontal = std::atan(std::tan(halfVertical) * safeAspect);
    const double halfAngle = std::min(halfVertical, halfHorizontal);
    const double distance = radius * kFramingMargin / std::sin(halfAngle);

    Framing f;
    f.target = centre;
    f.position = centre - unitOr(viewDirection, {0.0, 0.0, -1.0}) * distance;
    f.minDistance = radius * kNearFraction;
    f.maxDistance = distance * kZoomOut;
    f.near = radius * kNearFraction * 0.5;
    f.far = f.maxDistance + radius * 2.0;
    return f;
}

}  // namespace ridgemere
