#include "editor/terrain/ChunkHierarchy.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace ridgemere {

namespace {

// Per-triangle build data, kept beside the triangle order and swapped with it: the centre and
// the range of the corners along each axis.
struct TriangleBox {
    float centre[3];
    float lower[3];
    float upper[3];
};

// Build scratch, one per thread so that chunks can be built side by side.
struct BuildScratch {
    std::vector<TriangleBox> boxes;
    std::vector<ChunkHierarchy::Node> nodes;
};

thread_local BuildScratch tScratch;

constexpr float kWiden = 1.0f / 16777216.0f;  // 2^-24

// The range of one triangle's corners along one axis; returns its middle.
inline float triangleRange(float c0, float c1, float c2, float& lo, float& hi) {
    lo = std::min(std::min(c0, c1), c2);
    hi = std::max(std::max(c0, c1), c2);
    return lo + (hi - lo) * 0.5f;
}

// A leaf's bounds along one axis from the range [lo, hi] of its triangles' corners. Widened so
// that no query misses a triangle through rounding, by at least what any one triangle of that
// range would need alone; rounding of the widened bounds can only keep them at or outside the
// exact ones. Built and refitted leaves alike take their bounds from here.
inline void leafBounds(float lo, float hi, float& lower, float& upper) {
    const float half = (hi - lo) * 0.5f;
    const float widen = (std::max(std::abs(lo), std::abs(hi)) + half) * kWiden;
    lower = lo - widen;
    upper = hi + widen;
}

inline void triangleBox(const float* p0, const float* p1, const float* p2, TriangleBox& box) {
    for (int a = 0; a < 3; ++a) {
        box.centre[a] = triangleRange(p0[a], p1[a], p2[a], box.lower[a], box.upper[a]);
    }
}

// Running box of a set of triangle centres. Plain scalars, so that the partition loop keeps
// them in registers.
struct CentreBounds {
    float min0, min1, min2, max0, max1, max2;

    static CentreBounds empty() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {inf, inf, inf, -inf, -inf, -inf};
    }
    void add(const TriangleBox& b) {
        min0 = std::min(min0, b.centre[0]);
        min1 = std::min(min1, b.centre[1]);
        min2 = std::min(min2, b.centre[2]);
        max0 = std::max(max0, b.centre[0]);
        max1 = std::max(max1, b.centre[1]);
        max2 = std::max(max2, b.centre[2]);
    }
};

// Splits top-down on the centres alone; node boxes follow bottom-up once the tree stands, so
// that each level of the build looks at half as much per triangle.
class Builder {
  public:
    Builder(std::span<std::uint32_t> order, int depthLimit)
        : order_(order), boxes_(tScratch.boxes), nodes_(tScratch.nodes), depthLimit_(depthLimit) {}

    void run(std::uint32_t triangleCount) {
        nodes_.clear();
        CentreBounds all = CentreBounds::empty();
        for (std::uint32_t t = 0; t < triangleCount; ++t) {
            all.add(boxes_[t]);
        }
        buildNode(0, triangleCount, 0, all);
        fitBoxes();
    }

  private:
    // centres covers exactly the triangles start … end − 1; the partition hands each child
    // its own.
    void buildNode(std::uint32_t start, std::uint32_t end, int depth, const CentreBounds& centres) {
        const auto self = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({{}, {}, start, end - start});
        if (end - start <= ChunkHierarchy::kMaxLeafTriangles || depth >= depthLimit_) {
            return;
        }

        // Longest axis of the centres' box; ties go to x, then y, then z.
        const float cmin[3] = {centres.min0, centres.min1, centres.min2};
        const float cmax[3] = {centres.max0, centres.max1, centres.max2};
        const double ex = static_cast<double>(cmax[0]) - cmin[0];
        const double ey = static_cast<double>(cmax[1]) - cmin[1];
        const double ez = static_cast<double>(cmax[2]) - cmin[2];
        const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
        const double split = (static_cast<double>(cmin[axis]) + cmax[axis]) / 2.0;
        // For a float c, c < split exactly when c < the least float not below split.
        float threshold = static_cast<float>(split);
        if (static_cast<double>(threshold) < split) {
            threshold = std::nextafter(threshold, std::numeric_limits<float>::infinity());
        }

        CentreBounds first = CentreBounds::empty();
        CentreBounds second = CentreBounds::empty();
        const std::uint32_t mid = partition(start, end, axis, threshold, first, second);
        if (mid == start || mid == end) {
            return;  // one side would be empty: stays a leaf, nothing was moved
        }
        buildNode(start, mid, depth + 1, first);
        const auto secondChild = static_cast<std::uint32_t>(nodes_.size());
        buildNode(mid, end, depth + 1, second);
        ChunkHierarchy::Node& node = nodes_[self];
        node.first = secondChild;
        node.count = 0;
    }

    // Two cursors walk towards each other and swap whole triangles that sit on the wrong
    // side; returns where the second side begins. Every triangle is passed by exactly one
    // cursor or swapped once, and is added to its side's bounds then.
    std::uint32_t partition(std::uint32_t start, std::uint32_t end, int axis, float split,
                            CentreBounds& first, CentreBounds& second) {
        std::int64_t left = start;
        std::int64_t right = static_cast<std::int64_t>(end) - 1;
        TriangleBox* boxes = boxes_.data();
        while (true) {
            while (left <= right && boxes[left].centre[axis] < split) {
                first.add(boxes[left]);
                ++left;
            }
            while (right >= left && boxes[right].centre[axis] >= split) {
                second.add(boxes[right]);
                --right;
            }
            if (left >= right) {
                break;
            }
            std::swap(boxes[left], boxes[right]);
            std::swap(order_[static_cast<std::size_t>(left)],
                      order_[static_cast<std::size_t>(right)]);
            first.add(boxes[left]);
            second.add(boxes[right]);
            ++left;
            --right;
        }
        return static_cast<std::uint32_t>(left);
    }

    // Leaves take the range of their triangles' corners, widened, inner nodes the union of
    // their children's boxes; children come after their parent, so one backward sweep does it.
    void fitBoxes() {
        for (std::size_t i = nodes_.size(); i-- > 0;) {
            ChunkHierarchy::Node& node = nodes_[i];
            float lo0, lo1, lo2, hi0, hi1, hi2;
            if (node.isLeaf()) {
                const TriangleBox* b = &boxes_[node.first];
                lo0 = b->lower[0], lo1 = b->lower[1], lo2 = b->lower[2];
                hi0 = b->upper[0], hi1 = b->upper[1], hi2 = b->upper[2];
                for (std::uint32_t t = 1; t < node.count; ++t) {
                    ++b;
                    lo0 = std::min(lo0, b->lower[0]);
                    lo1 = std::min(lo1, b->lower[1]);
                    lo2 = std::min(lo2, b->lower[2]);
                    hi0 = std::max(hi0, b->upper[0]);
                    hi1 = std::max(hi1, b->upper[1]);
                    hi2 = std::max(hi2, b->upper[2]);
                }
                leafBounds(lo0, hi0, lo0, hi0);
                leafBounds(lo1, hi1, lo1, hi1);
                leafBounds(lo2, hi2, lo2, hi2);
            } else {
                const ChunkHierarchy::Node& a = nodes_[i + 1];
                const ChunkHierarchy::Node& c = nodes_[node.first];
                lo0 = std::min(a.lower[0], c.lower[0]);
                lo1 = std::min(a.lower[1], c.lower[1]);
                lo2 = std::min(a.lower[2], c.lower[2]);
                hi0 = std::max(a.upper[0], c.upper[0]);
                hi1 = std::max(a.upper[1], c.upper[1]);
                hi2 = std::max(a.upper[2], c.upper[2]);
            }
            node.lower = {lo0, lo1, lo2};
            node.upper = {hi0, hi1, hi2};
        }
    }

    std::span<std::uint32_t> order_;
    std::vector<TriangleBox>& boxes_;
    std::vector<ChunkHierarchy::Node>& nodes_;
    int depthLimit_;
};

}  // namespace

void ChunkHierarchy::build(std::span<const float> positions, std::span<const std::uint16_t> indices,
                           int depthLimit) {
    clear();
    const std::size_t vertexCount = positions.size() / 3;
    const auto triangleCount = static_cast<std::uint32_t>(indices.size() / 3);
    if (triangleCount == 0) {
        return;
    }
    std::vector<TriangleBox>& boxes = tScratch.boxes;
    boxes.resize(triangleCount);
    for (std::uint32_t t = 0; t < triangleCount; ++t) {
        const std::uint16_t i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            throw std::out_of_range("triangle " + std::to_string(t) + " names vertex " +
                                    std::to_string(std::max({i0, i1, i2})) + " of a mesh with " +
                                    std::to_string(vertexCount) + " vertices");
        }
        const float* p0 = &positions[std::size_t{i0} * 3];
        const float* p1 = &positions[std::size_t{i1} * 3];
        const float* p2 = &positions[std::size_t{i2} * 3];
        triangleBox(p0, p1, p2, boxes[t]);
    }

    std::vector<std::uint32_t> order(triangleCount);
    std::iota(order.begin(), order.end(), 0u);
    Builder builder(order, std::clamp(depthLimit, 0, kRebuildDepthLimit));
    builder.run(triangleCount);
    nodes_.assign(tScratch.nodes.begin(), tScratch.nodes.end());
    auto layout = std::make_shared<Layout>();
    layout->order = std::move(order);
    collectCorners(*layout, indices);
    layout->vertexCount = vertexCount;
    layout_ = std::move(layout);
}

void ChunkHierarchy::collectCorners(Layout& layout, std::span<const std::uint16_t> indices) const {
    layout.cornerStart.assign(nodes_.size() + 1, 0);
    layout.corners.clear();
    std::vector<std::uint16_t> leaf;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        layout.cornerStart[i] = static_cast<std::uint32_t>(layout.corners.size());
        const Node& node = nodes_[i];
        if (!node.isLeaf()) {
            continue;
        }
        leaf.clear();
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            const std::size_t t = layout.order[k];
            leaf.insert(leaf.end(), {indices[t * 3], indices[t * 3 + 1], indices[t * 3 + 2]});
        }
        // Ascending, so that a refit reads the positions in order.
        std::sort(leaf.begin(), leaf.end());
        leaf.erase(std::unique(leaf.begin(), leaf.end()), leaf.end());
        layout.corners.insert(layout.corners.end(), leaf.begin(), leaf.end());
    }
    layout.cornerStart.back() = static_cast<std::uint32_t>(layout.corners.size());
}

void ChunkHierarchy::requireBuiltOver(std::span<const float> positions,
                                      std::span<const std::uint16_t> indices) const {
    if (indices.size() / 3 != layout_->order.size() ||
        positions.size() / 3 < layout_->vertexCount) {
        throw std::invalid_argument("a refit needs the mesh the hierarchy was built over: " +
                                    std::to_string(layout_->order.size()) + " triangles over " +
                                    std::to_string(layout_->vertexCount) + " vertices, got " +
                                    std::to_string(indices.size() / 3) + " over " +
                                    std::to_string(positions.size() / 3));
    }
}

void ChunkHierarchy::refit(std::span<const float> positions, std::span<const std::uint16_t> indices,
                           bool heightsOnly) {
    if (nodes_.empty()) {
        return;
    }
    requireBuiltOver(positions, indices);
    if (heightsOnly) {
        refitAll<2>(positions);
    } else {
        refitAll<0>(positions);
    }
}

template <int FirstAxis>
void ChunkHierarchy::refitAll(std::span<const float> positions) {
    // Children follow their parent in the array, so one backward pass sees them first.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
        refitAxes<FirstAxis>(nodes_[i], i, positions);
    }
}

void ChunkHierarchy::refitSphere(std::span<const float> positions,
                                 std::span<const std::uint16_t> indices, const glm::dvec3& centre,
                                 double radius, bool heightsOnly) {
    if (nodes_.empty()) {
        return;
    }
    const double r2 = radius * radius;
    // Every box lies within the sphere: every node is fitted again, in one plain pass.
    if (farthestCornerSquared(nodes_.front(), centre) <= r2) {
        refit(positions, indices, heightsOnly);
        return;
    }
    requireBuiltOver(positions, indices);
    const int firstAxis = heightsOnly ? 2 : 0;
    // Depth-first with the parents kept, so that each is fitted after both its children.
    struct Pending {
        std::uint32_t node;
        bool childrenDone;
    };
    std::array<Pending, 2 * (kRebuildDepthLimit + 2)> stack;
    std::size_t top = 0;
    stack[top++] = {0, false};
    while (top > 0) {
        const Pending current = stack[--top];
        const Node& node = nodes_[current.node];
        if (current.childrenDone || node.isLeaf()) {
            refitNode(current.node, positions, firstAxis);
            continue;
        }
        if (boxDistanceSquared(node, centre) > r2) {
            continue;
        }
        stack[top++] = {current.node, true};
        for (const std::uint32_t child : {current.node + 1, node.first}) {
            if (nodes_[child].isLeaf() && boxDistanceSquared(nodes_[child], centre) > r2) {
                continue;
            }
            stack[top++] = {child, false};
        }
    }
}

void ChunkHierarchy::refitNode(std::size_t i, std::span<const float> positions, int firstAxis) {
    // The axes as a constant, so that the bounds stay in registers.
    if (firstAxis == 2) {
        refitAxes<2>(nodes_[i], i, positions);
    } else {
        refitAxes<0>(nodes_[i], i, positions);
    }
}

template <int FirstAxis>
void ChunkHierarchy::refitAxes(Node& node, std::size_t i, std::span<const float> positions) const {
    if (!node.isLeaf()) {
        const Node& a = nodes_[i + 1];
        const Node& c = nodes_[node.first];
        for (int axis = FirstAxis; axis < 3; ++axis) {
            node.lower[axis] = std::min(a.lower[axis], c.lower[axis]);
            node.upper[axis] = std::max(a.upper[axis], c.upper[axis]);
        }
        return;
    }
    float lo[3], hi[3];
    for (int a = FirstAxis; a < 3; ++a) {
        lo[a] = std::numeric_limits<float>::infinity();
        hi[a] = -std::numeric_limits<float>::infinity();
    }
    const float* p = positions.data();
    const std::uint16_t* corner = layout_->corners.data() + layout_->cornerStart[i];
    const std::uint16_t* end = layout_->corners.data() + layout_->cornerStart[i + 1];
    for (; corner != end; ++corner) {
        const float* v = p + std::size_t{*corner} * 3;
        for (int a = FirstAxis; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    for (int a = FirstAxis; a < 3; ++a) {
        leafBounds(lo[a], hi[a], node.lower[a], node.upper[a]);
    }
}

ChunkHierarchy::Node ChunkHierarchy::boundsAround(std::span<const float> positions,
                                                  const Node& previous, bool heightsOnly) {
    Node box = previous;
    const int firstAxis = heightsOnly ? 2 : 0;
    for (int a = firstAxis; a < 3; ++a) {
        // Two runs, so that the comparisons of neighbouring vertices overlap.
        float lo[2] = {std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity()};
        float hi[2] = {-lo[0], -lo[0]};
        const std::size_t count = positions.size() / 3;
        const float* p = positions.data() + a;
        std::size_t v = 0;
        for (; v + 2 <= count; v += 2) {
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], p[(v + k) * 3]);
                hi[k] = std::max(hi[k], p[(v + k) * 3]);
            }
        }
        for (; v < count; ++v) {
            lo[0] = std::min(lo[0], p[v * 3]);
            hi[0] = std::max(hi[0], p[v * 3]);
        }
        // Each leaf's widening grows with the size and the range of its corners, so the
        // widening of every vertex's range covers every leaf's.
        leafBounds(std::min(lo[0], lo[1]), std::max(hi[0], hi[1]), box.lower[a], box.upper[a]);
    }
    return box;
}

int ChunkHierarchy::depth() const {
    if (nodes_.empty()) {
        return 0;
    }
    int deepest = 0;
    std::vector<std::pair<std::uint32_t, int>> stack{{0, 0}};
    while (!stack.empty()) {
        const auto [i, d] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, d);
        if (!nodes_[i].isLeaf()) {
            stack.emplace_back(i + 1, d + 1);
            stack.emplace_back(nodes_[i].first, d + 1);
        }
    }
    return deepest;
}

}  // namespace ridgemere
