// Refitting a hierarchy after vertices moved, and taking over one rebuilt elsewhere: the
// queries stay exact either way.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/terrain/TerrainTestSupport.h"

namespace ridgemere {
namespace {

using testing::bruteForceRay;
using testing::bruteForceSphere;
using testing::hierarchySphere;
using testing::Relief;

// Moves every vertex within radius of centre, only in height or also sideways.
void moveInside(TerrainChunk& chunk, const glm::dvec3& centre, double radius, bool sideways,
                std::uint32_t seed) {
    // Equal seeds give equal moves: two chunks holding the same vertices stay identical after a
    // call each, which the tests below rely on when they compare one refit with another.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto p = chunk.positions();
    for (std::size_t v = 0; v < p.size() / 3; ++v) {
        // Membership is decided where the vertex stood before its move. With radius 25, a vertex
        // 24 away can rise by up to 8 and end outside the sphere, and a refit given the same
        // sphere still has to cover it.
        if (distanceSquared(centre, testing::vertex(p, v)) <= radius * radius) {
            p[v * 3 + 2] += static_cast<float>(unit(rng) * 8.0);
            if (sideways) {
                p[v * 3] += static_cast<float>(unit(rng));
                p[v * 3 + 1] += static_cast<float>(unit(rng));
            }
        }
    }
}

// Asks 60 random sphere and ray questions and compares each answer with one that tests the whole
// mesh. The ranges suit a chunk of side 128, which spans -64 to 64, so some centres fall just
// outside it.
void expectExactQueries(const TerrainChunk& chunk, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> xy(-70, 70), z(-30, 30), radius(0, 40);
    for (int i = 0; i < 60; ++i) {
        const glm::dvec3 centre(xy(rng), xy(rng), z(rng));
        const double r = radius(rng);
        // ASSERT leaves only this helper, so a wrong hierarchy reports its first mismatch instead
        // of up to 60; the calling test carries on.
        ASSERT_EQ(hierarchySphere(chunk.hierarchy(), centre, r, chunk.positions(), chunk.indices()),
                  bruteForceSphere(centre, r, chunk.positions()));
        Ray ray;
        // Height 100 clears each relief used here: the tallest, Smooth, reaches 21 and a move adds
        // at most 8. The sideways parts stay within 70 / 200 = 0.35 before normalising, so the
        // rays lean but still run downwards.
        ray.origin = glm::dvec3(xy(rng), xy(rng), 100);
        ray.direction = glm::normalize(glm::dvec3(xy(rng) / 200, xy(rng) / 200, -1));
        const auto hit = chunk.raycastLocal(ray);
        const auto expected = bruteForceRay(ray, chunk.positions(), chunk.indices());
        ASSERT_EQ(hit.has_value(), expected.has_value());
        if (hit) {
            // The distance must match without tolerance. The triangle is not compared, as a ray
            // through a shared edge can meet two triangles at one distance.
            ASSERT_EQ(hit->distance, expected->distance);
        }
    }
}

// One flag drives both sides of a case: whether vertices move sideways, and whether the refit is
// told that only heights changed.
struct RefitCase {
    Relief relief;
    bool sideways;
};

class RefitTable : public ::testing::TestWithParam<RefitCase> {};

TEST_P(RefitTable, SphereRefitEqualsAWholeRefitAndKeepsQueriesExact) {
    const RefitCase& c = GetParam();
    auto chunk = testing::flatChunk(128, 64);
    // This also rebuilds the hierarchy, so the tree already fits the relief and the refit alone
    // has to answer for the moves that follow.
    testing::sculptRandomly(*chunk, c.relief, 7);
    // The same surface; it takes its own copy when first written.
    auto whole = std::make_shared<TerrainChunk>(*chunk, nullptr, glm::dvec3(0));
    // Leaves name their triangles by position in the index list, so a refit may resize boxes but
    // must leave this order as it was.
    const std::vector<std::uint16_t> order(chunk->indices().begin(), chunk->indices().end());

    const glm::dvec3 centre(10, -20, 5);
    moveInside(*chunk, centre, 25, c.sideways, 9);
    moveInside(*whole, centre, 25, c.sideways, 9);
    // The sphere is the one the vertices were moved in; the last argument promises that x and y
    // are unchanged.
    chunk->refitHierarchy(centre, 25, !c.sideways);
    whole->refitHierarchy();

    EXPECT_EQ(std::vector<std::uint16_t>(chunk->indices().begin(), chunk->indices().end()), order);
    const auto& a = chunk->hierarchy().nodes();
    const auto& b = whole->hierarchy().nodes();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equality, not mere containment: boxes left too wide would still give exact queries, but
        // slower ones. Node i means the same in both trees, because both come from one build.
        ASSERT_EQ(a[i].lower, b[i].lower) << "node " << i;
        ASSERT_EQ(a[i].upper, b[i].upper) << "node " << i;
    }
    expectExactQueries(*chunk, 13);
}

// In Collapsed, about half the vertices sit on (1, -2, 5). That point is sqrt(81 + 324), about
// 20.1, from the centre of the moves, so the whole lump lies inside radius 25 and is scattered
// sideways.
INSTANTIATE_TEST_SUITE_P(Terrain, RefitTable,
                         ::testing::Values(RefitCase{Relief::Smooth, false},
                                           RefitCase{Relief::Stepped, false},
                                           RefitCase{Relief::Crumpled, true},
                                           RefitCase{Relief::Collapsed, true}));

// A sphere wider than the chunk leaves its refit owed. Until a query reads the hierarchy, the
// root box bounds every vertex and the fitted root; a query then finds the boxes a whole refit
// gives, over however many steps were owed, and so does whoever takes the surface away.
TEST(HierarchyRefit, AnOwedRefitIsDoneBeforeAnyQueryOrHandOver) {
    struct Owed {
        const char* name;
        std::vector<bool> sideways;  // one step each
        bool handOver;
    };
    // Both orders are tried because owed steps add up: a later step of heights alone must not make
    // the refit forget that an earlier one moved x and y.
    const Owed cases[] = {{"one step of heights", {false}, false},
                          {"heights, then sideways", {false, true}, false},
                          {"sideways, then heights", {true, false}, true}};
    for (const Owed& c : cases) {
        SCOPED_TRACE(c.name);
        auto chunk = testing::flatChunk(128, 64);
        testing::sculptRandomly(*chunk, Relief::Smooth, 3);
        auto whole = std::make_shared<TerrainChunk>(*chunk, nullptr, glm::dvec3(0));
        std::uint32_t seed = 30;
        for (const bool sideways : c.sideways) {
            // Both surfaces take the step with one seed, which advances only after the pair, so
            // they remain equal while successive steps differ.
            for (TerrainChunk* moved : {chunk.get(), whole.get()}) {
                moveInside(*moved, glm::dvec3(0), 500, sideways, seed);
            }
            ++seed;
            const std::uint64_t version = chunk->hierarchyVersion();
            // The centre differs from that of the moves, but radius 500 encloses the chunk from
            // either, its corners being about 91 from the middle.
            chunk->refitHierarchy(glm::dvec3(3, -2, 1), 500, !sideways);
            // The version must rise at each step although the refit itself is still owed, or
            // bounds cached under the old number would look current.
            EXPECT_GT(chunk->hierarchyVersion(), version);
        }
        whole->refitHierarchy();
        const auto& fitted = whole->hierarchy().nodes();

        // Taken by value and before hierarchy() is called on this chunk, since that call settles
        // the debt and the loose box would be gone.
        const ChunkHierarchy::Node owedRoot = *chunk->rootBox();
        const auto p = chunk->positions();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            for (int a = 0; a < 3; ++a) {
                ASSERT_LE(owedRoot.lower[a], p[v * 3 + a]) << "vertex " << v;
                ASSERT_GE(owedRoot.upper[a], p[v * 3 + a]) << "vertex " << v;
            }
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_LE(owedRoot.lower[a], fitted.front().lower[a]) << "axis " << a;
            EXPECT_GE(owedRoot.upper[a], fitted.front().upper[a]) << "axis " << a;
        }

        const ChunkHierarchy* read = nullptr;
        ChunkSurface handedOver;
        if (c.handOver) {
            // The chunk receives the fitted surface and returns its own. That one is read directly
            // from here on, with no chunk left to finish it, so its refit has to be done inside
            // the swap. The variable outlives the branch because read points into it.
            handedOver = chunk->swapSurface(
                {whole->geometry, std::make_shared<ChunkHierarchy>(whole->hierarchy())});
            read = handedOver.hierarchy.get();
        } else {
            read = &chunk->hierarchy();
        }
        const auto& nodes = read->nodes();
        ASSERT_EQ(nodes.size(), fitted.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            ASSERT_EQ(nodes[i].lower, fitted[i].lower) << "node " << i;
            ASSERT_EQ(nodes[i].upper, fitted[i].upper) << "node " << i;
        }
        // After a hand-over the chunk holds the other surface, so querying it would say nothing
        // about the owed refit.
        if (!c.handOver) {
            expectExactQueries(*chunk, 19);
        }
    }
}

// A refit reads the corners the build recorded: a mesh of other counts is refused, not read
// past its end.
TEST(HierarchyRefit, RefusesAMeshOfOtherCounts) {
    auto chunk = testing::flatChunk(64, 8);
    // Refits run on a copy of the tree; the grid has 9 × 9 = 81 vertices and 2 × 8 × 8 = 128
    // triangles.
    ChunkHierarchy h = chunk->hierarchy();
    const std::vector<float> positions(chunk->positions().begin(), chunk->positions().end());
    const std::vector<std::uint16_t> indices(chunk->indices().begin(), chunk->indices().end());
    // Each list is cut by one whole element, to 80 vertices or 127 triangles, so only the count
    // gives it away.
    const std::span<const float> fewerPositions(positions.data(), positions.size() - 3);
    const std::span<const std::uint16_t> fewerIndices(indices.data(), indices.size() - 3);
    EXPECT_THROW(h.refit(fewerPositions, indices), std::invalid_argument);
    EXPECT_THROW(h.refit(positions, fewerIndices), std::invalid_argument);
    EXPECT_THROW(h.refitSphere(fewerPositions, indices, glm::dvec3(0), 10), std::invalid_argument);
    EXPECT_NO_THROW(h.refit(positions, indices, true));
}

TEST(HierarchyTakeover, FitsTheRebuiltTreeToWritesMadeSinceTheSnapshot) {
    for (const bool writtenSince : {false, true}) {
        SCOPED_TRACE(writtenSince ? "written since" : "untouched");
        auto chunk = testing::flatChunk(128, 64);
        testing::sculptRandomly(*chunk, Relief::Smooth, 21);
        auto rebuilt = TerrainChunk::buildHierarchyFor(chunk->geometry);
        if (writtenSince) {
            // The rebuilt tree still has boxes from before these moves. Taken over unchanged, it
            // would miss vertices now up to 8 above or below them.
            moveInside(*chunk, glm::dvec3(0), 40, false, 5);
            chunk->refitHierarchy();
        }
        const std::uint64_t version = chunk->hierarchyVersion();
        chunk->adoptHierarchy(std::move(rebuilt));
        EXPECT_GT(chunk->hierarchyVersion(), version);
        expectExactQueries(*chunk, 17);
    }
    auto chunk = testing::flatChunk(64, 8);
    // Four cells a side make 32 triangles against the chunk's 128, so no refit could fit this tree
    // to the chunk.
    auto other = TerrainChunk::buildHierarchyFor(testing::flatChunk(64, 4)->geometry);
    EXPECT_THROW(chunk->adoptHierarchy(std::move(other)), std::invalid_argument);
}

}  // namespace
}  // namespace ridgemere
