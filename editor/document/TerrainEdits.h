#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/document/EditHistory.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// Packs snapshots of chunk geometries, each distinct one once (a flat terrain's chunks share
// one), on the calling thread and a second core. Returns nothing when cancel becomes true.
std::vector<PackedSurface> packSurfaces(const std::vector<std::shared_ptr<Geometry>>& geometries,
                                        const std::atomic<bool>* cancel = nullptr);

// The live surfaces of a step, to be packed away from the UI thread.
std::vector<std::shared_ptr<Geometry>> liveSurfaces(const EditStep& step);
// Puts packed surfaces (packed[i] of geometries[i]) in place of the step's live ones where they
// still hold the same geometry: the step may have been undone or redone meanwhile.
void settlePacked(EditStep& step, const std::vector<std::shared_ptr<Geometry>>& geometries,
                  std::vector<PackedSurface> packed);
// liveSurfaces, packSurfaces and settlePacked in one, on the calling thread: what the
// editor's worker does for a step.
void packLiveSurfaces(EditStep& step);

// Captures one stroke. At the press it holds every chunk's geometry, which costs nothing until
// a chunk is written (the chunk then writes a copy, see TerrainChunk); at the release the
// chunks whose geometry was replaced are those the stroke touched.
class StrokeRecorder {
  public:
    void begin(const ChunkList& chunks);
    bool active() const { return active_; }
    // The stroke's step with the touched chunks' surfaces at the press, live; nothing when the
    // stroke touched none, or when the list is not the one of the press (a rebuild came between).
    std::optional<EditStep> finish(const ChunkList& chunks, TerrainShape shape);
    void cancel();

  private:
    std::vector<std::shared_ptr<Geometry>> before_;
    bool active_ = false;
};

// Exchanges the surfaces of the step's chunks with those in `chunks`, which must be the
// terrain the step was taken from; the step then holds the chunks' former surfaces live.
// Throws std::out_of_range for a chunk the list lacks, std::invalid_argument for a surface
// that does not fit its chunk; either way nothing changes.
void exchangeSurfaces(const ChunkList& chunks, EditStep& step);

// The surfaces of every chunk that is no longer the shared flat surface, live.
std::vector<ChunkRecord> sculptedChunks(const ChunkList& chunks);

// Gives the named chunks the records' surfaces (a freshly built flat terrain those of a
// whole-terrain step) and returns the geometries they had, in record order. Throws
// std::out_of_range or std::invalid_argument, changing nothing, when a record does not fit
// the list.
std::vector<std::shared_ptr<Geometry>> restoreChunks(const ChunkList& chunks,
                                                     const std::vector<ChunkRecord>& records);

}  // namespace ridgemere
