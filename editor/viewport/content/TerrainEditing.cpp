/*
 * Turns terrain edits into undo steps and plays them back. Strokes and surface replacements end in
 * recordChunks(), while size changes and opened projects record the whole terrain. A step is
 * exchanged with the terrain rather than copied onto it, so the same step serves undo and then
 * redo. After each recording or exchange, packLater() packs the step's surfaces on a worker and
 * puts the result back by the step's id.
 */
#include "editor/viewport/content/TerrainEditing.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ridgemere {

namespace {

// Leaves wholeTerrain false even for a whole-terrain step; exchange() relies on this to learn
// which chunks it restored.
TerrainChange changeOf(const EditStep& step) {
    TerrainChange change;
    for (const ChunkRecord& record : step.chunks) {
        change.chunks.push_back(record.chunk);
    }
    return change;
}

// A whole terrain as a step: its shape and every chunk no longer flat.
EditStep wholeTerrainStep(TerrainShape shape, const ChunkList& chunks) {
    EditStep step;
    step.wholeTerrain = true;
    step.shape = shape;
    step.chunks = sculptedChunks(chunks);
    return step;
}

}  // namespace

TerrainEditing::TerrainEditing(SettingsStore& settings, std::shared_ptr<ChunkList>& chunksRef,
                               std::size_t historyBudget)
    : settings_(settings), chunksRef_(chunksRef), history_(historyBudget) {}

TerrainShape TerrainEditing::shape() const {
    return {settings_.state().geometrySize, settings_.state().geometryGridSize};
}

// Without a chunk owner the terrain counts as busy, so undo and redo do nothing until setChunks()
// has been called.
bool TerrainEditing::busy() const {
    return stroke_.active() || chunks_ == nullptr || chunks_->building();
}

void TerrainEditing::beforeChiselUpdate(bool mainButtonHeld) {
    // Later updates of the same press find the stroke active and do not restart it. A button held
    // through a build begins its stroke at the first update after it.
    if (mainButtonHeld && !stroke_.active() && chunks_ != nullptr && !chunks_->building()) {
        stroke_.begin(*chunksRef_);
    }
}

void TerrainEditing::afterChiselUpdate(bool stroking) {
    if (stroking || !stroke_.active()) {
        return;
    }
    // A stroke for which the recorder returns no step leaves no trace in the history.
    if (auto step = stroke_.finish(*chunksRef_, shape())) {
        recordChunks(std::move(*step));
    }
}

void TerrainEditing::recordChunks(EditStep step) {
    // Read before the step is moved into the history.
    TerrainChange change = changeOf(step);
    history_.record(std::move(step));
    packLater(history_.stateId());
    notify(std::move(change));
}

void TerrainEditing::terrainReplacing(const ChunkList& old, double size, double grid) {
    stroke_.cancel();
    // Uses the size and grid handed in, because the settings already hold the new ones and shape()
    // would describe the wrong terrain. The stroke is dropped, as its chunks are about to go.
    history_.record(wholeTerrainStep({size, grid}, old));
    packLater(history_.stateId());
    notify({true, {}});
}

void TerrainEditing::openProject(LoadedProject project) {
    if (chunks_ == nullptr) {
        throw std::logic_error("no terrain to open a project into");
    }
    stroke_.cancel();
    // Taken before adopt(), which releases the current list and changes the settings that shape()
    // reads. adopt() does not trigger `replacing`, so the step is recorded here.
    EditStep step = wholeTerrainStep(shape(), *chunksRef_);
    chunks_->adopt(std::move(project.chunks), project.shape.size, project.shape.grid);
    history_.record(std::move(step));
    packLater(history_.stateId());
    notify({true, {}});
}

void TerrainEditing::replaceSurfaces(std::vector<ChunkSurface> surfaces) {
    if (chunks_ == nullptr || chunks_->building()) {
        throw std::logic_error("the terrain is still being built");
    }
    // A stroke held meanwhile: what it did so far is a step before this one, the rest one after.
    const bool strokeHeld = stroke_.active();
    if (strokeHeld) {
        afterChiselUpdate(false);
    }
    // The exception is held back so that an interrupted stroke can begin again before the caller
    // sees the failure.
    std::exception_ptr failure;
    try {
        recordReplacement(std::move(surfaces));
    } catch (...) {
        failure = std::current_exception();
    }
    if (strokeHeld) {
        stroke_.begin(*chunksRef_);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TerrainEditing::recordReplacement(std::vector<ChunkSurface> surfaces) {
    // Recorded the way a stroke is: the chunks whose geometry the swap replaced are the step.
    StrokeRecorder replacement;
    replacement.begin(*chunksRef_);
    auto previous = swapChunkSurfaces(*chunksRef_, std::move(surfaces));
    std::optional<EditStep> step;
    try {
        step = replacement.finish(*chunksRef_, shape());
    } catch (...) {
        swapChunkSurfaces(*chunksRef_, std::move(previous));  // no change without its step
        throw;
    }
    if (step) {
        notifySurfaces(changeOf(*step));
        recordChunks(std::move(*step));
    }
}

bool TerrainEditing::undo() {
    return travel(&EditHistory::undo);
}

bool TerrainEditing::redo() {
    return travel(&EditHistory::redo);
}

bool TerrainEditing::travel(bool (EditHistory::*move)(const EditHistory::Exchange&)) {
    TerrainChange change;
    std::uint64_t exchanged = 0;
    const auto exchangeStep = [&](EditStep& step) {
        change = exchange(step);
        exchanged = history_.stateId();  // an undo exchanges the step that is done now
    };
    // The busy test comes first, so a refused undo or redo does not move the history.
    if (busy() || !(history_.*move)(exchangeStep)) {
        return false;
    }
    // The exchanged step now holds surfaces fresh from the terrain and needs packing. With steps 1
    // and 2 done, an undo exchanges 2 and ends at 1, so the id noted during the exchange is
    // needed; a redo ends at 2, the step it exchanged.
    packLater(move == &EditHistory::redo ? history_.stateId() : exchanged);
    if (!change.wholeTerrain) {
        // A whole-terrain exchange has already told this listener, with the chunks it restored.
        notifySurfaces(change);
    }
    notify(std::move(change));
    return true;
}

TerrainChange TerrainEditing::exchange(EditStep& step) {
    if (!step.wholeTerrain) {
        exchangeSurfaces(*chunksRef_, step);
        return changeOf(step);
    }
    // Everything that can fail comes before the terrain is replaced.
    auto fresh = buildTerrainChunks(step.shape.size, step.shape.grid);
    restoreChunks(*fresh, step.chunks);
    const TerrainChange restored = changeOf(step);
    // Captures the terrain being left, before adopt() replaces it; it then takes the step's place
    // for the opposite move.
    EditStep current = wholeTerrainStep(shape(), *chunksRef_);
    chunks_->adopt(std::move(*fresh), step.shape.size, step.shape.grid);
    step = std::move(current);
    notifySurfaces(restored);
    return {true, {}};
}

void TerrainEditing::notifySurfaces(const TerrainChange& change) {
    if (surfacesChanged_) {
        surfacesChanged_(change.chunks);
    }
}

void TerrainEditing::packLater(std::uint64_t id) {
    const EditStep* step = history_.find(id);
    // The step may no longer be in the history, or may be packed already.
    if (step == nullptr || step->packed()) {
        return;
    }
    // Shared ownership keeps these geometries alive while the worker reads them, whatever happens
    // to the step meanwhile.
    auto live = std::make_shared<std::vector<std::shared_ptr<Geometry>>>(liveSurfaces(*step));
    packing_.start("Packing an undo step", [this, id, live](JobContext& job) {
        auto packed =
            std::make_shared<std::vector<PackedSurface>>(packSurfaces(*live, &job.cancelFlag()));
        job.throwIfCancelled();
        job.deliver([this, id, live, packed] {
            // Looks the step up again by id, since the history may have changed while the worker
            // was packing.
            history_.revise(id,
                            [&](EditStep& step) { settlePacked(step, *live, std::move(*packed)); });
        });
    });
}

void TerrainEditing::finishPacking() {
    packing_.waitUntilIdle();
    // The finished jobs have only queued their results; this puts them into the history now.
    packing_.deliverNow();
}

void TerrainEditing::notify(TerrainChange change) {
    if (listener_) {
        listener_(change);
    }
}

}  // namespace ridgemere
