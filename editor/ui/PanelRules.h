#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/scene/Mesh.h"
#include "editor/state/Stores.h"  // chiselSizeMaximum, with the stores' other ranges

namespace ridgemere {

// ---- Information panel ----

// Terrain sizes a user may choose with the grid size in force, in list order.
std::vector<double> offeredTerrainSizes(double gridSize);
// Grid sizes a user may choose with the terrain size in force, in list order.
std::vector<double> offeredGridSizes(double terrainSize);
// The number of chunks of a terrain; 0 for a size and grid size the terrain cannot have.
std::uint64_t terrainChunkCount(double terrainSize, double gridSize);

struct MeshTotals {
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
};

// Vertex and triangle totals over meshes (anything that points to a Mesh): each mesh's vertex
// count, and its index count / 3 (0 for a mesh without an index list).
template <class MeshPointers>
MeshTotals meshTotals(const MeshPointers& meshes) {
    MeshTotals totals;
    for (const auto& mesh : meshes) {
        if (!mesh) {
            continue;
        }
        const Mesh& m = *mesh;
        if (!m.geometry) {
            continue;
        }
        totals.vertices += m.geometry->vertexCount();
        totals.triangles += m.geometry->index.count() / 3;
    }
    return totals;
}

// ---- Geometry panel ----

// The effect after `current` in the cycle rise → lower → ramp → smoothen → flatten → rise;
// "rise" after anything else.
std::string nextChiselEffect(std::string_view current);

// ---- Scene panel ----

// The sun height as a whole percentage of its 0–384 range (halves upward).
double sunHeightPercent(double sunHeight);
// The height stored for a slider fraction (0 to 1): a whole number from 0 to 384.
double sunHeightFromFraction(double fraction);

}  // namespace ridgemere
