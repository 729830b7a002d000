/*
 * Checks sculpting from the bottom up: rounding to thousandths, then the paired ramp and smoothen
 * arithmetic against the same work done one vertex at a time, then whole steps through Sculptor on
 * flat, sloped and divided terrain. The step tests place a brush and a camera, apply the step, and
 * read the outcome back from the chunk's positions, its versions and the sculptor's last selection
 * and normal. Each test builds its own terrain, so steps add up only within one test. Where a test
 * writes positions by hand, it rebuilds the chunk's hierarchy before the next step or gathering.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scene/VertexNormals.h"
#include "editor/sculpt/RampHeights.h"
#include "editor/sculpt/Round3.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/sculpt/SmoothenRows.h"
#include "editor/terrain/TerrainGrid.h"
#include "tests/sculpt/SculptTestSupport.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace ridgemere {
namespace {

using testing::ChunkSnapshot;
using testing::localVertex;
using testing::worldVertex;

struct RoundCase {
    double input;
    // Its sign bit counts too: 0.0 here means positive zero.
    double expected;
};

class Round3Vectors : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Round3Vectors, RoundHalvesUpInDouble) {
    const RoundCase& c = GetParam();
    // Halves go towards plus infinity on both sides of zero: 1.2345 gives 1.235, but -12.3455
    // gives -12.345 and not -12.346.
    EXPECT_EQ(round3(c.input), c.expected) << c.input;
    // EXPECT_EQ holds for 0.0 and -0.0 alike, so the sign needs its own check. -0.0004 has to end
    // as 0.0, where std::round on the thousandths would leave -0.0.
    EXPECT_EQ(std::signbit(round3(c.input)), std::signbit(c.expected)) << "sign from " << c.input;
}

INSTANTIATE_TEST_SUITE_P(Sculpt, Round3Vectors,
                         ::testing::Values(RoundCase{1.2345, 1.235}, RoundCase{-12.3455, -12.345},
                                           RoundCase{-0.0005, 0.0}, RoundCase{-1.0005, -1.0},
                                           RoundCase{0.0004999, 0.0}, RoundCase{-0.0004, 0.0},
                                           RoundCase{2.5, 2.5}, RoundCase{-3.14159, -3.142},
                                           RoundCase{511.9996, 512.0}));

// The step's own floor agrees with the library's on every kind of value: fractions either side
// of zero, whole numbers, values past 2^52 and past the 64-bit integers, and non-numbers.
TEST(Round3Floor, EqualsTheLibraryFloor) {
    // 4503599627370495.5 is 2^52 - 0.5, the largest double that still has a fraction; from 2^52 on
    // every double is whole. 1e19 lies past 2^63, about 9.22e18, so converting it to a signed
    // 64-bit integer would overflow.
    const double values[] = {0.0,
                             -0.0,
                             0.25,
                             -0.25,
                             0.9999999,
                             -0.9999999,
                             -1.0,
                             7.0,
                             -7.5,
                             1e15 + 0.5,
                             -1e15 - 0.5,
                             4503599627370495.5,
                             -4503599627370495.5,
                             4503599627370496.0,
                             1e19,
                             -1e19,
                             1e300,
                             INFINITY,
                             -INFINITY,
                             NAN};
    for (const double v : values) {
        const double expected = std::floor(v);
        const double got = floorInline(v);
        // NaN equals nothing, itself included, so an equality check would fail even on the right
        // answer.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << v;
        } else {
            EXPECT_EQ(got, expected) << v;
            // Tells -0.0 from 0.0, since floor keeps the sign of a negative zero.
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << v;
        }
    }
}

// Values that test the rounding of pairs where it can go wrong: halves of a thousandth either
// side of zero, fractions that floor away from zero, whole numbers, and values beyond what the
// paired conversion takes (past ±2^31 thousandths, infinite, not a number).
const double kRoundingEdges[] = {0.0,        -0.0,     0.0005,       -0.0005,       -0.0004,
                                 1.2345,     -12.3455, -1.0005,      511.9996,      -3.14159,
                                 7.0,        -7.0,     2147483.6465, -2147483.6475, 2147483.648,
                                 -2147484.0, 1e12,     INFINITY,     -INFINITY,     NAN};

// Two values rounded at once are the values rounded one by one, in every pairing.
TEST(Round3Pair, EqualsRoundingEachAlone) {
    // The 20 edge values give 400 ordered pairs. Each value therefore sits in either lane beside
    // every other, so one that needs special treatment must not disturb an ordinary neighbour.
    for (const double a : kRoundingEdges) {
        for (const double b : kRoundingEdges) {
            float pair[2];
            round3Pair(a, b, pair[0], pair[1]);
            const float alone[2] = {static_cast<float>(round3(a)), static_cast<float>(round3(b))};
            for (int k = 0; k < 2; ++k) {
                if (std::isnan(alone[k])) {
                    EXPECT_TRUE(std::isnan(pair[k])) << a << ", " << b;
                } else {
                    // Comparing bits also separates -0.0 from 0.0.
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(pair[k]),
                              std::bit_cast<std::uint32_t>(alone[k]))
                        << a << ", " << b << " lane " << k;
                }
            }
        }
    }
}

// Ramp heights computed in pairs are, bit for bit, each vertex's height alone, before and after
// rounding: for runs of either parity, weighted and not, near zero and far out.
TEST(RampHeights, PairsEqualEachAlone) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-3000.0, 3000.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const glm::dvec3 normal = glm::normalize(glm::dvec3(0.31, -0.17, 0.93));
    const double planeOffset = 12.3456789;
    const double halfReach = 0.5 * 7.25;
    // An odd run leaves one vertex without a partner, and a run of one has no pair at all.
    for (const std::uint32_t count : {1u, 2u, 7u, 64u, 65u}) {
        for (const bool weighted : {false, true}) {
            std::vector<float> xyz;
            for (std::uint32_t v = 0; v < count; ++v) {
                xyz.push_back(static_cast<float>(coordinate(random)));
                xyz.push_back(static_cast<float>(coordinate(random)));
                // Two factors between 0 and 1 crowd most heights towards zero. Every fifth vertex
                // is at 1e12 instead, so huge and ordinary heights share a pair.
                xyz.push_back(static_cast<float>(
                    v % 5 == 4 ? 1e12 : coordinate(random) * unit(random) * unit(random)));
            }
            // With weights the scale depends on the vertex's own x and varies between 0 and 3.625,
            // so using one lane's scale for both would show up as a difference.
            auto scaleOf = [&](const float* p) {
                return weighted ? halfReach * std::abs(std::sin(p[0] * 0.01)) : halfReach;
            };
            // The reference: the height of a single vertex in double, not yet rounded. It reads
            // the current contents of xyz, so it has to run before the heights are overwritten.
            auto alone = [&](const float* p) {
                return rampHeight(normal, scaleOf(p), planeOffset, glm::dvec3(p[0], p[1], p[2]));
            };
#if defined(__SSE2__) || defined(_M_X64)
            // The pairs overlap, (0, 1), (1, 2) and so on, so each vertex between the first and
            // the last is tried in both lanes.
            for (std::uint32_t v = 0; v + 1 < count; ++v) {
                const float* a = &xyz[v * 3];
                // _mm_set_pd takes the upper lane first, so the scale of a lands in the lower
                // lane, matching the order in which the two vertices are passed.
                const __m128d pair = rampHeightPair(normal, _mm_set_pd(scaleOf(a + 3), scaleOf(a)),
                                                    planeOffset, a, a + 3);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(_mm_cvtsd_f64(pair)),
                          std::bit_cast<std::uint64_t>(alone(a)));
                // _mm_cvtsd_f64 reads only the lower lane, so the upper one is first moved down.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair))),
                          std::bit_cast<std::uint64_t>(alone(a + 3)));
            }
#endif
            // Worked out before writeRampHeights runs, because that call replaces in xyz the very
            // heights the reference starts from.
            std::vector<float> expected = xyz;
            for (std::uint32_t v = 0; v < count; ++v) {
                expected[v * 3 + 2] = static_cast<float>(round3(alone(&xyz[v * 3])));
            }
            writeRampHeights(xyz.data(), 0, count, normal, planeOffset, scaleOf);
            for (std::uint32_t v = 0; v < count; ++v) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(xyz[v * 3 + 2]),
                          std::bit_cast<std::uint32_t>(expected[v * 3 + 2]))
                    << "vertex " << v << " of " << count << (weighted ? ", weighted" : "");
            }
        }
    }
}

// A row smoothened in pairs gives, bit for bit, each vertex smoothened alone from its eight
// neighbours summed in the fixed order; with and without weights, for runs of either parity.
TEST(SmoothenRows, PairsEqualTheOneByOneSum) {
    // A fixed seed gives the same sequence of engine values on each run, so a failing column can
    // be found again.
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kRoundingEdges) - 1);
    std::uniform_real_distribution<double> height(-50.0, 50.0);
    constexpr std::size_t kColumns = 23;
    std::vector<double> rows[3], weights(kColumns);
    for (auto& row : rows) {
        for (std::size_t q = 0; q < kColumns; ++q) {
            // Mostly ordinary heights, some on the rounding edges.
            const double edge = kRoundingEdges[pick(rng)];
            // NaN is swapped for an ordinary height and the rest is clamped to ±1e7, so that no
            // infinity enters a sum; two of opposite sign would make it NaN. The ordinary heights
            // are multiples of 0.0005, so many are themselves halves of a thousandth.
            row.push_back(q % 5 == 0 && !std::isnan(edge)
                              ? std::clamp(edge, -1e7, 1e7)
                              : std::round(height(rng) * 2000.0) / 2000.0);
        }
    }
    for (std::size_t q = 0; q < kColumns; ++q) {
        // Repeats 0, 1/6, 1/3, 1/2 along the row, so neighbouring columns have different weights
        // and mixing up the two lanes of a pair would be noticed.
        weights[q] = 0.5 * double(q % 4) / 3.0;
    }
    for (const bool weighted : {false, true}) {
        // Every vertex needs a column on both sides, so the run stays within 1 to 21 of the 23
        // columns. Starting at 1 gives 21 vertices, starting at 2 gives 20: one odd run and one
        // even.
        for (const std::size_t first : {std::size_t{1}, std::size_t{2}}) {
            const std::size_t end = kColumns - 1;
            std::vector<float> out(end - first);
            // A null weight pointer makes the constant 0.25 apply to the whole row. Results are
            // stored from out[0] on, whatever the first column is.
            smoothenRowHeights(rows[0].data(), rows[1].data(), rows[2].data(), first, end, 0.25,
                               weighted ? weights.data() : nullptr, out.data());
            for (std::size_t q = first; q < end; ++q) {
                double sum = 0.0;
                for (int dr = 0; dr < 3; ++dr) {
                    // Sums row by row and left to right, leaving out the vertex itself.
                    // Floating-point addition is not associative, so another order could change
                    // the last bits and break the bitwise comparison.
                    for (std::size_t dq = q - 1; dq <= q + 1; ++dq) {
                        if (dr != 1 || dq != q) {
                            sum += rows[dr][dq];
                        }
                    }
                }
                const float expected =
                    smoothenedHeight(rows[1][q], sum, 8, weighted ? weights[q] : 0.25);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(out[q - first]),
                          std::bit_cast<std::uint32_t>(expected))
                    << "column " << q << (weighted ? ", weighted" : "") << ", from " << first;
            }
        }
    }
}

// One flat chunk of 512 m with 4 m cells, centred on the origin.
class FlatTerrainStep : public ::testing::Test {
  protected:
    // Runs before each test, so no test sees heights left by another.
    void SetUp() override {
        chunks = *buildTerrainChunks(512, 4);
        chunk = chunks.front().get();
    }

    // A step at the brush position with the camera straight above it at the given height;
    // whether it ran.
    bool step(const SculptSettings& settings, const glm::dvec3& at, double cameraHeight) {
        // Since the camera stands straight above the brush, cameraHeight is also its distance from
        // the brush.
        return sculptor.applyChisel(at, settings, at + glm::dvec3(0, cameraHeight, 0), &chunks);
    }

    // Finds the vertex by exact comparison, which works because the 4 m grid coordinates are whole
    // numbers and so exact in 32 bits. A vertex that has moved sideways is no longer found by its
    // old place.
    float heightAtWorld(double x, double z) const {
        for (std::size_t v = 0; v < chunk->positions().size() / 3; ++v) {
            const glm::dvec3 w = worldVertex(*chunk, v);
            if (w.x == x && w.z == z) {
                return static_cast<float>(localVertex(*chunk, v).z);
            }
        }
        ADD_FAILURE() << "no vertex at " << x << ", " << z;
        // ADD_FAILURE lets the test go on; NaN then also fails any equality check made on the
        // result.
        return NAN;
    }

    ChunkList chunks;
    // Borrowed from chunks, which owns it; it stays valid as long as that list keeps the chunk.
    TerrainChunk* chunk = nullptr;
    Sculptor sculptor;
};

struct StepCase {
    const char* effect;
    double cameraDistance;
    double strength;
    // Rise and lower follow min(strength, 1) × min(distance / 1000, 1) in metres, lower with a
    // minus sign. Strength 0.5 from 500 m gives 0.25, and from 3000 m it gives 0.5, the same as
    // from 1000 m. Ramp and smoothen find nothing to level on flat ground and leave 0.
    float expectedHeight;
};

class FlatStepTable : public FlatTerrainStep, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FlatStepTable, MovesEveryVertexInsideTheSphereAndNothingElse) {
    const StepCase& c = GetParam();
    SculptSettings settings;
    settings.chiselEffect = c.effect;
    settings.chiselStrength = c.strength;
    const glm::dvec3 at(8, 0, -20);
    step(settings, at, c.cameraDistance);

    std::size_t inside = 0;
    for (std::size_t v = 0; v < chunk->positions().size() / 3; ++v) {
        const glm::dvec3 w = worldVertex(*chunk, v);
        // Measured in plan, after the step: the brush centre and the ground were both at height 0,
        // so the height a vertex has gained must not count. The <= takes in vertices exactly on
        // the rim.
        const bool selected = std::pow(w.x - at.x, 2) + std::pow(w.z - at.z, 2) <= 16.0 * 16.0;
        inside += selected;
        ASSERT_EQ(localVertex(*chunk, v).z, selected ? c.expectedHeight : 0.0f)
            << "vertex at " << w.x << ", " << w.z;
    }
    // 49 grid points lie within 4 cells of a grid point, those 4 cells away included.
    EXPECT_EQ(inside, 49u);
    EXPECT_EQ(heightAtWorld(24, -20), c.expectedHeight) << "vertex on the boundary";
    EXPECT_EQ(heightAtWorld(8, -36), c.expectedHeight) << "vertex on the boundary";
    // 16 m along x and 4 m along z from the centre: 256 + 16 = 272, just over the squared radius
    // of 256.
    EXPECT_EQ(heightAtWorld(24, -24), 0.0f) << "vertex just outside";
}

INSTANTIATE_TEST_SUITE_P(
    Sculpt, FlatStepTable,
    ::testing::Values(StepCase{"rise", 500, 0.5, 0.25f}, StepCase{"rise", 1000, 0.5, 0.5f},
                      StepCase{"rise", 3000, 0.5, 0.5f}, StepCase{"lower", 500, 0.5, -0.25f},
                      StepCase{"rise", 1000, 4.0, 1.0f},  // strength above 1 counts as 1
                      StepCase{"rise", 250, 0.3, 0.075f}, StepCase{"ramp", 1000, 1.0, 0.0f},
                      StepCase{"smoothen", 1000, 1.0, 0.0f}));

TEST_F(FlatTerrainStep, EmptySphereChangesAndRefreshesNothing) {
    const ChunkSnapshot before(*chunk);
    // The default brush has a radius of 16 m, so at a height of 100 m its sphere ends 84 m above
    // the ground.
    EXPECT_FALSE(step({}, glm::dvec3(0, 100, 0), 1000));
    EXPECT_TRUE(before.untouchedSince(*chunk));
    EXPECT_TRUE(sculptor.lastSelection().empty());
}

TEST_F(FlatTerrainStep, AllAxesOffRecomputesNormalsOnly) {
    const ChunkSnapshot before(*chunk);
    SculptSettings settings;
    settings.zAxis = false;
    step(settings, glm::dvec3(0), 1000);
    EXPECT_EQ(before.positions,
              std::vector<float>(chunk->positions().begin(), chunk->positions().end()));
    // This asks for a new position version as well. A step that selects vertices refreshes the
    // chunk even if no coordinate takes a new value.
    EXPECT_TRUE(before.refreshedSince(*chunk));
    ASSERT_EQ(sculptor.lastSelection().size(), 1u);
}

TEST_F(FlatTerrainStep, NoChunkListDoesNothing) {
    const ChunkSnapshot before(*chunk);
    // Without a list the call reports that no step ran, and an unrelated chunk stays as it was.
    EXPECT_FALSE(sculptor.applyChisel(glm::dvec3(0), {}, glm::dvec3(0, 1000, 0), nullptr));
    EXPECT_TRUE(before.untouchedSince(*chunk));
}

TEST_F(FlatTerrainStep, CentreIsRoundedBeforeGathering) {
    // One vertex sits exactly where (1.2345, 0, −12.3455) rounds to; a sphere of 0.1 mm
    // around the unrounded point misses it.
    const std::size_t v = 64 * 129 + 64;  // the chunk's middle vertex, at world (0, 0, 0)
    chunk->positions()[v * 3] = 1.235f;
    chunk->positions()[v * 3 + 1] = 12.345f;  // local +Y is world −Z
    // The hierarchy's boxes were made from the old positions, so they have to be rebuilt once a
    // vertex is moved by hand.
    chunk->rebuildHierarchy();
    // The vertex is 0.0005 m away along x and again along z, about 0.0007 m in all, seven times
    // the radius. This shows that gathering alone does not round the centre; the step below does.
    EXPECT_TRUE(sculptor.gatherChiselVertices(chunks, {1.2345, 0, -12.3455}, 1e-4).empty());

    SculptSettings settings;
    // The size is a diameter, so the radius is again 1e-4 m. The errors of 1.235f and 12.345f as
    // 32-bit values are below 1e-6 m and fit inside it.
    settings.chiselSize = 2e-4;
    step(settings, glm::dvec3(1.2345, 0, -12.3455), 1000);
    ASSERT_EQ(sculptor.lastSelection().size(), 1u);
    EXPECT_EQ(sculptor.lastSelection()[0].indices, (std::vector<std::uint32_t>{v}));
    EXPECT_EQ(localVertex(*chunk, v).z, 0.5f);
}

TEST_F(FlatTerrainStep, StepsAccumulate) {
    SculptSettings settings;
    for (int i = 0; i < 3; ++i) {
        // The brush follows the surface up, at 0, 0.5 and 1 m, and each step adds 0.5 m.
        step(settings, glm::dvec3(0, 0.5 * i, 0), 1000);
    }
    EXPECT_EQ(heightAtWorld(0, 0), 1.5f);
}

TEST(SculptAxes, SideAxesOnlyRoundOnFlatGround) {
    // 2560 / 8 has cells of 8.0503… m, so x and y are not whole thousandths to begin with.
    ChunkList chunks = *buildTerrainChunks(2560, 8);
    TerrainChunk& chunk = *chunks[4];  // the middle chunk, centred on the origin
    const std::vector<float> before(chunk.positions().begin(), chunk.positions().end());
    SculptSettings settings;
    // On flat ground the average normal is (0, 0, 1). It has no part along x or y, so moving along
    // these axes adds nothing and only the rounding shows.
    settings.xAxis = settings.yAxis = true;
    settings.zAxis = false;
    Sculptor sculptor;
    sculptor.applyChisel(glm::dvec3(0), settings, glm::dvec3(0, 1000, 0), &chunks);
    ASSERT_EQ(sculptor.lastSelection().size(), 1u);
    std::size_t changed = 0;
    for (const std::uint32_t v : sculptor.lastSelection()[0].indices) {
        for (int a = 0; a < 2; ++a) {
            const float old = before[v * 3 + a];
            EXPECT_EQ(chunk.positions()[v * 3 + a], static_cast<float>(round3(old)));
            changed += chunk.positions()[v * 3 + a] != old;
        }
        EXPECT_EQ(chunk.positions()[v * 3 + 2], 0.0f);
    }
    // Without this the test would also pass on a grid whose coordinates were whole thousandths
    // already, where rounding does nothing.
    EXPECT_GT(changed, 0u);
}

// A 64 m chunk tilted as z = x / 2, normals as a refresh leaves them: (−1, 0, 2) / √5.
class SlopeStep : public ::testing::Test {
  protected:
    void SetUp() override {
        // 16 cells of 4 m, so vertices lie on multiples of 4 from -32 to 32.
        auto geometry = makeTerrainGrid(64, 16);
        chunks.push_back(std::make_shared<TerrainChunk>(geometry, nullptr, glm::dvec3(0)));
        chunk = chunks.front().get();
        auto p = chunk->positions();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            p[v * 3 + 2] = p[v * 3] / 2;
        }
        // Must come after the tilt: the tests on this slope rely on the average of these normals
        // for the direction of a step.
        computeVertexNormals(p, chunk->indices(), TriangleOrder::List, chunk->normals());
        chunk->rebuildHierarchy();
    }

    // Looks up by local x and y, which the tilt leaves alone. If nothing matches, the failure is
    // recorded and 0 returned, so the caller still has a valid index to go on with.
    std::size_t vertexAt(float x, float y) const {
        for (std::size_t v = 0; v < chunk->positions().size() / 3; ++v) {
            if (chunk->positions()[v * 3] == x && chunk->positions()[v * 3 + 1] == y) {
                return v;
            }
        }
        ADD_FAILURE() << "no vertex at " << x << ", " << y;
        return 0;
    }

    ChunkList chunks;
    TerrainChunk* chunk = nullptr;
    Sculptor sculptor;
};

TEST_F(SlopeStep, RiseMovesAlongTheAverageNormal) {
    const glm::vec3 n(chunk->normals()[0], chunk->normals()[1], chunk->normals()[2]);
    EXPECT_NEAR(n.x, -1 / std::sqrt(5.0), 1e-6);
    SculptSettings settings;
    // The height axis stays on by default, so the vertex moves along both the x and the z part of
    // the tilted normal, while y, where the normal is 0, stays put.
    settings.xAxis = true;
    const std::size_t v = vertexAt(4, 0);
    sculptor.applyChisel(glm::dvec3(0), settings, glm::dvec3(0, 1000, 0), &chunks);
    // (4, 0, 2) + 0.5 × (−0.4472, 0, 0.8944), rounded.
    EXPECT_EQ(localVertex(*chunk, v), glm::dvec3(3.776f, 0.0f, 2.447f));
}

TEST_F(SlopeStep, RampWritesOnlyHeightAlongTheAverageNormal) {
    // Lift one vertex 1 m off the slope, keeping the slope's normals.
    const std::size_t bump = vertexAt(4, 4);
    chunk->positions()[bump * 3 + 2] += 1.0f;
    chunk->rebuildHierarchy();
    const std::vector<float> before(chunk->positions().begin(), chunk->positions().end());

    SculptSettings settings;
    settings.chiselEffect = "ramp";
    settings.xAxis = settings.yAxis = true;  // ignored by the ramp
    sculptor.applyChisel(glm::dvec3(0), settings, glm::dvec3(0, 1000, 0), &chunks);
    ASSERT_EQ(sculptor.lastSelection().size(), 1u);
    for (const std::uint32_t v : sculptor.lastSelection()[0].indices) {
        EXPECT_EQ(chunk->positions()[v * 3], before[v * 3]);
        EXPECT_EQ(chunk->positions()[v * 3 + 1], before[v * 3 + 1]);
        if (v == bump) {
            // The lifted vertex is above the fitted plane, so it is the one that has to sink.
            EXPECT_LT(chunk->positions()[v * 3 + 2], before[v * 3 + 2]);
        } else {
            // The centroid sits a little above the slope, so the rest comes up to it.
            EXPECT_GE(chunk->positions()[v * 3 + 2], before[v * 3 + 2]);
        }
    }
    // Still the slope's normal: lifting the vertex moved only its position, and the step averages
    // the normals stored before it refreshes them.
    const glm::dvec3 normal = sculptor.lastNormal();
    EXPECT_NEAR(normal.x, -1 / std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(normal.y, 0.0, 1e-6);
    EXPECT_NEAR(normal.z, 2 / std::sqrt(5.0), 1e-6);
}

struct RampCase {
    bool zAxis;
    float above;  // start height of one vertex; another starts as far below
    float expected;
};

class RampTable : public FlatTerrainStep, public ::testing::WithParamInterface<RampCase> {};

TEST_P(RampTable, PullsTowardsThePlaneByAQuarterOfTheDistance) {
    // Heights set while the normals stay flat, so n = (0, 0, 1) and the centroid is at 0.
    const RampCase& c = GetParam();
    // Two neighbours in the middle row, both well inside the brush. One goes up as far as the
    // other goes down, which keeps the centroid at height 0.
    const std::size_t up = 64 * 129 + 64, down = up + 1;
    chunk->positions()[up * 3 + 2] = c.above;
    chunk->positions()[down * 3 + 2] = -c.above;
    chunk->rebuildHierarchy();
    SculptSettings settings;
    settings.chiselEffect = "ramp";
    settings.zAxis = c.zAxis;
    step(settings, glm::dvec3(0), 1000);  // R = 0.5
    // The share is R / 2 = 0.25 of the distance to the plane: 2 - 0.25 × 2 = 1.5, and 0.3 - 0.25 ×
    // 0.3 = 0.225.
    EXPECT_EQ(localVertex(*chunk, up).z, c.expected);
    EXPECT_EQ(localVertex(*chunk, down).z, -c.expected);
    // Inside the brush but already on the plane, so it has nowhere to go.
    EXPECT_EQ(heightAtWorld(8, 0), 0.0f);
    EXPECT_EQ(sculptor.lastNormal(), glm::dvec3(0, 0, 1));
}

INSTANTIATE_TEST_SUITE_P(Sculpt, RampTable,
                         ::testing::Values(RampCase{true, 2.0f, 1.5f},
                                           RampCase{false, 2.0f, 2.0f},  // z off: stays
                                           RampCase{true, 0.3f, 0.225f}));

TEST(SculptAcrossChunks, MovesBothCopiesOfTheSharedEdge) {
    ChunkList chunks = *buildTerrainChunks(768, 4);
    // The two chunks of the other row. The brush reaches only to z = -176, well short of their
    // border at z = 0, so the step must not touch them.
    const ChunkSnapshot lower0(*chunks[2]), lower1(*chunks[3]);
    Sculptor sculptor;
    const glm::dvec3 at(0, 0, -192);  // on the edge between chunks 0 and 1
    sculptor.applyChisel(at, {}, at + glm::dvec3(0, 1000, 0), &chunks);

    ASSERT_EQ(sculptor.lastSelection().size(), 2u);
    // Selections come in the order of the chunk list.
    EXPECT_EQ(sculptor.lastSelection()[0].chunk, 0u);
    EXPECT_EQ(sculptor.lastSelection()[1].chunk, 1u);
    EXPECT_TRUE(lower0.untouchedSince(*chunks[2]));
    EXPECT_TRUE(lower1.untouchedSince(*chunks[3]));

    std::size_t edgeCopies = 0;
    for (int c = 0; c < 2; ++c) {
        const TerrainChunk& chunk = *chunks[c];
        for (std::size_t v = 0; v < chunk.positions().size() / 3; ++v) {
            const glm::dvec3 w = worldVertex(chunk, v);
            const bool inside = std::pow(w.x, 2) + std::pow(w.z + 192, 2) <= 256;
            ASSERT_EQ(w.y, inside ? 0.5 : 0.0) << "chunk " << c << " at " << w.x << ", " << w.z;
            // Counts the shared edge once from each chunk, so a copy that was left behind would
            // show in the total.
            edgeCopies += inside && w.x == 0;
        }
    }
    EXPECT_EQ(edgeCopies, 2u * 9u);  // 9 edge vertices within 16 m, once in each chunk
}

TEST(SculptGather, FollowsTheChunksOfARebuiltTerrain) {
    // Same list positions, other places: a transform kept from the old chunks would gather
    // around the wrong point.
    Sculptor sculptor;
    ChunkList first = *buildTerrainChunks(768, 4);
    const glm::dvec3 centre(200, 0, -200);
    // This first call matters: it makes the sculptor work with the old chunks before the list is
    // replaced.
    EXPECT_FALSE(sculptor.gatherChiselVertices(first, centre, 10).empty());
    ChunkList second = *buildTerrainChunks(1024, 4);
    const auto found = sculptor.gatherChiselVertices(second, centre, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].mesh, second[1].get());
    for (const std::uint32_t v : found[0].indices) {
        EXPECT_LE(glm::distance(worldVertex(*second[1], v), centre), 10.0);
    }
    // 10 m is 2.5 cells, and 21 pairs of whole numbers satisfy i² + j² ≤ 6.25.
    EXPECT_EQ(found[0].indices.size(), 21u);  // grid points of 4 m within 10 m of (200, −200)
}

TEST(SculptGather, EqualsTestingEveryVertexOfEveryChunk) {
    ChunkList chunks = *buildTerrainChunks(768, 4);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // A different seed for each chunk, so that a mix-up between chunks gives different
        // vertices.
        testing::sculptRandomly(*chunks[i], testing::Relief::Smooth, 40 + i);
    }
    Sculptor sculptor;
    std::mt19937 rng(5);
    // The terrain ends at ±384 m, so some centres fall outside it, and small radii often reach no
    // vertex; such empty results are part of the test.
    std::uniform_real_distribution<double> xz(-420, 420), y(-30, 30), radius(0, 60);
    for (int i = 0; i < 200; ++i) {
        const glm::dvec3 centre(xz(rng), y(rng), xz(rng));
        const double r = radius(rng);
        const auto found = sculptor.gatherChiselVertices(chunks, centre, r);
        // Walks through the selections in step with the chunks that have vertices in the sphere.
        // The found list must therefore be in chunk order, with no entry for a chunk that
        // contributes nothing.
        std::size_t next = 0;
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            // Moves the centre into the chunk's space instead of moving every vertex out of it.
            // The radius can stay as it is because the chunk's matrix only turns and shifts.
            const glm::dvec3 local(glm::inverse(glm::dmat4(chunks[c]->worldMatrix())) *
                                   glm::dvec4(centre, 1));
            const auto expected = testing::bruteForceSphere(local, r, chunks[c]->positions());
            if (expected.empty()) {
                continue;
            }
            // Has to be an ASSERT: going on would index past the end of found.
            ASSERT_LT(next, found.size());
            EXPECT_EQ(found[next].chunk, c);
            EXPECT_EQ(found[next].indices,
                      std::vector<std::uint32_t>(expected.begin(), expected.end()));
            ++next;
        }
        // Catches selections left over after the last expected one.
        EXPECT_EQ(next, found.size());
    }
}

TEST(SculptParallel, SharingTheWorkChangesNothing) {
    // 25 chunks: enough to share both the gathering and the refresh.
    ChunkList a = *buildTerrainChunks(2560, 4);
    ChunkList b = *buildTerrainChunks(2560, 4);
    Sculptor parallel, serial;
    serial.setParallel(false);
    SculptSettings settings;
    // The radius of 1280 m reaches all 25 chunks: the nearest point of the farthest corner chunk
    // is about 1114 m from the brush.
    settings.chiselSize = 2560;
    // The three steps build on the same two terrains, so a difference in an early step carries on
    // into the later ones and the final comparison.
    for (const char* effect : {"rise", "ramp", "lower"}) {
        settings.chiselEffect = effect;
        // Only the last step also moves vertices sideways, over a surface the first two have
        // already shaped.
        settings.xAxis = std::string(effect) == "lower";
        const glm::dvec3 at(10, 0.5, 30);
        parallel.applyChisel(at, settings, glm::dvec3(0, 700, 0), &a);
        serial.applyChisel(at, settings, glm::dvec3(0, 700, 0), &b);
        EXPECT_EQ(parallel.lastNormal(), serial.lastNormal()) << effect;
    }
    ASSERT_EQ(parallel.lastSelection().size(), 25u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(std::equal(a[i]->positions().begin(), a[i]->positions().end(),
                               b[i]->positions().begin()));
        EXPECT_TRUE(
            std::equal(a[i]->normals().begin(), a[i]->normals().end(), b[i]->normals().begin()));
        EXPECT_EQ(a[i]->geometry->index.u16, b[i]->geometry->index.u16);
    }
}

}  // namespace
}  // namespace ridgemere
