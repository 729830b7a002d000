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

// Where a tile `columns` and `rows` on from another lies in that one's frame.
glm::mat4 tileOffset(float side, int columns, int rows) {
    return glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(columns) * side,
                                                     -static_cast<float>(rows) * side, 0.0f));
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
    const std::size_t drawer = group.front();
    const TileCandidate& first = candidates[drawer];
    const DetailTiling& tiling = *first.mesh->detailTile.tiling;
    const int firstColumn = first.mesh->detailTile.column;
    const int firstRow = first.mesh->detailTile.row;
    // Positions are good to a float's precision across the whole tiling.
    const float tolerance = 1e-6f * tiling.side *
                            static_cast<float>(std::max(tiling.columns, tiling.rows)) *
                            std::max(1.0f, glm::length(glm::vec3(first.world[0])));
    const std::size_t cells = static_cast<std::size_t>(tiling.columns) * tiling.rows;
    std::vector<bool> taken(cells, false);
    std::vector<glm::mat4> instances;
    for (const std::size_t i : group) {
        const DetailTile& tile = candidates[i].mesh->detailTile;
        const glm::mat4 offset =
            tileOffset(tiling.side, tile.column - firstColumn, tile.row - firstRow);
        const std::size_t cell = static_cast<std::size_t>(tile.row) * tiling.columns + tile.column;
        // A tile out of place, or a second mesh on one cell, is drawn by itself.
        if (!taken[cell] && nearlyEqual(candidates[i].world, first.world * offset, tolerance)) {
            taken[cell] = true;
            draws[i].drawnBy = drawer;
            instances.push_back(offset);
        }
    }
    if (instances.size() > 1) {
        draws[drawer].instances = std::move(instances);
    } else {
        for (const std::size_t i : group) {
            draws[i].drawnBy = i;
        }
    }
}

}  // namespace

std::vector<TileDraw> mergeFlatTiles(std::span<const TileCandidate> candidates) {
    std::vector<TileDraw> draws;
    draws.reserve(candidates.size());
    std::map<GroupKey, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        draws.push_back({i, {}});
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

}  // namespace ridgemere
