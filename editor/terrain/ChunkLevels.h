#pragma once

#include <memory>
#include <span>
#include <vector>

#include "editor/scene/DetailLevels.h"
#include "editor/scene/Geometry.h"

namespace ridgemere {

// The coarser levels of a chunk grid of `cells` × `cells` cells (vertex r × (cells + 1) + q at
// row r, column q, as makeTerrainGrid lays them out), and the full grid in the same form. Level k
// keeps every 2^(k+1)-th grid line and always the last one; a last strip narrower than the step
// joins the one before it. Cells off the border give two triangles that wind and split as the
// full grid's; along each side a strip of triangles joins the first inner line to the border,
// in one version per level a neighbour across that side may be drawn at: each meets the border
// at exactly the vertices that neighbour's own strip keeps, so that neighbours at any two
// levels meet edge to edge, without a crack, whatever the heights. Levels that would not save
// triangles are left out, so a grid of one cell has none. One shared object per cell count,
// made once; safe from any thread. Throws std::invalid_argument unless 1 ≤ cells ≤ 128.
std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells);

// Per level of chunkLevelIndices(cells): how far the level strays from the surface, in the
// grid's units. At least the largest height difference (local z) between a grid vertex and the
// level's surface at that vertex's place in the grid; with `normals` (3 floats a vertex), also
// the size of any cell whose interpolated normals stray visibly from the vertices' own, since
// that shows as wrong light until the cell is no larger than a pixel. Throws
// std::invalid_argument for a cell count chunkLevelIndices refuses or when `positions` does not
// hold (cells + 1)² vertices of 3 floats, or `normals` is neither empty nor as long.
std::vector<float> chunkLevelErrors(int cells, std::span<const float> positions,
                                    std::span<const float> normals = {});

// The levels of a chunk's geometry as it is now (any thread; `snapshot` must not be written
// meanwhile). Throws std::invalid_argument for a geometry that is no square grid.
std::shared_ptr<const DetailLevels> buildChunkLevels(
    const std::shared_ptr<const Geometry>& snapshot);

}  // namespace ridgemere
