// Steps over several chunks as one surface, the smoothen and flatten effects, soft edges and
// the refitted hierarchies of a stroke.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainLayout.h"
#include "tests/sculpt/SculptTestSupport.h"

namespace ridgemere {
namespace {

using testing::localVertex;
using testing::worldVertex;

// Every pair of copies of an edge vertex: (chunk, vertex) twice, from the layout alone.
struct EdgePair {
    std::size_t a, va, b, vb;
};

std::vector<EdgePair> edgePairs(const TerrainLayout& layout) {
    const int k = layout.chunksPerSide, n = layout.cellsPerSide, m = n + 1;
    std::vector<EdgePair> pairs;
    for (int row = 0; row < k; ++row) {
        for (int column = 0; column < k; ++column) {
            const std::size_t c = std::size_t(row * k + column);
            for (int i = 0; i <= n; ++i) {
                if (column + 1 < k) {  // last column against the next chunk's first
                    pairs.push_back({c, std::size_t(i * m + n), c + 1, std::size_t(i * m)});
                }
                if (row + 1 < k) {  // last row against the next row's first
                    pairs.push_back(
                        {c, std::size_t(n * m + i), c + std::size_t(k), std::size_t(i)});
                }
            }
        }
    }
    return pairs;
}

// Bitwise equal heights and normals, and the same world place up to 32-bit rounding.
void expectSeamless(const ChunkList& chunks, const TerrainLayout& layout) {
    std::size_t checked = 0;
    for (const EdgePair& e : edgePairs(layout)) {
        const TerrainChunk& a = *chunks[e.a];
        const TerrainChunk& b = *chunks[e.b];
        ASSERT_EQ(a.positions()[e.va * 3 + 2], b.positions()[e.vb * 3 + 2])
            << "height of chunk " << e.a << " vertex " << e.va << " and chunk " << e.b;
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_EQ(a.normals()[e.va * 3 + axis], b.normals()[e.vb * 3 + axis])
                << "normal of chunk " << e.a << " vertex " << e.va << " and chunk " << e.b;
        }
        ASSERT_LT(glm::distance(worldVertex(a, e.va), worldVertex(b, e.vb)), 1e-4)
            << "place of chunk " << e.a << " vertex " << e.va;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

struct StrokeCase {
    std::string name;
    const char* effect;
    bool xAxis, yAxis, softEdge;
    double size;
};

class SeamFreeStrokes : public ::testing::TestWithParam<StrokeCase> {};

// 3 × 3 chunks of 512 m; steps on the edges, on the corners where four chunks meet and near them.
TEST_P(SeamFreeStrokes, LeaveEveryEdgeCopyEqual) {
    const StrokeCase& c = GetParam();
    const TerrainLayout layout = TerrainLayout::compute(1536, 4);
    ChunkList chunks = *buildTerrainChunks(1536, 4);
    Sculptor sculptor;
    SculptSettings settings;
    settings.xAxis = c.xAxis;
    settings.yAxis = c.yAxis;
    settings.softEdge = c.softEdge;
    settings.chiselSize = c.size;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-9, 9);
    const double lines[] = {-256, 256};
    // A rough surface first, so that chunk averages differ.
    for (int i = 0; i < 30; ++i) {
        settings.chiselEffect = i % 3 == 0 ? "lower" : "rise";
        const glm::dvec3 at(lines[i % 2] + jitter(rng) * 3, 0,
                            lines[(i / 2) % 2] + jitter(rng) * 3);
        sculptor.applyChisel(at, settings, at + glm::dvec3(0, 700, 0), &chunks);
    }
    settings.chiselEffect = c.effect;
    for (int i = 0; i < 40; ++i) {
        const double along = (i % 10) * 30.0 - 150.0;
        glm::dvec3 at = i % 2 == 0 ? glm::dvec3(lines[i % 4 / 2] + jitter(rng), 1, along)
                                   : glm::dvec3(along, 1, lines[i % 4 / 2] + jitter(rng));
        if (i % 5 == 0) {
            at = glm::dvec3(lines[i % 2] + jitter(rng) / 9, 1, lines[(i / 2) % 2]);
        }
        sculptor.applyChisel(at, settings, at + glm::dvec3(0, 700, 0), &chunks);
    }
    expectSeamless(chunks, layout);
}

INSTANTIATE_TEST_SUITE_P(
    Sculpt, SeamFreeStrokes,
    ::testing::Values(StrokeCase{"Rise", "rise", false, false, false, 32},
                      StrokeCase{"RiseSideways", "rise", true, true, false, 48},
                      StrokeCase{"LowerSoft", "lower", true, false, true, 64},
                      StrokeCase{"Ramp", "ramp", false, false, false, 40},
                      StrokeCase{"RampSoft", "ramp", false, false, true, 90},
                      StrokeCase{"Smoothen", "smoothen", false, false, false, 48},
                      StrokeCase{"Flatten", "flatten", false, true, true, 56}),
    [](const auto& info) { return info.param.name; });

struct WholeCase {
    std::string name;
    SculptSettings settings;
    glm::dvec3 at;
};

class WholeChunkSteps : public ::testing::TestWithParam<WholeCase> {};

// 3 × 3 chunks of 512 m, roughened first. Chunks wholly inside the sphere move as whole records,
// row by row: the surface, the hierarchies and the step's normal end bit for bit as through lists
// of every vertex, with the edges between whole and listed chunks in every direction.
TEST_P(WholeChunkSteps, EqualStepsThroughVertexLists) {
    const WholeCase& c = GetParam();
    ChunkList whole = *buildTerrainChunks(1536, 4);
    ChunkList listed = *buildTerrainChunks(1536, 4);
    Sculptor a, b;
    b.setWholeChunks(false);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> xz(-700, 700);
    bool anyWhole = false;
    for (int i = 0; i < 22; ++i) {
        SculptSettings settings;
        glm::dvec3 at = c.at + glm::dvec3((i - 16) * 3.1, 0.2, (16 - i) * 2.3);
        if (i < 16) {
            settings.chiselEffect = i % 3 == 0 ? "lower" : "rise";
            settings.chiselSize = 200 + 40 * (i % 5);
            settings.softEdge = i % 2 == 0;
            at = glm::dvec3(xz(rng), 0.5, xz(rng));
        } else {
            settings = c.settings;
        }
        const glm::dvec3 camera = at + glm::dvec3(0, 300 + 90 * i, 0);
        a.applyChisel(at, settings, camera, &whole);
        b.applyChisel(at, settings, camera, &listed);
        EXPECT_EQ(a.lastNormal(), b.lastNormal()) << "step " << i;
        for (const ChiselSelection& s : a.lastSelection()) {
            anyWhole = anyWhole || s.whole;
        }
        for (const ChiselSelection& s : b.lastSelection()) {
            ASSERT_FALSE(s.whole);
        }
    }
    EXPECT_TRUE(anyWhole);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const TerrainChunk& x = *whole[i];
        const TerrainChunk& y = *listed[i];
        ASSERT_TRUE(std::equal(x.positions().begin(), x.positions().end(), y.positions().begin()))
            << "positions of chunk " << i;
        ASSERT_TRUE(std::equal(x.normals().begin(), x.normals().end(), y.normals().begin()))
            << "normals of chunk " << i;
        const auto& p = x.hierarchy().nodes();
        const auto& q = y.hierarchy().nodes();
        ASSERT_EQ(p.size(), q.size());
        for (std::size_t k = 0; k < p.size(); ++k) {
            ASSERT_EQ(p[k].lower, q[k].lower) << "chunk " << i << " node " << k;
            ASSERT_EQ(p[k].upper, q[k].upper) << "chunk " << i << " node " << k;
        }
    }
}

// The middle chunk spans −256 … 256 in x and z, the first −768 … −256.
INSTANTIATE_TEST_SUITE_P(
    Sculpt, WholeChunkSteps,
    ::testing::Values(
        WholeCase{"RiseOverTheMiddle", {.chiselEffect = "rise", .chiselSize = 800}, {0, 0, 0}},
        WholeCase{"LowerSoft",
                  {.chiselEffect = "lower", .chiselSize = 900, .softEdge = true},
                  {40, 0, -30}},
        WholeCase{"Ramp", {.chiselEffect = "ramp", .chiselSize = 1100}, {100, 0, 100}},
        WholeCase{"Smoothen", {.chiselEffect = "smoothen", .chiselSize = 800}, {0, 0, 0}},
        WholeCase{"FlattenSoft",
                  {.chiselEffect = "flatten", .chiselSize = 850, .softEdge = true},
                  {-20, 0, 10}},
        WholeCase{
            "RiseSideways", {.chiselEffect = "rise", .chiselSize = 800, .xAxis = true}, {0, 0, 0}},
        WholeCase{"LowerSidewaysOnly",
                  {.chiselEffect = "lower",
                   .chiselSize = 900,
                   .xAxis = true,
                   .yAxis = true,
                   .zAxis = false,
                   .softEdge = true},
                  {30, 0, 0}},
        // The first chunk whole (it owns every vertex), its neighbours listed.
        WholeCase{"FirstChunk", {.chiselEffect = "rise", .chiselSize = 800}, {-512, 0, -512}},
        // Where four chunks meet: whole chunks owning edges of listed ones and the reverse.
        WholeCase{"CornerOfFour",
                  {.chiselEffect = "lower", .chiselSize = 1700, .xAxis = true},
                  {256, 0, 256}}),
    [](const auto& info) { return info.param.name; });

// A step's result does not depend on whether the hierarchies were refitted or rebuilt.
TEST(SculptStroke, RefittedHierarchiesGiveTheSameSurfaceAsRebuiltOnes) {
    ChunkList refitted = *buildTerrainChunks(768, 4);
    ChunkList rebuilt = *buildTerrainChunks(768, 4);
    Sculptor a, b;
    SculptSettings settings;
    settings.chiselSize = 60;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> xz(-120, 120);
    const char* effects[] = {"rise", "ramp", "smoothen", "lower", "flatten"};
    for (int i = 0; i < 60; ++i) {
        settings.chiselEffect = effects[i % 5];
        settings.xAxis = i % 7 == 0;
        const glm::dvec3 at(xz(rng), 0.5, xz(rng));
        a.applyChisel(at, settings, at + glm::dvec3(0, 600, 0), &refitted);
        b.applyChisel(at, settings, at + glm::dvec3(0, 600, 0), &rebuilt);
        EXPECT_EQ(a.lastNormal(), b.lastNormal()) << "step " << i;
        for (const std::size_t c : b.takeStrokeChunks()) {
            rebuilt[c]->rebuildHierarchy();
        }
    }
    for (std::size_t c = 0; c < refitted.size(); ++c) {
        EXPECT_TRUE(std::equal(refitted[c]->positions().begin(), refitted[c]->positions().end(),
                               rebuilt[c]->positions().begin()))
            << "chunk " << c;
        EXPECT_TRUE(std::equal(refitted[c]->normals().begin(), refitted[c]->normals().end(),
                               rebuilt[c]->normals().begin()))
            << "chunk " << c;
    }
    EXPECT_EQ(a.takeStrokeChunks(), (std::vector<std::size_t>{0, 1, 2, 3}));
}

// One flat 64 m chunk with 4 m cells; heights set by hand, the hierarchy rebuilt after.
class EffectTable : public ::testing::Test {
  protected:
    void SetUp() override { chunks = *buildTerrainChunks(64, 4); }

    // Vertex at grid row r (from −Z), column q (from −X).
    static std::size_t at(int r, int q) { return std::size_t(r * 17 + q); }
    void setHeights(const std::vector<std::pair<std::size_t, float>>& heights) {
        for (const auto& [v, z] : heights) {
            chunks[0]->positions()[v * 3 + 2] = z;
        }
        chunks[0]->rebuildHierarchy();
    }
    float height(std::size_t v) const { return chunks[0]->positions()[v * 3 + 2]; }
    void step(const char* effect, const glm::dvec3& centre, double size, double strength = 1) {
        SculptSettings settings;
        settings.chiselEffect = effect;
        settings.chiselSize = size;
        settings.chiselStrength = strength;
        sculptor.applyChisel(centre, settings, centre + glm::dvec3(0, 50, 0), &chunks);
    }
    // World position of a grid vertex at height 0.
    static glm::dvec3 place(int r, int q) { return {q * 4.0 - 32, 0, r * 4.0 - 32}; }

    ChunkList chunks;
    Sculptor sculptor;
};

TEST_F(EffectTable, SmoothenPullsTowardsTheNeighboursAverage) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, float>> heights;
        std::vector<std::pair<std::size_t, float>> expected;
    };
    const std::vector<Case> cases = {
        // t = 0.5: the spike halves, each neighbour gets half of an eighth of it.
        {"single spike",
         {{at(8, 8), 0.8f}},
         {{at(8, 8), 0.4f}, {at(8, 9), 0.05f}, {at(7, 7), 0.05f}}},
        // A ridge along a row: it sinks by 3/8 of its height and spreads to both sides.
        {"ridge",
         {{at(8, 6), 0.8f},
          {at(8, 7), 0.8f},
          {at(8, 8), 0.8f},
          {at(8, 9), 0.8f},
          {at(8, 10), 0.8f}},
         {{at(8, 8), 0.5f}, {at(7, 8), 0.15f}, {at(9, 8), 0.15f}}},
        {"flat area", {}, {{at(8, 8), 0.0f}, {at(7, 9), 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setHeights(c.heights);
        step("smoothen", place(8, 8), 12);
        for (const auto& [v, z] : c.expected) {
            EXPECT_EQ(height(v), z) << "vertex " << v;
        }
    }
}

TEST_F(EffectTable, FlattenPullsTowardsTheMedian) {
    struct Case {
        const char* name;
        glm::dvec3 centre;
        double size;
        std::vector<std::pair<std::size_t, float>> heights;
        std::vector<std::pair<std::size_t, float>> expected;  // median 0.2 in both
    };
    const std::vector<Case> cases = {
        // Five vertices (a plus): the middle value.
        {"odd count",
         place(8, 8),
         8.4,
         {{at(8, 8), 0.0f}, {at(7, 8), 0.1f}, {at(8, 7), 0.2f}, {at(8, 9), 0.3f}, {at(9, 8), 1.0f}},
         {{at(8, 8), 0.1f},
          {at(7, 8), 0.15f},
          {at(8, 7), 0.2f},
          {at(8, 9), 0.25f},
          {at(9, 8), 0.6f}}},
        // Four vertices around a cell's middle: the mean of the two middle values.
        {"even count",
         place(8, 8) + glm::dvec3(2, 0, 2),
         6,
         {{at(8, 8), 0.0f}, {at(8, 9), 0.1f}, {at(9, 8), 0.3f}, {at(9, 9), 0.5f}},
         {{at(8, 8), 0.1f}, {at(8, 9), 0.15f}, {at(9, 8), 0.25f}, {at(9, 9), 0.35f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setHeights(c.heights);
        step("flatten", c.centre, c.size);
        ASSERT_EQ(sculptor.lastSelection()[0].indices.size(), c.heights.size());
        for (const auto& [v, z] : c.expected) {
            EXPECT_EQ(height(v), z) << "vertex " << v;
        }
    }
}

// A slope under the brush levels out step by step; a ridge and a step across the edge between
// two chunks are smoothed and levelled the same on both sides.
TEST(SculptEffects, LevelAndSmoothAcrossAChunkEdge) {
    const TerrainLayout layout = TerrainLayout::compute(768, 4);
    for (const char* effect : {"smoothen", "flatten"}) {
        SCOPED_TRACE(effect);
        ChunkList chunks = *buildTerrainChunks(768, 4);
        // A step of 1 m at x = 0 (the edge between chunks 0 and 1), the edge itself on top.
        const std::size_t m = std::size_t(layout.verticesPerSide());
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            auto p = chunks[c]->positions();
            for (std::size_t v = 0; v < p.size() / 3; ++v) {
                p[v * 3 + 2] = c % 2 == 1 || v % m == m - 1 ? 1.0f : 0.0f;
            }
            chunks[c]->rebuildHierarchy();
        }
        Sculptor sculptor;
        SculptSettings settings;
        settings.chiselEffect = effect;
        settings.chiselSize = 40;
        double spread = 1.0;
        for (int i = 0; i < 8; ++i) {
            const glm::dvec3 at(0, 0.5, -192);
            sculptor.applyChisel(at, settings, at + glm::dvec3(0, 700, 0), &chunks);
            // Heights along a line across the edge, one cell either side.
            float lo = 1e9f, hi = -1e9f;
            for (const std::size_t c : {0u, 1u}) {
                for (std::size_t v = 0; v < chunks[c]->positions().size() / 3; ++v) {
                    const glm::dvec3 w = worldVertex(*chunks[c], v);
                    if (w.z == -192 && std::abs(w.x) <= 4) {
                        lo = std::min(lo, float(w.y));
                        hi = std::max(hi, float(w.y));
                    }
                }
            }
            EXPECT_LT(hi - lo, spread) << "step " << i;
            spread = hi - lo;
        }
        expectSeamless(chunks, layout);
    }
}

struct WeightCase {
    double distance;
    double expected;
};

class SoftEdgeWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(SoftEdgeWeights, FadeFromTheInnerSphereToTheRim) {
    // Radius 16, hardness 0.25: the inner sphere reaches 4 m.
    EXPECT_NEAR(softEdgeWeight(GetParam().distance, 16, 0.25), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Sculpt, SoftEdgeWeights,
                         ::testing::Values(WeightCase{0, 1}, WeightCase{4, 1},   // inner sphere
                                           WeightCase{10, 0.5},                  // halfway
                                           WeightCase{7, 0.84375},               // t = 1/4
                                           WeightCase{16, 0}, WeightCase{17, 0}  // rim, beyond
                                           ));

// A stroke across the terrain, a step every half chisel: with hard edges each step leaves a
// rim of its full height, with soft edges no two neighbouring vertices differ by more than one
// step.
TEST(SculptSoftEdge, LeavesNoJumpLargerThanAStep) {
    auto largestJump = [](bool softEdge) {
        ChunkList chunks = *buildTerrainChunks(512, 4);
        Sculptor sculptor;
        SculptSettings settings;
        settings.chiselSize = 48;
        settings.chiselStrength = 1;
        settings.softEdge = softEdge;
        for (int i = 0; i < 6; ++i) {
            const glm::dvec3 at(-60 + i * 24.0, 0, 10);
            sculptor.applyChisel(at, settings, at + glm::dvec3(0, 2000, 0), &chunks);
        }
        const auto p = chunks[0]->positions();
        float jump = 0;
        for (int r = 0; r < 128; ++r) {
            for (int q = 0; q < 128; ++q) {
                const std::size_t v = std::size_t(r * 129 + q);
                jump = std::max({jump, std::abs(p[v * 3 + 2] - p[(v + 1) * 3 + 2]),
                                 std::abs(p[v * 3 + 2] - p[(v + 129) * 3 + 2])});
            }
        }
        return jump;
    };
    const float step = 1.0f;  // strength 1, camera over 1000 m away
    EXPECT_GE(largestJump(false), step);
    EXPECT_LE(largestJump(true), step);
}

}  // namespace
}  // namespace ridgemere
