#pragma once

#include <memory>

#include "editor/scene/Geometry.h"

namespace ridgemere {

// A square grid of `cells` × `cells` cells covering `side` metres in the chunk's local X-Y
// plane (z is height), centred on the origin. Attributes "position", "normal", "uv" in this
// order, 16-bit indices. Vertices run row by row from the +Y edge: vertex r × (cells + 1) + q
// sits at (q × c − side/2, side/2 − r × c, 0) with c = side / cells, has normal (0, 0, 1) and
// uv (q / cells, 1 − r / cells). Each cell gives the triangles (a, b, d), (b, c', d), both
// counter-clockwise seen from +Z. Throws std::invalid_argument unless 1 ≤ cells ≤ 128 and side
// is finite and positive.
std::shared_ptr<Geometry> makeTerrainGrid(double side, int cells);

}  // namespace ridgemere
