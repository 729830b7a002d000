#include "editor/viewport/render/TileMerge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

namespace ridgemere {

namespace {

bool inTiling(const DetailTile& tile) {
    return tile.tiling && tile.tiling->side > 0.0f && tile.column >= 0 && tile.row >= 0 &&
           tile.column < tile.tiling->columns && tile.row < tile.tiling->rows;
}

// A flat surface drawn as one cell: its two triangles lie in the plane of its neighbours'.
bool mergeable(const TileCandidate& candidate) {
    const Mesh& mesh = *candidate.mesh;
    const DetailLevels* levels = mesh.detailLevels.get();
    // Outdated levels tell nothing of the surface now.
    if (!inTiling(mesh.detailTile) || levels == nullptr || !levels->flat || !levels->indices ||
        !mesh.instanceMatrices.empty() || candidate.level < 0 || !levels->fits(*mesh.geometry)) {
        return false;
    }
    const auto level = static_cast<std::size_t>(candidate.level);
    return level < levels->indices->levels.size() &&
           levels->indices->levels[level].surface.count == 6;
}

// Where a tile `columns` and `rows` on from one at `world` lies, if the tiling holds.
glm::mat4 tileWorld(const glm::mat4& world, float side, int columns, int rows) {
    return glm::translate(world, glm::vec3(static_cast<float>(columns) * side,
                                           -static_cast<float>(rows) * side, 0.0f));
}

// A tile at `world` stretched over `columns` × `rows` tiles from itself on.
glm::mat4 blockWorld(const glm::mat4& world, float side, int columns, int rows) {
    const float half = side / 2.0f;
    const glm::mat4 shift =
        glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(columns - 1) * half,
                                                  -static_cast<float>(rows - 1) * half, 0.0f));
    return world * glm::scale(shift, glm::vec3(columns, rows, 1));
}

bool nearlyEqual(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!(std::abs(a[c][r] - b[c][r]) <= tolerance)) {
                return false;
            }
        }
    }
    return true;
}

// Tiles that may share a draw: one tiling, geometry, level, program, material and place in the
// drawing order.
using GroupKey =
    std::tuple<const DetailTiling*, const Geometry*, int, const void*, const Material*, int>;

GroupKey groupOf(const TileCandidate& candidate) {
    const Mesh& mesh = *candidate.mesh;
    return {mesh.detailTile.tiling.get(), mesh.geometry.get(), candidate.level, candidate.program,
            mesh.material.get(),          mesh.renderOrder};
}

void mergeGroup(std::span<const TileCandidate> candidates, const std::vector<std::size_t>& group,
                std::vector<TileDraw>& draws) {
    const TileCandidate& first = candidates[group.front()];
    const DetailTiling& tiling = *first.mesh->detailTile.tiling;
    const int firstColumn = first.mesh->detailTile.column;
    const int firstRow = first.mesh->detailTile.row;
    // Positions are good to a float's precision across the whole tiling.
    const float tolerance = 1e-6f * tiling.side *
                            static_cast<float>(std::max(tiling.columns, tiling.rows)) *
                            std::max(1.0f, glm::length(glm::vec3(first.world[0])));
    const std::size_t cells = static_cast<std::size_t>(tiling.columns) * tiling.rows;
    std::vector<std::size_t> atCell(cells, candidates.size());
    std::vector<bool> marked(cells, false);
    for (const std::size_t i : group) {
        const DetailTile& tile = candidates[i].mesh->detailTile;
        const glm::mat4 expected =
            tileWorld(first.world, tiling.side, tile.column - firstColumn, tile.row - firstRow);
        const std::size_t cell = static_cast<std::size_t>(tile.row) * tiling.columns + tile.column;
        // A tile out of place, or a second mesh on one cell, is drawn by itself.
        if (!marked[cell] && nearlyEqual(candidates[i].world, expected, tolerance)) {
            marked[cell] = true;
            atCell[cell] = i;
        }
    }
    for (const CellRect& rect : coverCells(std::move(marked), tiling.columns)) {
        const std::size_t corner =
            atCell[static_cast<std::size_t>(rect.row) * tiling.columns + rect.column];
        for (int row = rect.row; row < rect.row + rect.rows; ++row) {
            for (int column = rect.column; column < rect.column + rect.columns; ++column) {
                draws[atCell[static_cast<std::size_t>(row) * tiling.columns + column]].drawnBy =
                    corner;
            }
        }
        draws[corner].world =
            blockWorld(candidates[corner].world, tiling.side, rect.columns, rect.rows);
    }
}

}  // namespace

std::vector<TileDraw> mergeFlatTiles(std::span<const TileCandidate> candidates) {
    std::vector<TileDraw> draws;
    draws.reserve(candidates.size());
    std::map<GroupKey, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        draws.push_back({i, candidates[i].world});
        if (mergeable(candidates[i])) {
            groups[groupOf(candidates[i])].push_back(i);
        }
    }
    for (const auto& [key, group] : groups) {
        if (group.size() > 1) {
            mergeGroup(candidates, group, draws);
        }
    }
    return draws;
}

std::vector<CellRect> coverCells(std::vector<bool> marked, int columns) {
    std::vector<CellRect> rects;
    if (columns <= 0) {
        return rects;
    }
    const int rows = static_cast<int>(marked.size() / static_cast<std::size_t>(columns));
    auto at = [&](int column, int row) {
        return marked[static_cast<std::size_t>(row) * columns + column];
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (!at(column, row)) {
                continue;
            }
            CellRect rect{column, row, 1, 1};
            while (rect.column + rect.columns < columns && at(rect.column + rect.columns, row)) {
                ++rect.columns;
            }
            auto spanFree = [&](int r) {
                for (int c = rect.column; c < rect.column + rect.columns; ++c) {
                    if (!at(c, r)) {
                        return false;
                    }
                }
                return true;
            };
            while (rect.row + rect.rows < rows && spanFree(rect.row + rect.rows)) {
                ++rect.rows;
            }
            for (int r = rect.row; r < rect.row + rect.rows; ++r) {
                for (int c = rect.column; c < rect.column + rect.columns; ++c) {
                    marked[static_cast<std::size_t>(r) * columns + c] = false;
                }
            }
            rects.push_back(rect);
        }
    }
    return rects;
}

}  // namespace ridgemere
