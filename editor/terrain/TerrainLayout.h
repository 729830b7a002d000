#pragma once

#include <cstddef>

#include <glm/glm.hpp>

namespace ridgemere {

// The most grid cells a terrain may have along one side; with at most 128 cells per chunk
// side it caps a terrain at 40 × 40 chunks.
inline constexpr double kMaxCellsPerSide = 5120.0;
inline constexpr int kMaxCellsPerChunkSide = 128;

// How a square terrain of side `size` metres with nominal cell side `grid` metres is cut into
// chunks. Computed in double precision; single-precision rounding would change the cell
// count for sizes such as 2560 / 8.
struct TerrainLayout {
    double size = 0.0;
    double grid = 0.0;
    int chunksPerSide = 0;       // k = ceil(size / (128 × grid))
    std::size_t chunkCount = 0;  // k²
    double chunkSide = 0.0;      // O = size / k
    int cellsPerSide = 0;        // n = floor(O / grid)
    double cellSide = 0.0;       // O / n, never below grid

    // Throws std::invalid_argument, naming the value, for sizes that are not finite and
    // positive, a grid larger than the terrain, or more than kMaxCellsPerSide cells a side.
    static TerrainLayout compute(double size, double grid);

    int verticesPerSide() const { return cellsPerSide + 1; }
    std::size_t vertexCount() const {
        return static_cast<std::size_t>(verticesPerSide()) * verticesPerSide();
    }
    std::size_t triangleCount() const {
        return 2 * static_cast<std::size_t>(cellsPerSide) * cellsPerSide;
    }
    int column(std::size_t chunk) const { return static_cast<int>(chunk % chunksPerSide); }
    int row(std::size_t chunk) const { return static_cast<int>(chunk / chunksPerSide); }
    // World position of chunk i's mesh origin: columns along +X, rows along +Z.
    glm::dvec3 chunkOrigin(std::size_t chunk) const;
};

// The number of chunks of a terrain: ceil(size / (128 × grid))². Same validation as
// TerrainLayout::compute.
std::size_t chunkCount(double size, double grid);

}  // namespace ridgemere
