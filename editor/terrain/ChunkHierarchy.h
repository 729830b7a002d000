#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace ridgemere {

// A ray in double precision. The direction need not be unit length; hit distances are in
// units of its length, so a unit world direction carried into a rigid local frame gives
// world distances.
struct Ray {
    glm::dvec3 origin{0.0};
    glm::dvec3 direction{0.0, 0.0, -1.0};
};

struct TriangleHit {
    double distance = 0.0;
    std::uint32_t triangle = 0;  // position in the index list, in triangles
    glm::dvec3 point{0.0};
};

// The one ray/triangle test every query uses, so that brute force and the hierarchy agree
// bit for bit. Only the front face counts (corners counter-clockwise seen from the ray's
// origin): the terrain is drawn single-sided, so a ray that meets a triangle from behind
// passes through it. Degenerate triangles and rays in the triangle's plane never hit. On a
// hit, t ≥ 0 is the distance along the ray.
bool intersectTriangle(const Ray& ray, const glm::dvec3& a, const glm::dvec3& b,
                       const glm::dvec3& c, double& t);

// Squared distance from p to a vertex at v, in the same operation order as the box test of
// the sphere query, which keeps that test conservative to the last bit.
inline double distanceSquared(const glm::dvec3& p, const glm::dvec3& v) {
    const double dx = v.x - p.x;
    const double dy = v.y - p.y;
    const double dz = v.z - p.z;
    return dx * dx + dy * dy + dz * dz;
}

// Bounding-volume hierarchy of axis-aligned boxes over a triangle list. It keeps its own order
// of the triangles, in which every leaf covers one contiguous run, and never reorders the
// index list: a surface put back by an undo has the same list, so refitting the boxes is
// enough to follow it. Nodes sit in one flat array in depth-first order; an inner node's first
// child follows it.
class ChunkHierarchy {
  public:
    static constexpr int kCreationDepthLimit = 24;
    static constexpr int kRebuildDepthLimit = 40;
    static constexpr std::uint32_t kMaxLeafTriangles = 10;

    struct Node {
        std::array<float, 3> lower;
        std::array<float, 3> upper;
        std::uint32_t first;  // leaf: first place in the triangle order; inner: the second child
        std::uint32_t count;  // leaf: number of triangles (at least 1); inner node: 0
        bool isLeaf() const { return count != 0; }
    };

    // Builds from scratch. positions holds x, y, z per vertex; every index must name a vertex
    // (std::out_of_range otherwise, leaving the hierarchy empty).
    void build(std::span<const float> positions, std::span<const std::uint16_t> indices,
               int depthLimit);
    // Fits every box to the triangles' current positions, keeping the tree: queries stay
    // exact, only less efficient than after a build when triangles moved far. The indices must
    // be the ones the tree was built over (std::invalid_argument for other counts).
    // heightsOnly: only z moved, so only the z bounds are fitted again.
    void refit(std::span<const float> positions, std::span<const std::uint16_t> indices,
               bool heightsOnly = false);
    // refit() for a move that stayed inside a sphere: only the nodes whose boxes, before the
    // move, came within radius of centre are fitted again. The others hold no vertex that moved.
    void refitSphere(std::span<const float> positions, std::span<const std::uint16_t> indices,
                     const glm::dvec3& centre, double radius, bool heightsOnly = false);
    void clear() {
        nodes_.clear();
        layout_.reset();
    }

    bool empty() const { return nodes_.empty(); }
    const std::vector<Node>& nodes() const { return nodes_; }
    // The triangles (positions in the index list) in the order the leaves cover them.
    std::span<const std::uint32_t> order() const {
        return layout_ ? std::span<const std::uint32_t>(layout_->order)
                       : std::span<const std::uint32_t>();
    }
    // Deepest level below the root (0 for a lone root).
    int depth() const;

    // Nearest triangle whose front face the ray meets; among equally near triangles the one
    // earliest in the index list. Only hits at distance ≤ maxDistance count.
    std::optional<TriangleHit> raycastNearest(
        const Ray& ray, std::span<const float> positions, std::span<const std::uint16_t> indices,
        double maxDistance = std::numeric_limits<double>::infinity()) const;

    // Calls visit(triangle) for every triangle of every leaf whose box comes within radius of
    // centre (squared distances, boundary included). Leaves further away are never visited,
    // so the caller still tests each triangle itself.
    template <typename Visit>
    void visitSphere(const glm::dvec3& centre, double radius, Visit&& visit) const;

    // A box around every vertex of positions, at least as wide as the root a refit over them
    // would give: a stand-in for that root while the refit waits. heightsOnly: only z moved
    // since previous was a box around them, so its x and y bounds still hold.
    static Node boundsAround(std::span<const float> positions, const Node& previous,
                             bool heightsOnly);

    // Squared distance from p to the node's box, zero inside.
    static double boxDistanceSquared(const Node& node, const glm::dvec3& p);
    // Squared distance from p to the corner of the node's box farthest from it, in the
    // operation order of distanceSquared: no vertex in the box is then further.
    static double farthestCornerSquared(const Node& node, const glm::dvec3& p);

  private:
    void refitNode(std::size_t i, std::span<const float> positions, int firstAxis);
    template <int FirstAxis>
    void refitAll(std::span<const float> positions);
    template <int FirstAxis>
    void refitAxes(Node& node, std::size_t i, std::span<const float> positions) const;

    // What a build fixes: the triangle order, and each leaf's corners (every vertex its
    // triangles name, once) so that a refit reads neither the order nor the index list.
    struct Layout {
        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> cornerStart;  // per node, and one past the last
        std::vector<std::uint16_t> corners;      // node i: cornerStart[i] … cornerStart[i + 1]
        std::size_t vertexCount = 0;             // of the mesh it was built over
    };
    void collectCorners(Layout& layout, std::span<const std::uint16_t> indices) const;
    // Throws std::invalid_argument unless the mesh has the counts the hierarchy was built over.
    void requireBuiltOver(std::span<const float> positions,
                          std::span<const std::uint16_t> indices) const;

    std::vector<Node> nodes_;
    // Shared by copies, which only refit: the copies a heightmap import fits to every chunk
    // then cost their boxes alone.
    std::shared_ptr<const Layout> layout_;
};

inline double ChunkHierarchy::boxDistanceSquared(const Node& node, const glm::dvec3& p) {
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double v = p[axis];
        const double lo = node.lower[axis];
        const double hi = node.upper[axis];
        double d = 0.0;
        if (v < lo) {
            d = lo - v;
        } else if (v > hi) {
            d = v - hi;
        }
        sum = axis == 0 ? d * d : sum + d * d;
    }
    return sum;
}

inline double ChunkHierarchy::farthestCornerSquared(const Node& node, const glm::dvec3& p) {
    glm::dvec3 corner;
    for (int a = 0; a < 3; ++a) {
        const double lo = node.lower[a], hi = node.upper[a];
        corner[a] = std::abs(lo - p[a]) > std::abs(hi - p[a]) ? lo : hi;
    }
    return distanceSquared(p, corner);
}

template <typename Visit>
void ChunkHierarchy::visitSphere(const glm::dvec3& centre, double radius, Visit&& visit) const {
    if (nodes_.empty() || !(radius >= 0.0)) {
        return;
    }
    const double r2 = radius * radius;
    // Depth never exceeds the rebuild limit, so the pending second children fit.
    std::array<std::uint32_t, kRebuildDepthLimit + 2> stack;
    std::size_t top = 0;
    std::uint32_t current = 0;
    while (true) {
        const Node& node = nodes_[current];
        if (boxDistanceSquared(node, centre) <= r2) {
            if (node.isLeaf()) {
                for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                    visit(layout_->order[k]);
                }
            } else {
                stack[top++] = node.first;
                current = current + 1;
                continue;
            }
        }
        if (top == 0) {
            break;
        }
        current = stack[--top];
    }
}

}  // namespace ridgemere
