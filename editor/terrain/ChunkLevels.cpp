#include "editor/terrain/ChunkLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include <glm/glm.hpp>

#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

namespace {

struct GridPoint {
    int r;
    int q;
};

// Border heights closer than this to a straight edge count as on it (metres).
constexpr double kStraightTolerance = 1e-5;

// Grid lines kept at one step: 0, step, 2 × step, ..., and the last line.
std::vector<int> levelLines(int cells, int step) {
    std::vector<int> lines;
    for (int line = 0; line < cells; line += step) {
        lines.push_back(line);
    }
    if (lines.size() > 1 && cells - lines.back() < step) {
        lines.pop_back();
    }
    lines.push_back(cells);
    return lines;
}

int levelStep(std::size_t level) {
    return 2 << level;
}

std::uint16_t vertexId(int cells, GridPoint p) {
    return static_cast<std::uint16_t>(p.r * (cells + 1) + p.q);
}

// Two triangles per cell, split as the full grid's cells: (a, b, d), (b, c', d).
void writeCell(std::vector<std::uint16_t>& out, int cells, int r0, int r1, int q0, int q1) {
    for (const GridPoint& p : {GridPoint{r0, q0}, GridPoint{r1, q0}, GridPoint{r0, q1},
                               GridPoint{r1, q0}, GridPoint{r1, q1}, GridPoint{r0, q1}}) {
        out.push_back(vertexId(cells, p));
    }
}

std::shared_ptr<const LevelIndices> makeLevelIndices(int cells) {
    auto levels = std::make_shared<LevelIndices>();
    std::size_t previousCount = 6 * static_cast<std::size_t>(cells) * cells;
    for (std::size_t level = 0;; ++level) {
        const std::vector<int> lines = levelLines(cells, levelStep(level));
        const std::size_t first = levels->indices.size();
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            for (std::size_t j = 0; j + 1 < lines.size(); ++j) {
                writeCell(levels->indices, cells, lines[i], lines[i + 1], lines[j], lines[j + 1]);
            }
        }
        const std::size_t count = levels->indices.size() - first;
        if (count >= previousCount) {
            levels->indices.resize(first);
            break;
        }
        levels->levels.push_back({{first, count}});
        previousCount = count;
        if (lines.size() == 2) {
            break;
        }
    }
    return levels;
}

// The grid vertices along one side of the chunk, in order, by their place along it.
using BorderSide = GridPoint (*)(int cells, int along);
// In the order of LevelIndices' sides.
constexpr std::array<BorderSide, LevelIndices::kSides> kBorderSides = {
    [](int, int along) {
        return GridPoint{0, along};
    },
    [](int cells, int along) {
        return GridPoint{cells, along};
    },
    [](int, int along) {
        return GridPoint{along, 0};
    },
    [](int cells, int along) {
        return GridPoint{along, cells};
    },
};

// Whether the border vertices between two kept ones lie on the straight edge between them, as
// far as height goes: then a neighbour drawn finer meets the edge without a gap.
bool straight(std::span<const float> positions, int cells, BorderSide side, int from, int to) {
    auto height = [&](int along) {
        return static_cast<double>(
            positions[3 * std::size_t(vertexId(cells, side(cells, along))) + 2]);
    };
    const double a = height(from);
    const double b = height(to);
    for (int along = from + 1; along < to; ++along) {
        const double t = double(along - from) / double(to - from);
        if (std::abs(height(along) - (a + t * (b - a))) > kStraightTolerance) {
            return false;
        }
    }
    return true;
}

// Closes the gap a bent border edge of a level leaves on one side to a neighbour drawn at
// another level: triangles from the edge's first vertex over every border vertex it skips, in
// the upright plane of the border, with both windings since the gap may be seen from either
// side. The neighbour's edge runs through the same border vertices, so its own fill (or, drawn
// in full, its edge) and this one cover the gap between. `bent(from, to)` picks the edges.
template <typename Bent>
void writeFills(std::vector<std::uint16_t>& out, int cells, BorderSide side,
                const std::vector<int>& lines, Bent&& bent) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const int from = lines[i];
        const int to = lines[i + 1];
        if (!bent(from, to)) {
            continue;
        }
        const std::uint16_t apex = vertexId(cells, side(cells, from));
        for (int along = from + 1; along < to; ++along) {
            const std::uint16_t v0 = vertexId(cells, side(cells, along));
            const std::uint16_t v1 = vertexId(cells, side(cells, along + 1));
            out.insert(out.end(), {apex, v0, v1, apex, v1, v0});
        }
    }
}

// The shared levels with fills along the border edges `bent(side, from, to)` picks.
template <typename Bent>
std::shared_ptr<const LevelIndices> filledLevels(int cells, Bent&& bent) {
    const auto shared = chunkLevelIndices(cells);
    auto own = std::make_shared<LevelIndices>();
    for (std::size_t level = 0; level < shared->levels.size(); ++level) {
        const auto& surface = shared->levels[level].surface;
        LevelIndices::Level& kept = own->levels.emplace_back();
        kept.surface = {own->indices.size(), surface.count};
        own->indices.insert(own->indices.end(), shared->indices.begin() + surface.first,
                            shared->indices.begin() + surface.first + surface.count);
        const std::vector<int> lines = levelLines(cells, levelStep(level));
        for (std::size_t side = 0; side < kBorderSides.size(); ++side) {
            const std::size_t first = own->indices.size();
            writeFills(own->indices, cells, kBorderSides[side], lines,
                       [&](int from, int to) { return bent(kBorderSides[side], from, to); });
            kept.fills[side] = {first, own->indices.size() - first};
        }
    }
    // Straight borders everywhere (a flat chunk): the shared lists serve.
    return own->indices.size() == shared->indices.size() ? shared : own;
}

// One object per cell count and maker, made on first use; safe from any thread.
template <typename Make>
std::shared_ptr<const LevelIndices> madeOnce(int cells, Make&& make) {
    if (cells < 1 || cells > kMaxCellsPerChunkSide) {
        throw std::invalid_argument("a chunk grid has 1 to " +
                                    std::to_string(kMaxCellsPerChunkSide) + " cells a side, not " +
                                    std::to_string(cells));
    }
    static std::mutex mutex;
    static std::array<std::shared_ptr<const LevelIndices>, kMaxCellsPerChunkSide + 1> made;
    std::lock_guard lock(mutex);
    auto& levels = made[static_cast<std::size_t>(cells)];
    if (!levels) {
        levels = make();
    }
    return levels;
}

void requireGrid(int cells, std::span<const float> positions) {
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    if (positions.size() != 3 * m * m) {
        throw std::invalid_argument("a grid of " + std::to_string(cells) + " cells a side has " +
                                    std::to_string(3 * m * m) + " position values, not " +
                                    std::to_string(positions.size()));
    }
}

// The largest height difference between the grid vertices of one cell of a level (rows r0 to
// r1, columns q0 to q1) and the cell's two triangles, split as writeCell splits them: (a, b, d)
// up to the diagonal from b to d, (b, c, d) beyond it. The cells are rectangles of the grid,
// so where a vertex lies follows from its row and column alone. `heights`: row after row.
double cellError(const std::vector<double>& heights, int cells, int r0, int r1, int q0, int q1) {
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    auto height = [&](int r, int q) { return heights[static_cast<std::size_t>(r) * m + q]; };
    const double h00 = height(r0, q0);
    const double h01 = height(r0, q1);
    const double h10 = height(r1, q0);
    const double h11 = height(r1, q1);
    const int rows = r1 - r0;
    const int columns = q1 - q0;
    double worst = 0.0;
    for (int r = r0; r <= r1; ++r) {
        const double v = double(r - r0) / rows;
        const double* row = &heights[static_cast<std::size_t>(r) * m];
        // The last column of the first triangle: where the diagonal crosses the row.
        const int diagonal = q0 + columns * (r1 - r) / rows;
        // Along the row each triangle's plane rises by one slope a column.
        const double firstAt0 = h00 + v * (h10 - h00);
        const double firstSlope = (h01 - h00) / columns;
        for (int q = q0; q <= diagonal; ++q) {
            worst = std::max(worst, std::abs(row[q] - (firstAt0 + (q - q0) * firstSlope)));
        }
        const double secondAt1 = h01 + v * (h11 - h01);
        const double secondSlope = (h11 - h10) / columns;
        for (int q = diagonal + 1; q <= q1; ++q) {
            worst = std::max(worst, std::abs(row[q] - (secondAt1 - (q1 - q) * secondSlope)));
        }
    }
    return worst;
}

// How far a drawn normal may stray from the surface's (as the length of their difference, about
// the angle in radians) before the level counts as missing it: about 2 % of a sunlit pixel's
// brightness.
constexpr double kNormalTolerance = 1.0 / 32.0;

// What a level misses of the shading in one cell, as a length in the mesh's units: the shader
// interpolates the normals of the cell's corners over every vertex it spans, which shows as a
// patch of wrong light however small the heights' error (a terrace's cliff normals spread over
// a flat top, a flat chunk lit by its border's slope). A patch no larger than a pixel is not
// seen, so a cell whose normals stray by the tolerance or more counts as wrong by its size,
// and by a share of it below that. Split as cellError splits the cell; `normals` row after row.
double cellShadingError(const std::vector<glm::dvec3>& normals, std::span<const float> positions,
                        int cells, int r0, int r1, int q0, int q1) {
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    auto at = [&](int r, int q) { return static_cast<std::size_t>(r) * m + q; };
    const glm::dvec3 n00 = normals[at(r0, q0)];
    const glm::dvec3 n01 = normals[at(r0, q1)];
    const glm::dvec3 n10 = normals[at(r1, q0)];
    const glm::dvec3 n11 = normals[at(r1, q1)];
    const int rows = r1 - r0;
    const int columns = q1 - q0;
    double worst = 0.0;
    for (int r = r0; r <= r1; ++r) {
        const double v = double(r - r0) / rows;
        const int diagonal = q0 + columns * (r1 - r) / rows;
        for (int q = q0; q <= q1; ++q) {
            const double u = double(q - q0) / columns;
            const glm::dvec3 drawn = q <= diagonal
                                         ? n00 + v * (n10 - n00) + u * (n01 - n00)
                                         : n01 + v * (n11 - n01) - (1.0 - u) * (n11 - n10);
            const double length = glm::length(drawn);
            if (length > 0.0) {
                worst = std::max(worst, glm::length(drawn / length - normals[at(r, q)]));
            }
        }
    }
    auto coordinate = [&](int r, int q, int axis) {
        return static_cast<double>(positions[3 * at(r, q) + axis]);
    };
    const double span = std::max(std::abs(coordinate(r0, q1, 0) - coordinate(r0, q0, 0)),
                                 std::abs(coordinate(r1, q0, 1) - coordinate(r0, q0, 1)));
    return span * std::min(1.0, worst / kNormalTolerance);
}

}  // namespace

std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells) {
    return madeOnce(cells, [cells] { return makeLevelIndices(cells); });
}

std::shared_ptr<const LevelIndices> chunkLevelIndicesFilledEverywhere(int cells) {
    return madeOnce(cells, [cells] {
        return filledLevels(cells, [](BorderSide, int from, int to) { return to - from > 1; });
    });
}

std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells, std::span<const float> positions) {
    chunkLevelIndices(cells);
    requireGrid(cells, positions);
    return filledLevels(cells, [&](BorderSide side, int from, int to) {
        return !straight(positions, cells, side, from, to);
    });
}

std::vector<float> chunkLevelErrors(int cells, std::span<const float> positions,
                                    std::span<const float> normals) {
    const std::size_t levelCount = chunkLevelIndices(cells)->levels.size();
    requireGrid(cells, positions);
    if (!normals.empty() && normals.size() != positions.size()) {
        throw std::invalid_argument("a grid of " + std::to_string(positions.size() / 3) +
                                    " vertices has as many normals, not " +
                                    std::to_string(normals.size() / 3));
    }
    // Read once for every level, and close together.
    std::vector<double> heights(positions.size() / 3);
    for (std::size_t v = 0; v < heights.size(); ++v) {
        heights[v] = static_cast<double>(positions[3 * v + 2]);
    }
    std::vector<glm::dvec3> unitNormals(normals.size() / 3);
    for (std::size_t v = 0; v < unitNormals.size(); ++v) {
        const glm::dvec3 n(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
        const double length = glm::length(n);
        unitNormals[v] = length > 0.0 ? n / length : n;
    }
    std::vector<float> errors;
    errors.reserve(levelCount);
    for (std::size_t level = 0; level < levelCount; ++level) {
        const std::vector<int> lines = levelLines(cells, levelStep(level));
        double worst = 0.0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            for (std::size_t j = 0; j + 1 < lines.size(); ++j) {
                worst = std::max(worst, cellError(heights, cells, lines[i], lines[i + 1], lines[j],
                                                  lines[j + 1]));
                if (!unitNormals.empty()) {
                    worst =
                        std::max(worst, cellShadingError(unitNormals, positions, cells, lines[i],
                                                         lines[i + 1], lines[j], lines[j + 1]));
                }
            }
        }
        // Rounded up, so that the float never understates the error.
        float error = static_cast<float>(worst);
        if (error < worst) {
            error = std::nextafter(error, HUGE_VALF);
        }
        errors.push_back(error);
    }
    return errors;
}

std::shared_ptr<const DetailLevels> buildChunkLevels(
    const std::shared_ptr<const Geometry>& snapshot) {
    const Attribute* positions = snapshot ? snapshot->attribute("position") : nullptr;
    if (positions == nullptr || positions->itemSize != 3) {
        throw std::invalid_argument("a chunk's geometry needs 3-component positions");
    }
    const auto m = static_cast<int>(std::lround(std::sqrt(double(positions->count()))));
    const int cells = m - 1;
    if (static_cast<std::size_t>(m) * m != positions->count()) {
        throw std::invalid_argument("a chunk's grid is square; " +
                                    std::to_string(positions->count()) + " vertices are not");
    }
    auto levels = std::make_shared<DetailLevels>();
    levels->indices = chunkLevelIndices(cells, positions->data);
    levels->outdated = chunkLevelIndicesFilledEverywhere(cells);
    levels->vertexCount = positions->count();
    const Attribute* normals = snapshot->attribute("normal");
    levels->errors = chunkLevelErrors(cells, positions->data,
                                      normals != nullptr && normals->itemSize == 3
                                          ? std::span<const float>(normals->data)
                                          : std::span<const float>());
    levels->source = snapshot;
    levels->positionVersion = positions->version;
    levels->flat = true;
    for (std::size_t i = 2; i < positions->data.size(); i += 3) {
        levels->flat = levels->flat && positions->data[i] == positions->data[2];
    }
    return levels;
}

}  // namespace ridgemere
