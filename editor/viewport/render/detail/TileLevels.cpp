/*
 * Keeps one flat array of detail levels per tiling, filled by record() as a pass picks its levels
 * and read by neighbourLevel() when the tiles are drawn. Recording must be finished before the
 * first lookup, and clear() must come between passes, because the arrays are keyed by the tiling's
 * address.
 */
#include "editor/viewport/render/detail/TileLevels.h"

#include <array>

namespace ridgemere {

namespace {

// Guards cell(): with 4 columns, column -1 of row 1 would otherwise wrap to cell 3, which belongs
// to another tile.
bool inside(const DetailTiling& tiling, int column, int row) {
    return column >= 0 && row >= 0 && column < tiling.columns && row < tiling.rows;
}

// Row by row: with 4 columns, column 1 of row 2 is cell 9.
std::size_t cell(const DetailTiling& tiling, int column, int row) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(tiling.columns) +
           static_cast<std::size_t>(column);
}

// Column and row steps to the neighbour across each side: first row, last row, first column,
// last column.
constexpr std::array<std::array<int, 2>, LevelIndices::kSides> kNeighbourSteps = {
    {{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};

}  // namespace

void TileLevels::clear() {
    levels_.clear();
}

void TileLevels::record(const Mesh& mesh, int level) {
    const DetailTile& tile = mesh.detailTile;
    if (!tile.tiling || !inside(*tile.tiling, tile.column, tile.row)) {
        return;
    }
    const DetailTiling& tiling = *tile.tiling;
    auto& levels = levels_[&tiling];
    if (levels.empty()) {
        // One past the last row gives the cell count, so 4 columns by 3 rows make 12.
        levels.assign(cell(tiling, 0, tiling.rows), kNotDrawn);
    }
    levels[cell(tiling, tile.column, tile.row)] = static_cast<std::int8_t>(level);
}

const std::vector<std::int8_t>* TileLevels::levelsOf(const DetailTile& tile) const {
    if (!tile.tiling) {
        return nullptr;
    }
    const auto found = levels_.find(tile.tiling.get());
    return found != levels_.end() ? &found->second : nullptr;
}

int TileLevels::neighbourLevel(const DetailTile& tile, std::size_t side) const {
    const std::vector<std::int8_t>* levels = levelsOf(tile);
    if (levels == nullptr || side >= kNeighbourSteps.size()) {
        return kNotDrawn;
    }
    const int column = tile.column + kNeighbourSteps[side][0];
    const int row = tile.row + kNeighbourSteps[side][1];
    // Tiles on the edge of the grid have no neighbour there, such as column 0 across its
    // first-column side.
    if (!inside(*tile.tiling, column, row)) {
        return kNotDrawn;
    }
    return (*levels)[cell(*tile.tiling, column, row)];
}

}  // namespace ridgemere
