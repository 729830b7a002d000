#include <algorithm>
#include <cstddef>
#include <span>

#include "editor/base/Parallel.h"
#include "editor/scene/VertexNormals.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/sculpt/detail/SculptStep.h"
#include "editor/sculpt/detail/SelectionWalk.h"

// The normal refresh after a step: which chunks' normals the moved vertices change, and their
// recomputation with the refit of the moved chunks' hierarchies.
namespace ridgemere {

using sculpt::writtenRange;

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

}  // namespace ridgemere
