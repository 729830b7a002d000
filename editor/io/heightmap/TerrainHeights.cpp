#include "editor/io/heightmap/TerrainHeights.h"

#include <optional>
#include <string>

#include "editor/base/Parallel.h"
#include "editor/sculpt/ChunkGrid.h"
#include "editor/sculpt/Round3.h"

namespace ridgemere {

namespace {

// Where a chunk's vertex block starts in the heightmap.
struct ChunkCorner {
    std::size_t column;
    std::size_t row;
};

ChunkCorner cornerOf(const TerrainLayout& layout, std::size_t chunk) {
    const auto n = static_cast<std::size_t>(layout.cellsPerSide);
    return {static_cast<std::size_t>(layout.column(chunk)) * n,
            static_cast<std::size_t>(layout.row(chunk)) * n};
}

}  // namespace

int heightmapSide(const TerrainLayout& layout) {
    return layout.chunksPerSide * layout.cellsPerSide + 1;
}

HeightGrid sampleTerrainHeights(const TerrainLayout& layout,
                                std::span<const std::shared_ptr<const Geometry>> chunkGeometries) {
    if (chunkGeometries.size() != layout.chunkCount) {
        throw std::invalid_argument("got " + std::to_string(chunkGeometries.size()) +
                                    " chunks for a terrain of " +
                                    std::to_string(layout.chunkCount));
    }
    HeightGrid grid;
    grid.columns = grid.rows = heightmapSide(layout);
    grid.heights.resize(grid.sampleCount());
    const auto m = static_cast<std::size_t>(layout.verticesPerSide());
    for (std::size_t chunk = 0; chunk < chunkGeometries.size(); ++chunk) {
        const Attribute* position =
            chunkGeometries[chunk] ? chunkGeometries[chunk]->attribute("position") : nullptr;
        if (position == nullptr || position->itemSize != 3 ||
            position->data.size() != layout.vertexCount() * 3) {
            throw std::invalid_argument("chunk " + std::to_string(chunk) + " has no " +
                                        std::to_string(layout.vertexCount()) + " positions");
        }
        const ChunkCorner corner = cornerOf(layout, chunk);
        for (std::size_t r = 0; r < m; ++r) {
            float* out = &grid.heights[(corner.row + r) * grid.columns + corner.column];
            const float* in = &position->data[r * m * 3 + 2];
            for (std::size_t q = 0; q < m; ++q) {
                out[q] = in[q * 3];
            }
        }
    }
    return grid;
}

std::vector<ChunkSurface> buildChunkSurfaces(const TerrainLayout& layout, const HeightGrid& grid,
                                             const SurfaceProgress& progress,
                                             const std::atomic<bool>* cancel) {
    const int side = heightmapSide(layout);
    if (grid.columns != side || grid.rows != side || grid.heights.size() != grid.sampleCount()) {
        throw std::invalid_argument("a heightmap of " + std::to_string(grid.columns) + " x " +
                                    std::to_string(grid.rows) +
                                    " samples does not fit a terrain of " + std::to_string(side) +
                                    " x " + std::to_string(side));
    }
    // A flat terrain of the layout: the grid places, texture coordinates and triangle order
    // every chunk starts from, exactly as the terrain build made them, and chunks (sharing one
    // surface until given theirs) for the normals across chunk borders.
    const std::optional<ChunkList> frame = buildTerrainChunks(layout.size, layout.grid);
    const Geometry& flat = *frame->front()->geometry;
    const ChunkHierarchy& flatHierarchy = frame->front()->hierarchy();
    const std::vector<float>& flatPositions = flat.attribute("position")->data;
    const auto m = static_cast<std::size_t>(layout.verticesPerSide());
    std::vector<ChunkSurface> surfaces(layout.chunkCount);
    std::atomic<std::size_t> done{0};
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    auto report = [&](int worker) {
        const std::size_t finished = done.fetch_add(1) + 1;
        if (progress && worker == 0) {
            progress(double(finished) / double(2 * layout.chunkCount));
        }
    };

    parallelFor(layout.chunkCount, [&](std::size_t chunk, int worker) {
        if (cancelled()) {
            return;
        }
        // Built attribute by attribute: copying the flat chunk whole would write its
        // positions and normals only to overwrite them.
        auto geometry = std::make_shared<Geometry>();
        std::vector<float> placed;
        placed.reserve(flatPositions.size());
        const ChunkCorner corner = cornerOf(layout, chunk);
        for (std::size_t r = 0; r < m; ++r) {
            const float* in = &grid.heights[(corner.row + r) * grid.columns + corner.column];
            for (std::size_t q = 0; q < m; ++q) {
                const std::size_t v = (r * m + q) * 3;
                placed.push_back(flatPositions[v]);
                placed.push_back(flatPositions[v + 1]);
                placed.push_back(static_cast<float>(round3(in[q])));
            }
        }
        geometry->setAttribute("position", std::move(placed), 3);
        geometry->setAttribute("normal", std::vector<float>(flatPositions.size()), 3);
        geometry->setAttribute("uv", flat.attribute("uv")->data, 2);
        geometry->setIndex16(flat.index.u16);
        // The flat chunk's tree fitted to the heights, as a sculpt step leaves it: exact for
        // queries at once, and far cheaper than a build; the terrain rebuilds it afterwards.
        auto hierarchy = std::make_shared<ChunkHierarchy>(flatHierarchy);
        hierarchy->refit(geometry->attribute("position")->data, geometry->index.u16);
        surfaces[chunk] = {std::move(geometry), std::move(hierarchy)};
        report(worker);
    });
    if (cancelled()) {
        return {};
    }

    // Normals as a sculpt step leaves them: from the triangles around each vertex in whichever
    // chunk they lie, so every copy of a border vertex gets the same one.
    swapChunkSurfaces(*frame, surfaces);
    ChunkGrid chunkGrid;
    chunkGrid.refresh(*frame);
    chunkGrid.capturePositions(*frame);
    parallelFor(layout.chunkCount, [&](std::size_t chunk, int worker) {
        if (cancelled()) {
            return;
        }
        chunkGrid.writeNormals(chunk, chunkGrid.rect(chunk),
                               surfaces[chunk].geometry->attribute("normal")->data);
        report(worker);
    });
    if (cancelled()) {
        return {};
    }
    return surfaces;
}

}  // namespace ridgemere
