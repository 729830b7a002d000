// The paint step over chunks: which vertices it paints and how, its filters in world terms,
// edge copies, determinism, the chunks it reports and its capture for an exact undo.
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/paint/Painter.h"
#include "tests/paint/PaintTestSupport.h"

namespace ridgemere {
namespace {

using testing::EdgePair;
using testing::edgePairs;
using testing::layerBits;
using testing::settingsFor;
using testing::Terrain;

// The slope suite reads value as degrees, the height suite as metres; both count the ends of range
// as inside.
struct FilterEdge {
    std::string name;
    ValueRange range;
    double value;  // degrees or metres
    bool passes;
};

void PrintTo(const FilterEdge& c, std::ostream* out) {
    *out << c.name;
}

class SlopeFilterEdges : public ::testing::TestWithParam<FilterEdge> {};

// A 32-bit normal tilted by the slope from the vertical, as the terrain stores them.
TEST_P(SlopeFilterEdges, HoldTheBoundsAndNothingBeyond) {
    const FilterEdge& c = GetParam();
    const double a = c.value * std::numbers::pi / 180.0;
    for (const double turn : {0.0, 1.1, 2.5}) {  // any horizontal direction
        // Here y is up, so the cosine of the slope goes into y and turn only swings the tilt
        // around it. Narrowing to float shifts the angle a little: a slope of 20° must still pass,
        // while 19.95° must not.
        const glm::vec3 n(float(std::sin(a) * std::cos(turn)), float(std::cos(a)),
                          float(std::sin(a) * std::sin(turn)));
        VertexFilter filter(PaintFilters{.slopeDegrees = c.range});
        EXPECT_EQ(filter.passes(Texel(), 0.0, glm::dvec3(n)), c.passes) << "turned " << turn;
    }
}

// The range {0, 0} admits level ground but already refuses 0.05°. At 90.5° the normal's y is
// negative, and a range ending at 90 must leave it out.
INSTANTIATE_TEST_SUITE_P(Paint, SlopeFilterEdges,
                         ::testing::Values(FilterEdge{"AtLow", {20, 40}, 20, true},
                                           FilterEdge{"JustBelowLow", {20, 40}, 19.95, false},
                                           FilterEdge{"BelowLow", {20, 40}, 10, false},
                                           FilterEdge{"Inside", {20, 40}, 30, true},
                                           FilterEdge{"AtHigh", {20, 40}, 40, true},
                                           FilterEdge{"JustAboveHigh", {20, 40}, 40.05, false},
                                           FilterEdge{"FlatAtZero", {0, 30}, 0, true},
                                           FilterEdge{"FlatOnlyTakesFlat", {0, 0}, 0, true},
                                           FilterEdge{"FlatOnlyRefusesTilt", {0, 0}, 0.05, false},
                                           FilterEdge{"SteepAtOneDegree", {1, 90}, 1, true},
                                           FilterEdge{"SteepBelowOneDegree", {1, 90}, 0.9, false},
                                           FilterEdge{"WallAtNinety", {60, 90}, 90, true},
                                           FilterEdge{
                                               "OverhangBeyondNinety", {60, 90}, 90.5, false}),
                         [](const auto& info) { return info.param.name; });

class HeightFilterEdges : public ::testing::TestWithParam<FilterEdge> {};

// Heights as the terrain stores them, in 32 bits.
TEST_P(HeightFilterEdges, HoldTheBoundsAndNothingBeyond) {
    const FilterEdge& c = GetParam();
    VertexFilter filter(PaintFilters{.heightMetres = c.range});
    // The height goes through a float, so 1234.567 becomes about 1234.567017, just above the
    // written bound, and must still pass, while 1234.568, a millimetre over, must not.
    EXPECT_EQ(filter.passes(Texel(), double(float(c.value)), glm::dvec3(0, 1, 0)), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Paint, HeightFilterEdges,
    ::testing::Values(FilterEdge{"AtLow", {-10.5, 12.345}, -10.5, true},
                      FilterEdge{"MillimetreBelowLow", {-10.5, 12.345}, -10.501, false},
                      FilterEdge{"AtHigh", {-10.5, 12.345}, 12.345, true},
                      FilterEdge{"MillimetreAboveHigh", {-10.5, 12.345}, 12.346, false},
                      FilterEdge{"FarAbove", {-10.5, 12.345}, 800, false},
                      FilterEdge{"HighUpAtHigh", {0, 1234.567}, 1234.567, true},
                      FilterEdge{"HighUpAbove", {0, 1234.567}, 1234.568, false},
                      FilterEdge{"SingleHeight", {3, 3}, 3, true}),
    [](const auto& info) { return info.param.name; });

// One 64 m chunk: flat ground west of x = 0, a 45° slope rising east of it. The filters judge
// slopes and heights in the world, where the chunk's local z is up.
TEST(PaintStep, FiltersJudgeWorldSlopeAndHeight) {
    Terrain t(64, 1);
    TerrainChunk& chunk = *t.chunks[0];
    const auto p = chunk.positions();
    const auto n = chunk.normals();
    const float tilt = float(std::sqrt(0.5));
    for (std::size_t v = 0; v < p.size() / 3; ++v) {
        // A vertex at x = 0 counts as flat ground, which is why the slope case starts at x = 1 and
        // the flat case ends at 0.
        const bool east = p[v * 3] > 0.0f;
        // On the slope the height equals x, so a height range of 10 to 20 m paints x from 10 to
        // 20.
        p[v * 3 + 2] = east ? p[v * 3] : 0.0f;
        n[v * 3] = east ? -tilt : 0.0f;
        n[v * 3 + 1] = 0.0f;
        n[v * 3 + 2] = east ? tilt : 1.0f;
    }
    chunk.refitHierarchy();
    struct Case {
        std::string name;
        PaintFilters filters;
        // Both ends are included. With both filters set, x = 1 has a height within -1 to 1 but a
        // slope of 45°, so painting must stop at 0.
        double lowX, highX;  // where it paints
    };
    const std::vector<Case> cases = {
        {"Slope", {.slopeDegrees = ValueRange{40, 50}}, 1, 32},
        {"Flat", {.slopeDegrees = ValueRange{0, 10}}, -32, 0},
        {"Height", {.heightMetres = ValueRange{10, 20}}, 10, 20},
        {"SlopeAndHeight",
         {.slopeDegrees = ValueRange{0, 10}, .heightMetres = ValueRange{-1, 1}},
         -32,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh layers, or material 3 from an earlier case would still show where
        // the present filter refuses it.
        t.layers = PaintLayers(t.chunks);
        Painter painter;
        // The chunk's corners lie about 45 m from the centre in plan, well inside this chisel, so
        // the filters alone decide what is painted.
        PaintSettings s = settingsFor(PaintMode::Paint, 3, 200);
        s.filters = c.filters;
        ASSERT_TRUE(painter.applyChisel({0, 0, 0}, s, t.chunks, t.layers));
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            const double x = p[v * 3];
            ASSERT_EQ(t.texel(0, v).shows(3), x >= c.lowX && x <= c.highX) << "at x = " << x;
        }
    }
}

// Only where the material shows, as the texel was before the step.
TEST(PaintStep, PaintsOnlyWhereTheMaterialShows) {
    Terrain t(64, 4);
    std::span<Texel> layer = t.layers.writable(0);
    // Overlay 2 holds no share at weight 0, about half at 127 and the whole at 255, so every third
    // vertex, starting with vertex 0, must be refused.
    const int weights[] = {0, 127, 255};
    for (std::size_t v = 0; v < layer.size(); ++v) {
        layer[v] = Texel::of(1, 2, weights[v % 3]);
    }
    PaintSettings s = settingsFor(PaintMode::Paint, 9, 200);
    // A full paint leaves 9 in both slots and material 2 gone, so a filter that judged the texel
    // after painting would refuse the very vertices it should admit.
    s.filters.whereShows = 2;
    Painter painter;
    ASSERT_TRUE(painter.applyChisel({0, 0, 0}, s, t.chunks, t.layers));
    for (std::size_t v = 0; v < layer.size(); ++v) {
        EXPECT_EQ(t.texel(0, v).shows(9), v % 3 != 0) << v;
    }
}

struct StrokeCase {
    std::string name;
    PaintMode mode;
    double size;
    bool softEdge;
    PaintFilters filters;
};

void PrintTo(const StrokeCase& c, std::ostream* out) {
    *out << c.name;
}

class BorderStrokes : public ::testing::TestWithParam<StrokeCase> {};

// 3 × 3 chunks of 512 m over hills: random steps along the chunk edges and on the corners
// where four chunks meet leave every copy of an edge vertex with the same texel.
TEST_P(BorderStrokes, LeaveEveryEdgeCopyEqual) {
    const StrokeCase& c = GetParam();
    Terrain t(1536, 4, 8);
    Painter painter;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> jitter(-12, 12), along(-700, 700);
    std::uniform_int_distribution<int> material(0, 5);
    // The inner chunk edges, in x as in z: the terrain spans -768 to 768 in chunks of 512 m, so
    // the ±700 of along stays on it.
    const double lines[] = {-256, 256};
    for (int i = 0; i < 60; ++i) {
        // The first 20 steps are plain paint without filters, so that the modes and filters under
        // test find several materials to work on. Strength cycles from 0.3 to 1.0.
        PaintSettings s = settingsFor(i < 20 ? PaintMode::Paint : c.mode, material(rng), c.size,
                                      0.3 + 0.1 * (i % 8));
        s.replaced = material(rng);
        s.softEdge = c.softEdge;
        s.chiselHardness = 0.1 * (i % 10);
        if (i >= 20) {
            s.filters = c.filters;
        }
        // Even steps follow an edge of constant x, odd steps one of constant z. The index i % 4 /
        // 2 changes edge every two steps: i = 0 and 1 give -256, 2 and 3 give 256.
        glm::dvec3 at = i % 2 == 0 ? glm::dvec3(lines[i % 4 / 2] + jitter(rng), 0, along(rng))
                                   : glm::dvec3(along(rng), 0, lines[i % 4 / 2] + jitter(rng));
        // Every fifth step goes to a corner instead, off by at most 12 / 9 = 1.33 m in x. Steps 0,
        // 5, 10 and 15 visit (-256, -256), (256, -256), (-256, 256) and (256, 256), then the round
        // repeats.
        if (i % 5 == 0) {
            at = glm::dvec3(lines[i % 2] + jitter(rng) / 9, 0, lines[(i / 2) % 2]);
        }
        painter.applyChisel(at, s, t.chunks, t.layers);
    }
    // Untouched terrain would have equal copies too, so this count proves that the strokes did
    // reach the edges.
    std::size_t paintedEdges = 0;
    for (const EdgePair& e : edgePairs(t.layout)) {
        ASSERT_EQ(t.texel(e.a, e.va).bits(), t.texel(e.b, e.vb).bits())
            << "chunk " << e.a << " vertex " << e.va << " and chunk " << e.b << " vertex " << e.vb;
        paintedEdges += t.texel(e.a, e.va).paintedByHand() ? 1 : 0;
    }
    EXPECT_GT(paintedEdges, 100u);
}

// The filtered rows ask for more: a filter must decide alike for both copies of an edge vertex, or
// one would be painted and the other not.
INSTANTIATE_TEST_SUITE_P(
    Paint, BorderStrokes,
    ::testing::Values(
        StrokeCase{"Paint", PaintMode::Paint, 40, false, {}},
        StrokeCase{"PaintSoft", PaintMode::Paint, 90, true, {}},
        StrokeCase{"Spray", PaintMode::Spray, 60, true, {}},
        StrokeCase{"Smooth", PaintMode::Smooth, 70, false, {}},
        StrokeCase{"SmoothSoft", PaintMode::Smooth, 120, true, {}},
        StrokeCase{"Replace", PaintMode::Replace, 80, true, {}},
        StrokeCase{
            "SlopeFilter", PaintMode::Paint, 100, false, {.slopeDegrees = ValueRange{2, 30}}},
        StrokeCase{"HeightAndShows",
                   PaintMode::Spray,
                   100,
                   true,
                   {.heightMetres = ValueRange{-2, 3}, .whereShows = 1}}),
    [](const auto& info) { return info.param.name; });

// The same strokes on two copies of a terrain, one of them on one thread, give the same
// layers bit for bit; the chisel is wide enough for the step to share its work.
TEST(PaintStep, SameStrokesGiveTheSameTexels) {
    // Both are built from the same arguments, and Terrain sculpts from a fixed seed, so they start
    // out equal.
    Terrain shared(512, 1, 4), alone(512, 1, 4);
    Painter sharing, single;
    single.setParallel(false);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> along(-250, 250);
    const PaintMode modes[] = {PaintMode::Paint, PaintMode::Spray, PaintMode::Smooth,
                               PaintMode::Replace};
    for (int i = 0; i < 16; ++i) {
        PaintSettings s = settingsFor(modes[i % 4], i % 5, 230, 0.35 + 0.04 * i);
        s.replaced = (i + 2) % 5;
        s.softEdge = i % 3 != 0;
        s.chiselHardness = 0.2;
        // Remainder 3 is the Replace step of each round, so only that mode runs filtered here.
        if (i % 4 == 3) {
            s.filters.slopeDegrees = ValueRange{0, 12};
        }
        const glm::dvec3 at(along(rng), 0, along(rng));
        ASSERT_TRUE(sharing.applyChisel(at, s, shared.chunks, shared.layers));
        ASSERT_TRUE(single.applyChisel(at, s, alone.chunks, alone.layers));
        // The reported chunks must match in order as well as in content, and this is checked after
        // each step.
        ASSERT_EQ(
            std::vector<std::size_t>(sharing.lastTouched().begin(), sharing.lastTouched().end()),
            std::vector<std::size_t>(single.lastTouched().begin(), single.lastTouched().end()));
    }
    EXPECT_EQ(layerBits(shared.layers), layerBits(alone.layers));
}

}  // namespace
}  // namespace ridgemere
