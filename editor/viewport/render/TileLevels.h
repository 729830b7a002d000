#pragma once

// Private to the renderer: the level each tile of a grid of meshes is drawn at in one pass, so
// that a tile draws the fills of a side only where its neighbour is drawn at another level.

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
    // Whether the neighbour across `side` (as LevelIndices counts sides) is drawn in this pass
    // at another level than `level`. A neighbour not drawn (culled, or none there) shows no gap.
    bool neighbourDrawnAtAnotherLevel(const DetailTile& tile, std::size_t side, int level) const;

  private:
    static constexpr std::int8_t kNotDrawn = -128;
    const std::vector<std::int8_t>* levelsOf(const DetailTile& tile) const;

    std::unordered_map<const DetailTiling*, std::vector<std::int8_t>> levels_;
};

}  // namespace ridgemere
