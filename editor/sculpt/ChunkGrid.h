#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// How the chunks of a list lie side by side. buildTerrainChunks makes k × k chunks, row by row
// from −Z, columns from −X, each an (n + 1) × (n + 1) vertex grid (vertex r × (n + 1) + q in
// row r from the −Z edge, column q from the −X edge); a vertex on an edge exists once in every
// chunk that meets there. Such a list is one grid of (kn + 1)² vertices with global addresses
// (row, column). A list of another shape is taken chunk by chunk, each chunk its own grid;
// a chunk that is no vertex grid at all has no addresses.
// A rectangle of global vertex addresses, bounds included; empty when a lower bound passes the
// upper one.
struct GridRect {
    int rows[2] = {1, 0};
    int columns[2] = {1, 0};

    bool empty() const { return rows[0] > rows[1] || columns[0] > columns[1]; }
    void add(const glm::ivec2& address);
    void add(const GridRect& other);
    GridRect grown(int by) const;
    GridRect intersect(const GridRect& other) const;
};

class ChunkGrid {
  public:
    struct Place {
        std::size_t base = 0;  // list position of the grid's first chunk
        int chunksPerSide = 0;
        int cells = 0;  // per chunk side; 0: not a vertex grid
        int row = 0;
        int column = 0;
    };
    struct Copy {
        std::size_t chunk;
        std::uint32_t vertex;
    };

    // Reads the layout off the list.
    void refresh(const ChunkList& chunks);
    // Keeps each chunk's positions for heightNear() and normal(): call it after the chunks about
    // to be written took their own surfaces, and before reading from threads.
    void capturePositions(const ChunkList& chunks);

    // Every copy of the vertex at a global address, the owner first; returns how many (1 to 4).
    int copies(const Place& grid, int row, int column, Copy (&out)[4]) const;

    const Place& place(std::size_t chunk) const { return places_[chunk]; }
    bool hasAddresses(std::size_t chunk) const { return places_[chunk].cells > 0; }

    // The chunk's vertices as global addresses.
    GridRect rect(std::size_t chunk) const;
    // The vertices the chunk owns (see owns()) as global addresses.
    GridRect ownedRect(std::size_t chunk) const;
    // The smallest rectangle around the addresses of some of the chunk's vertices, given by
    // ascending number.
    GridRect bounds(std::size_t chunk, std::span<const std::uint32_t> ascending) const;
    // List position of the chunk at (row, column) of the chunk's grid; nothing outside it.
    std::optional<std::size_t> neighbour(std::size_t chunk, int row, int column) const;

    // The copy that counts: of all copies of a vertex, the one in the chunk earliest in the list.
    bool owns(std::size_t chunk, std::uint32_t vertex) const {
        const Place& p = places_[chunk];
        if (p.cells == 0) {
            return true;
        }
        const auto m = std::uint32_t(p.cells + 1);
        return (p.row == 0 || vertex >= m) && (p.column == 0 || vertex % m != 0);
    }
    Copy owner(std::size_t chunk, std::uint32_t vertex) const;

    // Global address of a vertex.
    glm::ivec2 address(std::size_t chunk, std::uint32_t vertex) const;
    int verticesPerSide(const Place& grid) const { return grid.chunksPerSide * grid.cells + 1; }

    // A chunk's positions as capturePositions() found them.
    const float* positions(std::size_t chunk) const { return positions_[chunk]; }
    // Local z of the vertex at the address (row, column) of the chunk's own grid, one vertex
    // beyond its edges at most, as stored in the chunk holding the cell below and right of it
    // where there is one (the chunk itself inside its edges); without a division.
    float heightNear(const Place& chunk, int row, int column) const {
        return *heightAddress(chunk, row, column);
    }
    // Where heightNear() reads; the rest of its row of the chunk follows three floats apart.
    const float* heightAddress(const Place& chunk, int row, int column) const {
        // A grid of several chunks has more than two cells per chunk side, so one step past an
        // edge never crosses a whole neighbour.
        const int last = chunk.chunksPerSide - 1;
        int chunkRow = chunk.row, chunkColumn = chunk.column;
        auto step = [&](int& local, int& index) {
            if (local < 0) {
                --index;
                local += chunk.cells;
            } else if (local >= chunk.cells && index < last) {
                ++index;
                local -= chunk.cells;
            }
        };
        step(row, chunkRow);
        step(column, chunkColumn);
        const std::size_t holder = chunk.base +
                                   std::size_t(chunkRow) * std::size_t(chunk.chunksPerSide) +
                                   std::size_t(chunkColumn);
        return positions_[holder] + std::size_t(row * (chunk.cells + 1) + column) * 3 + 2;
    }

    // Area-weighted normal of the vertex at a global address from the up to six triangles
    // around it, in whichever chunk each lies, summed in one fixed order: every copy of an edge
    // vertex gets the same normal, and the result does not depend on the index order.
    glm::vec3 normal(const Place& grid, int row, int column) const;
    // normal() for every vertex of the chunk inside rect, written to the chunk's normals: the
    // same values, faster, since inside the chunk each triangle's face is formed only once.
    void writeNormals(std::size_t chunk, const GridRect& rect, std::span<float> normals) const;

  private:
    glm::vec3 position(std::size_t chunk, int row, int column, int cells) const;

    std::vector<Place> places_;
    std::vector<const float*> positions_;
};

}  // namespace ridgemere
