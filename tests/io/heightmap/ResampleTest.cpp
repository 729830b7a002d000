/*
 * Checks resampleBilinear against small tables of heights, then its handling of an unchanged size
 * and of empty input. Sources and expected grids are both written as nested lists, top level by
 * row, which rows turns into a HeightGrid.
 */
#include <gtest/gtest.h>

#include "editor/io/heightmap/Resample.h"
#include "tests/io/heightmap/HeightmapTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

// The first row sets the column count, so the list must not be empty and the other rows must be as
// long as the first.
HeightGrid rows(std::vector<std::vector<float>> values) {
    return gridOf(static_cast<int>(values.front().size()), static_cast<int>(values.size()),
                  [&](int i, int j) { return values[j][i]; });
}

// Expected values worked out by hand: target column i reads the source at
// i × (source columns − 1) / (columns − 1), likewise for rows.
TEST(Resample, MatchesHandComputedTables) {
    const struct {
        const char* name;
        HeightGrid source;
        int columns;
        int rows;
        HeightGrid expected;
    } cases[] = {
        {"2x2 up to 3x3: midpoints are averages", rows({{0, 10}, {20, 30}}), 3, 3,
         rows({{0, 5, 10}, {10, 15, 20}, {20, 25, 30}})},
        {"3x3 down to 2x2: corners stay", rows({{1, 2, 3}, {4, 100, 6}, {7, 8, 9}}), 2, 2,
         rows({{1, 3}, {7, 9}})},
        {"4x2 stretched onto 3x3: x at 0, 1.5, 3 and y at 0, 0.5, 1",
         rows({{0, 4, 8, 12}, {100, 104, 108, 112}}), 3, 3,
         rows({{0, 6, 12}, {50, 56, 62}, {100, 106, 112}})},
        {"3x1 onto 5x2: quarter steps across, the one row repeated", rows({{0, 8, -8}}), 5, 2,
         rows({{0, 4, 8, 0, -8}, {0, 4, 8, 0, -8}})},
        {"1x1 fills everything", rows({{7.5f}}), 3, 3,
         rows({{7.5f, 7.5f, 7.5f}, {7.5f, 7.5f, 7.5f}, {7.5f, 7.5f, 7.5f}})},
    };
    for (const auto& c : cases) {
        const HeightGrid result = resampleBilinear(c.source, c.columns, c.rows);
        EXPECT_EQ(result.columns, c.expected.columns) << c.name;
        EXPECT_EQ(result.rows, c.expected.rows) << c.name;
        // Each sample place in the table falls on a source value or halfway between two, which
        // floats hold exactly, so no tolerance is needed.
        EXPECT_EQ(result.heights, c.expected.heights) << c.name;
    }
}

TEST(Resample, SameSizeIsUnchangedAndEmptyIsRefused) {
    const HeightGrid grid = hills(5, 4);
    EXPECT_EQ(resampleBilinear(grid, 5, 4).heights, grid.heights);
    // A source without samples and a target side of zero are both refused by exception.
    EXPECT_THROW(resampleBilinear(HeightGrid{}, 3, 3), std::invalid_argument);
    EXPECT_THROW(resampleBilinear(grid, 0, 3), std::invalid_argument);
}

}  // namespace
}  // namespace ridgemere
