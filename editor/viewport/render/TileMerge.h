#pragma once

// Private to the renderer: flat tiles of one tiling over one geometry, drawn at their one-cell
// level, are drawn by one instanced draw of that level (on a software rasteriser a draw call
// costs more than two triangles). Each tile keeps its own corners, so that its neighbours meet
// it edge to edge: one stretched tile over many would put their corners in the middle of its
// edges, where the rasteriser leaves cracks.

#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Mesh.h"

namespace ridgemere {

// A mesh about to be drawn in a pass.
struct TileCandidate {
    const Mesh* mesh = nullptr;
    glm::mat4 world{1.0f};
    int level = -1;                 // of its detail levels; -1 for its own list
    const void* program = nullptr;  // with the material, what must match to share a draw
};

// How a candidate is drawn: by itself, or (drawnBy another) as one of that one's instances.
struct TileDraw {
    std::size_t drawnBy = 0;
    // For a candidate that draws others: where each tile it draws (itself first) lies in its
    // own frame, one instance each. Empty for a candidate drawn alone.
    std::vector<glm::mat4> instances;
};

// Per candidate, in order: how it is drawn. A group of tiles is drawn by its first tile.
std::vector<TileDraw> mergeFlatTiles(std::span<const TileCandidate> candidates);

// The same over a pass's draw items (each with `instances`, a std::vector<glm::mat4>),
// described by candidateOf: items drawn by another go, after absorb(drawer, item) has seen each,
// and every item that draws others takes their instances. The order of the rest is kept.
template <typename Item, typename CandidateOf, typename Absorb>
void mergeFlatTiles(std::vector<Item>& items, CandidateOf&& candidateOf, Absorb&& absorb) {
    std::vector<TileCandidate> candidates;
    candidates.reserve(items.size());
    for (const Item& item : items) {
        candidates.push_back(candidateOf(item));
    }
    const std::vector<TileDraw> draws = mergeFlatTiles(candidates);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (draws[i].drawnBy != i) {
            absorb(items[draws[i].drawnBy], items[i]);
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (draws[i].drawnBy == i) {
            items[i].instances = std::move(draws[i].instances);
            if (kept != i) {
                items[kept] = std::move(items[i]);
            }
            ++kept;
        }
    }
    items.resize(kept);
}

}  // namespace ridgemere
