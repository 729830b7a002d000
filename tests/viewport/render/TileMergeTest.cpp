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
        indices->vertexCount = 9;
        indices->levels.emplace_back().surface = {0, 6};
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

// One draw of the first tile's level, once per tile: each instance puts the tile's corners
// exactly where that tile has them, so that a neighbour meets each tile edge to edge.
TEST_F(TileMergeTest, FlatTilesInPlaceAreDrawnAsInstancesOfTheFirst) {
    const auto draws = mergeFlatTiles(candidates);
    ASSERT_EQ(draws.size(), 4u);
    for (const TileDraw& draw : draws) {
        EXPECT_EQ(draw.drawnBy, 0u);
    }
    ASSERT_EQ(draws[0].instances.size(), 4u);
    const float h = kSide / 2;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const glm::mat4 placed = candidates[0].world * draws[0].instances[i];
        for (const glm::vec4 corner : {glm::vec4(-h, h, 0, 1), glm::vec4(h, -h, 0, 1)}) {
            EXPECT_EQ(glm::vec3(placed * corner), glm::vec3(candidates[i].world * corner));
        }
    }
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(draws[i].instances.empty());
    }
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
        EXPECT_TRUE(draws[3].instances.empty());
        // The other three: one draw.
        EXPECT_EQ(draws[0].drawnBy, 0u);
        EXPECT_EQ(draws[1].drawnBy, 0u);
        EXPECT_EQ(draws[2].drawnBy, 0u);
        EXPECT_EQ(draws[0].instances.size(), 3u);
    }
}

// Tiles whose levels were built while they were flat, written since: the levels tell nothing of
// the surface now, which may have a hill.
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
