#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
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

// What keeps a heightmap from being read or written, as the user is told it.
enum class HeightmapProblem {
    Unreadable,
    WriteFailed,
    WrongFormat,
    Damaged,
    TooLarge,
    BadRange,
    RawSize,
    NotFinite,
    UnknownChannels,
};

// A heightmap that cannot be read or written: the problem, and in the message its details for
// the log (the caller adds the file's name).
class HeightmapError : public std::runtime_error {
  public:
    HeightmapError(HeightmapProblem problem, const std::string& detail)
        : std::runtime_error(detail), problem_(problem) {}
    HeightmapProblem problem() const { return problem_; }

  private:
    HeightmapProblem problem_;
};

}  // namespace ridgemere
