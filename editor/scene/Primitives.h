#pragma once

#include <memory>

#include "editor/scene/Geometry.h"

namespace ridgemere {

// A box centred on the origin, one segment per edge: 24 vertices (each face has its own
// normals), "position", "normal" and "uv", 16-bit indices, faces wound counter-clockwise
// seen from outside.
std::shared_ptr<Geometry> makeBoxGeometry(float width, float height, float depth);

// A grid in the X-Y plane centred on the origin, facing +Z, with (segmentsX + 1) ×
// (segmentsY + 1) vertices; "uv" runs from (0, 0) at the bottom left to (1, 1) at the top
// right. 32-bit indices when the vertices do not fit 16 bits.
std::shared_ptr<Geometry> makePlaneGeometry(float width, float height, int segmentsX = 1,
                                            int segmentsY = 1);

}  // namespace ridgemere
