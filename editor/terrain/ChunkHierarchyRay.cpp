#include "editor/terrain/ChunkHierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

// Rays against one chunk: the triangle test and the nearest hit through the hierarchy.
namespace ridgemere {

namespace {

// The slab test below is shared by node boxes and by the box check of the triangle test, with
// the same arithmetic: a node box holds its triangles' boxes, and rounding is monotonic, so a
// node's interval along the ray always holds the intervals of its triangles. No node is then
// skipped that holds a triangle the triangle test accepts.
struct SlabRay {
    glm::dvec3 origin;
    glm::dvec3 inverse;
    bool parallel[3];
};

SlabRay slabRay(const Ray& ray) {
    SlabRay r;
    r.origin = ray.origin;
    for (int a = 0; a < 3; ++a) {
        r.parallel[a] = ray.direction[a] == 0.0;
        r.inverse[a] = r.parallel[a] ? 0.0 : 1.0 / ray.direction[a];
    }
    return r;
}

// The part of the ray (from its origin on) inside the box is [t0, t1] when t0 ≤ t1; false
// when an axis the ray does not move along already misses.
inline bool slabRange(const double lo[3], const double hi[3], const SlabRay& r, double& t0,
                      double& t1) {
    t0 = 0.0;
    t1 = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (r.parallel[a]) {
            if (r.origin[a] < lo[a] || r.origin[a] > hi[a]) {
                return false;
            }
            continue;
        }
        double ta = (lo[a] - r.origin[a]) * r.inverse[a];
        double tb = (hi[a] - r.origin[a]) * r.inverse[a];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        // Written so that a NaN bound leaves the interval as it was.
        t0 = ta > t0 ? ta : t0;
        t1 = tb < t1 ? tb : t1;
    }
    return true;
}

// Slack for rounding along the ray; it only makes box tests more permissive.
inline double slack(double t) {
    return 1e-9 * (1.0 + std::abs(t));
}

}  // namespace

bool intersectTriangle(const Ray& ray, const glm::dvec3& a, const glm::dvec3& b,
                       const glm::dvec3& c, double& t) {
    const glm::dvec3 e1 = b - a;
    const glm::dvec3 e2 = c - a;
    const glm::dvec3 p = glm::cross(ray.direction, e2);
    // det = −direction · ((b − a) × (c − a)): positive when the ray meets the front face.
    const double det = glm::dot(e1, p);
    if (!(det > 0.0) || !std::isfinite(det)) {
        return false;
    }
    const double inv = 1.0 / det;
    const glm::dvec3 s = ray.origin - a;
    const double u = glm::dot(s, p) * inv;
    if (!(u >= 0.0 && u <= 1.0)) {
        return false;
    }
    const glm::dvec3 q = glm::cross(s, e1);
    const double v = glm::dot(ray.direction, q) * inv;
    if (!(v >= 0.0 && u + v <= 1.0)) {
        return false;
    }
    const double hit = glm::dot(e2, q) * inv;
    if (!(hit >= 0.0)) {
        return false;
    }
    // Near-degenerate triangles can pass the test above far away from themselves; a hit
    // must also lie in the triangle's box, which keeps it where the hierarchy looks.
    const double lo[3] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                          std::min({a.z, b.z, c.z})};
    const double hi[3] = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}),
                          std::max({a.z, b.z, c.z})};
    double t0 = 0.0, t1 = 0.0;
    if (!slabRange(lo, hi, slabRay(ray), t0, t1) || t0 > t1 + slack(t1) || t0 > hit + slack(hit) ||
        hit > t1 + slack(t1)) {
        return false;
    }
    t = hit;
    return true;
}

namespace {

// Entry distance of the ray into the node's box, or false when it misses it or enters beyond
// limit.
inline bool slab(const ChunkHierarchy::Node& node, const SlabRay& r, double limit, double& entry) {
    const double lo[3] = {node.lower[0], node.lower[1], node.lower[2]};
    const double hi[3] = {node.upper[0], node.upper[1], node.upper[2]};
    double t0 = 0.0, t1 = 0.0;
    if (!slabRange(lo, hi, r, t0, t1) || t0 > t1 + slack(t1) || t0 > limit + slack(limit)) {
        return false;
    }
    entry = t0;
    return true;
}

inline glm::dvec3 vertexAt(std::span<const float> positions, std::uint16_t i) {
    const float* p = &positions[std::size_t{i} * 3];
    return {p[0], p[1], p[2]};
}

}  // namespace

std::optional<TriangleHit> ChunkHierarchy::raycastNearest(const Ray& ray,
                                                          std::span<const float> positions,
                                                          std::span<const std::uint16_t> indices,
                                                          double maxDistance) const {
    if (nodes_.empty()) {
        return std::nullopt;
    }
    const SlabRay setup = slabRay(ray);

    double bestT = maxDistance;
    std::uint32_t bestTriangle = 0;
    bool found = false;

    struct Pending {
        std::uint32_t node;
        double entry;
    };
    std::array<Pending, kRebuildDepthLimit + 2> stack;
    std::size_t top = 0;
    double entry = 0.0;
    if (!slab(nodes_[0], setup, bestT, entry)) {
        return std::nullopt;
    }
    stack[top++] = {0, entry};
    while (top > 0) {
        const Pending pending = stack[--top];
        if (pending.entry > bestT + slack(bestT)) {
            continue;
        }
        const Node& node = nodes_[pending.node];
        if (node.isLeaf()) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const std::uint32_t t = layout_->order[k];
                double hitT;
                if (intersectTriangle(ray, vertexAt(positions, indices[t * 3]),
                                      vertexAt(positions, indices[t * 3 + 1]),
                                      vertexAt(positions, indices[t * 3 + 2]), hitT) &&
                    hitT <= maxDistance &&
                    (!found || hitT < bestT || (hitT == bestT && t < bestTriangle))) {
                    found = true;
                    bestT = hitT;
                    bestTriangle = t;
                }
            }
            continue;
        }
        const std::uint32_t firstChild = pending.node + 1;
        const std::uint32_t secondChild = node.first;
        double e1 = 0.0, e2 = 0.0;
        const bool hit1 = slab(nodes_[firstChild], setup, bestT, e1);
        const bool hit2 = slab(nodes_[secondChild], setup, bestT, e2);
        // The nearer child goes on top so that it is searched first.
        if (hit1 && hit2) {
            if (e1 <= e2) {
                stack[top++] = {secondChild, e2};
                stack[top++] = {firstChild, e1};
            } else {
                stack[top++] = {firstChild, e1};
                stack[top++] = {secondChild, e2};
            }
        } else if (hit1) {
            stack[top++] = {firstChild, e1};
        } else if (hit2) {
            stack[top++] = {secondChild, e2};
        }
    }
    if (!found) {
        return std::nullopt;
    }
    return TriangleHit{bestT, bestTriangle, ray.origin + ray.direction * bestT};
}

}  // namespace ridgemere
