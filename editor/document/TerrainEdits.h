#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/document/EditHistory.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// A chunk's surface packed before an edit, away from the UI thread, with the geometry it was
// packed from: it stands for the chunk's surface while the chunk still holds that geometry.
struct PackedAhead {
    std::shared_ptr<const Geometry> geometry;
    PackedSurface surface;
};

// Packs snapshots of chunk geometries (holding a chunk's geometry costs nothing until the chunk
// is written), each distinct one once, on the calling thread and a second core; progress gets
// the fraction done. Returns nothing when cancel becomes true.
std::vector<PackedAhead> packAhead(std::vector<std::shared_ptr<const Geometry>> geometries,
                                   const std::function<void(double)>& progress = {},
                                   const std::atomic<bool>* cancel = nullptr);

// Captures one stroke. At the press it holds every chunk's geometry, which costs nothing until
// a chunk is written (the chunk then writes a copy, see TerrainChunk); at the release the
// chunks whose geometry was replaced are those the stroke touched.
class StrokeRecorder {
  public:
    void begin(const ChunkList& chunks);
    bool active() const { return active_; }
    // The stroke's step with the touched chunks' surfaces at the press; nothing when the stroke
    // touched none, or when the list is not the one of the press (a rebuild came between).
    // Surfaces packed ahead (one per chunk, or none) are taken where they match the press.
    std::optional<EditStep> finish(const ChunkList& chunks, TerrainShape shape,
                                   std::vector<PackedAhead> ahead = {});
    void cancel();

  private:
    std::vector<std::shared_ptr<Geometry>> before_;
    bool active_ = false;
};

// Exchanges the surfaces of the step's chunks with those in `chunks`, which must be the
// terrain the step was taken from. Throws std::out_of_range for a chunk the list lacks.
void exchangeSurfaces(const ChunkList& chunks, EditStep& step);

// The surfaces of every chunk that is no longer the shared flat surface.
std::vector<ChunkRecord> packSculptedChunks(const ChunkList& chunks);

// Gives a freshly built flat terrain the surfaces of a whole-terrain step. Throws
// std::out_of_range or std::invalid_argument when a record does not fit the list.
void restoreChunks(const ChunkList& flatChunks, const std::vector<ChunkRecord>& records);

}  // namespace ridgemere
