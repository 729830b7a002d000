/*
 * Builds flat terrains and checks them from single vertices up to whole swaps of surfaces. A build
 * lays out the chunks, hands them one flat geometry and hierarchy to share, and returns the list,
 * or nothing once cancelled. A chunk that is written and rebuilt gets a surface of its own, while
 * its siblings keep the shared one. Swapping replaces the surfaces of all chunks in one call and
 * returns the old ones in chunk order, which is what undo stores. Element 5 of the positions, the
 * height of vertex 1, serves as the probe for who sees a write.
 */
#include <atomic>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "editor/terrain/ChunkQueries.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainGrid.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace ridgemere {
namespace {

using testing::flatChunk;

TEST(TerrainGrid, SmallestGridHasTheListedVerticesAndTriangles) {
    // (64, 32): one chunk of 2 × 2 cells. Too few triangles to split, so the hierarchy keeps
    // the grid's own order.
    const auto chunks = buildTerrainChunks(64, 32);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 1u);
    const Geometry& g = *chunks->front()->geometry;

    ASSERT_EQ(g.attributes().size(), 3u);
    EXPECT_EQ(g.attributes()[0].first, "position");
    EXPECT_EQ(g.attributes()[1].first, "normal");
    EXPECT_EQ(g.attributes()[2].first, "uv");
    EXPECT_EQ(g.attributes()[2].second.itemSize, 2);
    ASSERT_EQ(g.index.type, IndexType::U16);

    // Vertices are numbered row by row, three to a row. The first cell has corners 0 and 1 above 3
    // and 4, and is cut into 0, 3, 1 and 3, 4, 1.
    const std::vector<std::uint16_t> triangles = {0, 3, 1, 3, 4, 1, 1, 4, 2, 4, 5, 2,
                                                  3, 6, 4, 6, 7, 4, 4, 7, 5, 7, 8, 5};
    EXPECT_EQ(g.index.u16, triangles);

    // Rows start at local y = 32 and go down to -32. Local +Y becomes world -Z, so in the world
    // the first row has the smallest z.
    const std::vector<float> positions = {-32, 32, 0, 0, 32,  0,   32, 32, 0,   -32, 0,  0,   0, 0,
                                          0,   32, 0, 0, -32, -32, 0,  0,  -32, 0,   32, -32, 0};
    EXPECT_EQ(g.attribute("position")->data, positions);
    // The second coordinate falls from 1 to 0 as the rows advance: vertex 3, which starts the
    // middle row, has (0, 0.5).
    const std::vector<float> uvs = {0,   1, 0.5, 1, 1, 1,   0, 0.5, 0.5,
                                    0.5, 1, 0.5, 0, 0, 0.5, 0, 1,   0};
    EXPECT_EQ(g.attribute("uv")->data, uvs);
    for (std::size_t v = 0; v < 9; ++v) {
        EXPECT_EQ(g.attribute("normal")->data[v * 3 + 2], 1.0f);
    }
}

TEST(TerrainGrid, TrianglesFaceUp) {
    // A side of 100 in 7 cells gives positions that floats cannot hold exactly, so the winding is
    // checked on rounded corners too.
    const auto geometry = makeTerrainGrid(100, 7);
    const auto& p = geometry->attribute("position")->data;
    const auto& idx = geometry->index.u16;
    for (std::size_t t = 0; t < idx.size() / 3; ++t) {
        const glm::vec3 a(p[idx[t * 3] * 3], p[idx[t * 3] * 3 + 1], 0);
        const glm::vec3 b(p[idx[t * 3 + 1] * 3], p[idx[t * 3 + 1] * 3 + 1], 0);
        const glm::vec3 c(p[idx[t * 3 + 2] * 3], p[idx[t * 3 + 2] * 3 + 1], 0);
        // Corners must run counter-clockwise seen from above. For 0, 3, 1 in the smallest grid the
        // edges are (0, -32) and (32, 0), and z is 0 × 0 - (-32) × 32 = 1024.
        ASSERT_GT(glm::cross(b - a, c - a).z, 0.0f) << "triangle " << t;
    }
}

TEST(TerrainGrid, RefusesCellCountsThatBreakSixteenBitIndices) {
    EXPECT_THROW(makeTerrainGrid(512, 0), std::invalid_argument);
    // 129 is the first count refused: the 512 / 4 world further down builds with 128 cells a side.
    EXPECT_THROW(makeTerrainGrid(512, 129), std::invalid_argument);
    EXPECT_THROW(makeTerrainGrid(-1, 4), std::invalid_argument);
}

// The grid value is the cell side asked for; the layout may widen it, as with 2560 / 8, where
// cells come out near 8.05. A tolerance of zero demands equality.
struct WorldCase {
    double size;
    double grid;
    double tolerance;  // the chunk side of 2560 / 8 has no exact float
};

class FlatChunkVertices : public ::testing::TestWithParam<WorldCase> {};

// Sends each local vertex through its chunk's world matrix and compares it with the place computed
// from the layout alone, which ties together grid, rotation and chunk position.
TEST_P(FlatChunkVertices, SitAtTheirWorldPositions) {
    const WorldCase& wc = GetParam();
    const TerrainLayout layout = TerrainLayout::compute(wc.size, wc.grid);
    const auto chunks = buildTerrainChunks(wc.size, wc.grid);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), layout.chunkCount);
    const int m = layout.verticesPerSide();
    for (std::size_t i = 0; i < chunks->size(); ++i) {
        const TerrainChunk& chunk = *(*chunks)[i];
        const glm::dvec3 origin = layout.chunkOrigin(i);
        // Widened to double before multiplying, so the product adds no float rounding of its own
        // to what the matrix and positions carry.
        const glm::dmat4 world(chunk.worldMatrix());
        const auto p = chunk.positions();
        ASSERT_EQ(p.size(), layout.vertexCount() * 3);
        for (int r = 0; r < m; ++r) {
            for (int q = 0; q < m; ++q) {
                const std::size_t v = static_cast<std::size_t>(r) * m + q;
                const glm::dvec3 got(world * glm::dvec4(p[v * 3], p[v * 3 + 1], p[v * 3 + 2], 1));
                // The origin is the chunk's centre. In 768 / 4, chunk 0 is centred on x = -192
                // with side 384, so its vertices run from -384 to 0, and chunk 1 starts at 192 -
                // 192 = 0: neighbours meet without a gap.
                const glm::dvec3 want(origin.x - layout.chunkSide / 2 + q * layout.cellSide, 0,
                                      origin.z - layout.chunkSide / 2 + r * layout.cellSide);
                ASSERT_NEAR(got.x, want.x, wc.tolerance) << "chunk " << i << " vertex " << v;
                // Height is exact even where x and z have a tolerance. A float cosine of 90
                // degrees is about 4e-8, not zero, and at 192 m from the centre would already tilt
                // a flat chunk by some 8e-6 m.
                ASSERT_EQ(got.y, 0.0) << "chunk " << i << " vertex " << v;
                ASSERT_NEAR(got.z, want.z, wc.tolerance) << "chunk " << i << " vertex " << v;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terrain, FlatChunkVertices,
                         ::testing::Values(WorldCase{512, 4, 0.0}, WorldCase{768, 4, 0.0},
                                           WorldCase{2560, 8, 1e-4}));

TEST(TerrainChunks, CarryTheirPlacementAndLook) {
    const auto chunks = buildTerrainChunks(768, 4);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(chunks->size(), 4u);
    const TerrainChunk& first = *chunks->front();
    const auto* material = dynamic_cast<const BasicMaterial*>(first.material.get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->color, glm::vec3(1.0f));
    for (const auto& chunk : *chunks) {
        // Pointers are compared: there is one material object, so changing it changes the look of
        // the whole terrain.
        EXPECT_EQ(chunk->material, first.material);
        EXPECT_FALSE(chunk->frustumCulled);
        EXPECT_TRUE(chunk->castShadow);
        EXPECT_TRUE(chunk->receiveShadow);
        EXPECT_NEAR(glm::degrees(chunk->rotation().x), -90.0f, 1e-4f);
        EXPECT_NEAR(chunk->rotation().y, 0.0f, 1e-6f);
        EXPECT_EQ(chunk->scale, glm::vec3(1.0f));
        EXPECT_FALSE(chunk->hierarchy().empty());
    }
    // Side 768 / 2 = 384 puts the centres at ±192. Index 1 is the next chunk along x, still in the
    // row of smallest z.
    EXPECT_EQ((*chunks)[1]->position, glm::vec3(192, 0, -192));
    // Local +Z (height) is world +Y; local +Y is world −Z.
    const glm::mat4 w = first.worldMatrix();
    EXPECT_EQ(glm::vec3(w * glm::vec4(0, 0, 1, 0)), glm::vec3(0, 1, 0));
    EXPECT_EQ(glm::vec3(w * glm::vec4(0, 1, 0, 0)), glm::vec3(0, 0, -1));
}

TEST(TerrainChunks, CopiedChunksEqualChunksBuiltOnTheirOwn) {
    const TerrainLayout layout = TerrainLayout::compute(768, 4);
    const auto chunks = buildTerrainChunks(768, 4);
    ASSERT_TRUE(chunks);
    // Built at the world origin, which makes no difference here: geometry and boxes are in the
    // chunk's own coordinates.
    const auto alone = flatChunk(layout.chunkSide, layout.cellsPerSide);
    for (const auto& shared : *chunks) {
        const TerrainChunk* chunk = shared.get();
        EXPECT_EQ(chunk->geometry->index.u16, alone->geometry->index.u16);
        EXPECT_EQ(chunk->geometry->attribute("position")->data,
                  alone->geometry->attribute("position")->data);
        const auto& a = chunk->hierarchy().nodes();
        const auto& b = alone->hierarchy().nodes();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].lower, b[i].lower);
            ASSERT_EQ(a[i].upper, b[i].upper);
            // Equal first and count as well as boxes mean that the trees have the same leaves over
            // the same triangles, not just the same outline.
            ASSERT_EQ(a[i].first, b[i].first);
            ASSERT_EQ(a[i].count, b[i].count);
        }
    }
}

TEST(TerrainChunks, ShareOneFlatSurfaceUntilWritten) {
    const auto chunks = buildTerrainChunks(768, 4);
    ASSERT_TRUE(chunks);
    TerrainChunk& written = *(*chunks)[1];
    for (const auto& chunk : *chunks) {
        EXPECT_TRUE(chunk->sharesSurface());
        EXPECT_EQ(chunk->geometry, written.geometry);
        EXPECT_EQ(&chunk->hierarchy(), &written.hierarchy());
    }
    const auto shared = written.geometry;
    // Copied because a rebuild may reorder triangles; the new order belongs to the written chunk
    // and must not show up in the list the others draw from.
    const std::vector<std::uint16_t> flatOrder = shared->index.u16;

    written.positions()[5] = 7.0f;
    written.rebuildHierarchy();
    EXPECT_FALSE(written.sharesSurface());
    EXPECT_NE(written.geometry, shared);
    EXPECT_EQ(written.positions()[5], 7.0f);
    for (std::size_t i : {0u, 2u, 3u}) {
        // Held by const reference, so looking at a sibling cannot itself count as a write.
        const TerrainChunk& sibling = *(*chunks)[i];
        EXPECT_EQ(sibling.geometry, shared);
        EXPECT_EQ(sibling.positions()[5], 0.0f);
        EXPECT_EQ(sibling.geometry->index.u16, flatOrder);
        EXPECT_NE(&sibling.hierarchy(), &written.hierarchy());
    }
}

// An undo step keeps the surface a swap took out and puts it back later: the chunk's writes in
// between must reach neither that surface's geometry nor its hierarchy.
TEST(TerrainChunks, SwappedSurfacesStayAsTheyWereWhileTheChunkIsWritten) {
    const auto chunks = buildTerrainChunks(768, 4);
    ASSERT_TRUE(chunks);
    TerrainChunk& chunk = *(*chunks)[2];
    // A separate geometry and hierarchy for chunk 2. The other three chunks are handed back the
    // geometry they already have, since a swap takes one surface for each chunk.
    ChunkSurface made{std::make_shared<Geometry>(*chunk.geometry),
                      std::make_shared<ChunkHierarchy>(chunk.hierarchy())};
    made.geometry->attribute("position")->data[5] = 3.0f;
    const std::uint64_t version = chunk.hierarchyVersion();
    const std::uint64_t builds = chunk.hierarchyBuilds();

    const std::vector<ChunkSurface> taken = swapChunkSurfaces(
        *chunks, {ChunkSurface{(*chunks)[0]->geometry,
                               std::make_shared<ChunkHierarchy>((*chunks)[0]->hierarchy())},
                  ChunkSurface{(*chunks)[1]->geometry,
                               std::make_shared<ChunkHierarchy>((*chunks)[1]->hierarchy())},
                  made,
                  ChunkSurface{(*chunks)[3]->geometry,
                               std::make_shared<ChunkHierarchy>((*chunks)[3]->hierarchy())}});
    ASSERT_EQ(taken.size(), 4u);
    // The chunk takes this very object, not a copy, so the undo step and the chunk now hold the
    // same geometry and the next write has to part them.
    EXPECT_EQ(chunk.geometry, made.geometry);
    EXPECT_EQ(chunk.positions()[5], 3.0f);
    EXPECT_GT(chunk.hierarchyVersion(), version);  // cached bounds see the new surface
    EXPECT_GT(chunk.hierarchyBuilds(), builds);    // a rebuild begun before is stale

    const std::vector<ChunkHierarchy::Node> nodes = made.hierarchy->nodes();
    chunk.positions()[5] = 9.0f;
    chunk.rebuildHierarchy();
    EXPECT_EQ(made.geometry->attribute("position")->data[5], 3.0f);
    ASSERT_EQ(made.hierarchy->nodes().size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Upper bounds are the telling ones: the height goes from 3 to 9, which would lift them if
        // the rebuild reached this hierarchy.
        ASSERT_EQ(made.hierarchy->nodes()[i].upper, nodes[i].upper);
    }
    // What came out of the swap is the flat surface from before it, untouched by either height.
    EXPECT_EQ(taken[2].geometry->attribute("position")->data[5], 0.0f);
}

TEST(TerrainChunks, IncompleteSurfaceSwapChangesNothing) {
    const auto chunks = buildTerrainChunks(768, 4);
    ASSERT_TRUE(chunks);
    const auto before = (*chunks)[0]->geometry;
    EXPECT_THROW(swapChunkSurfaces(*chunks, {ChunkSurface{before, nullptr}}),
                 std::invalid_argument);
    // The flaw is put in the last entry on purpose. A swap that checked as it went would already
    // have replaced chunk 0 by then, and the final comparison would show it.
    std::vector<ChunkSurface> four(
        4, ChunkSurface{std::make_shared<Geometry>(*before), std::make_shared<ChunkHierarchy>()});
    four[3].hierarchy = nullptr;
    EXPECT_THROW(swapChunkSurfaces(*chunks, four), std::invalid_argument);
    // A surface of another grid would leave an undo step that cannot be restored.
    four[3] = {(*buildTerrainChunks(512, 4))[0]->geometry, std::make_shared<ChunkHierarchy>()};
    EXPECT_THROW(swapChunkSurfaces(*chunks, four), std::invalid_argument);
    EXPECT_EQ((*chunks)[0]->geometry, before);
}

TEST(TerrainChunks, ReportProgressOncePerChunkInOrder) {
    std::vector<std::size_t> built;
    std::vector<const TerrainChunk*> seen;
    // 100 chunks: enough for the build to take a second thread.
    const auto chunks = buildTerrainChunks(
        5120, 4, [&](std::size_t n, std::size_t total, const std::shared_ptr<TerrainChunk>& c) {
            EXPECT_EQ(total, 100u);
            // Reports count finished chunks from 1, and each hands over the same object that later
            // stands in the list at n - 1. The lists take no lock, since reports come one at a
            // time even when two threads build.
            built.push_back(n);
            seen.push_back(c.get());
        });
    ASSERT_TRUE(chunks);
    ASSERT_EQ(built.size(), 100u);
    const TerrainLayout layout = TerrainLayout::compute(5120, 4);
    for (std::size_t i = 0; i < chunks->size(); ++i) {
        EXPECT_EQ(built[i], i + 1);
        EXPECT_EQ(seen[i], (*chunks)[i].get());
        EXPECT_EQ((*chunks)[i]->position, glm::vec3(layout.chunkOrigin(i)));
    }
}

TEST(TerrainChunks, CancelledBuildReturnsNothing) {
    // Atomic because the callback sets it while building threads may be reading it.
    std::atomic<bool> cancel{false};
    std::size_t reports = 0;
    const auto chunks = buildTerrainChunks(
        5120, 4,
        [&](std::size_t, std::size_t, const std::shared_ptr<TerrainChunk>&) {
            ++reports;
            cancel = true;
        },
        &cancel);
    EXPECT_FALSE(chunks);
    EXPECT_GE(reports, 1u);
    // Cancelling takes effect between chunks, so the number of reports after the first is left
    // open; it only has to stop short of all 100.
    EXPECT_LT(reports, 100u);
}

TEST(TerrainChunks, UseTheGivenMaterialForAll) {
    auto material = std::make_shared<StandardMaterial>();
    // The empty callback and null flag stand for no progress reports and no way to cancel.
    const auto chunks = buildTerrainChunks(768, 4, {}, nullptr, material);
    ASSERT_TRUE(chunks);
    for (const auto& chunk : *chunks) {
        EXPECT_EQ(chunk->material, material);
    }
}

TEST(TerrainChunks, SerialsAreUnique) {
    const auto a = buildTerrainChunks(768, 4);
    const auto b = buildTerrainChunks(768, 4);
    std::set<std::uint64_t> serials;
    for (const auto* list : {&*a, &*b}) {
        for (const auto& chunk : *list) {
            serials.insert(chunk->serial());
        }
    }
    // Two builds of four chunks each. A serial repeated within a build or across the two would
    // collapse in the set and leave fewer than eight.
    EXPECT_EQ(serials.size(), 8u);
}

}  // namespace
}  // namespace ridgemere
