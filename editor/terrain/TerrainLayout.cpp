/*
 * Cuts a square terrain into equal chunks and each chunk into equal cells, stretching the cells
 * slightly so that they fill the chunk exactly. The sizes are checked first, then each figure is
 * derived from the one before it, so the order of the assignments matters.
 */
#include "editor/terrain/TerrainLayout.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "editor/base/JsonText.h"

namespace ridgemere {

namespace {
// Numbers in error texts; formatNumber alone would print a non-finite value as "null".
std::string text(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0.0 ? "Infinity" : "-Infinity";
    }
    return formatNumber(v);
}
}  // namespace

TerrainLayout TerrainLayout::compute(double size, double grid) {
    if (!std::isfinite(size) || size <= 0.0) {
        throw std::invalid_argument("terrain size must be a positive number of metres, got " +
                                    text(size));
    }
    if (!std::isfinite(grid) || grid <= 0.0) {
        throw std::invalid_argument("grid size must be a positive number of metres, got " +
                                    text(grid));
    }
    if (size < grid) {
        throw std::invalid_argument("terrain size " + text(size) +
                                    " is smaller than one grid cell of " + text(grid));
    }
    // Bounding the ratio also keeps the conversions to int below within range.
    if (size / grid > kMaxCellsPerSide) {
        throw std::invalid_argument("terrain size " + text(size) + " with grid size " + text(grid) +
                                    " has more than 5120 cells along a side");
    }
    TerrainLayout layout;
    layout.size = size;
    layout.grid = grid;
    // Size 2560 with grid 8 gives 2560 / 1024 = 2.5, so 3 chunks a side and 9 in all. Each is
    // 853.33 m wide and holds floor(106.67) = 106 cells of about 8.05 m.
    layout.chunksPerSide = static_cast<int>(std::ceil(size / (kMaxCellsPerChunkSide * grid)));
    layout.chunkCount = static_cast<std::size_t>(layout.chunksPerSide) * layout.chunksPerSide;
    // The side count is ceil(sqrt(chunkCount)), which is chunksPerSide again.
    layout.chunkSide = size / layout.chunksPerSide;
    // At least 1, because the terrain is no smaller than one grid cell, so the division below is
    // never by zero.
    layout.cellsPerSide = static_cast<int>(std::floor(layout.chunkSide / grid));
    layout.cellSide = layout.chunkSide / layout.cellsPerSide;
    return layout;
}

// Gives the chunk's centre, with the whole terrain centred on the world origin. For size 2560 in 3
// × 3 chunks, chunk 5 is column 2, row 1, and lands at x = 853.33, z = 0.
glm::dvec3 TerrainLayout::chunkOrigin(std::size_t chunk) const {
    const double half = size / 2.0;
    const double x = column(chunk) * chunkSide - half + chunkSide / 2.0;
    const double z = row(chunk) * chunkSide - half + chunkSide / 2.0;
    return {x, 0.0, z};
}

std::size_t chunkCount(double size, double grid) {
    return TerrainLayout::compute(size, grid).chunkCount;
}

}  // namespace ridgemere
