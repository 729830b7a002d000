#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "editor/base/Parallel.h"
#include "editor/scene/Object3D.h"
#include "editor/terrain/ChunkQueries.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// The chisel settings a sculpt step reads (the sculpting store's fields of the same names).
struct SculptSettings {
    std::string chiselEffect = "rise";  // "rise", "lower", "ramp"; anything else moves nothing
    double chiselSize = 32.0;           // diameter in metres
    double chiselStrength = 0.5;        // step factor; above 1 counts as 1
    bool xAxis = false;                 // write local x (world X); rise and lower only
    bool yAxis = false;                 // write local y (world −Z); rise and lower only
    bool zAxis = true;                  // write local z (height); every effect
};

// The vertices of one chunk inside the chisel sphere.
struct ChiselSelection {
    TerrainChunk* mesh = nullptr;
    std::size_t chunk = 0;               // position in the chunk list
    std::vector<std::uint32_t> indices;  // vertex numbers, each once, ascending
};

// Area-weighted vertex normals of a triangle list, written into normals (same length as
// positions): each triangle adds its unnormalised face vector (c − b) × (a − b) to its three
// corners, then every sum is normalised; a zero sum stays zero.
void recomputeVertexNormals(std::span<const float> positions,
                            std::span<const std::uint16_t> indices, std::span<float> normals);

// Shortest rotation that turns +Z onto the direction n (identity for a zero n).
glm::quat rotationFromZ(const glm::dvec3& n);

// Runs sculpt steps. Keeps what steps reuse: the chunks' inverse transforms and scratch
// buffers, so that the per-vertex work allocates nothing once the buffers have grown. One
// sculptor per chunk list; call terrainRebuilt() when the list is replaced.
class Sculptor {
  public:
    // Every vertex of every chunk within radius of centre (world), boundary included, as one
    // record per chunk that has any, in chunk-list order. Valid until the next call.
    std::span<const ChiselSelection> gatherChiselVertices(const ChunkList& chunks,
                                                          const glm::dvec3& centre, double radius);

    // One sculpt step at position (world): moves the selected vertices, then recomputes the
    // touched chunks' normals, rebuilds their hierarchies and marks their buffers changed.
    // Does nothing without a chunk list or a brush; turns the brush for "ramp".
    void applyChisel(const glm::dvec3& position, const SculptSettings& settings,
                     const glm::dvec3& cameraPosition, const ChunkList* chunks, Object3D* brush);

    // The chunks a step refreshed last time (same records as the gathering).
    std::span<const ChiselSelection> lastSelection() const {
        return {selections_.data(), selectionCount_};
    }

    // Whether large steps may use a second thread (on by default); results are the same.
    void setParallel(bool parallel) { parallel_ = parallel; }

    ChunkTransforms& transforms() { return transforms_; }
    // Drops what belongs to the old chunks.
    void terrainRebuilt() { transforms_.clear(); }

  private:
    struct WorkerScratch {
        std::vector<std::uint32_t> stamps;
        std::uint32_t generation = 0;
    };

    void gatherChunk(ChiselSelection& selection, const TerrainChunk& chunk,
                     const glm::dvec3& localCentre, double radius, WorkerScratch& scratch);

    ChunkTransforms transforms_;
    std::vector<std::size_t> candidates_;
    std::vector<ChiselSelection> selections_;
    std::size_t selectionCount_ = 0;
    std::vector<glm::dvec3> chunkNormals_;
    std::vector<WorkerScratch> scratch_ = std::vector<WorkerScratch>(parallelWorkerCount());
    bool parallel_ = true;
};

}  // namespace ridgemere
