/*
 * Checks the arithmetic that turns a terrain size and a wanted cell side into chunks and cells.
 * The computation either returns a complete layout or throws an invalid_argument that names the
 * offending value. A table fixes the numbers for typical worlds, further tests place the chunks
 * around the world origin, and the last table lists inputs that are refused.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {
namespace {

// The first two values are the input, the rest the expected layout.
struct LayoutRow {
    double size;
    double grid;
    std::size_t chunks;
    int perSide;
    double chunkSide;
    int cells;
    double cellSide;
    std::size_t vertices;
};

class LayoutTable : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(LayoutTable, MatchesTheTable) {
    const LayoutRow& row = GetParam();
    const TerrainLayout layout = TerrainLayout::compute(row.size, row.grid);
    EXPECT_EQ(layout.chunkCount, row.chunks);
    EXPECT_EQ(chunkCount(row.size, row.grid), row.chunks);
    EXPECT_EQ(layout.chunksPerSide, row.perSide);
    EXPECT_NEAR(layout.chunkSide, row.chunkSide, 1e-9);
    EXPECT_EQ(layout.cellsPerSide, row.cells);
    // Looser than the chunk side because the table gives cell sides to four decimals.
    EXPECT_NEAR(layout.cellSide, row.cellSide, 1e-4);
    // Cells may come out wider than asked, never finer. For 51200 / 32 a chunk is 3938.46 m, or
    // 123.08 cells; cut to 123, each is 32.02 m.
    EXPECT_GE(layout.cellSide, row.grid);
    // One more vertex than cells along each side: 106 cells give 107 × 107 = 11449.
    EXPECT_EQ(layout.vertexCount(), row.vertices);
    EXPECT_EQ(layout.triangleCount(), 2u * row.cells * row.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Terrain, LayoutTable,
    ::testing::Values(LayoutRow{512, 4, 1, 1, 512, 128, 4, 16641},
                      LayoutRow{768, 4, 4, 2, 384, 96, 4, 9409},
                      // 106 cells of 8.0503 m, not 107 of 8: the count is cut, not rounded.
                      LayoutRow{2560, 8, 9, 3, 2560.0 / 3.0, 106, 8.0503, 11449},
                      LayoutRow{51200, 32, 169, 13, 51200.0 / 13.0, 123, 32.0200, 15376},
                      LayoutRow{64, 32, 1, 1, 64, 2, 32, 9},
                      LayoutRow{5120, 1, 1600, 40, 128, 128, 1, 16641}));

TEST(TerrainLayout, PlacesChunksRowByRowFromTheMinusCorner) {
    const TerrainLayout layout = TerrainLayout::compute(768, 4);
    // Origins are chunk centres, so with side 384 they lie 192 from the middle; x advances first,
    // then z.
    const glm::dvec3 expected[] = {{-192, 0, -192}, {192, 0, -192}, {-192, 0, 192}, {192, 0, 192}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.chunkOrigin(i), expected[i]) << "chunk " << i;
    }
}

TEST(TerrainLayout, ChunksCoverTheTerrainExactly) {
    // 13 chunks a side do not divide 51200 evenly, so this would show rounding that adds up
    // between the first edge and the last.
    const TerrainLayout layout = TerrainLayout::compute(51200, 32);
    const double half = layout.chunkSide / 2;
    EXPECT_NEAR(layout.chunkOrigin(0).x - half, -25600, 1e-9);
    EXPECT_NEAR(layout.chunkOrigin(layout.chunkCount - 1).z + half, 25600, 1e-9);
    EXPECT_NEAR(layout.cellsPerSide * layout.cellSide, layout.chunkSide, 1e-9);
}

// The last member is a piece of text that the exception's message must contain.
struct BadLayout {
    double size;
    double grid;
    const char* mentions;
};

class RefusedLayouts : public ::testing::TestWithParam<BadLayout> {};

TEST_P(RefusedLayouts, ThrowNamingTheValue) {
    const BadLayout& bad = GetParam();
    try {
        TerrainLayout::compute(bad.size, bad.grid);
        // Reached only if nothing was thrown; an exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "accepted " << bad.size << " / " << bad.grid;
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(bad.mentions), std::string::npos) << e.what();
    }
}

// 204800 / 32 asks for 6400 cells a side. Exactly 5120 are still accepted, as the 5120 / 1 row of
// the table above shows.
INSTANTIATE_TEST_SUITE_P(Terrain, RefusedLayouts,
                         ::testing::Values(BadLayout{0, 4, "terrain size"},
                                           BadLayout{-512, 4, "-512"}, BadLayout{NAN, 4, "NaN"},
                                           BadLayout{512, 0, "grid size"},
                                           BadLayout{512, INFINITY, "Infinity"},
                                           // Fewer than one cell would divide by zero cells.
                                           BadLayout{16, 32, "smaller than one grid cell"},
                                           BadLayout{204800, 32, "5120 cells"}));

}  // namespace
}  // namespace ridgemere
