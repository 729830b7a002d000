#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace ridgemere {

// The most samples a heightmap may have along one side: a 16,384-cell terrain's vertices.
inline constexpr int kMaxHeightmapSide = 16385;

// Heights in metres on a grid of samples, row by row: column i, row j is heights[j × columns + i].
// For a terrain, column i lies at world X = −size/2 + i × cell and row j at world
// Z = −size/2 + j × cell: the terrain seen from above, X to the right and −Z up.
struct HeightGrid {
    int columns = 0;
    int rows = 0;
    std::vector<float> heights;

    float at(int column, int row) const {
        return heights[static_cast<std::size_t>(row) * columns + column];
    }
    std::size_t sampleCount() const { return static_cast<std::size_t>(columns) * rows; }
};

// Why a heightmap cannot be read or written, in words for the user; the caller adds the file's
// name.
class HeightmapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace ridgemere
