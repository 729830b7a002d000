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

class LevelWriter {
  public:
    LevelWriter(int cells, std::vector<std::uint16_t>& out) : cells_(cells), out_(out) {}

    void cell(int r0, int r1, int q0, int q1) {
        const bool border = r0 == 0 || q0 == 0 || r1 == cells_ || q1 == cells_;
        if (!border) {
            // As the full grid: (a, b, d), (b, c', d).
            triangle({r0, q0}, {r1, q0}, {r0, q1});
            triangle({r1, q0}, {r1, q1}, {r0, q1});
            return;
        }
        // Every cell of a level with a border is at least two lines wide, so the middle
        // vertex lies strictly inside it; the fan walks the outline counter-clockwise.
        const GridPoint centre{(r0 + r1) / 2, (q0 + q1) / 2};
        std::vector<GridPoint> outline;
        walk(outline, {r0, q0}, {r1, q0}, q0 == 0);
        walk(outline, {r1, q0}, {r1, q1}, r1 == cells_);
        walk(outline, {r1, q1}, {r0, q1}, q1 == cells_);
        walk(outline, {r0, q1}, {r0, q0}, r0 == 0);
        for (std::size_t i = 0; i < outline.size(); ++i) {
            triangle(centre, outline[i], outline[(i + 1) % outline.size()]);
        }
    }

  private:
    // The points from `from` up to, not including, `to`: every grid vertex along a border
    // edge, only the corner otherwise.
    static void walk(std::vector<GridPoint>& outline, GridPoint from, GridPoint to, bool full) {
        if (!full) {
            outline.push_back(from);
            return;
        }
        const int steps = std::max(std::abs(to.r - from.r), std::abs(to.q - from.q));
        const int dr = (to.r > from.r) - (to.r < from.r);
        const int dq = (to.q > from.q) - (to.q < from.q);
        for (int i = 0; i < steps; ++i) {
            outline.push_back({from.r + i * dr, from.q + i * dq});
        }
    }

    void triangle(GridPoint a, GridPoint b, GridPoint c) {
        for (const GridPoint& p : {a, b, c}) {
            out_.push_back(static_cast<std::uint16_t>(p.r * (cells_ + 1) + p.q));
        }
    }

    int cells_;
    std::vector<std::uint16_t>& out_;
};

std::shared_ptr<const LevelIndices> makeLevelIndices(int cells) {
    auto levels = std::make_shared<LevelIndices>();
    std::size_t previousCount = 6 * static_cast<std::size_t>(cells) * cells;
    for (int step = 2; step / 2 < cells; step *= 2) {
        const std::vector<int> lines = levelLines(cells, step);
        const std::size_t first = levels->indices.size();
        LevelWriter writer(cells, levels->indices);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            for (std::size_t j = 0; j + 1 < lines.size(); ++j) {
                writer.cell(lines[i], lines[i + 1], lines[j], lines[j + 1]);
            }
        }
        const std::size_t count = levels->indices.size() - first;
        if (count >= previousCount) {
            levels->indices.resize(first);
            break;
        }
        levels->levels.push_back({first, count});
        previousCount = count;
    }
    return levels;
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
    for (const auto& range : levels.levels) {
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
    levels->indices = chunkLevelIndices(cells);
    levels->errors = chunkLevelErrors(*levels->indices, cells, positions->data);
    levels->source = snapshot;
    levels->positionVersion = positions->version;
    return levels;
}

}  // namespace ridgemere
