#include "editor/terrain/ChunkLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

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
// in full, its edge) and this one cover the gap between.
void writeFills(std::vector<std::uint16_t>& out, std::span<const float> positions, int cells,
                BorderSide side, const std::vector<int>& lines) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const int from = lines[i];
        const int to = lines[i + 1];
        if (straight(positions, cells, side, from, to)) {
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

// The largest height difference between the grid vertices inside one triangle (given in grid
// rows and columns) and the triangle's plane through the same rows and columns.
double triangleError(const std::array<GridPoint, 3>& t, int cells,
                     std::span<const float> positions) {
    const int m = cells + 1;
    auto height = [&](int r, int q) {
        return static_cast<double>(positions[3 * (static_cast<std::size_t>(r) * m + q) + 2]);
    };
    const double r0 = t[0].r, q0 = t[0].q;
    const double det = (t[1].q - q0) * (t[2].r - r0) - (t[2].q - q0) * (t[1].r - r0);
    if (det == 0.0) {
        return 0.0;
    }
    const double h0 = height(t[0].r, t[0].q);
    const double h1 = height(t[1].r, t[1].q);
    const double h2 = height(t[2].r, t[2].q);
    const int rMin = std::min({t[0].r, t[1].r, t[2].r});
    const int rMax = std::max({t[0].r, t[1].r, t[2].r});
    constexpr double kSlack = 1e-9;
    double worst = 0.0;
    for (int r = rMin; r <= rMax; ++r) {
        // The columns of this row inside the triangle, from where its edges cross the row.
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (int e = 0; e < 3; ++e) {
            const GridPoint& a = t[e];
            const GridPoint& b = t[(e + 1) % 3];
            if (r < std::min(a.r, b.r) || r > std::max(a.r, b.r)) {
                continue;
            }
            if (a.r == b.r) {
                lo = std::min({lo, double(a.q), double(b.q)});
                hi = std::max({hi, double(a.q), double(b.q)});
            } else {
                const double q = a.q + double(r - a.r) * (b.q - a.q) / (b.r - a.r);
                lo = std::min(lo, q);
                hi = std::max(hi, q);
            }
        }
        for (int q = static_cast<int>(std::ceil(lo - kSlack));
             q <= static_cast<int>(std::floor(hi + kSlack)); ++q) {
            const double w1 = ((q - q0) * (t[2].r - r0) - (t[2].q - q0) * (r - r0)) / det;
            const double w2 = ((t[1].q - q0) * (r - r0) - (q - q0) * (t[1].r - r0)) / det;
            const double plane = h0 + w1 * (h1 - h0) + w2 * (h2 - h0);
            worst = std::max(worst, std::abs(height(r, q) - plane));
        }
    }
    return worst;
}

}  // namespace

std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells) {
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
        levels = makeLevelIndices(cells);
    }
    return levels;
}

std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells, std::span<const float> positions) {
    const auto shared = chunkLevelIndices(cells);
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    if (positions.size() != 3 * m * m) {
        throw std::invalid_argument("a grid of " + std::to_string(cells) + " cells a side has " +
                                    std::to_string(3 * m * m) + " position values, not " +
                                    std::to_string(positions.size()));
    }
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
            writeFills(own->indices, positions, cells, kBorderSides[side], lines);
            kept.fills[side] = {first, own->indices.size() - first};
        }
    }
    // Straight borders everywhere (a flat chunk): the shared lists serve.
    return own->indices.size() == shared->indices.size() ? shared : own;
}

std::vector<float> chunkLevelErrors(const LevelIndices& levels, int cells,
                                    std::span<const float> positions) {
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    if (cells < 1 || positions.size() != 3 * m * m) {
        throw std::invalid_argument("a grid of " + std::to_string(cells) + " cells a side has " +
                                    std::to_string(3 * m * m) + " position values, not " +
                                    std::to_string(positions.size()));
    }
    auto point = [m](std::uint16_t v) {
        return GridPoint{static_cast<int>(v / m), static_cast<int>(v % m)};
    };
    std::vector<float> errors;
    errors.reserve(levels.levels.size());
    for (const auto& level : levels.levels) {
        const auto& range = level.surface;
        double worst = 0.0;
        for (std::size_t i = range.first; i + 3 <= range.first + range.count; i += 3) {
            const std::array<GridPoint, 3> t = {point(levels.indices[i]),
                                                point(levels.indices[i + 1]),
                                                point(levels.indices[i + 2])};
            worst = std::max(worst, triangleError(t, cells, positions));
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
    levels->errors = chunkLevelErrors(*levels->indices, cells, positions->data);
    levels->source = snapshot;
    levels->positionVersion = positions->version;
    levels->flat = true;
    for (std::size_t i = 2; i < positions->data.size(); i += 3) {
        levels->flat = levels->flat && positions->data[i] == positions->data[2];
    }
    return levels;
}

}  // namespace ridgemere
