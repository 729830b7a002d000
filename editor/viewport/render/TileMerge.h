#pragma once

// Private to the renderer: flat tiles of one tiling drawn side by side at their one-cell level
// show one plane, which one stretched copy of a tile draws with far fewer, larger triangles (on
// a software rasteriser, the edges of many small triangles cost more than their pixels).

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

// How a candidate is drawn: by itself with `world`, or (drawnBy another) in that one's block.
struct TileDraw {
    std::size_t drawnBy = 0;
    glm::mat4 world{1.0f};
};

// Per candidate, in order: how it is drawn. A block of tiles is drawn by its first tile, with
// a world matrix that stretches it over the block.
std::vector<TileDraw> mergeFlatTiles(std::span<const TileCandidate> candidates);

// The same over a pass's draw items (each with a `world` matrix), described by candidateOf:
// items drawn in another's block go, after absorb(drawer, item) has seen each, and every item
// that stays takes the world matrix it is drawn with. The order of the rest is kept.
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
            items[i].world = draws[i].world;
            items[kept++] = items[i];
        }
    }
    items.resize(kept);
}

// A rectangle of cells of a grid.
struct CellRect {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
};

// Rectangles that cover the marked cells of a grid (row by row, `columns` a row) exactly and
// each once: from the first free cell, as wide as the row allows, then as many rows down as
// hold the whole span free.
std::vector<CellRect> coverCells(std::vector<bool> marked, int columns);

}  // namespace ridgemere
