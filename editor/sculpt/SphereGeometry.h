#pragma once

#include <memory>

#include "editor/scene/Geometry.h"

namespace ridgemere {

// A UV sphere centred on the origin: (widthSegments + 1) × (heightSegments + 1) vertices,
// rows from the +Y pole to the −Y pole, "position", "normal" (unit, outward) and "uv" (u
// around, v = 1 at the top), 16-bit indices wound counter-clockwise seen from outside, no
// triangles collapsed at the poles. Throws std::invalid_argument for a radius that is not
// finite and non-negative, fewer than 3 × 2 segments, or more vertices than 16 bits can name.
std::shared_ptr<Geometry> makeSphereGeometry(float radius, int widthSegments, int heightSegments);

}  // namespace ridgemere
