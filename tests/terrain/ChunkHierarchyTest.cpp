/*
 * Checks the tree that ChunkHierarchy builds over a chunk's triangles, and the ray and sphere
 * queries that walk it. Small hand-made strips pin down the exact node layout and triangle order.
 * On larger chunks, flat or sculpted, the answers are compared with a plain scan of the whole
 * index or vertex list, with exact equality for distances and triangle numbers. The index list
 * itself must stay as it was: the tree keeps its own list of triangle numbers in order(), so a
 * corner is reached through order(), then the indices, then the positions. The parameterised
 * fixture builds and sculpts a new chunk before each test, so its tests share no state.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "editor/terrain/ChunkHierarchy.h"
#include "editor/terrain/TerrainChunk.h"
#include "tests/terrain/TerrainTestSupport.h"

namespace ridgemere {
namespace {

using testing::bruteForceRay;
using testing::bruteForceSphere;
using testing::hierarchySphere;
using testing::Relief;
using testing::vertex;

using Triangle = std::array<std::uint16_t, 3>;

// Groups the flat list in threes, so that two lists compare triangle by triangle, including their
// order and the order of corners within each. An incomplete triple at the end is dropped by the
// integer division.
std::vector<Triangle> trianglesOf(std::span<const std::uint16_t> indices) {
    std::vector<Triangle> out;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) {
        out.push_back({indices[t * 3], indices[t * 3 + 1], indices[t * 3 + 2]});
    }
    return out;
}

// Triangles along x, each with its own three vertices and its box centred at the given x.
struct Strip {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    explicit Strip(const std::vector<float>& centres) {
        for (const float cx : centres) {
            // Read before the insert below, so it is the number of the triangle's first new
            // vertex: 0, 3, 6 and so on. Vertex numbers are 16 bits wide, which limits how long a
            // strip can be.
            const auto base = static_cast<std::uint16_t>(positions.size() / 3);
            // The box runs from cx - 0.25 to cx + 0.25, so its middle is cx. The third vertex also
            // lies at cx, and centreOrder() relies on that to read the centre back. Small whole or
            // half centres are exact in float, so tests can compare them with ==.
            positions.insert(positions.end(), {cx - 0.25f, 0, 0, cx + 0.25f, 0, 0, cx, 0.5f, 0});
            indices.insert(indices.end(), {base, static_cast<std::uint16_t>(base + 1),
                                           static_cast<std::uint16_t>(base + 2)});
        }
    }
    // The triangles' centres in the hierarchy's order.
    std::vector<float> centreOrder(const ChunkHierarchy& h) const {
        std::vector<float> out;
        for (const std::uint32_t t : h.order()) {
            out.push_back(positions[indices[t * 3 + 2] * 3]);
        }
        return out;
    }
};

TEST(ChunkHierarchyBuild, PartitionsWithTwoCursorsAroundTheMidpoint) {
    // Worked by hand: the split is at 5 (midpoint of centres 0 … 10); the centre exactly at
    // the split goes to the second side; the cursors swap (0, 9), (2, 7), (4, 5).
    Strip strip({5, 0, 10, 1, 9, 2, 8, 3, 7, 4, 6});
    ChunkHierarchy h;
    h.build(strip.positions, strip.indices, ChunkHierarchy::kCreationDepthLimit);
    EXPECT_EQ(strip.centreOrder(h), (std::vector<float>{4, 0, 3, 1, 2, 9, 8, 10, 7, 5, 6}));
    // Sides of 5 and 6 triangles stay leaves although their centres differ and the depth limit is
    // not reached: small groups are not split further.
    ASSERT_EQ(h.nodes().size(), 3u);
    EXPECT_FALSE(h.nodes()[0].isLeaf());
    // The meaning of first depends on the node. In an inner node it is the index of the second
    // child, while the first child simply follows its parent. In a leaf it is the offset of its
    // first entry in order().
    EXPECT_EQ(h.nodes()[0].first, 2u);  // second child after the first child's subtree
    EXPECT_EQ(h.nodes()[1].first, 0u);
    EXPECT_EQ(h.nodes()[1].count, 5u);
    EXPECT_EQ(h.nodes()[2].first, 5u);
    EXPECT_EQ(h.nodes()[2].count, 6u);
}

TEST(ChunkHierarchyBuild, BuildsTheFirstChildCompletelyBeforeTheSecond) {
    // 24 triangles: the first half splits again before the second half is touched.
    std::vector<float> centres;
    // Descending centres make the first split do all the sorting. At 11.5 the cursors swap 23 with
    // 0, 22 with 1, and so on to 12 with 11, which leaves the list ascending. The later splits at
    // 5.5 and 17.5 then find nothing to swap.
    for (int i = 23; i >= 0; --i) {
        centres.push_back(static_cast<float>(i));
    }
    Strip strip(centres);
    ChunkHierarchy h;
    h.build(strip.positions, strip.indices, ChunkHierarchy::kCreationDepthLimit);
    std::vector<float> sorted(centres.rbegin(), centres.rend());
    EXPECT_EQ(strip.centreOrder(h), sorted);
    const auto& n = h.nodes();
    ASSERT_EQ(n.size(), 7u);
    // Depth-first: root, first child, its two leaves, second child, its two leaves.
    EXPECT_EQ(n[0].first, 4u);
    // The first child is node 1 and its leaves are nodes 2 and 3, which pushes the root's second
    // child to node 4.
    EXPECT_EQ(n[1].first, 3u);
    EXPECT_TRUE(n[2].isLeaf() && n[3].isLeaf() && n[5].isLeaf() && n[6].isLeaf());
    EXPECT_EQ(n[2].first, 0u);
    // The last leaf must end exactly at the triangle count, here 18 + 6 = 24.
    EXPECT_EQ(n[6].first + n[6].count, 24u);
}

TEST(ChunkHierarchyBuild, StopsAtTheDepthLimitAndAtEmptySides) {
    std::vector<float> centres;
    // These 40 distinct centres would split at 19.5 if any depth were allowed, so a single node
    // shows that a limit of 0 leaves the root a leaf.
    for (int i = 0; i < 40; ++i) {
        centres.push_back(static_cast<float>(39 - i));
    }
    {
        Strip strip(centres);
        const auto before = strip.indices;
        ChunkHierarchy h;
        h.build(strip.positions, strip.indices, 0);
        EXPECT_EQ(h.nodes().size(), 1u);
        EXPECT_EQ(h.nodes()[0].count, 40u);
        EXPECT_EQ(strip.indices, before);
    }
    {
        // Identical centres cannot be split: one leaf, order untouched.
        Strip strip(std::vector<float>(30, 2.5f));
        const auto before = strip.indices;
        ChunkHierarchy h;
        h.build(strip.positions, strip.indices, ChunkHierarchy::kRebuildDepthLimit);
        EXPECT_EQ(h.nodes().size(), 1u);
        EXPECT_EQ(strip.indices, before);
    }
}

TEST(ChunkHierarchyBuild, FullChunkSplitsDownToTwoByTwoCells) {
    // A cell's two triangles share one box, so the leaves are 2 × 2 cells (8 triangles).
    auto chunk = testing::flatChunk(512, 128);
    const auto& nodes = chunk->hierarchy().nodes();
    std::size_t leaves = 0;
    for (const auto& node : nodes) {
        if (node.isLeaf()) {
            ++leaves;
            EXPECT_EQ(node.count, 8u);
        }
    }
    // 128 × 128 cells give 64 × 64 leaves of 2 × 2 cells. Each level halves one axis, six times
    // for x and six for y, hence the depth of 12.
    EXPECT_EQ(leaves, 4096u);
    EXPECT_EQ(chunk->hierarchy().depth(), 12);
}

TEST(ChunkHierarchyBuild, RefusesIndicesBeyondTheVertices) {
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Three vertices allow indices 0 to 2, so 3 is the smallest one that must be refused.
    std::vector<std::uint16_t> indices = {0, 1, 3};
    ChunkHierarchy h;
    EXPECT_THROW(h.build(positions, indices, 24), std::out_of_range);
    // A refused build must leave the caller's list unchanged.
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 3}));
}

TEST(ChunkHierarchyBuild, EmptyListAnswersNothing) {
    ChunkHierarchy h;
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    h.build(positions, indices, 24);
    EXPECT_TRUE(h.empty());
    EXPECT_FALSE(h.raycastNearest({}, positions, indices));
    int visits = 0;
    // The radius is far larger than a chunk, so a visit could only be missing because there are no
    // triangles.
    h.visitSphere(glm::dvec3(0), 1e9, [&](std::uint32_t) { ++visits; });
    EXPECT_EQ(visits, 0);
}

// Sculpted chunks of every relief, checked against brute force.
struct ReliefCase {
    // Also picks the name in reliefName(), by its numeric value.
    Relief relief;
    // Feeds both the sculpting and, scaled, the fixture's own generator, so a failing case repeats
    // with the same chunk and the same queries.
    std::uint32_t seed;
    // Cells along one side; the fixture makes each 4 units wide.
    int cells;
};

// Builds the suffix GoogleTest shows for a case. Suffixes must be unique within the suite and hold
// only letters, digits and underscores, so two cases may not share relief, seed and cell count.
std::string reliefName(const ::testing::TestParamInfo<ReliefCase>& info) {
    // Indexed by the value of Relief, so the names must follow the enum's order and a new relief
    // needs an entry here.
    static const char* names[] = {"Smooth", "Stepped", "Crumpled", "Collapsed"};
    return std::string(names[static_cast<int>(info.param.relief)]) + "_seed" +
           std::to_string(info.param.seed) + "_cells" + std::to_string(info.param.cells);
}

class HierarchyAgainstBruteForce : public ::testing::TestWithParam<ReliefCase> {
  protected:
    void SetUp() override {
        const ReliefCase& rc = GetParam();
        chunk = testing::flatChunk(rc.cells * 4.0, rc.cells);
        // Must be copied before the sculpting below, because the first test compares the list
        // after sculpting with this one.
        originalTriangles = trianglesOf(chunk->indices());
        testing::sculptRandomly(*chunk, rc.relief, rc.seed);
        rng.seed(rc.seed * 7919u + 1);
    }

    // Draws from the half-open box of ±spread in x and y and from low to high in z, in the chunk's
    // local space.
    glm::dvec3 randomPoint(double spread, double low, double high) {
        std::uniform_real_distribution<double> xy(-spread, spread), z(low, high);
        return {xy(rng), xy(rng), z(rng)};
    }
    glm::dvec3 randomDirection() {
        // Three independent normal values, once normalised, favour no direction. Uniform values
        // from a cube would crowd toward its corners.
        std::normal_distribution<double> n;
        glm::dvec3 d(n(rng), n(rng), n(rng));
        return glm::normalize(d);
    }
    glm::dvec3 randomVertex() {
        const auto p = chunk->positions();
        // Both ends of this distribution are included, hence the - 1.
        std::uniform_int_distribution<std::size_t> pick(0, p.size() / 3 - 1);
        return vertex(p, pick(rng));
    }

    std::shared_ptr<TerrainChunk> chunk;
    std::vector<Triangle> originalTriangles;
    std::mt19937 rng;
};

TEST_P(HierarchyAgainstBruteForce, IndexListStaysAsItWasAndTheLeavesCoverEveryTriangleOnce) {
    // Rebuilds never reorder the list: an undo puts back the same one and only refits.
    EXPECT_EQ(trianglesOf(chunk->indices()), originalTriangles);
    const auto shown = chunk->hierarchy().order();
    // Sorted in a copy: if the numbers then equal 0, 1, 2 and so on, no triangle is lost or listed
    // twice.
    std::vector<std::uint32_t> order(shown.begin(), shown.end());
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> every(chunk->indices().size() / 3);
    std::iota(every.begin(), every.end(), 0u);
    EXPECT_EQ(order, every);

    // Leaves cover the order in turn, and their boxes hold their triangles.
    std::uint32_t next = 0;
    const auto p = chunk->positions();
    const auto idx = chunk->indices();
    for (const auto& node : chunk->hierarchy().nodes()) {
        if (!node.isLeaf()) {
            continue;
        }
        ASSERT_EQ(node.first, next);
        next += node.count;
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            const std::uint32_t t = chunk->hierarchy().order()[k];
            for (int c = 0; c < 3; ++c) {
                const glm::dvec3 v = vertex(p, idx[t * 3 + c]);
                for (int a = 0; a < 3; ++a) {
                    // Touching the box counts as inside, which flat ground needs: its boxes may
                    // have no thickness.
                    ASSERT_LE(node.lower[a], v[a]);
                    ASSERT_GE(node.upper[a], v[a]);
                }
            }
        }
    }
    EXPECT_EQ(next, idx.size() / 3);
}

TEST_P(HierarchyAgainstBruteForce, NearestRayHitEqualsTestingEveryTriangle) {
    const auto p = chunk->positions();
    const auto idx = chunk->indices();
    // Points range over 5 units per cell while the chunk covers 4, for 128 cells 640 against 512.
    // Some rays therefore start beside the chunk, and misses are compared too.
    const double spread = GetParam().cells * 2.5;
    int hits = 0;
    for (int i = 0; i < 800; ++i) {
        Ray ray;
        switch (i % 5) {
            case 0:  // from above, any direction
                ray = {randomPoint(spread, 30, 200), randomDirection()};
                break;
            case 1:  // from below: meets back faces first
                ray = {randomPoint(spread, -200, -30), randomDirection()};
                break;
            case 2:  // aimed exactly at a vertex, where several triangles tie
                ray.origin = randomPoint(spread, -100, 100);
                ray.direction = glm::normalize(randomVertex() - ray.origin);
                break;
            case 3:  // straight down or up along the local height axis
                ray = {randomPoint(spread, 50, 60), {0, 0, -1}};
                // Within this case i is 3, 8, 13, 18 and so on, so odd and even alternate and half
                // of the rays go up.
                if (i % 2) {
                    ray = {randomPoint(spread, -60, -50), {0, 0, 1}};
                }
                break;
            default:  // grazing, from the side
                ray.origin = randomPoint(spread * 2, -5, 5);
                ray.direction =
                    glm::normalize(glm::dvec3(-ray.origin.x, -ray.origin.y,
                                              std::uniform_real_distribution<>(-0.05, 0.05)(rng)));
                break;
        }
        const auto fast = chunk->raycastLocal(ray);
        const auto slow = bruteForceRay(ray, p, idx);
        // Must stop the test on a difference, since the lines below read fast whenever slow has a
        // hit.
        ASSERT_EQ(fast.has_value(), slow.has_value()) << "ray " << i;
        if (slow) {
            ++hits;
            ASSERT_EQ(fast->distance, slow->distance) << "ray " << i;
            // On a tie the tree has to choose the same triangle as the scan, although it meets the
            // triangles in another order.
            ASSERT_EQ(fast->triangle, slow->triangle) << "ray " << i;
        }
    }
    // Guards against a run in which both sides agree only because nearly every ray misses.
    EXPECT_GT(hits, 150);
}

TEST_P(HierarchyAgainstBruteForce, SphereVisitFindsEveryVertexInside) {
    const auto p = chunk->positions();
    const auto idx = chunk->indices();
    const double spread = GetParam().cells * 2.5;
    std::uniform_real_distribution<double> radius(0.0, 1.0);
    std::size_t found = 0;
    for (int i = 0; i < 400; ++i) {
        glm::dvec3 centre = randomPoint(spread, -20, 20);
        double r = 0.0;
        switch (i % 4) {
            case 0:
                // Up to 4 units, the width of one cell.
                r = radius(rng) * 4.0;
                break;
            case 1:
                r = radius(rng) * spread;
                break;
            case 2:  // boundary exactly on another vertex
                centre = randomVertex();
                // The square root may round either way, but both searches get the same r and must
                // decide alike about the vertex on the boundary.
                r = std::sqrt(distanceSquared(centre, randomVertex()));
                break;
            default:
                // This branch takes i % 4 == 3, which i % 8 divides evenly: 3 gives the zero
                // radius at a vertex, 7 the huge sphere.
                r = i % 8 == 3 ? 0.0 : spread * 3;  // nothing but the centre, or everything
                if (i % 8 == 3) {
                    centre = randomVertex();
                }
                break;
        }
        const auto fast = hierarchySphere(chunk->hierarchy(), centre, r, p, idx);
        const auto slow = bruteForceSphere(centre, r, p);
        ASSERT_EQ(fast, slow) << "sphere " << i << " radius " << r;
        found += slow.size();
    }
    EXPECT_GT(found, 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Sculpted, HierarchyAgainstBruteForce,
    ::testing::Values(ReliefCase{Relief::Smooth, 1, 128}, ReliefCase{Relief::Smooth, 2, 37},
                      ReliefCase{Relief::Stepped, 3, 128}, ReliefCase{Relief::Stepped, 4, 16},
                      ReliefCase{Relief::Crumpled, 5, 128}, ReliefCase{Relief::Crumpled, 6, 9},
                      ReliefCase{Relief::Collapsed, 7, 64}, ReliefCase{Relief::Collapsed, 8, 128}),
    reliefName);

TEST(HierarchyFlatChunk, RaysFromBelowPassThroughAndFromAboveHit) {
    auto chunk = testing::flatChunk(512, 128);
    const auto p = chunk->positions();
    const auto idx = chunk->indices();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> xy(-300, 300), tilt(-0.7, 0.7);
    for (int i = 0; i < 1000; ++i) {
        // Odd rays start above and point down, even ones start below and point up. The tilt moves
        // a ray by up to 70 units per axis over the height of 100, so rays from above may miss the
        // chunk, and a hit is checked only if there is one.
        const glm::dvec3 origin(xy(rng), xy(rng), i % 2 ? 100.0 : -100.0);
        const glm::dvec3 dir = glm::normalize(glm::dvec3(tilt(rng), tilt(rng), i % 2 ? -1 : 1));
        const Ray ray{origin, dir};
        const auto fast = chunk->raycastLocal(ray);
        const auto slow = bruteForceRay(ray, p, idx);
        ASSERT_EQ(fast.has_value(), slow.has_value());
        if (i % 2 == 0) {
            // Triangles are hit only from their front, which on flat ground faces up.
            ASSERT_FALSE(fast) << "a ray from below hit the back of the terrain";
        } else if (fast) {
            ASSERT_EQ(fast->distance, slow->distance);
            ASSERT_EQ(fast->triangle, slow->triangle);
            EXPECT_NEAR(fast->point.z, 0.0, 1e-9);
        }
    }
}

TEST(HierarchyFlatChunk, RespectsTheDistanceLimit) {
    auto chunk = testing::flatChunk(64, 16);
    const Ray down{{1, 1, 10}, {0, 0, -1}};
    ASSERT_TRUE(chunk->raycastLocal(down));
    EXPECT_EQ(chunk->raycastLocal(down)->distance, 10.0);
    // The limit is inclusive: ground exactly 10 away is still hit with a limit of 10, but no
    // longer with 9.999.
    EXPECT_TRUE(chunk->raycastLocal(down, 10.0));
    EXPECT_FALSE(chunk->raycastLocal(down, 9.999));
}

}  // namespace
}  // namespace ridgemere
