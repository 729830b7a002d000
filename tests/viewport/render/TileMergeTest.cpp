#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "editor/scene/Primitives.h"
#include "editor/viewport/render/TileMerge.h"

namespace ridgemere {
namespace {

TEST(CoverCells, CoversEveryMarkedCellOnce) {
    struct Case {
        const char* what;
        int columns;
        std::vector<bool> marked;
        std::size_t rects;
    };
    const Case cases[] = {
        {"nothing", 3, {0, 0, 0, 0, 0, 0}, 0},
        {"everything", 3, {1, 1, 1, 1, 1, 1}, 1},
        {"a hole in the middle", 3, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 4},
        {"a step", 3, {1, 1, 0, 1, 1, 1}, 2},
        {"a column", 1, {1, 1, 1}, 1},
        {"no columns", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rects = coverCells(c.marked, c.columns);
        EXPECT_EQ(rects.size(), c.rects);
        std::vector<int> covered(c.marked.size(), 0);
        for (const CellRect& r : rects) {
            ASSERT_GT(r.columns, 0);
            ASSERT_GT(r.rows, 0);
            for (int row = r.row; row < r.row + r.rows; ++row) {
                for (int column = r.column; column < r.column + r.columns; ++column) {
                    ASSERT_LT(column, c.columns);
                    ++covered.at(static_cast<std::size_t>(row * c.columns + column));
                }
            }
        }
        for (std::size_t i = 0; i < covered.size(); ++i) {
            EXPECT_EQ(covered[i], c.marked[i] ? 1 : 0) << "cell " << i;
        }
    }
}

// A 2 × 2 tiling of 10 m squares, each a plane of 2 × 2 cells with a one-cell level.
class TileMergeTest : public ::testing::Test {
  protected:
    static constexpr float kSide = 10.0f;

    void SetUp() override { makeTiles(); }

    void makeTiles() {
        meshes.clear();
        candidates.clear();
        auto indices = std::make_shared<LevelIndices>();
        indices->indices = {0, 6, 2, 6, 8, 2};
        indices->levels = {{{0, 6}}};
        auto levels = std::make_shared<DetailLevels>();
        levels->indices = indices;
        levels->errors = {0.0f};
        levels->source = plane;
        levels->positionVersion = plane->attribute("position")->version;
        levels->flat = true;
        for (int i = 0; i < 4; ++i) {
            auto mesh = std::make_shared<Mesh>(plane, material);
            mesh->detailLevels = levels;
            mesh->detailTile = {tiling, i % 2, i / 2};
            meshes.push_back(mesh);
            // Rows run against local y.
            candidates.push_back(
                {mesh.get(),
                 glm::translate(glm::mat4(1.0f),
                                glm::vec3(kSide * float(i % 2), -kSide * float(i / 2), 0.0f)),
                 0, &program});
        }
    }

    std::shared_ptr<Geometry> plane = makePlaneGeometry(kSide, kSide, 2, 2);
    std::shared_ptr<Material> material = std::make_shared<BasicMaterial>();
    std::shared_ptr<const DetailTiling> tiling =
        std::make_shared<const DetailTiling>(DetailTiling{2, 2, kSide});
    int program = 0;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<TileCandidate> candidates;
};

TEST_F(TileMergeTest, FlatTilesInPlaceAreDrawnAsOneStretchedTile) {
    const auto draws = mergeFlatTiles(candidates);
    ASSERT_EQ(draws.size(), 4u);
    for (const TileDraw& draw : draws) {
        EXPECT_EQ(draw.drawnBy, 0u);
    }
    // The first tile's corners reach the block's.
    const glm::mat4& block = draws[0].world;
    const float h = kSide / 2;
    EXPECT_EQ(glm::vec3(block * glm::vec4(-h, h, 0, 1)), glm::vec3(-h, h, 0));
    EXPECT_EQ(glm::vec3(block * glm::vec4(h, -h, 0, 1)), glm::vec3(h + kSide, -h - kSide, 0));
    EXPECT_EQ(glm::vec3(block * glm::vec4(0, 0, 1, 0)), glm::vec3(0, 0, 1)) << "heights kept";
}

TEST_F(TileMergeTest, TilesThatDifferAreDrawnByThemselves) {
    struct Case {
        const char* what;
        std::function<void()> change;  // of the last tile
    };
    int otherProgram = 0;
    const Case cases[] = {
        {"out of place", [&] { candidates[3].world[3].z = 0.5f; }},
        {"another program", [&] { candidates[3].program = &otherProgram; }},
        {"drawn in full", [&] { candidates[3].level = -1; }},
        {"not flat",
         [&] {
             auto levels = std::make_shared<DetailLevels>(*meshes[3]->detailLevels);
             levels->flat = false;
             meshes[3]->detailLevels = levels;
         }},
        {"in a tiling without a side",
         [&] {
             meshes[3]->detailTile.tiling = std::make_shared<DetailTiling>(DetailTiling{2, 2});
         }},
        {"alone in another tiling",
         [&] {
             meshes[3]->detailTile.tiling =
                 std::make_shared<DetailTiling>(DetailTiling{2, 2, kSide});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTiles();
        c.change();
        const auto draws = mergeFlatTiles(candidates);
        EXPECT_EQ(draws[3].drawnBy, 3u);
        EXPECT_EQ(draws[3].world, candidates[3].world);
        // The other three: a row of two and one below.
        EXPECT_EQ(draws[0].drawnBy, 0u);
        EXPECT_EQ(draws[1].drawnBy, 0u);
        EXPECT_EQ(draws[2].drawnBy, 2u);
    }
}

// Tiles drawn at levels built while they were flat, from their outdated lists once written:
// the levels tell nothing of the surface now, which may have a hill.
TEST_F(TileMergeTest, TilesWrittenSinceTheirLevelsWereBuiltAreDrawnByThemselves) {
    plane->attribute("position")->markChanged();
    const auto draws = mergeFlatTiles(candidates);
    ASSERT_EQ(draws.size(), 4u);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].drawnBy, i);
    }
}

}  // namespace
}  // namespace ridgemere
