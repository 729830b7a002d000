#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editor/base/JobRunner.h"
#include "editor/document/EditHistory.h"
#include "editor/document/ProjectFile.h"
#include "editor/document/TerrainEdits.h"
#include "editor/state/Stores.h"
#include "editor/viewport/content/TerrainChunks.h"

namespace ridgemere {

// What an edit, an undo or a redo changed.
struct TerrainChange {
    bool wholeTerrain = false;        // a new terrain: every chunk
    std::vector<std::size_t> chunks;  // otherwise the chunks touched
};

// The terrain's undo history: one step per stroke (press of the main button to its release),
// per size or grid change, per opened project and per surface replacement (an imported
// heightmap). Undo and redo wait while a build is under way or a stroke is held.
class TerrainEditing {
  public:
    using ChangeListener = std::function<void(const TerrainChange&)>;

    // chunksRef is the terrain group's reference to the current list; both must outlive this.
    TerrainEditing(SettingsStore& settings, std::shared_ptr<ChunkList>& chunksRef,
                   std::size_t historyBudget = EditHistory::kDefaultBudget);

    // Set once the chunk owner exists; whole-terrain steps need it.
    void setChunks(TerrainChunks* chunks) { chunks_ = chunks; }
    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }
    // Told which chunks an undo, a redo or a replacement gave other surfaces, so that a frame
    // shows them and their hierarchies, only refitted to them, are built again.
    void setSurfacesChanged(std::function<void(const std::vector<std::size_t>&)> listener) {
        surfacesChanged_ = std::move(listener);
    }

    // The stroke boundaries, called around every chisel update: before it with the main
    // button's state, after it with whether a stroke goes on (the button held, or steps the
    // stroke owes still to run).
    void beforeChiselUpdate(bool mainButtonHeld);
    void afterChiselUpdate(bool stroking);
    // TerrainChunks' `replacing` and `released` callbacks.
    void terrainReplacing(const ChunkList& old, double size, double grid);
    void terrainReleased() { stroke_.cancel(); }

    bool undo();
    bool redo();
    // Shows an opened project in place of the terrain, as one step.
    void openProject(LoadedProject project);
    // Puts one surface made elsewhere in place of every chunk's own (see swapChunkSurfaces), as
    // one step of the chunks it changed; a stroke held meanwhile goes on as a step of its own.
    // Throws, changing nothing and recording nothing, when the surfaces do not fit the chunks
    // (std::invalid_argument) or while the terrain is being built (std::logic_error).
    void replaceSurfaces(std::vector<ChunkSurface> surfaces);

    TerrainShape shape() const;
    const EditHistory& history() const { return history_; }
    bool busy() const;
    // Waits until every step's surfaces are packed (tests, benchmarks); the packing otherwise
    // lands between frames.
    void finishPacking();

  private:
    // Records a step of the chunks it names and tells the listener.
    void recordChunks(EditStep step);
    void recordReplacement(std::vector<ChunkSurface> surfaces);
    // Undo or redo, by the history's member of that name.
    bool travel(bool (EditHistory::*move)(const EditHistory::Exchange&));
    TerrainChange exchange(EditStep& step);
    void notify(TerrainChange change);
    void notifySurfaces(const TerrainChange& change);
    // Packs the live surfaces of the step of that id away from the UI thread.
    void packLater(std::uint64_t id);

    SettingsStore& settings_;
    std::shared_ptr<ChunkList>& chunksRef_;
    TerrainChunks* chunks_ = nullptr;
    EditHistory history_;
    StrokeRecorder stroke_;
    ChangeListener listener_;
    std::function<void(const std::vector<std::size_t>&)> surfacesChanged_;
    JobRunner packing_;  // last member: its deliveries use the others
};

}  // namespace ridgemere
