#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "editor/sculpt/ChunkGrid.h"
#include "editor/sculpt/ExactMedian.h"
#include "editor/terrain/ChunkQueries.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// The chisel settings a sculpt step reads (the sculpting and brush stores' fields).
struct SculptSettings {
    // "rise", "lower", "ramp", "smoothen", "flatten"; anything else moves nothing
    std::string chiselEffect = "rise";
    double chiselSize = 32.0;      // diameter in metres
    double chiselHardness = 0.25;  // inner radius / radius; shapes the step only with softEdge
    double chiselStrength = 0.5;   // step factor; above 1 counts as 1
    bool xAxis = false;            // write local x (world X); rise and lower only
    bool yAxis = false;            // write local y (world −Z); rise and lower only
    bool zAxis = true;             // write local z (height); every effect
    bool softEdge = false;         // fade the step out between the inner sphere and the rim
};

// The vertices of one chunk inside the chisel sphere.
struct ChiselSelection {
    TerrainChunk* mesh = nullptr;
    std::size_t chunk = 0;               // position in the chunk list
    std::vector<std::uint32_t> indices;  // vertex numbers, each once, ascending
    // Only in a step's records: the chunk lies wholly inside the sphere, every vertex it owns
    // is selected, and indices lists only the edge copies it holds of its neighbours' vertices.
    bool whole = false;
};

// How much of a step a vertex at distance d from the centre gets: all of it inside the inner
// sphere (d ≤ hardness × radius), fading to nothing at the rim by 1 − smoothstep.
double softEdgeWeight(double distance, double radius, double hardness);

// Runs sculpt steps. One step treats the chunks of a terrain as the one surface they show: one
// average normal and one centroid over every selected vertex, every copy of an edge vertex
// written the same value, and normals from the triangles of every chunk around a vertex. Keeps
// the chunks' inverse transforms and scratch buffers between steps. One sculptor per chunk
// list; call terrainRebuilt() when the list is replaced.
class Sculptor {
  public:
    // Every vertex of every chunk within radius of centre (world), boundary included, as one
    // record per chunk that has any, in chunk-list order. Valid until the next call.
    std::span<const ChiselSelection> gatherChiselVertices(const ChunkList& chunks,
                                                          const glm::dvec3& centre, double radius);

    // One sculpt step at position (world): moves the selected vertices, recomputes the normals
    // around them (in neighbouring chunks too), refits the hierarchies of the moved chunks and
    // marks the changed buffers. Returns whether it ran: false without a chunk list or when no
    // vertex lies in the sphere. The hierarchies keep their triangle order: rebuild the chunks
    // that strokeChunks() names once the stroke is over.
    bool applyChisel(const glm::dvec3& position, const SculptSettings& settings,
                     const glm::dvec3& cameraPosition, const ChunkList* chunks);

    // The average normal of the selection the last step that ran moved along (chunk-local,
    // unit length unless the normals cancelled out); zero for the effects that do not read it.
    const glm::dvec3& lastNormal() const { return lastNormal_; }

    // The chunks whose positions the last step wrote (same records as the gathering, edge
    // copies included; a chunk wholly inside the sphere as a whole record).
    std::span<const ChiselSelection> lastSelection() const {
        return {selections_.data(), selectionCount_};
    }

    // List positions of every chunk whose positions a step wrote since the last call, ascending;
    // clears the record. A stroke takes it at its end.
    std::vector<std::size_t> takeStrokeChunks();

    // Whether large steps may share their work among threads (on by default); results are the
    // same.
    void setParallel(bool parallel) { parallel_ = parallel; }
    // Whether chunks wholly inside the sphere are moved as a whole, row by row, instead of
    // through a list of their vertices (on by default); results are the same.
    void setWholeChunks(bool wholeChunks) { wholeChunks_ = wholeChunks; }

    ChunkTransforms& transforms() { return transforms_; }

    // A gathering thread's marks on the vertices of a chunk, kept between steps: helper
    // threads come and go, their memory would be fresh every time.
    struct GatherStamps {
        std::vector<std::uint32_t> stamps;
        std::uint32_t generation = 0;
    };
    // Drops what belongs to the old chunks.
    void terrainRebuilt() {
        transforms_.clear();
        strokeChunks_.clear();
    }

  private:
    struct Step;  // one step's settings and the measures of the surface before it

    // Below these amounts more threads cost more than they save.
    static constexpr std::size_t kParallelGatherChunks = 16;
    static constexpr std::size_t kParallelStepVertices = 20000;

    std::span<const ChiselSelection> gather(const ChunkList& chunks, const glm::dvec3& centre,
                                            double radius, bool wholeChunks);
    // Leaves each edge vertex selected in every chunk holding it exactly when the copy that
    // owns it was gathered, so that copies never part over a rounding difference.
    void completeEdgeCopies(const ChunkList& chunks, bool share);
    // Drops a listed record's vertices that other chunks own, and puts the copies in later
    // chunks of the edge vertices it owns in recordCopies_.
    void collectEdgeCopies(std::size_t record);
    // The chunks whose normals change, with the addresses to recompute in each.
    void planNormalRefresh(bool share);
    void sumSelection(std::size_t record, bool withPositions, glm::dvec3& normalSum,
                      glm::dvec4& positionSum) const;
    // The selection's average normal into step.normal, and for ramp its centroid.
    void averageSelection(Step& step, bool share);
    double selectedMedian(bool share);
    void smoothenHeights(const Step& step, std::size_t record);
    void moveRecord(const Step& step, std::size_t record);
    void copyOwnerHeights(std::size_t record) const;
    void refreshChunk(const ChunkList& chunks, std::size_t chunk, const Step& step);

    ChunkTransforms transforms_;
    ChunkGrid grid_;
    std::vector<std::size_t> candidates_;
    std::vector<GatherStamps> gatherStamps_;  // per parallelFor worker
    std::vector<ChiselSelection> selections_;
    std::size_t selectionCount_ = 0;
    std::vector<std::size_t> strokeChunks_;
    glm::dvec3 lastNormal_{0.0};
    bool parallel_ = true;
    bool wholeChunks_ = true;

    // Step scratch, kept for its buffers.
    std::vector<int> slotOf_;  // record per chunk list position, −1 for none
    std::vector<std::vector<ChunkGrid::Copy>> recordCopies_;  // per record
    std::vector<std::vector<std::uint32_t>> mergeScratch_;    // per parallelFor worker
    std::vector<GridRect> movedRects_;                        // per record
    std::vector<GridRect> refreshRects_;                      // per chunk list position
    std::vector<std::size_t> refreshChunks_;
    std::vector<std::size_t> ownedCounts_;  // per record: vertices before the edge copies
    std::vector<glm::dvec3> normalSums_;
    std::vector<glm::dvec4> positionSums_;        // world, w the count
    std::vector<std::vector<float>> newHeights_;  // smoothen: per record, one per owned vertex
    ExactMedian median_;                          // flatten
};

}  // namespace ridgemere
