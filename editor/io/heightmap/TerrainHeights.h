#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "editor/io/heightmap/HeightGrid.h"
#include "editor/scene/Geometry.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

// Samples along one side of a terrain's heightmap: one per vertex, cells per side + 1.
int heightmapSide(const TerrainLayout& layout);

// The height (local z) of every vertex of the terrain, one sample per grid place. Vertex
// (r, q) of the chunk in column c and row w is sample (c × n + q, w × n + r). A grid place on
// a chunk border takes the height of the chunk latest in the list that holds it. Throws
// std::invalid_argument unless there is one geometry per chunk, each with the layout's
// vertex count.
HeightGrid sampleTerrainHeights(const TerrainLayout& layout,
                                std::span<const std::shared_ptr<const Geometry>> chunkGeometries);

// Called with the fraction of chunks done, from whichever thread does the work.
using SurfaceProgress = std::function<void(double)>;

// New surfaces for every chunk, in chunk order: each vertex back at its grid place with the
// grid's height there, rounded to the nearest thousandth, then normals and a hierarchy (the
// flat one refitted) as a sculpt step leaves them. Every copy of a border vertex gets bitwise the
// same position. The grid must have heightmapSide(layout) samples a side (std::invalid_argument
// otherwise). Uses a second thread; returns an empty list when cancel becomes true.
std::vector<ChunkSurface> buildChunkSurfaces(const TerrainLayout& layout, const HeightGrid& grid,
                                             const SurfaceProgress& progress = {},
                                             const std::atomic<bool>* cancel = nullptr);

}  // namespace ridgemere
