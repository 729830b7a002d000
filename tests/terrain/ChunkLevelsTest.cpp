#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/terrain/ChunkLevels.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainGrid.h"

namespace ridgemere {
namespace {

using Edge = std::pair<std::uint16_t, std::uint16_t>;

// Directed edges of the triangles of one range of a level.
std::multiset<Edge> edgesOf(const LevelIndices& levels, const LevelIndices::Range& range) {
    std::multiset<Edge> edges;
    for (std::size_t i = range.first; i < range.first + range.count; i += 3) {
        for (int e = 0; e < 3; ++e) {
            edges.insert({levels.indices[i + e], levels.indices[i + (e + 1) % 3]});
        }
    }
    return edges;
}

bool onOneSide(int cells, std::uint16_t a, std::uint16_t b) {
    const int m = cells + 1;
    const int ra = a / m, qa = a % m, rb = b / m, qb = b % m;
    return (ra == rb && (ra == 0 || ra == cells)) || (qa == qb && (qa == 0 || qa == cells));
}

// The triangles of a level drawn with one border strip per side: the surface, then per side
// the strip toward a neighbour `coarser[side]` levels coarser (clamped to what there is).
std::vector<LevelIndices::Range> drawnRanges(const LevelIndices::Level& level,
                                             const std::array<int, 4>& coarser) {
    std::vector<LevelIndices::Range> ranges{level.surface};
    for (std::size_t side = 0; side < LevelIndices::kSides; ++side) {
        const auto& versions = level.borders[side];
        if (!versions.empty()) {
            ranges.push_back(versions[std::min<std::size_t>(coarser[side], versions.size() - 1)]);
        }
    }
    return ranges;
}

using Outline = std::array<std::set<int>, LevelIndices::kSides>;

// Where the edges that the ranges use once run, per side (first row, last row, first column,
// last column): the grid lines whose border vertices the drawing meets its neighbours at.
Outline outlineOf(const LevelIndices& levels, int cells,
                  const std::vector<LevelIndices::Range>& ranges) {
    std::multiset<Edge> edges;
    for (const auto& range : ranges) {
        const auto more = edgesOf(levels, range);
        edges.insert(more.begin(), more.end());
    }
    Outline outline;
    const int m = cells + 1;
    for (const Edge& e : edges) {
        if (edges.count({e.second, e.first}) != 0) {
            continue;
        }
        EXPECT_TRUE(onOneSide(cells, e.first, e.second)) << e.first << "-" << e.second;
        for (const std::uint16_t v : {e.first, e.second}) {
            const int r = v / m, q = v % m;
            const int a = e.first / m, b = e.second / m;
            if (a == b) {  // along a row
                outline[r == 0 ? 0 : 1].insert(q);
            } else {
                outline[q == 0 ? 2 : 3].insert(r);
            }
        }
    }
    return outline;
}

// 0, step, 2 × step, … up to `last`, then `end`.
std::set<int> lines(int step, int last, int end) {
    std::set<int> kept{end};
    for (int line = 0; line <= last; line += step) {
        kept.insert(line);
    }
    return kept;
}

// Lines a level keeps along its border, as a neighbour drawn at that level meets it.
TEST(ChunkLevels, ALevelKeepsEveryStepOfLinesAndTheLastOne) {
    struct Case {
        int cells;
        int level;  // -1: the full grid
        std::set<int> kept;
    };
    const Case cases[] = {
        {4, -1, {0, 1, 2, 3, 4}},
        {2, 0, {0, 2}},
        {4, 0, {0, 2, 4}},
        {4, 1, {0, 4}},
        {3, 0, {0, 3}},  // the last strip, one cell wide, joins the one before it
        {106, 0, lines(2, 104, 106)},
        {106, 1, lines(4, 100, 106)},
        {123, 0, lines(2, 120, 123)},
        {128, 2, lines(8, 128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cells << " cells, level " << c.level);
        const auto levels = chunkLevelIndices(c.cells);
        ASSERT_LT(c.level, static_cast<int>(levels->levels.size()));
        const auto& chosen =
            c.level < 0 ? levels->full : levels->levels[static_cast<std::size_t>(c.level)];
        const Outline outline = outlineOf(*levels, c.cells, drawnRanges(chosen, {0, 0, 0, 0}));
        for (std::size_t side = 0; side < LevelIndices::kSides; ++side) {
            EXPECT_EQ(outline[side], c.kept) << "side " << side;
        }
    }
}

// Shapes the sizes of the layout table give: powers of two, fractional chunk sides whose last
// strip is narrower than a step, and the smallest grids. Every level (and the full grid in the
// same form), with each side's strip toward a neighbour at its own level or at any coarser
// one, covers the chunk once with triangles facing up, and its outline runs along the sides
// through exactly the border vertices that neighbour keeps: two neighbours at any two levels
// meet edge to edge, so no crack can open between them, whatever the heights.
TEST(ChunkLevels, EveryLevelTilesTheChunkAndMeetsItsNeighboursEdgeToEdge) {
    for (const int cells : {2, 3, 4, 96, 106, 123, 128}) {
        SCOPED_TRACE(cells);
        const double side = 100.0;
        const auto grid = makeTerrainGrid(side, cells);
        const auto& positions = grid->attribute("position")->data;
        const auto levels = chunkLevelIndices(cells);
        ASSERT_FALSE(levels->levels.empty());
        EXPECT_EQ(levels->vertexCount, grid->vertexCount());
        const int count = static_cast<int>(levels->levels.size());
        // Each level's own outline, drawn beside neighbours at its level: what a neighbour
        // drawn at that level meets along the border.
        std::vector<Outline> kept;
        for (int level = -1; level < count; ++level) {
            const auto& chosen =
                level < 0 ? levels->full : levels->levels[static_cast<std::size_t>(level)];
            kept.push_back(outlineOf(*levels, cells, drawnRanges(chosen, {0, 0, 0, 0})));
            for (std::size_t side = 0; side < LevelIndices::kSides; ++side) {
                EXPECT_EQ(kept.back()[side], kept.back()[0]) << "level " << level;
                EXPECT_TRUE(kept.back()[side].contains(0) && kept.back()[side].contains(cells));
                if (level >= 0) {
                    EXPECT_TRUE(std::includes(kept[kept.size() - 2][side].begin(),
                                              kept[kept.size() - 2][side].end(),
                                              kept.back()[side].begin(), kept.back()[side].end()))
                        << "level " << level << " keeps a line the finer one does not";
                    EXPECT_LT(kept.back()[side].size(), kept[kept.size() - 2][side].size());
                }
            }
        }
        EXPECT_EQ(kept.front()[0].size(), static_cast<std::size_t>(cells) + 1)
            << "the full grid keeps every line";
        std::size_t previous = grid->index.u16.size();
        for (int level = -1; level < count; ++level) {
            SCOPED_TRACE(level);
            const auto& chosen =
                level < 0 ? levels->full : levels->levels[static_cast<std::size_t>(level)];
            const std::size_t own = [&] {
                std::size_t total = 0;
                for (const auto& range : drawnRanges(chosen, {0, 0, 0, 0})) {
                    total += range.count;
                }
                return total;
            }();
            if (level < 0) {
                EXPECT_EQ(own, previous) << "the full grid's triangles";
            } else {
                EXPECT_LT(own, previous) << "a level must save triangles";
            }
            previous = own;
            // Toward neighbours at this level, one level coarser, and the coarsest, side by
            // side in every mix.
            const int coarsest = count - 1 - level;
            for (const std::array<int, 4> coarser :
                 {std::array<int, 4>{0, 0, 0, 0}, std::array<int, 4>{1, 1, 1, 1},
                  std::array<int, 4>{coarsest, 0, 1, coarsest},
                  std::array<int, 4>{0, coarsest, coarsest, 0}}) {
                SCOPED_TRACE(::testing::Message()
                             << "coarser by " << coarser[0] << ", " << coarser[1] << ", "
                             << coarser[2] << ", " << coarser[3]);
                double area = 0.0;
                const auto ranges = drawnRanges(chosen, coarser);
                for (const auto& range : ranges) {
                    ASSERT_EQ(range.count % 3, 0u);
                    ASSERT_LE(range.first + range.count, levels->indices.size());
                    for (std::size_t i = range.first; i < range.first + range.count; i += 3) {
                        glm::dvec2 p[3];
                        for (int k = 0; k < 3; ++k) {
                            const std::uint16_t v = levels->indices[i + k];
                            ASSERT_LT(v, grid->vertexCount());
                            p[k] = {positions[3 * v], positions[3 * v + 1]};
                        }
                        const double twice = (p[1].x - p[0].x) * (p[2].y - p[0].y) -
                                             (p[2].x - p[0].x) * (p[1].y - p[0].y);
                        ASSERT_GT(twice, 0.0) << "a triangle is degenerate or faces down";
                        area += twice / 2;
                    }
                }
                // Counter-clockwise triangles that add up to the square leave no gap or
                // overlap.
                EXPECT_NEAR(area, side * side, 1e-6 * side * side);
                // Edges used once are the outline: per side, the border vertices the neighbour
                // there keeps along its own border.
                const Outline outline = outlineOf(*levels, cells, ranges);
                for (std::size_t side = 0; side < LevelIndices::kSides; ++side) {
                    const int neighbour = chosen.borders[side].empty()
                                              ? level
                                              : std::min(level + coarser[side], count - 1);
                    EXPECT_EQ(outline[side], kept[static_cast<std::size_t>(neighbour + 1)][side])
                        << "side " << side;
                }
            }
        }
        EXPECT_EQ(levels->levels.back().surface.count, 6u) << "the coarsest level is one cell";
    }
    EXPECT_TRUE(chunkLevelIndices(1)->levels.empty()) << "one cell: no level saves a triangle";
    EXPECT_EQ(chunkLevelIndices(128), chunkLevelIndices(128)) << "shared per cell count";
    EXPECT_THROW(chunkLevelIndices(0), std::invalid_argument);
    EXPECT_THROW(chunkLevelIndices(129), std::invalid_argument);
}

std::shared_ptr<Geometry> grid128() {
    return makeTerrainGrid(128.0, 128);
}

void setHeight(Geometry& g, int r, int q, float z) {
    g.attribute("position")->data[3 * (static_cast<std::size_t>(r) * 129 + q) + 2] = z;
}

TEST(ChunkLevels, ErrorIsWhatALevelMissesOfTheSurface) {
    struct Case {
        const char* what;
        std::function<void(Geometry&)> shape;
        float expected;  // on every level
    };
    const Case cases[] = {
        {"flat", [](Geometry&) {}, 0.0f},
        {"a slope: every level lies in its plane",
         [](Geometry& g) {
             auto& p = g.attribute("position")->data;
             for (std::size_t i = 0; i < p.size(); i += 3) {
                 p[i + 2] = 0.25f * p[i] + 8.0f;
             }
         },
         0.0f},
        // Row and column 65 are on no coarser level's lines and no border cell's middle.
        {"a spike no level keeps", [](Geometry& g) { setHeight(g, 65, 65, 5.0f); }, 5.0f},
        {"a pit no level keeps", [](Geometry& g) { setHeight(g, 65, 65, -2.5f); }, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = grid128();
        c.shape(*g);
        const auto levels = chunkLevelIndices(128);
        const auto errors = chunkLevelErrors(128, g->attribute("position")->data);
        ASSERT_EQ(errors.size(), levels->levels.size());
        for (const float error : errors) {
            EXPECT_NEAR(error, c.expected, 1e-5);
        }
    }
    // A bump on the lines of the finest coarser level: that level keeps its top but spreads it
    // over twice the width, missing half its height halfway down; coarser ones miss all of it.
    auto g = grid128();
    setHeight(*g, 66, 66, 3.0f);
    const auto errors = chunkLevelErrors(128, g->attribute("position")->data);
    EXPECT_NEAR(errors[0], 1.5f, 1e-5);
    EXPECT_NEAR(errors[1], 3.0f, 1e-5);
    EXPECT_THROW(chunkLevelErrors(127, g->attribute("position")->data), std::invalid_argument);
}

// Light follows the normals, which a level interpolates from the corners of its cells: where
// they stray from the vertices' own the level shows a patch of wrong light, whatever its
// heights. Such a level counts as wrong by its cells' size, so that it is drawn only where they
// are no larger than a pixel.
TEST(ChunkLevels, ErrorCountsTheLightALevelSpreads) {
    struct Case {
        const char* what;
        std::function<void(Geometry&)> shape;
        std::function<float(std::size_t level)> expected;
    };
    auto normalAt = [](Geometry& g, int r, int q) {
        return &g.attribute("normal")->data[3 * (static_cast<std::size_t>(r) * 129 + q)];
    };
    const Case cases[] = {
        {"flat ground", [](Geometry&) {}, [](std::size_t) { return 0.0f; }},
        {"a slope with its own normals: every level lies in its plane",
         [](Geometry& g) {
             auto& p = g.attribute("position")->data;
             auto& n = g.attribute("normal")->data;
             const glm::vec3 up = glm::normalize(glm::vec3(-0.25f, 0.0f, 1.0f));
             for (std::size_t i = 0; i < p.size(); i += 3) {
                 p[i + 2] = 0.25f * p[i];
                 n[i] = up.x, n[i + 1] = up.y, n[i + 2] = up.z;
             }
         },
         [](std::size_t) { return 0.0f; }},
        // What a plateau's chunk holds where the cliff lies in its neighbour: flat heights,
        // the border's normals leaning toward the cliff. Every level but the coarsest keeps the
        // last column and spreads its light over one cell of its own beside it.
        {"flat heights, the last column's normals leaning",
         [&](Geometry& g) {
             for (int r = 0; r <= 128; ++r) {
                 float* n = normalAt(g, r, 128);
                 n[0] = 0.6f, n[1] = 0.0f, n[2] = 0.8f;
             }
         },
         [](std::size_t level) { return float(2 << level); }},
        // Light within a few steps of 255: a gently sculpted chunk keeps its coarser levels.
        {"flat heights, the last column's normals leaning by half a degree",
         [&](Geometry& g) {
             for (int r = 0; r <= 128; ++r) {
                 float* n = normalAt(g, r, 128);
                 n[0] = 0.0087f, n[1] = 0.0f, n[2] = 1.0f;
             }
         },
         [](std::size_t) { return 0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = grid128();
        c.shape(*g);
        const auto errors =
            chunkLevelErrors(128, g->attribute("position")->data, g->attribute("normal")->data);
        const auto heightsOnly = chunkLevelErrors(128, g->attribute("position")->data);
        ASSERT_EQ(errors.size(), chunkLevelIndices(128)->levels.size());
        for (std::size_t level = 0; level < errors.size(); ++level) {
            SCOPED_TRACE(level);
            EXPECT_NEAR(errors[level], c.expected(level), 1e-4);
            EXPECT_NEAR(heightsOnly[level], 0.0f, 1e-4);
        }
        // The levels a chunk is drawn at count the light.
        EXPECT_EQ(buildChunkLevels(g)->errors, errors);
    }
    auto g = grid128();
    EXPECT_THROW(chunkLevelErrors(128, g->attribute("position")->data, std::vector<float>(9)),
                 std::invalid_argument);
}

// The renderer meets a coarser neighbour with the strip of that neighbour's level: the tile it
// names across a side must hold that side's vertices where the chunk has them.
TEST(ChunkLevels, ChunksNameTheirNeighboursAcrossEachSide) {
    const auto chunks = buildTerrainChunks(256, 1);  // 2 × 2 chunks of 128 cells
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 4u);
    const int m = 129;
    auto world = [&](int column, int row, int r, int q) {
        const TerrainChunk& chunk = *(*chunks)[static_cast<std::size_t>(row * 2 + column)];
        const auto p = chunk.positions().subspan(3 * static_cast<std::size_t>(r * m + q), 3);
        return glm::vec3(chunk.worldMatrix() * glm::vec4(p[0], p[1], p[2], 1.0f));
    };
    for (std::size_t i = 0; i < chunks->size(); ++i) {
        const DetailTile& tile = (*chunks)[i]->detailTile;
        EXPECT_EQ(tile.tiling, chunks->front()->detailTile.tiling);
        ASSERT_TRUE(tile.tiling);
        EXPECT_EQ(tile.tiling->columns, 2);
        EXPECT_EQ(tile.tiling->rows, 2);
        EXPECT_EQ(tile.row * 2 + tile.column, static_cast<int>(i));
    }
    for (int along = 0; along < m; along += 16) {
        // Last row of the first chunk, first row of the one a row after it.
        EXPECT_EQ(world(0, 0, m - 1, along), world(0, 1, 0, along));
        // Last column of the first chunk, first column of the one a column after it.
        EXPECT_EQ(world(0, 0, along, m - 1), world(1, 0, along, 0));
    }
}

TEST(ChunkLevels, BuiltLevelsFitOnlyTheGeometryAsItWas) {
    std::shared_ptr<Geometry> g = grid128();
    const auto levels = buildChunkLevels(g);
    EXPECT_EQ(levels->indices, chunkLevelIndices(128));
    EXPECT_TRUE(levels->fits(*g));
    EXPECT_FALSE(levels->fits(*grid128())) << "another geometry";
    setHeight(*g, 10, 10, 1.0f);
    g->attribute("position")->markChanged();
    EXPECT_FALSE(levels->fits(*g)) << "moved positions";

    auto notSquare = std::make_shared<Geometry>();
    notSquare->setAttribute("position", std::vector<float>(3 * 10, 0.0f), 3);
    EXPECT_THROW(buildChunkLevels(notSquare), std::invalid_argument);
}

// Levels are for drawing only: the pointer ray and the export (which takes the geometry) see
// every triangle, even where a level that fits leaves a spike out.
TEST(ChunkLevels, PickingAndExportReadTheFullGrid) {
    auto chunks = buildTerrainChunks(128, 1);
    ASSERT_TRUE(chunks);
    TerrainChunk& chunk = *chunks->front();
    ASSERT_TRUE(chunk.detailLevels && chunk.detailLevels->fits(*chunk.geometry))
        << "a flat terrain comes with its levels";
    const std::size_t spike = 65 * 129 + 65;
    chunk.positions()[3 * spike + 2] = 7.0f;
    chunk.positionAttribute().markChanged();
    chunk.refitHierarchy();
    chunk.detailLevels = buildChunkLevels(chunk.geometry);
    ASSERT_TRUE(chunk.detailLevels->fits(*chunk.geometry));
    EXPECT_GT(chunk.detailLevels->errors.back(), 6.9f);

    const glm::dvec3 top(chunk.positions()[3 * spike], chunk.positions()[3 * spike + 1], 7.0);
    const auto hit = chunk.raycastLocal({top + glm::dvec3(0, 0, 10), {0, 0, -1}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.z, 7.0, 1e-9);
    EXPECT_EQ(chunk.geometry->index.count(), 3u * 2 * 128 * 128);
    EXPECT_EQ(chunk.geometry->vertexCount(), 129u * 129u);
}

}  // namespace
}  // namespace ridgemere
