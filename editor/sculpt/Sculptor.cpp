#include "editor/sculpt/Sculptor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include <glm/gtc/quaternion.hpp>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "editor/base/Parallel.h"
#include "editor/scene/VertexNormals.h"
#include "editor/sculpt/RampHeights.h"
#include "editor/sculpt/Round3.h"
#include "editor/sculpt/SmoothenRows.h"

namespace ridgemere {

namespace {

// Below these amounts more threads cost more than they save.
constexpr std::size_t kParallelGatherChunks = 16;
constexpr std::size_t kParallelStepVertices = 20000;

glm::dvec3 readVec3(std::span<const float> data, std::uint32_t v) {
    return {data[v * 3], data[v * 3 + 1], data[v * 3 + 2]};
}

// wholeChunks: a chunk wholly inside the sphere becomes a whole record, with no list.
// The stamps mark vertices instead of a cleared set: 2g "tested, outside", 2g + 1 "inside" in
// generation g.
void gatherChunk(ChiselSelection& selection, const TerrainChunk& chunk,
                 const glm::dvec3& localCentre, double radius, bool wholeChunks,
                 Sculptor::GatherStamps& scratch) {
    selection.indices.clear();
    selection.whole = false;
    const std::span<const float> positions = chunk.positions();
    const std::span<const std::uint16_t> indices = chunk.indices();
    const std::size_t vertexCount = positions.size() / 3;
    const double r2 = radius * radius;
    // Records pass their buffers on from step to step: each buffer grows once, not every time
    // it comes to a larger record.
    selection.indices.reserve(vertexCount);

    // The root box, so that a chunk the walk below does not need keeps any refit it owes.
    const ChunkHierarchy::Node* rootBox = chunk.rootBox();
    if (rootBox == nullptr) {
        return;
    }
    const ChunkHierarchy::Node& root = *rootBox;
    const bool aroundChunk = ChunkHierarchy::farthestCornerSquared(root, localCentre) <= r2;
    if (wholeChunks && aroundChunk) {
        selection.whole = true;
        return;
    }
    // A sphere around the whole chunk, or one wider than the chunk's box, leaves little for the
    // hierarchy to skip: every vertex is tested in turn.
    const double diagonal2 =
        distanceSquared(glm::dvec3(root.lower[0], root.lower[1], root.lower[2]),
                        glm::dvec3(root.upper[0], root.upper[1], root.upper[2]));
    if (r2 >= diagonal2 || aroundChunk) {
        for (std::uint32_t v = 0; v < vertexCount; ++v) {
            if (distanceSquared(localCentre, readVec3(positions, v)) <= r2) {
                selection.indices.push_back(v);
            }
        }
        return;
    }

    if (scratch.stamps.size() < vertexCount) {
        scratch.stamps.resize(vertexCount, 0);
    }
    if (scratch.generation >= 0x7fffffffu) {
        std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0);
        scratch.generation = 0;
    }
    ++scratch.generation;
    const std::uint32_t tested = scratch.generation * 2;
    const std::uint32_t inside = tested + 1;
    std::uint32_t* stamps = scratch.stamps.data();
    chunk.hierarchy().visitSphere(localCentre, radius, [&](std::uint32_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t v = indices[t * 3 + k];
            if (stamps[v] >= tested) {
                continue;
            }
            if (distanceSquared(localCentre, readVec3(positions, v)) <= r2) {
                stamps[v] = inside;
                selection.indices.push_back(v);
            } else {
                stamps[v] = tested;
            }
        }
    });

    // Ascending order, so that sums over the selection never depend on the hierarchy's layout.
    if (selection.indices.size() * 8 > vertexCount) {
        selection.indices.clear();
        for (std::uint32_t v = 0; v < vertexCount; ++v) {
            if (stamps[v] == inside) {
                selection.indices.push_back(v);
            }
        }
    } else {
        std::sort(selection.indices.begin(), selection.indices.end());
    }
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Merges the ascending tail of values (from own on) into the ascending head, in place; the
// values are distinct and the tail is the shorter, so scratch holds only the tail.
void mergeTail(std::vector<std::uint32_t>& values, std::size_t own,
               std::vector<std::uint32_t>& scratch) {
    scratch.assign(values.begin() + std::ptrdiff_t(own), values.end());
    std::size_t head = own, tail = scratch.size(), out = values.size();
    while (tail > 0) {
        if (head > 0 && values[head - 1] > scratch[tail - 1]) {
            values[--out] = values[--head];
        } else {
            values[--out] = scratch[--tail];
        }
    }
}

// Calls visit(v, owned) for each of the chunk's listed vertices (ascending numbers), owned as
// ChunkGrid::owns() tells, without a division per vertex.
template <typename Visit>
void forEachListed(const ChunkGrid::Place& place, std::span<const std::uint32_t> ascending,
                   Visit&& visit) {
    if (place.cells == 0 || (place.row == 0 && place.column == 0)) {
        for (const std::uint32_t v : ascending) {
            visit(v, true);
        }
        return;
    }
    const auto m = std::uint32_t(place.cells + 1);
    std::uint32_t rowStart = 0;
    for (const std::uint32_t v : ascending) {
        while (v >= rowStart + m) {
            rowStart += m;
        }
        visit(v, (place.row == 0 || rowStart > 0) && (place.column == 0 || v != rowStart));
    }
}

// Calls run(first, end) for each row of vertices the chunk owns (see ChunkGrid::owns()),
// ascending; a chunk that is no vertex grid owns all of its vertices.
template <typename Run>
void forEachOwnedRow(const ChunkGrid::Place& place, std::size_t vertexCount, Run&& run) {
    if (place.cells == 0) {
        run(std::uint32_t{0}, static_cast<std::uint32_t>(vertexCount));
        return;
    }
    const auto m = std::uint32_t(place.cells + 1);
    const std::uint32_t firstColumn = place.column > 0 ? 1 : 0;
    for (std::uint32_t r = place.row > 0 ? 1 : 0; r < m; ++r) {
        run(r * m + firstColumn, r * m + m);
    }
}

// Calls run(first, end, row) for each run of consecutive vertices of a record that its chunk
// owns along one of its rows, ascending: every owned row of a whole record, the owned vertices
// of a listed record in runs (a sphere meets a row in one). A chunk that is no vertex grid
// counts each vertex as a row of its own.
template <typename Run>
void forEachOwnedRun(const ChunkGrid::Place& place, const ChiselSelection& s,
                     std::size_t vertexCount, Run&& run) {
    const auto m = std::uint32_t(place.cells + 1);
    if (s.whole) {
        forEachOwnedRow(place, vertexCount, [&](std::uint32_t first, std::uint32_t end) {
            run(first, end, int(first / m));
        });
        return;
    }
    // Ascending: the row follows without a division per vertex.
    std::uint32_t rowStart = 0, runFirst = 0, runEnd = 0;
    int row = 0, runRow = -1;
    forEachListed(place, s.indices, [&](std::uint32_t v, bool owned) {
        if (!owned) {
            return;
        }
        while (v >= rowStart + m) {
            rowStart += m;
            ++row;
        }
        if (row == runRow && v == runEnd) {
            ++runEnd;
            return;
        }
        if (runRow >= 0) {
            run(runFirst, runEnd, runRow);
        }
        runFirst = v;
        runEnd = v + 1;
        runRow = row;
    });
    if (runRow >= 0) {
        run(runFirst, runEnd, runRow);
    }
}

// Calls visit(v) for each vertex of a record that its chunk owns, ascending.
template <typename Visit>
void forEachOwnedSelected(const ChunkGrid::Place& place, const ChiselSelection& s,
                          std::size_t vertexCount, Visit&& visit) {
    forEachOwnedRun(place, s, vertexCount, [&](std::uint32_t first, std::uint32_t end, int) {
        for (std::uint32_t v = first; v < end; ++v) {
            visit(v);
        }
    });
}

// The first and last vertex a record's step writes.
std::pair<std::size_t, std::size_t> writtenRange(const ChiselSelection& s,
                                                 const ChunkGrid::Place& place,
                                                 std::size_t vertexCount) {
    if (!s.whole) {
        return {s.indices.front(), s.indices.back()};
    }
    const std::size_t m = std::size_t(place.cells + 1);
    const std::size_t firstOwned =
        place.cells == 0 ? 0 : (place.row > 0 ? m : 0) + (place.column > 0 ? 1 : 0);
    const std::size_t first =
        s.indices.empty() ? firstOwned : std::min<std::size_t>(firstOwned, s.indices.front());
    return {first, vertexCount - 1};
}

}  // namespace

// What every vertex of a step needs.
struct Sculptor::Step {
    enum class Effect { Rise, Lower, Ramp, Smoothen, Flatten, Other };

    Effect effect = Effect::Other;
    const ChunkTransforms* transforms = nullptr;
    glm::dvec3 centre{0.0};
    double radius = 0.0;
    double hardness = 0.0;
    bool softEdge = false;
    bool zAxis = true;
    bool xAxis = false;
    bool yAxis = false;
    bool sideways = false;
    double direction = 1.0;  // along the normal: −1 to lower
    double reach = 0.0;
    double pull = 0.0;
    glm::dvec3 normal{0.0};         // the selection's average, unit length
    glm::dvec3 worldCentroid{0.0};  // ramp only
    double median = 0.0;            // flatten only

    static Effect parse(const std::string& name) {
        if (name == "rise") {
            return Effect::Rise;
        }
        if (name == "lower") {
            return Effect::Lower;
        }
        if (name == "ramp") {
            return Effect::Ramp;
        }
        if (name == "smoothen") {
            return Effect::Smoothen;
        }
        if (name == "flatten") {
            return Effect::Flatten;
        }
        return Effect::Other;
    }

    glm::dvec3 localCentre(std::size_t chunk) const {
        return glm::dvec3(transforms->entry(chunk).inverse * glm::dvec4(centre, 1.0));
    }
    double weight(const glm::dvec3& local, const glm::dvec3& p) const {
        return softEdge ? softEdgeWeight(std::sqrt(distanceSquared(local, p)), radius, hardness)
                        : 1.0;
    }
    // The new height of a vertex stored at p, for every effect but smoothen.
    template <Effect E>
    double heightFor(const glm::dvec3& p, double w, double planeOffset) const {
        const glm::dvec3& n = normal;
        if constexpr (E == Effect::Rise) {
            return p.z + n.z * reach * w;
        } else if constexpr (E == Effect::Lower) {
            return p.z - n.z * reach * w;
        } else if constexpr (E == Effect::Ramp) {
            return rampHeight(n, 0.5 * reach * w, planeOffset, p);
        } else if constexpr (E == Effect::Flatten) {
            return p.z + pull * w * (median - p.z);
        } else {
            return p.z;
        }
    }
    // Calls run(std::integral_constant<Effect, effect>()): loops over many vertices then know
    // the effect when compiled, with no branch on it per vertex.
    template <typename Run>
    void withEffect(Run&& run) const {
        switch (effect) {
            case Effect::Rise:
                return run(std::integral_constant<Effect, Effect::Rise>());
            case Effect::Lower:
                return run(std::integral_constant<Effect, Effect::Lower>());
            case Effect::Ramp:
                return run(std::integral_constant<Effect, Effect::Ramp>());
            case Effect::Flatten:
                return run(std::integral_constant<Effect, Effect::Flatten>());
            case Effect::Smoothen:
            case Effect::Other:
                return run(std::integral_constant<Effect, Effect::Other>());
        }
    }
    double height(const glm::dvec3& p, double w, double planeOffset) const {
        double h = p.z;
        withEffect([&](auto e) { h = heightFor<decltype(e)::value>(p, w, planeOffset); });
        return h;
    }
};

double softEdgeWeight(double distance, double radius, double hardness) {
    const double inner = hardness * radius;
    if (distance <= inner) {
        return 1.0;
    }
    return 1.0 - smoothstep(inner, radius, distance);
}

glm::quat rotationFromZ(const glm::dvec3& n) {
    const double length = glm::length(n);
    if (!(length > 0.0)) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    const glm::dvec3 to = n / length;
    const double r = to.z + 1.0;
    glm::dquat q;
    if (r < 1e-8) {
        // Opposite directions: half a turn about any axis at right angles to +Z.
        q = glm::dquat(0.0, 0.0, -1.0, 0.0);
    } else {
        // Axis +Z × to, angle between them, without trigonometry.
        q = glm::normalize(glm::dquat(r, -to.y, to.x, 0.0));
    }
    return glm::quat(q);
}

std::span<const ChiselSelection> Sculptor::gatherChiselVertices(const ChunkList& chunks,
                                                                const glm::dvec3& centre,
                                                                double radius) {
    return gather(chunks, centre, radius, false);
}

std::span<const ChiselSelection> Sculptor::gather(const ChunkList& chunks, const glm::dvec3& centre,
                                                  double radius, bool wholeChunks) {
    selectionCount_ = 0;
    if (!(radius >= 0.0)) {
        return {};
    }
    transforms_.refresh(chunks);
    candidates_.clear();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i] && sphereMayTouch(transforms_.box(i), centre, radius)) {
            candidates_.push_back(i);
        }
    }
    if (selections_.size() < candidates_.size()) {
        selections_.resize(candidates_.size());
    }
    gatherStamps_.resize(parallelWorkerCount());
    parallelFor(
        candidates_.size(),
        [&](std::size_t j, int worker) {
            const std::size_t i = candidates_[j];
            ChiselSelection& selection = selections_[j];
            selection.mesh = chunks[i].get();
            selection.chunk = i;
            const glm::dvec3 local(transforms_.entry(i).inverse * glm::dvec4(centre, 1.0));
            gatherChunk(selection, *chunks[i], local, radius, wholeChunks,
                        gatherStamps_[std::size_t(worker)]);
        },
        parallel_ && candidates_.size() >= kParallelGatherChunks);

    // Keep the chunks with a selected vertex, in list order; swapping keeps every record's
    // buffer for the next step.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < candidates_.size(); ++j) {
        if (selections_[j].whole || !selections_[j].indices.empty()) {
            if (kept != j) {
                std::swap(selections_[kept], selections_[j]);
            }
            ++kept;
        }
    }
    selectionCount_ = kept;
    return {selections_.data(), selectionCount_};
}

std::vector<std::size_t> Sculptor::takeStrokeChunks() {
    std::vector<std::size_t> taken;
    taken.swap(strokeChunks_);
    return taken;
}

void Sculptor::collectEdgeCopies(std::size_t record) {
    ChiselSelection& s = selections_[record];
    std::vector<ChunkGrid::Copy>& out = recordCopies_[record];
    out.clear();
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    if (place.chunksPerSide < 2) {
        return;
    }
    const int n = place.cells;
    const int last = place.chunksPerSide - 1;
    const auto m = std::uint32_t(n + 1);
    if (s.whole) {
        // Its last row is the first of the chunk below, its last column the first of the one
        // to the right, and its last vertex the first of the one below that.
        const std::size_t k = std::size_t(place.chunksPerSide);
        const bool below = place.row < last, right = place.column < last;
        for (int q = place.column > 0 ? 1 : 0; below && q <= n; ++q) {
            out.push_back({s.chunk + k, std::uint32_t(q)});
        }
        for (int r = place.row > 0 ? 1 : 0; right && r <= n; ++r) {
            out.push_back({s.chunk + 1, std::uint32_t(r) * m});
        }
        if (below && right) {
            out.push_back({s.chunk + k + 1, 0});
        }
        return;
    }
    std::size_t kept = 0;
    forEachListed(place, s.indices, [&](std::uint32_t v, bool owned) {
        if (owned) {
            s.indices[kept++] = v;
        }
    });
    s.indices.resize(kept);
    // An owned vertex on the last row or column has copies in the chunks after it.
    std::uint32_t rowStart = 0;
    int r = 0;
    for (const std::uint32_t v : s.indices) {
        while (v >= rowStart + m) {
            rowStart += m;
            ++r;
        }
        const int q = int(v - rowStart);
        if ((r == n && place.row < last) || (q == n && place.column < last)) {
            ChunkGrid::Copy copies[4];
            const int count = grid_.copies(place, place.row * n + r, place.column * n + q, copies);
            out.insert(out.end(), copies + 1, copies + count);
        }
    }
}

void Sculptor::completeEdgeCopies(const ChunkList& chunks, bool share) {
    if (slotOf_.size() != chunks.size()) {
        slotOf_.assign(chunks.size(), -1);
    }
    recordCopies_.resize(std::max(recordCopies_.size(), selectionCount_));
    parallelFor(
        selectionCount_, [&](std::size_t j, int) { collectEdgeCopies(j); }, share);
    const std::size_t gathered = selectionCount_;
    ownedCounts_.resize(std::max(ownedCounts_.size(), gathered));
    for (std::size_t j = 0; j < gathered; ++j) {
        slotOf_[selections_[j].chunk] = static_cast<int>(j);
        ownedCounts_[j] = selections_[j].indices.size();
    }
    for (std::size_t j = 0; j < gathered; ++j) {
        for (const ChunkGrid::Copy& copy : recordCopies_[j]) {
            int slot = slotOf_[copy.chunk];
            if (slot < 0) {
                slot = static_cast<int>(selectionCount_++);
                if (selections_.size() < selectionCount_) {
                    selections_.resize(selectionCount_);
                }
                ownedCounts_.resize(std::max(ownedCounts_.size(), selectionCount_));
                ownedCounts_[std::size_t(slot)] = 0;
                ChiselSelection& added = selections_[std::size_t(slot)];
                added.mesh = chunks[copy.chunk].get();
                added.chunk = copy.chunk;
                added.indices.clear();
                added.whole = false;
                slotOf_[copy.chunk] = slot;
            }
            selections_[std::size_t(slot)].indices.push_back(copy.vertex);
        }
    }
    mergeScratch_.resize(parallelWorkerCount());
    parallelFor(
        selectionCount_,
        [&](std::size_t j, int worker) {
            // The copies came after the chunk's own vertices, a few runs from its neighbours.
            std::vector<std::uint32_t>& indices = selections_[j].indices;
            const std::size_t own = ownedCounts_[j];
            std::sort(indices.begin() + std::ptrdiff_t(own), indices.end());
            mergeTail(indices, own, mergeScratch_[std::size_t(worker)]);
        },
        share);
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        slotOf_[selections_[j].chunk] = -1;
    }
    // Records stay in list order and keep their buffers when they move.
    const auto end = std::stable_partition(
        selections_.begin(), selections_.begin() + std::ptrdiff_t(selectionCount_),
        [](const ChiselSelection& s) { return s.whole || !s.indices.empty(); });
    selectionCount_ = std::size_t(end - selections_.begin());
    std::sort(selections_.begin(), end,
              [](const ChiselSelection& a, const ChiselSelection& b) { return a.chunk < b.chunk; });
}

void Sculptor::planNormalRefresh(bool share) {
    movedRects_.resize(std::max(movedRects_.size(), selectionCount_));
    parallelFor(
        selectionCount_,
        [&](std::size_t j, int) {
            const ChiselSelection& s = selections_[j];
            if (grid_.hasAddresses(s.chunk)) {
                movedRects_[j] = s.whole ? grid_.ownedRect(s.chunk) : GridRect{};
                movedRects_[j].add(grid_.bounds(s.chunk, s.indices));
            }
        },
        share);
    refreshRects_.assign(slotOf_.size(), GridRect{});
    refreshChunks_.clear();
    auto addRect = [&](std::size_t chunk, const GridRect& rect) {
        if (refreshRects_[chunk].empty()) {
            refreshChunks_.push_back(chunk);
        }
        refreshRects_[chunk].add(rect);
    };
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        const ChiselSelection& s = selections_[j];
        const ChunkGrid::Place& place = grid_.place(s.chunk);
        if (!grid_.hasAddresses(s.chunk)) {
            addRect(s.chunk, GridRect{{0, 0}, {0, 0}});  // recomputed whole
            continue;
        }
        // The triangles around a moved vertex reach one vertex further, into neighbours too.
        const GridRect reach = movedRects_[j].grown(1);
        for (int row = place.row - 1; row <= place.row + 1; ++row) {
            for (int column = place.column - 1; column <= place.column + 1; ++column) {
                if (const auto other = grid_.neighbour(s.chunk, row, column)) {
                    const GridRect part = reach.intersect(grid_.rect(*other));
                    if (!part.empty()) {
                        addRect(*other, part);
                    }
                }
            }
        }
    }
    std::sort(refreshChunks_.begin(), refreshChunks_.end());
}

void Sculptor::sumSelection(std::size_t record, bool withPositions, glm::dvec3& normalSum,
                            glm::dvec4& positionSum) const {
    const ChiselSelection& s = selections_[record];
    const TerrainChunk& chunk = *s.mesh;
    const std::span<const float> p = chunk.positions();
    const std::span<const float> normals = chunk.normals();
    glm::dvec3 sum(0.0);
    glm::dvec3 local(0.0);
    double count = 0.0;
    auto add = [&](std::uint32_t v) {
        sum += readVec3(normals, v);
        if (withPositions) {
            local += readVec3(p, v);
            count += 1.0;
        }
    };
    forEachOwnedSelected(grid_.place(s.chunk), s, p.size() / 3, add);
    normalSum = sum;
    // Into world space as a whole: w carries the count, so the translation counts once per
    // vertex.
    positionSum = glm::dmat4(chunk.worldMatrix()) * glm::dvec4(local, count);
}

void Sculptor::averageSelection(Step& step, bool share) {
    const std::size_t records = selectionCount_;
    const bool centroid = step.effect == Step::Effect::Ramp;
    normalSums_.resize(records);
    positionSums_.resize(records);
    parallelFor(
        records,
        [&](std::size_t j, int) { sumSelection(j, centroid, normalSums_[j], positionSums_[j]); },
        share);
    glm::dvec3 n(0.0);
    glm::dvec4 positionSum(0.0);
    for (std::size_t j = 0; j < records; ++j) {
        n += normalSums_[j];
        positionSum += positionSums_[j];
    }
    const double length = glm::length(n);
    if (length > 0.0) {
        n /= length;
    }
    step.normal = n;
    step.worldCentroid = glm::dvec3(positionSum) / positionSum.w;
}

double Sculptor::selectedMedian(bool share) {
    return median_.find(
        selectionCount_,
        [&](std::size_t j, auto&& add) {
            const ChiselSelection& s = selections_[j];
            const std::span<const float> p = std::as_const(*s.mesh).positions();
            forEachOwnedSelected(grid_.place(s.chunk), s, p.size() / 3,
                                 [&](std::uint32_t v) { add(p[v * 3 + 2]); });
        },
        share);
}

void Sculptor::smoothenHeights(const Step& step, std::size_t record) {
    const ChiselSelection& s = selections_[record];
    const std::span<const float> p = std::as_const(*s.mesh).positions();
    const glm::dvec3 local = step.localCentre(s.chunk);
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const std::size_t vertexCount = p.size() / 3;
    // Sized once for the largest record; the move reads it in the order it was written.
    std::vector<float>& heights = newHeights_[record];
    if (heights.size() < vertexCount) {
        heights.resize(vertexCount);
    }
    float* out = heights.data();
    if (!grid_.hasAddresses(s.chunk)) {
        forEachOwnedSelected(place, s, vertexCount, [&](std::uint32_t v) {
            *out++ = static_cast<float>(round3(p[v * 3 + 2]));
        });
        return;
    }
    const int last = grid_.verticesPerSide(place) - 1;
    const int m = place.cells + 1;
    const int row0 = place.row * place.cells, column0 = place.column * place.cells;
    // Every neighbour's height is the copy heightNear() reads, summed in one fixed order, so
    // that every path gives the same value to the last bit.
    auto smoothen = [&](std::uint32_t v, int r, int q) {
        double sum = 0.0;
        int count = 0;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dq = -1; dq <= 1; ++dq) {
                const int gridRow = row0 + r + dr, gridColumn = column0 + q + dq;
                if ((dr != 0 || dq != 0) && gridRow >= 0 && gridColumn >= 0 && gridRow <= last &&
                    gridColumn <= last) {
                    sum += grid_.heightNear(place, r + dr, q + dq);
                    ++count;
                }
            }
        }
        const glm::dvec3 stored = readVec3(p, v);
        *out++ = smoothenedHeight(stored.z, sum, count, step.pull * step.weight(local, stored));
    };
    // Rows of heights as doubles, columns 0 … m (one past the chunk's edge), each row read once
    // as they roll by; rows[0] holds row firstLoaded.
    thread_local std::vector<double> rows[3], pullWeights;
    int firstLoaded = -4;
    auto loadRow = [&](int r, std::vector<double>& row) {
        row.resize(std::size_t(m) + 1);
        const float* own = grid_.heightAddress(place, r, 0);
        for (int q = 0; q + 1 < m; ++q) {
            row[std::size_t(q)] = own[q * 3];
        }
        row[std::size_t(m) - 1] = grid_.heightNear(place, r, m - 1);
        if (column0 + m <= last) {
            row[std::size_t(m)] = grid_.heightNear(place, r, m);
        }
    };
    auto loadRows = [&](int r) {
        for (int k = 0; k < 3; ++k) {
            const int held = r - 1 + k - firstLoaded;  // where the row is, if still held
            if (held >= k && held < 3) {
                std::swap(rows[k], rows[held]);
            } else {
                loadRow(r - 1 + k, rows[k]);
            }
        }
        firstLoaded = r - 1;
    };
    // A run of owned vertices first … end − 1 in row r: those with all eight neighbours from
    // the rows, two at a time; those on the terrain's edge one by one.
    auto smoothenRun = [&](std::uint32_t first, std::uint32_t end, int r) {
        const std::uint32_t rowStart = std::uint32_t(r * m);
        auto oneByOne = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t v = from; v < to; ++v) {
                smoothen(v, r, int(v - rowStart));
            }
        };
        if (row0 + r < 1 || row0 + r >= last) {
            oneByOne(first, end);
            return;
        }
        const std::uint32_t innerFirst = std::max(first, rowStart + (column0 == 0 ? 1u : 0u));
        const std::uint32_t innerEnd =
            std::max(innerFirst, std::min(end, rowStart + std::uint32_t(last - column0)));
        oneByOne(first, innerFirst);
        loadRows(r);
        const double* weights = nullptr;
        if (step.softEdge) {
            pullWeights.resize(std::size_t(m));
            for (std::uint32_t v = innerFirst; v < innerEnd; ++v) {
                pullWeights[v - rowStart] = step.pull * step.weight(local, readVec3(p, v));
            }
            weights = pullWeights.data();
        }
        smoothenRowHeights(rows[0].data(), rows[1].data(), rows[2].data(), innerFirst - rowStart,
                           innerEnd - rowStart, step.pull, weights, out);
        out += innerEnd - innerFirst;
        oneByOne(innerEnd, end);
    };
    forEachOwnedRun(place, s, vertexCount, smoothenRun);
}

void Sculptor::moveRecord(const Step& step, std::size_t record) {
    const ChiselSelection& s = selections_[record];
    const std::span<float> p = s.mesh->positions();
    const glm::dvec3 local = step.localCentre(s.chunk);
    const double planeOffset =
        step.effect == Step::Effect::Ramp
            ? glm::dot(step.normal, glm::dvec3(step.transforms->entry(s.chunk).inverse *
                                               glm::dvec4(step.worldCentroid, 1.0)))
            : 0.0;
    // Every copy moves sideways in its own frame (the axes along the terrain shift all frames
    // alike); its height is the owner's, set once every owner is written.
    auto move = [&](std::uint32_t v, bool owned) {
        const glm::dvec3 stored = readVec3(p, v);
        if (step.sideways) {
            const glm::dvec3 moved =
                stored + step.normal * (step.direction * step.reach * step.weight(local, stored));
            if (step.xAxis) {
                p[v * 3] = static_cast<float>(round3(moved.x));
            }
            if (step.yAxis) {
                p[v * 3 + 1] = static_cast<float>(round3(moved.y));
            }
        }
        // Smoothen writes heights only, in the loop below.
        if (owned && step.zAxis) {
            p[v * 3 + 2] = static_cast<float>(
                round3(step.height(stored, step.weight(local, stored), planeOffset)));
        }
    };
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const std::size_t vertexCount = p.size() / 3;
    if (!step.sideways && step.zAxis) {
        // Heights alone, in loops small enough to keep several vertices in flight, through a
        // plain pointer: its stores cannot alias the span, which is then read once.
        float* const xyz = p.data();
        if (step.effect == Step::Effect::Smoothen) {
            // The heights computed before, in the same order.
            const float* computed = newHeights_[record].data();
            forEachOwnedSelected(place, s, vertexCount,
                                 [&](std::uint32_t v) { xyz[v * 3 + 2] = *computed++; });
            return;
        }
        step.withEffect([&](auto effect) {
            auto height = [&](std::uint32_t v) {
                const glm::dvec3 stored(xyz[v * 3], xyz[v * 3 + 1], xyz[v * 3 + 2]);
                return step.heightFor<decltype(effect)::value>(stored, step.weight(local, stored),
                                                               planeOffset);
            };
            forEachOwnedRun(
                place, s, vertexCount, [&](std::uint32_t first, std::uint32_t end, int) {
                    if constexpr (decltype(effect)::value == Step::Effect::Ramp) {
                        writeRampHeights(
                            xyz, first, end, step.normal, planeOffset, [&](const float* v) {
                                return 0.5 * step.reach *
                                       step.weight(local, glm::dvec3(v[0], v[1], v[2]));
                            });
                        return;
                    }
                    std::uint32_t v = first;
                    for (; v + 2 <= end; v += 2) {
                        round3Pair(height(v), height(v + 1), xyz[v * 3 + 2], xyz[v * 3 + 5]);
                    }
                    if (v < end) {
                        xyz[v * 3 + 2] = static_cast<float>(round3(height(v)));
                    }
                });
        });
        return;
    }
    if (!s.whole) {
        forEachListed(place, s.indices, move);
        return;
    }
    forEachOwnedRow(place, vertexCount, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t v = first; v < end; ++v) {
            move(v, true);
        }
    });
    if (step.sideways) {
        for (const std::uint32_t v : s.indices) {
            move(v, false);
        }
    }
}

void Sculptor::copyOwnerHeights(std::size_t record) const {
    const ChiselSelection& s = selections_[record];
    const std::span<float> p = s.mesh->positions();
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const auto m = std::size_t(place.cells + 1);
    forEachListed(place, s.indices, [&](std::uint32_t v, bool owned) {
        if (!owned) {
            const ChunkGrid::Copy o = grid_.owner(s.chunk, v);
            const float* owner = grid_.positions(o.chunk);
#if defined(__SSE2__) || defined(_M_X64)
            // Owners down a neighbour's last column lie a row apart, a stride no prefetcher
            // follows: fetched three rows ahead.
            if (o.vertex + 3 * m < m * m) {
                _mm_prefetch(reinterpret_cast<const char*>(owner + (o.vertex + 3 * m) * 3 + 2),
                             _MM_HINT_T0);
            }
#endif
            p[v * 3 + 2] = owner[o.vertex * 3 + 2];
        }
    });
}

void Sculptor::refreshChunk(const ChunkList& chunks, std::size_t c, const Step& step) {
    TerrainChunk& chunk = *chunks[c];
    const std::span<float> normals = chunk.normals();
    if (!grid_.hasAddresses(c)) {
        computeVertexNormals(chunk.positions(), chunk.indices(), TriangleOrder::List, normals);
        chunk.normalAttribute().markChanged();
    } else {
        const ChunkGrid::Place& place = grid_.place(c);
        const GridRect& rect = refreshRects_[c];
        const int m = place.cells + 1;
        const int row0 = place.row * place.cells;
        grid_.writeNormals(c, rect, normals);
        const std::size_t first = std::size_t((rect.rows[0] - row0) * m);
        const std::size_t end = std::size_t((rect.rows[1] - row0 + 1) * m);
        chunk.normalAttribute().markChanged(first * 3, (end - first) * 3);
    }
    if (slotOf_[c] < 0) {
        return;
    }
    // Fitted, or its stand-in root taken, while the chunk's positions are still at hand.
    const ChiselSelection& s = selections_[std::size_t(slotOf_[c])];
    // A little wider than the gathering: an edge copy follows its owner's test.
    chunk.refitHierarchy(step.localCentre(c), step.radius * (1.0 + 1e-6) + 1e-6, !step.sideways);
    const auto [first, last] = writtenRange(s, grid_.place(c), chunk.positions().size() / 3);
    chunk.positionAttribute().markChanged(first * 3, (last - first + 1) * 3);
}

void Sculptor::applyChisel(const glm::dvec3& position, const SculptSettings& settings,
                           const glm::dvec3& cameraPosition, const ChunkList* chunks,
                           Object3D* brush) {
    // Smaller steps while the camera is closer than 1000 m.
    const double distanceFactor = std::min(1.0, glm::distance(cameraPosition, position) / 1000.0);
    const glm::dvec3 centre(round3(position.x), round3(position.y), round3(position.z));
    if (chunks == nullptr || brush == nullptr) {
        selectionCount_ = 0;
        return;
    }
    const double radius = settings.chiselSize / 2.0;
    gather(*chunks, centre, radius, wholeChunks_);
    grid_.refresh(*chunks);
    slotOf_.assign(chunks->size(), -1);
    const bool shareRecords = parallel_ && selectionCount_ >= kParallelGatherChunks;
    completeEdgeCopies(*chunks, shareRecords);
    if (selectionCount_ == 0) {
        return;
    }
    planNormalRefresh(shareRecords);

    Step step;
    step.effect = Step::parse(settings.chiselEffect);
    step.transforms = &transforms_;
    step.centre = centre;
    step.radius = radius;
    step.hardness = settings.chiselHardness;
    step.softEdge = settings.softEdge;
    step.xAxis = settings.xAxis;
    step.yAxis = settings.yAxis;
    step.zAxis = settings.zAxis;
    step.sideways = (step.effect == Step::Effect::Rise || step.effect == Step::Effect::Lower) &&
                    (settings.xAxis || settings.yAxis);
    step.direction = step.effect == Step::Effect::Lower ? -1.0 : 1.0;
    step.reach = std::min(settings.chiselStrength, 1.0) * distanceFactor;
    step.pull = std::min(settings.chiselStrength, 1.0) * 0.5;

    std::size_t selected = 0;
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        const ChiselSelection& s = selections_[j];
        selected += s.whole ? s.mesh->positions().size() / 3 : s.indices.size();
    }
    const bool share = parallel_ && selected >= kParallelStepVertices;
    const std::size_t records = selectionCount_;
    // Writing copies a surface still shared with other chunks or a snapshot: done before any
    // thread reads a neighbour's positions.
    parallelFor(
        refreshChunks_.size(),
        [&](std::size_t i, int) { (*chunks)[refreshChunks_[i]]->positionAttribute(); }, share);
    grid_.capturePositions(*chunks);

    // One normal sum and one centroid over every vertex once, whatever chunks hold it; only
    // the effects that move along the normal read them.
    if (step.effect == Step::Effect::Rise || step.effect == Step::Effect::Lower ||
        step.effect == Step::Effect::Ramp) {
        averageSelection(step, share);
    }
    if (step.effect == Step::Effect::Flatten) {
        step.median = selectedMedian(share);
    }

    // Every new height comes from the surface before the step: smoothen reads neighbours, so
    // its heights are all computed before any is written.
    if (step.effect == Step::Effect::Smoothen && step.zAxis) {
        newHeights_.resize(std::max(newHeights_.size(), records));
        parallelFor(
            records, [&](std::size_t j, int) { smoothenHeights(step, j); }, share);
    }
    parallelFor(
        records, [&](std::size_t j, int) { moveRecord(step, j); }, share);
    if (step.zAxis) {
        parallelFor(
            records, [&](std::size_t j, int) { copyOwnerHeights(j); }, share);
    }

    for (std::size_t j = 0; j < records; ++j) {
        slotOf_[selections_[j].chunk] = static_cast<int>(j);
    }
    parallelFor(
        refreshChunks_.size(),
        [&](std::size_t i, int) { refreshChunk(*chunks, refreshChunks_[i], step); }, share);
    for (std::size_t j = 0; j < records; ++j) {
        slotOf_[selections_[j].chunk] = -1;
    }

    const std::size_t known = strokeChunks_.size();
    for (std::size_t j = 0; j < records; ++j) {
        strokeChunks_.push_back(selections_[j].chunk);
    }
    std::inplace_merge(strokeChunks_.begin(), strokeChunks_.begin() + std::ptrdiff_t(known),
                       strokeChunks_.end());
    strokeChunks_.erase(std::unique(strokeChunks_.begin(), strokeChunks_.end()),
                        strokeChunks_.end());

    if (step.effect == Step::Effect::Ramp) {
        brush->quaternion = rotationFromZ(step.normal);
    }
}

}  // namespace ridgemere
