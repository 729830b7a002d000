#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "editor/io/heightmap/TerrainHeights.h"
#include "editor/sculpt/ChunkGrid.h"
#include "tests/io/heightmap/HeightmapTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

std::vector<std::shared_ptr<const Geometry>> geometriesOf(const ChunkList& chunks) {
    std::vector<std::shared_ptr<const Geometry>> geometries;
    for (const auto& chunk : chunks) {
        geometries.push_back(chunk->geometry);
    }
    return geometries;
}

// World X and Z of every vertex of every chunk, with its height, through the chunk's own
// transform: the test does not share the code's idea of where a sample goes.
struct WorldVertex {
    double x;
    double z;
    float height;
};
std::vector<WorldVertex> worldVertices(const ChunkList& chunks) {
    std::vector<WorldVertex> result;
    for (const auto& chunk : chunks) {
        const std::span<const float> p = chunk->positions();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            const glm::dvec4 world =
                glm::dmat4(chunk->worldMatrix()) * glm::dvec4(p[v * 3], p[v * 3 + 1], 0.0, 1.0);
            result.push_back({world.x, world.z, p[v * 3 + 2]});
        }
    }
    return result;
}

// 768 m / 4 m: 2 x 2 chunks of 96 cells, 193 samples a side.
class TerrainHeights : public ::testing::Test {
  protected:
    TerrainLayout layout = TerrainLayout::compute(768, 4);
    ChunkList chunks = *buildTerrainChunks(768, 4);
};

TEST_F(TerrainHeights, SampleIsTheHeightAtItsWorldPlace) {
    ASSERT_EQ(heightmapSide(layout), 193);
    const HeightGrid grid = hills(193, 193);
    std::vector<ChunkSurface> surfaces = buildChunkSurfaces(layout, grid);
    swapChunkSurfaces(chunks, std::move(surfaces));

    // Column i at X = −384 + 4i, row j at Z = −384 + 4j.
    for (const WorldVertex& v : worldVertices(chunks)) {
        const double i = (v.x + 384.0) / 4.0;
        const double j = (v.z + 384.0) / 4.0;
        ASSERT_EQ(i, std::round(i));
        ASSERT_EQ(j, std::round(j));
        ASSERT_EQ(v.height, grid.at(int(i), int(j))) << "at X " << v.x << ", Z " << v.z;
    }
    const HeightGrid sampled = sampleTerrainHeights(layout, geometriesOf(chunks));
    EXPECT_EQ(sampled.heights, grid.heights);
}

TEST_F(TerrainHeights, ImportPutsVerticesBackOnTheGridAndRefreshesTheSurface) {
    // A sculpt step that moved x and y: the import puts them back.
    chunks[3]->positions()[0] += 1.5f;
    chunks[3]->positions()[1] -= 2.0f;
    HeightGrid grid = hills(193, 193);
    grid.heights[5] = 1.23456f;  // kept to the thousandth
    const std::vector<ChunkSurface> surfaces = buildChunkSurfaces(layout, grid);
    const std::uint64_t version = chunks[0]->hierarchyVersion();
    swapChunkSurfaces(chunks, surfaces);
    EXPECT_GT(chunks[0]->hierarchyVersion(), version);
    EXPECT_EQ(chunks[0]->positions()[5 * 3 + 2], 1.235f);

    const ChunkList flat = *buildTerrainChunks(768, 4);
    ChunkGrid sculptGrid;
    sculptGrid.refresh(chunks);
    sculptGrid.capturePositions(chunks);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const std::span<const float> p = std::as_const(*chunks[c]).positions();
        const std::span<const float> place = flat[c]->positions();
        const std::span<const float> normals = std::as_const(*chunks[c]).normals();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            ASSERT_EQ(p[v * 3], place[v * 3]) << "chunk " << c << " vertex " << v;
            ASSERT_EQ(p[v * 3 + 1], place[v * 3 + 1]) << "chunk " << c << " vertex " << v;
            // The normal a sculpt step gives the vertex, from the triangles of every chunk.
            const glm::ivec2 at = sculptGrid.address(c, std::uint32_t(v));
            const glm::vec3 n = sculptGrid.normal(sculptGrid.place(c), at.x, at.y);
            ASSERT_EQ(glm::vec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]), n)
                << "chunk " << c << " vertex " << v;
        }
        // The hierarchy was built over this index list: a ray down onto a vertex hits.
        const Ray down{{p[300], p[301], 1000.0}, {0.0, 0.0, -1.0}};
        EXPECT_TRUE(chunks[c]->raycastLocal(down).has_value()) << "chunk " << c;
    }
}

TEST_F(TerrainHeights, BorderCopiesAreBitwiseEqualInPositionAndNormal) {
    const HeightGrid grid = hills(193, 193);
    swapChunkSurfaces(chunks, buildChunkSurfaces(layout, grid));
    // Per grid place: each copy's world position and its normal (all chunks turn alike).
    std::map<std::pair<double, double>, std::vector<std::pair<glm::vec3, glm::vec3>>> copies;
    for (const auto& chunk : chunks) {
        const glm::mat4 matrix = chunk->worldMatrix();
        const std::span<const float> p = std::as_const(*chunk).positions();
        const std::span<const float> n = std::as_const(*chunk).normals();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            const glm::vec3 world =
                glm::vec3(matrix * glm::vec4(p[v * 3], p[v * 3 + 1], p[v * 3 + 2], 1.0f));
            copies[{std::round(world.x), std::round(world.z)}].push_back(
                {world, {n[v * 3], n[v * 3 + 1], n[v * 3 + 2]}});
        }
    }
    std::size_t shared = 0;
    for (const auto& [place, worlds] : copies) {
        for (const auto& [world, normal] : worlds) {
            ASSERT_EQ(std::memcmp(&world, &worlds.front().first, sizeof world), 0)
                << "at X " << place.first << ", Z " << place.second;
            ASSERT_EQ(std::memcmp(&normal, &worlds.front().second, sizeof normal), 0)
                << "normal at X " << place.first << ", Z " << place.second;
        }
        shared += worlds.size() > 1;
    }
    EXPECT_EQ(shared, 2u * 193 - 1);  // the two seams and their crossing
}

TEST_F(TerrainHeights, WrongSizesAreRefused) {
    EXPECT_THROW(buildChunkSurfaces(layout, hills(192, 193)), std::invalid_argument);
    auto geometries = geometriesOf(chunks);
    geometries.pop_back();
    EXPECT_THROW(sampleTerrainHeights(layout, geometries), std::invalid_argument);
}

}  // namespace
}  // namespace ridgemere
