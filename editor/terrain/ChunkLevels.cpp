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

// The grid lines a level keeps: every line for the full grid (level -1).
std::vector<int> linesOfLevel(int cells, int level) {
    if (level < 0) {
        std::vector<int> lines(static_cast<std::size_t>(cells) + 1);
        for (int line = 0; line <= cells; ++line) {
            lines[static_cast<std::size_t>(line)] = line;
        }
        return lines;
    }
    return levelLines(cells, levelStep(static_cast<std::size_t>(level)));
}

// Appends a triangle wound counter-clockwise seen from +z, as the grid's own: x follows the
// column, y runs against the row.
void writeTriangle(std::vector<std::uint16_t>& out, int cells, GridPoint a, GridPoint b,
                   GridPoint c) {
    const long twice = long(b.q - a.q) * long(a.r - c.r) - long(c.q - a.q) * long(a.r - b.r);
    if (twice < 0) {
        std::swap(b, c);
    }
    out.insert(out.end(), {vertexId(cells, a), vertexId(cells, b), vertexId(cells, c)});
}

// The strip of one side of a level of `lines` (at least two cells a side) between its border
// and its first inner line, meeting along the border exactly the vertices `border` keeps (the
// lines of the level the neighbour across the side is drawn at): a trapezoid from corner to
// corner outside and between the inner corners inside, cut into triangles that each join two
// neighbouring vertices of one edge to one of the other.
void writeBorderStrip(std::vector<std::uint16_t>& out, int cells, std::size_t side,
                      const std::vector<int>& lines, const std::vector<int>& border) {
    const std::size_t n = lines.size() - 1;
    const int depth = side % 2 == 0 ? lines[1] : lines[n - 1];
    const int edge = side % 2 == 0 ? 0 : cells;
    // Sides 0 and 1 run along a row (place along = column), sides 2 and 3 along a column.
    auto point = [side](int across, int along) {
        return side < 2 ? GridPoint{across, along} : GridPoint{along, across};
    };
    const std::vector<int> inner(lines.begin() + 1, lines.end() - 1);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i + 1 < border.size() || j + 1 < inner.size()) {
        const bool outerNext =
            j + 1 == inner.size() || (i + 1 < border.size() && border[i + 1] <= inner[j + 1]);
        if (outerNext) {
            writeTriangle(out, cells, point(edge, border[i]), point(edge, border[i + 1]),
                          point(depth, inner[j]));
            ++i;
        } else {
            writeTriangle(out, cells, point(depth, inner[j]), point(depth, inner[j + 1]),
                          point(edge, border[i]));
            ++j;
        }
    }
}

// One level (or the full grid, level -1) of `levelCount` levels: the cells off the border, split
// as the full grid's, then per side its border strip toward a neighbour drawn at this level or
// finer, then toward each coarser one.
LevelIndices::Level writeLevel(std::vector<std::uint16_t>& out, int cells, int level,
                               std::size_t levelCount) {
    const std::vector<int> lines = linesOfLevel(cells, level);
    const std::size_t n = lines.size() - 1;
    LevelIndices::Level written;
    const std::size_t first = out.size();
    if (n == 1) {
        writeCell(out, cells, 0, cells, 0, cells);
        written.surface = {first, out.size() - first};
        return written;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        for (std::size_t j = 1; j + 1 < n; ++j) {
            writeCell(out, cells, lines[i], lines[i + 1], lines[j], lines[j + 1]);
        }
    }
    written.surface = {first, out.size() - first};
    for (std::size_t side = 0; side < LevelIndices::kSides; ++side) {
        for (int neighbour = level; neighbour < static_cast<int>(levelCount); ++neighbour) {
            const std::size_t start = out.size();
            writeBorderStrip(out, cells, side, lines, linesOfLevel(cells, neighbour));
            written.borders[side].push_back({start, out.size() - start});
        }
    }
    return written;
}

std::shared_ptr<const LevelIndices> makeLevelIndices(int cells) {
    // How many levels save triangles: each keeps every 2^(k+1)-th line, down to one cell.
    std::size_t levelCount = 0;
    std::size_t previousCells = static_cast<std::size_t>(cells);
    for (std::size_t level = 0; previousCells > 1; ++level) {
        const std::size_t levelCells = levelLines(cells, levelStep(level)).size() - 1;
        if (levelCells >= previousCells) {
            break;
        }
        ++levelCount;
        previousCells = levelCells;
    }
    auto levels = std::make_shared<LevelIndices>();
    if (levelCount == 0) {
        return levels;
    }
    levels->vertexCount = static_cast<std::size_t>(cells + 1) * static_cast<std::size_t>(cells + 1);
    levels->full = writeLevel(levels->indices, cells, -1, levelCount);
    for (std::size_t level = 0; level < levelCount; ++level) {
        levels->levels.push_back(
            writeLevel(levels->indices, cells, static_cast<int>(level), levelCount));
    }
    if (levels->indices.size() > 0 && levels->levels.back().surface.count != 6) {
        throw std::logic_error("the coarsest level of a chunk grid is not one cell");
    }
    return levels;
}

// One object per cell count, made on first use; safe from any thread.
std::shared_ptr<const LevelIndices> madeOnce(int cells) {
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
// seen, so a cell whose normals stray beyond the tolerance counts as wrong by its size; below
// it the light is right to a few steps of 255, which a gently sculpted terrain keeps at its
// coarser levels. Split as cellError splits the cell; `normals` row after row.
double cellShadingError(const std::vector<glm::dvec3>& normals, std::span<const float> positions,
                        int cells, int r0, int r1, int q0, int q1) {
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    auto at = [&](int r, int q) { return static_cast<std::size_t>(r) * m + q; };
    auto coordinate = [&](int r, int q, int axis) {
        return static_cast<double>(positions[3 * at(r, q) + axis]);
    };
    const double span = std::max(std::abs(coordinate(r0, q1, 0) - coordinate(r0, q0, 0)),
                                 std::abs(coordinate(r1, q0, 1) - coordinate(r0, q0, 1)));
    const glm::dvec3 n00 = normals[at(r0, q0)];
    const glm::dvec3 n01 = normals[at(r0, q1)];
    const glm::dvec3 n10 = normals[at(r1, q0)];
    const glm::dvec3 n11 = normals[at(r1, q1)];
    const int rows = r1 - r0;
    const int columns = q1 - q0;
    // Along a row each triangle's interpolated normal moves by one step a column.
    const glm::dvec3 firstStep = (n01 - n00) / double(columns);
    const glm::dvec3 secondStep = (n11 - n10) / double(columns);
    // The drawn normal is the interpolated one made unit length: the distance between two unit
    // vectors follows from the cosine between them, and a root is needed only for a cosine
    // below the least so far (cos² = along² / |drawn|²).
    double leastCosine = 1.0;
    auto visit = [&](const glm::dvec3& drawn, const glm::dvec3& own) {
        const double along = glm::dot(drawn, own);
        const double squared = glm::dot(drawn, drawn);
        if (squared <= 0.0) {
            return;
        }
        if (along <= 0.0) {
            leastCosine = std::min(leastCosine, along / std::sqrt(squared));
        } else if (leastCosine > 0.0 && along * along < leastCosine * leastCosine * squared) {
            leastCosine = along / std::sqrt(squared);
        }
    };
    for (int r = r0; r <= r1; ++r) {
        const double v = double(r - r0) / rows;
        const int diagonal = q0 + columns * (r1 - r) / rows;
        const glm::dvec3* own = &normals[at(r, 0)];
        glm::dvec3 drawn = n00 + v * (n10 - n00);
        for (int q = q0; q <= diagonal; ++q, drawn += firstStep) {
            visit(drawn, own[q]);
        }
        drawn = n01 + v * (n11 - n01) - double(q1 - diagonal - 1) * secondStep;
        for (int q = diagonal + 1; q <= q1; ++q, drawn += secondStep) {
            visit(drawn, own[q]);
        }
    }
    const double worst = std::sqrt(std::max(0.0, 2.0 - 2.0 * leastCosine));
    return worst > kNormalTolerance ? span : 0.0;
}

// The most a cell of these lines may count for its light: its largest side.
double largestCellSpan(std::span<const float> positions, int cells, const std::vector<int>& lines) {
    const std::size_t m = static_cast<std::size_t>(cells) + 1;
    double span = 0.0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto a = static_cast<std::size_t>(lines[i]);
        const auto b = static_cast<std::size_t>(lines[i + 1]);
        span = std::max(
            {span, std::abs(double(positions[3 * b]) - double(positions[3 * a])),
             std::abs(double(positions[3 * b * m + 1]) - double(positions[3 * a * m + 1]))});
    }
    return span;
}

}  // namespace

std::shared_ptr<const LevelIndices> chunkLevelIndices(int cells) {
    return madeOnce(cells);
}

std::vector<float> chunkLevelErrors(int cells, std::span<const float> positions,
                                    std::span<const float> normals) {
    const auto shared = chunkLevelIndices(cells);
    const std::size_t levelCount = shared->levels.size();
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
        // Measured over the cells as the full grid splits them. The border strips toward a
        // neighbour at this level split some cells along the other diagonal, which moves the
        // surface by less than the cell's own twist; toward a coarser neighbour they meet its
        // border, whose error is under a pixel there by that neighbour's own choice.
        const double largestSpan = largestCellSpan(positions, cells, lines);
        double worst = 0.0;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            for (std::size_t j = 0; j + 1 < lines.size(); ++j) {
                worst = std::max(worst, cellError(heights, cells, lines[i], lines[i + 1], lines[j],
                                                  lines[j + 1]));
                // No cell counts for its light beyond its size: once one does that much, the
                // others need not be looked at.
                if (!unitNormals.empty() && worst < largestSpan) {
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
    levels->indices = chunkLevelIndices(cells);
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
