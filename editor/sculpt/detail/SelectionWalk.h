#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <glm/glm.hpp>

#include "editor/sculpt/ChunkGrid.h"
#include "editor/sculpt/Sculptor.h"

// How the sculptor's gathering, step and normal refresh walk a chunk's vertices and records.
namespace ridgemere::sculpt {

inline glm::dvec3 readVec3(std::span<const float> data, std::uint32_t v) {
    return {data[v * 3], data[v * 3 + 1], data[v * 3 + 2]};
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
inline std::pair<std::size_t, std::size_t> writtenRange(const ChiselSelection& s,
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

}  // namespace ridgemere::sculpt
