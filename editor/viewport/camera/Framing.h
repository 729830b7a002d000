#pragma once

#include <glm/glm.hpp>

namespace ridgemere {

// Where a perspective camera stands to show a box whole, and the depth range and dolly limits
// that suit the box's size, so that a part of a millimetre and a landscape of kilometres both
// draw without clipping or depth fighting.
struct Framing {
    glm::dvec3 target{0.0};    // the box's centre: the orbit's pivot
    glm::dvec3 position{0.0};  // the camera, back from target against the viewing direction
    double near = 0.1;
    double far = 1000.0;
    double minDistance = 0.0;  // dolly limits of the orbit around target
    double maxDistance = 1.0;
};

// The box's share of the view: the bounding sphere fits the narrower of the two fields of view
// with this margin (1.1: a tenth to spare).
inline constexpr double kFramingMargin = 1.1;

// Frames the box [min, max] for a camera with the given vertical field of view (degrees) and
// aspect (width / height) that keeps looking along viewDirection (need not be unit length; a
// zero or non-finite one looks down -Z). A box of no extent is framed as a tiny sphere around
// its point.
Framing frameBox(const glm::dvec3& min, const glm::dvec3& max, const glm::dvec3& viewDirection,
                 double verticalFovDegrees, double aspect);

}  // namespace ridgemere
