#pragma once

#include <memory>
#include <span>
#include <vector>

#include "editor/scene/DetailLevels.h"
#include "editor/scene/Geometry.h"

namespace ridgemere {

// The coarser levels of a chunk grid of `cells` × `cells` cells (vertex r × (cells + 1) + q at
// row r, column q, as makeTerrainGrid lays them out). Level k keeps every 2^(k+1)-th grid line
// and always the last one; a last strip narrower than the step joins the one before it. Cells
// on the chunk's border keep every border vertex, fanned from a vertex inside the cell, so
// that the border of every level is the full grid's: chunks meet without cracks whatever
// levels they are drawn at. Triangles wind as the full grid's. Levels that would not save
// triangles are left out, so a grid of one cell has none. One shared object per cell count,
// made once; safe from any thread. Throws std::invalid_argument unless 1 ≤ cells ≤ 128.
std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells);

// Per level of `levels`: the largest height difference (local z) between a grid vertex and
// the level's surface at that vertex's place in the grid. Throws std::invalid_argument when
// `positions` does not hold (cells + 1)² vertices of 3 floats.
std::vector<float> chunkLevelErrors(const LevelIndices& levels, int cells,
                                    std::span<const float> positions);

// The levels of a chunk's geometry as it is now (any thread; `snapshot` must not be written
// meanwhile). Throws std::invalid_argument for a geometry that is no square grid.
std::shared_ptr<const DetailLevels> buildChunkLevels(
    const std::shared_ptr<const Geometry>& snapshot);

}  // namespace ridgemere
