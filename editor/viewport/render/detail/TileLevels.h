#pragma once

// Private to the renderer: the level each tile of a grid of meshes is drawn at in one pass, so
// that a tile meets a coarser neighbour with the border strip of that neighbour's level.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "editor/scene/Mesh.h"

namespace ridgemere {

class TileLevels {
  public:
    // Forgets the last pass.
    void clear();
    // The mesh is drawn in this pass at `level` (-1: its own list). Meshes outside a tiling,
    // or outside its columns and rows, are left out.
    void record(const Mesh& mesh, int level);
    static constexpr int kNotDrawn = -128;
    // The level the neighbour across `side` (as LevelIndices counts sides) is drawn at in this
    // pass, or kNotDrawn when none is (culled, or none there): it then shows no crack.
    int neighbourLevel(const DetailTile& tile, std::size_t side) const;

  private:
    const std::vector<std::int8_t>* levelsOf(const DetailTile& tile) const;

    std::unordered_map<const DetailTiling*, std::vector<std::int8_t>> levels_;
};

}  // namespace ridgemere
