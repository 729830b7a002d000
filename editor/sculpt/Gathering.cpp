#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "editor/base/Parallel.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/sculpt/detail/SelectionWalk.h"

// The gathering: the vertices inside the chisel sphere, chunk by chunk, and the edge copies
// that make every shared vertex selected alike in all the chunks that hold it.
namespace ridgemere {

using sculpt::forEachListed;
using sculpt::readVec3;

namespace {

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

}  // namespace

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

}  // namespace ridgemere
