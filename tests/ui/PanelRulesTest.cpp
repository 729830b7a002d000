/*
 * Checks the arithmetic behind the panels as plain functions, without widgets or stores: which
 * terrain and grid sizes may be combined, chunk and mesh totals, the chisel size limit, the effect
 * order and the sun height conversion. The parameterised suites look at the same limit from both
 * sides, sizes for a grid and grids for a size, so a change to that limit has to be carried
 * through both tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/ui/PanelRules.h"

namespace ridgemere {
namespace {

struct SizesForGrid {
    double grid;
    std::size_t count;
    double largest;
};

class OfferedSizes : public ::testing::TestWithParam<SizesForGrid> {};

// The largest size divided by the grid may not exceed 5120 cells. For grid 8 the list ends at
// 30720, which is 3840 cells.
TEST_P(OfferedSizes, KeepAtMost5120CellsASide) {
    const auto sizes = offeredTerrainSizes(GetParam().grid);
    ASSERT_EQ(sizes.size(), GetParam().count);
    EXPECT_EQ(sizes.front(), 64);
    EXPECT_EQ(sizes.back(), GetParam().largest);
}

INSTANTIATE_TEST_SUITE_P(Grids, OfferedSizes,
                         ::testing::Values(SizesForGrid{1, 12, 5120}, SizesForGrid{2, 14, 10240},
                                           SizesForGrid{4, 15, 20480}, SizesForGrid{8, 16, 30720},
                                           SizesForGrid{16, 17, 51200},
                                           SizesForGrid{32, 19, 153600}),
                         [](const auto& info) {
                             return "grid" + std::to_string(int(info.param.grid));
                         });

struct GridsForSize {
    double size;
    std::vector<double> grids;
};

class OfferedGrids : public ::testing::TestWithParam<GridsForSize> {};

// Comparing vectors checks order as well as content, so the grids must come in ascending order.
TEST_P(OfferedGrids, OfferOnlyAllowedGrids) {
    EXPECT_EQ(offeredGridSizes(GetParam().size), GetParam().grids);
}

const std::vector<double> allGrids{1, 2, 4, 8, 16, 32};

// A grid drops out once size / grid passes 5120. 8192 / 1 is too many cells but 8192 / 2 = 4096
// fits; 204800 / 32 = 6400 leaves no grid at all.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OfferedGrids,
    ::testing::Values(GridsForSize{64, allGrids}, GridsForSize{512, allGrids},
                      GridsForSize{1536, allGrids}, GridsForSize{2048, allGrids},
                      GridsForSize{2560, allGrids}, GridsForSize{3072, allGrids},
                      GridsForSize{5120, allGrids}, GridsForSize{8192, {2, 4, 8, 16, 32}},
                      GridsForSize{10240, {2, 4, 8, 16, 32}}, GridsForSize{20480, {4, 8, 16, 32}},
                      GridsForSize{30720, {8, 16, 32}}, GridsForSize{51200, {16, 32}},
                      GridsForSize{102400, {32}}, GridsForSize{153600, {32}},
                      GridsForSize{204800, {}}),
    [](const auto& info) { return "size" + std::to_string(int(info.param.size)); });

// Cells per side are size / grid, divided by 128, rounded up and squared. 768 / 4 = 192 cells need
// 2 chunks a side, so 4; 2560 / 8 = 320 cells need 3 a side, so 9.
TEST(PanelRules, ChunkCountsFollowTheChunkEdgeOf128Cells) {
    EXPECT_EQ(terrainChunkCount(512, 4), 1u);
    EXPECT_EQ(terrainChunkCount(768, 4), 4u);
    EXPECT_EQ(terrainChunkCount(2560, 8), 9u);
    EXPECT_EQ(terrainChunkCount(5120, 1), 1600u);
    // A pair the terrain cannot have shows no chunks rather than failing.
    EXPECT_EQ(terrainChunkCount(204800, 1), 0u);
    EXPECT_EQ(terrainChunkCount(0, 4), 0u);
}

std::shared_ptr<Mesh> meshWith(std::size_t vertices, std::vector<std::uint32_t> indices) {
    auto geometry = std::make_shared<Geometry>();
    // Three floats per vertex, all zero, because just the counts matter.
    geometry->setAttribute("position", std::vector<float>(vertices * 3, 0.0f), 3);
    if (!indices.empty()) {
        geometry->setIndex32(std::move(indices));
    }
    return std::make_shared<Mesh>(geometry, nullptr);
}

TEST(PanelRules, TotalsSumVerticesAndWholeTrianglesOverTheMeshes) {
    std::vector<std::shared_ptr<Mesh>> meshes{
        meshWith(4, {0, 1, 2, 2, 1, 3}),
        meshWith(3, {}),  // no index list: its vertices count, its triangles do not
        nullptr,
        std::make_shared<Mesh>(),  // no geometry at all
        meshWith(3, {0, 1, 2}),
    };
    // Vertices are 4 + 3 + 3 = 10 and triangles 2 + 1 = 3; the null entry and the mesh without
    // geometry add nothing.
    const MeshTotals totals = meshTotals(meshes);
    EXPECT_EQ(totals.vertices, 10u);
    EXPECT_EQ(totals.triangles, 3u);
    EXPECT_EQ(meshTotals(std::vector<std::shared_ptr<Mesh>>{}).vertices, 0u);
}

TEST(PanelRules, ChiselSizeSliderEndsAtHalfTheTerrainUpTo2560) {
    EXPECT_EQ(chiselSizeMaximum(64), 32);
    EXPECT_EQ(chiselSizeMaximum(512), 256);
    EXPECT_EQ(chiselSizeMaximum(5120), 2560);
    // Half of 153600 would be 76800, so the cap applies.
    EXPECT_EQ(chiselSizeMaximum(153600), 2560);
}

TEST(PanelRules, EffectCycleFollowsTheListAndReturnsToRise) {
    const std::pair<ChiselEffect, ChiselEffect> cases[] = {
        {ChiselEffect::Rise, ChiselEffect::Lower},
        {ChiselEffect::Lower, ChiselEffect::Ramp},
        {ChiselEffect::Ramp, ChiselEffect::Smoothen},
        {ChiselEffect::Smoothen, ChiselEffect::Flatten},
        {ChiselEffect::Flatten, ChiselEffect::Rise},
    };
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(nextChiselEffect(from), to) << int(from);
    }
}

// Height 384 is 100%, and both directions round to the nearest whole number: 131 / 384 is 34.1%,
// and 0.34 * 384 = 130.56 becomes 131 again.
TEST(PanelRules, SunHeightReadsBackAsAWholePercent) {
    EXPECT_EQ(sunHeightPercent(128), 33);
    EXPECT_EQ(sunHeightPercent(131), 34);
    EXPECT_EQ(sunHeightPercent(384), 100);
    EXPECT_EQ(sunHeightPercent(0), 0);
    EXPECT_EQ(sunHeightFromFraction(0.34), 131);
    EXPECT_EQ(sunHeightFromFraction(1), 384);
    EXPECT_EQ(sunHeightFromFraction(0.33), 127);
}

}  // namespace
}  // namespace ridgemere
