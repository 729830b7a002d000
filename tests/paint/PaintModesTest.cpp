// Each paint mode's main path over a terrain, the chunks a step reports, its capture for an
// exact undo, and the settings it refuses.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/paint/Painter.h"
#include "tests/paint/PaintTestSupport.h"

namespace ridgemere {
namespace {

using testing::layerBits;
using testing::settingsFor;
using testing::Terrain;
using testing::worldVertex;

std::vector<std::size_t> touched(const Painter& painter) {
    return {painter.lastTouched().begin(), painter.lastTouched().end()};
}

Texel byHand(Texel t) {
    t.setPaintedByHand(true);
    return t;
}

// A hard chisel at full strength paints every vertex of the sphere, on all four chunks that
// meet under it, and no other.
TEST(PaintModes, PaintCoversTheSphere) {
    Terrain t(768, 4);
    Painter painter;
    ASSERT_TRUE(
        painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Paint, 4, 50), t.chunks, t.layers));
    EXPECT_EQ(touched(painter), (std::vector<std::size_t>{0, 1, 2, 3}));
    for (std::size_t c = 0; c < t.chunks.size(); ++c) {
        for (std::size_t v = 0; v < t.layers.layer(c).size(); ++v) {
            const double d = glm::length(worldVertex(*t.chunks[c], v));
            EXPECT_EQ(t.texel(c, v).bits(),
                      d <= 25.0 ? byHand(Texel::of(4, 4, 0)).bits() : Texel().bits())
                << "chunk " << c << " vertex " << v << " at " << d << " m";
        }
    }
}

// With a soft edge the share is whole inside the inner sphere and falls towards the rim.
TEST(PaintModes, PaintFadesTowardsASoftRim) {
    Terrain t(512, 4);
    PaintSettings s = settingsFor(PaintMode::Paint, 4, 64);
    s.softEdge = true;
    s.chiselHardness = 0.5;
    Painter painter;
    ASSERT_TRUE(painter.applyChisel({2, 0, 2}, s, t.chunks, t.layers));
    std::vector<std::pair<double, int>> shares;
    for (std::size_t v = 0; v < t.layers.layer(0).size(); ++v) {
        const double d = glm::length(worldVertex(*t.chunks[0], v) - glm::dvec3(2, 0, 2));
        const int share = t.texel(0, v).share(4);
        if (d <= 16.0) {
            EXPECT_EQ(share, 255) << d;
        }
        if (d >= 32.0) {
            EXPECT_EQ(share, 0) << d;
        }
        shares.push_back({d, share});
    }
    std::sort(shares.begin(), shares.end());
    for (std::size_t i = 1; i < shares.size(); ++i) {
        EXPECT_LE(shares[i].second, shares[i - 1].second) << "at " << shares[i].first << " m";
    }
    EXPECT_TRUE(std::any_of(shares.begin(), shares.end(),
                            [](const auto& s) { return s.second > 0 && s.second < 255; }));
}

// Each step adds an eighth of a full share at full strength; the ground stays the base.
TEST(PaintModes, SprayBuildsUpOverSteps) {
    Terrain t(512, 4);
    Painter painter;
    const std::size_t centre = 64 * 129 + 64;
    for (int k = 1; k <= 8; ++k) {
        ASSERT_TRUE(painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Spray, 6, 20), t.chunks,
                                        t.layers));
        const Texel expected = k < 8 ? Texel::of(0, 6, 32 * k) : Texel::of(6, 6, 0);
        EXPECT_EQ(t.texel(0, centre).bits(), byHand(expected).bits()) << "step " << k;
    }
}

// Material 7 west of x = 0: the vertices either side of the line take a share of the other
// side; those whose neighbours all match keep their mix. On one chunk, and along the edges of
// four, where the neighbours lie in the chunks across.
TEST(PaintModes, SmoothBlendsAcrossABoundary) {
    for (const double size : {128.0, 768.0}) {
        SCOPED_TRACE(size);
        Terrain t(size, 4);
        for (std::size_t c = 0; c < t.chunks.size(); ++c) {
            std::span<Texel> layer = t.layers.writable(c);
            for (std::size_t v = 0; v < layer.size(); ++v) {
                layer[v] = worldVertex(*t.chunks[c], v).x < 0 ? Texel::of(7, 7, 0) : Texel();
            }
        }
        Painter painter;
        ASSERT_TRUE(painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Smooth, 0, 400), t.chunks,
                                        t.layers));
        for (std::size_t c = 0; c < t.chunks.size(); ++c) {
            for (std::size_t v = 0; v < t.layers.layer(c).size(); ++v) {
                const glm::dvec3 at = worldVertex(*t.chunks[c], v);
                if (std::abs(at.z) > size / 2 - 4 || glm::length(at) > 200) {
                    continue;  // the terrain's edge rows have fewer neighbours
                }
                // Half of the way to the neighbours' average: 5 of 8 neighbours of 7 on the
                // west, 3 of 8 on the line; 0.5 + 0.5 × 5 / 8 = 0.8125 for the side a vertex is
                // on, 47.8 → 48.
                const Texel expected = at.x <= -8  ? Texel::of(7, 7, 0)
                                       : at.x < 0  ? Texel::of(7, 0, 48)
                                       : at.x == 0 ? Texel::of(0, 7, 48)
                                                   : Texel();
                ASSERT_EQ(t.texel(c, v).bits(), byHand(expected).bits())
                    << "chunk " << c << " at x = " << at.x << ", z = " << at.z;
            }
        }
    }
}

// Material 3 becomes 5 under the brush, keeping its slot; 4 and the vertices beyond stay.
TEST(PaintModes, ReplaceChangesOnlyTheChosenMaterial) {
    Terrain t(128, 4);
    std::span<Texel> layer = t.layers.writable(0);
    const Texel stripes[] = {Texel::of(3, 3, 0), Texel::of(4, 4, 0), Texel::of(3, 4, 100)};
    for (std::size_t v = 0; v < layer.size(); ++v) {
        layer[v] = stripes[v % 3];
    }
    PaintSettings s = settingsFor(PaintMode::Replace, 5, 80);
    s.replaced = 3;
    Painter painter;
    ASSERT_TRUE(painter.applyChisel({0, 0, 0}, s, t.chunks, t.layers));
    const Texel replaced[] = {byHand(Texel::of(5, 5, 0)), Texel::of(4, 4, 0),
                              byHand(Texel::of(5, 4, 100))};
    for (std::size_t v = 0; v < layer.size(); ++v) {
        const bool inside = glm::length(worldVertex(*t.chunks[0], v)) <= 40.0;
        const Texel* expected = inside ? replaced : stripes;
        EXPECT_EQ(t.texel(0, v).bits(), expected[v % 3].bits()) << v;
    }
}

// The chunks reported are those whose texels changed, edge copies included; the capture
// passed through the steps holds their layers from before the first change, so exchanging
// undoes and redoes the stroke bit for bit; untouched chunks keep sharing the ground's layer.
TEST(PaintModes, ReportsTouchedChunksAndCapturesForUndo) {
    Terrain t(768, 4);  // 2 × 2 chunks of 96 cells
    Painter painter;
    // Over four chunks, changing nothing: the ground's one layer stays shared.
    PaintSettings nowhere = settingsFor(PaintMode::Paint, 3, 60);
    nowhere.filters.whereShows = 9;
    ASSERT_TRUE(painter.applyChisel({0, 0, 0}, nowhere, t.chunks, t.layers));
    EXPECT_TRUE(touched(painter).empty());
    EXPECT_EQ(t.layers.bytes(), 97 * 97 * sizeof(Texel));
    // Painted before the stroke: chunk 0 holds a layer of its own, which the stroke must not
    // write over in place.
    ASSERT_TRUE(painter.applyChisel({-150, 0, -150}, settingsFor(PaintMode::Paint, 8, 30), t.chunks,
                                    t.layers));
    const auto unpainted = layerBits(t.layers);
    PaintCapture before;

    // Inside chunk 0 only.
    ASSERT_TRUE(painter.applyChisel({-100, 0, -100}, settingsFor(PaintMode::Paint, 3, 20), t.chunks,
                                    t.layers, &before));
    EXPECT_EQ(touched(painter), std::vector<std::size_t>{0});
    EXPECT_TRUE(t.layers.sharesLayer(1) && t.layers.sharesLayer(2) && t.layers.sharesLayer(3));
    EXPECT_EQ(t.layers.bytes(), 2 * 97 * 97 * sizeof(Texel));
    // Again: nothing changes, nothing is reported.
    ASSERT_TRUE(painter.applyChisel({-100, 0, -100}, settingsFor(PaintMode::Paint, 3, 20), t.chunks,
                                    t.layers, &before));
    EXPECT_TRUE(touched(painter).empty());
    // The one vertex on the edge x = 0 at z = −100: chunk 0 owns it, chunk 1 holds a copy.
    ASSERT_TRUE(painter.applyChisel({0, 0, -100}, settingsFor(PaintMode::Paint, 3, 2), t.chunks,
                                    t.layers, &before));
    EXPECT_EQ(touched(painter), (std::vector<std::size_t>{0, 1}));
    // Over the corner: all four.
    ASSERT_TRUE(painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Spray, 5, 60), t.chunks,
                                    t.layers, &before));
    EXPECT_EQ(touched(painter), (std::vector<std::size_t>{0, 1, 2, 3}));
    // Smooth and replace over it, which take their own ways to the texels.
    ASSERT_TRUE(painter.applyChisel({10, 0, 10}, settingsFor(PaintMode::Smooth, 0, 80), t.chunks,
                                    t.layers, &before));
    EXPECT_FALSE(touched(painter).empty());
    PaintSettings replace = settingsFor(PaintMode::Replace, 7, 90);
    replace.replaced = 5;
    ASSERT_TRUE(painter.applyChisel({-10, 0, 5}, replace, t.chunks, t.layers, &before));
    EXPECT_FALSE(touched(painter).empty());
    EXPECT_EQ(painter.takeStrokeChunks(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(t.layers.bytes(), 4 * 97 * 97 * sizeof(Texel));

    ASSERT_EQ(before.size(), 4u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].chunk, i);
    }
    const auto painted = layerBits(t.layers);
    t.layers.exchange(before);
    EXPECT_EQ(layerBits(t.layers), unpainted);
    t.layers.exchange(before);
    EXPECT_EQ(layerBits(t.layers), painted);
    // Layers held by the records are never written: painting on after the redo leaves them
    // as they were.
    ASSERT_TRUE(
        painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Paint, 9, 60), t.chunks, t.layers));
    t.layers.exchange(before);
    EXPECT_EQ(layerBits(t.layers), unpainted);
}

// A record that does not fit the terrain changes nothing.
TEST(PaintModes, ExchangeRefusesRecordsThatDoNotFit) {
    Terrain t(768, 4);
    Painter painter;
    ASSERT_TRUE(
        painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Paint, 3, 60), t.chunks, t.layers));
    const auto painted = layerBits(t.layers);
    auto zeros = [](std::size_t n) { return std::make_shared<const TexelLayer>(n); };
    const std::vector<PaintCapture> bad = {
        {{0, zeros(97 * 97)}, {4, zeros(97 * 97)}},  // no chunk 4
        {{0, zeros(97 * 97)}, {1, zeros(10)}},       // wrong size
        {{0, zeros(97 * 97)}, {1, nullptr}},         // none
        {{1, zeros(97 * 97)}, {0, zeros(97 * 97)}},  // out of order
    };
    for (PaintCapture records : bad) {
        EXPECT_ANY_THROW(t.layers.exchange(records));
        EXPECT_EQ(layerBits(t.layers), painted);
    }
}

struct BadSettings {
    std::string name;
    PaintSettings settings;
    std::string named;  // what the problem names
};

void PrintTo(const BadSettings& c, std::ostream* out) {
    *out << c.name;
}

class RefusedSettings : public ::testing::TestWithParam<BadSettings> {};

TEST_P(RefusedSettings, PaintNothingAndSayWhy) {
    const BadSettings& c = GetParam();
    Terrain t(512, 4);
    EXPECT_NE(paintSettingsProblem(c.settings).find(c.named), std::string::npos)
        << paintSettingsProblem(c.settings);
    const auto unpainted = t.layers.snapshot(0);
    Painter painter;
    EXPECT_FALSE(painter.applyChisel({0, 0, 0}, c.settings, t.chunks, t.layers));
    EXPECT_TRUE(touched(painter).empty());
    EXPECT_EQ(t.layers.snapshot(0), unpainted);
    EXPECT_EQ(t.texel(0, 64 * 129 + 64).bits(), 0u);
}

PaintSettings with(void (*change)(PaintSettings&)) {
    PaintSettings s = settingsFor(PaintMode::Paint, 2, 40);
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Paint, RefusedSettings,
    ::testing::Values(
        BadSettings{"MaterialBeyondTheLast", with([](auto& s) { s.material = 64; }), "64"},
        BadSettings{"NegativeMaterial", with([](auto& s) { s.material = -1; }), "-1"},
        BadSettings{"ReplacedBeyondTheLast", with([](auto& s) {
                        s.mode = PaintMode::Replace;
                        s.replaced = 70;
                    }),
                    "70"},
        BadSettings{"FilterMaterial", with([](auto& s) { s.filters.whereShows = 99; }), "99"},
        BadSettings{"ZeroSize", with([](auto& s) { s.chiselSize = 0; }), "size 0"},
        BadSettings{"StrengthNotANumber", with([](auto& s) { s.chiselStrength = NAN; }),
                    "strength NaN"},
        BadSettings{"HardnessAboveOne", with([](auto& s) { s.chiselHardness = 1.5; }), "1.5"},
        BadSettings{"SlopeRangeReversed", with([](auto& s) {
                        s.filters.slopeDegrees = ValueRange{50, 10};
                    }),
                    "slope range runs from 50 to 10"},
        BadSettings{"HeightRangeInfinite", with([](auto& s) {
                        s.filters.heightMetres = ValueRange{0, INFINITY};
                    }),
                    "infinity"}),
    [](const auto& info) { return info.param.name; });

TEST(PaintModes, LayersThatDoNotFitTheChunksAreRefused) {
    Terrain t(768, 4);
    Terrain other(512, 4);
    Painter painter;
    EXPECT_THROW(painter.applyChisel({0, 0, 0}, settingsFor(PaintMode::Paint, 3, 60), t.chunks,
                                     other.layers),
                 std::invalid_argument);
    EXPECT_EQ(other.texel(0, 0).bits(), 0u);
}

}  // namespace
}  // namespace ridgemere
