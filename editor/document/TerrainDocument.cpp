/*
 * Keeps the current terrain as a published list of chunks and turns strokes, size changes, opened
 * projects and surface swaps into history steps. Such a change is recorded first, its live
 * surfaces are queued for packing on a worker, and then the store is published with the state id
 * the history has by then. Undo and redo take a step from the history and exchange its content
 * with the terrain, so the same step leads back again. Builds deliver their chunks in batches,
 * each appended to a copy of the list. Undo, redo and new strokes are refused while a build runs.
 */
#include "editor/document/TerrainDocument.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "editor/base/Log.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

namespace {

std::vector<std::size_t> chunksOf(const EditStep& step) {
    std::vector<std::size_t> chunks;
    chunks.reserve(step.chunks.size());
    for (const ChunkRecord& record : step.chunks) {
        chunks.push_back(record.chunk);
    }
    return chunks;
}

// A whole terrain as a step: its shape and every chunk no longer flat.
EditStep wholeTerrainStep(TerrainShape shape, const ChunkList& chunks) {
    EditStep step;
    step.wholeTerrain = true;
    step.shape = shape;
    // Flat chunks are left out because building from the shape alone brings them back.
    step.chunks = sculptedChunks(chunks);
    return step;
}

// The progress of a list that came complete: one of 16 chunks counts as 16 built of 16.
TerrainBuildProgress builtProgress(const ChunkList& chunks) {
    return {chunks.size(), chunks.size()};
}

}  // namespace

TerrainDocument::TerrainDocument(SettingsStore& settings, std::size_t historyBudget)
    : settings_(settings),
      history_(historyBudget),
      build_(
          {[this](std::vector<std::shared_ptr<TerrainChunk>> batch) { takeOver(std::move(batch)); },
           {},  // the last batch tells it: the build no longer runs then
           [this](const std::string& error) {
               logError("Failed to build the terrain: " + error);
               publishChange({DocumentChange::Kind::Built, DocumentLayer::Heights, {}});
           }}) {
    // One subscription for both fields, so that nothing but a real change rebuilds.
    sizeSubscription_ =
        settings_.subscribe([this](const SettingsState& now, const SettingsState& previous) {
            const bool resized = now.geometrySize != previous.geometrySize ||
                                 now.geometryGridSize != previous.geometryGridSize;
            // adopt() writes these two fields for a terrain that already exists, and a build
            // started here would replace it.
            if (resized && !adopting_) {
                // The settings hold the new size by now, so the shape of the terrain being
                // replaced has to come from the previous state.
                rebuild(TerrainShape{previous.geometrySize, previous.geometryGridSize});
            }
        });
    // Without a previous shape no step is recorded, so the first terrain cannot be undone into
    // nothing.
    rebuild(std::nullopt);
}

// The subscription goes first, so that no settings change can start another build after the
// cancel. The build's callbacks use this object and must not run past this point.
TerrainDocument::~TerrainDocument() {
    sizeSubscription_.reset();
    build_.cancel();
}

TerrainShape TerrainDocument::shape() const {
    return {settings_.state().geometrySize, settings_.state().geometryGridSize};
}

// The state id is read from the history here, so callers have to record or move the history before
// they publish.
void TerrainDocument::publish(std::shared_ptr<const ChunkList> chunks, TerrainBuildProgress build,
                              DocumentChange change) {
    store_.set([&](DocumentState& state) {
        state.chunks = std::move(chunks);
        state.build = build;
        state.stateId = history_.stateId();
        state.change = std::move(change);
    });
}

// Keeps the same list pointer: for changes inside the chunks, or of the build, that leave the list
// itself as it is.
void TerrainDocument::publishChange(DocumentChange change) {
    publish(store_.state().chunks, store_.state().build, std::move(change));
}

void TerrainDocument::rebuild(std::optional<TerrainShape> previous) {
    // The stroke's snapshot belongs to the list about to go. What the stroke has drawn so far is
    // not lost, since the whole-terrain step below takes the chunks as they are now.
    stroke_.cancel();
    if (previous) {
        // The terrain being replaced, finished or still being built, is the step.
        history_.record(wholeTerrainStep(*previous, chunks()));
        packLater(history_.stateId());
    }
    ++buildCount_;
    const TerrainShape next = shape();
    TerrainBuildProgress progress;
    try {
        build_.start(next.size, next.grid);
        progress = {0, chunkCount(next.size, next.grid)};
    } catch (const std::exception& error) {
        // The progress keeps its default and the empty list is still published, so a failed start
        // leaves no chunks of the old size on show.
        build_.cancel();
        logError(std::string("Failed to build the terrain: ") + error.what());
    }
    // Published at once, so that nothing reads the old chunks while the new ones come.
    publish(std::make_shared<const ChunkList>(), progress,
            {DocumentChange::Kind::Replaced, DocumentLayer::Heights, {}});
}

// Copies the list, which copies pointers and not chunks, because a published list must not change
// under its observers. With 8 chunks present, a batch of 3 is announced as chunks 8, 9 and 10, and
// the progress then says 11 built.
void TerrainDocument::takeOver(std::vector<std::shared_ptr<TerrainChunk>> batch) {
    auto list = std::make_shared<ChunkList>(chunks());
    DocumentChange change{DocumentChange::Kind::Built, DocumentLayer::Heights, {}};
    change.chunks.reserve(batch.size());
    for (auto& chunk : batch) {
        // The size before the push is the index the chunk is about to get.
        change.chunks.push_back(list->size());
        list->push_back(std::move(chunk));
    }
    TerrainBuildProgress progress = store_.state().build;
    progress.built = list->size();
    publish(std::move(list), progress, std::move(change));
}

// Cancels the build first, or a late batch would be appended to the adopted list. The settings
// change before the caller publishes, so settings observers still see the old list in the store.
std::shared_ptr<const ChunkList> TerrainDocument::adopt(ChunkList chunks, TerrainShape shape) {
    build_.cancel();
    stroke_.cancel();
    adopting_ = true;
    // Clears the flag on every way out, also when a settings observer throws; left set, it would
    // stop all later size changes from building.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{adopting_};
    settings_.set([&](SettingsState& s) {
        s.geometrySize = shape.size;
        s.geometryGridSize = shape.grid;
    });
    ++buildCount_;
    return std::make_shared<const ChunkList>(std::move(chunks));
}

void TerrainDocument::beginStroke() {
    // A second press keeps the first snapshot. During a build the list still grows, and a snapshot
    // of it would no longer match at the release.
    if (!stroke_.active() && !building()) {
        stroke_.begin(chunks());
    }
}

void TerrainDocument::endStroke() {
    if (!stroke_.active()) {
        return;
    }
    if (auto step = stroke_.finish(chunks(), shape())) {
        // Read before the step is moved into the history.
        auto touched = chunksOf(*step);
        record(std::move(*step),
               {DocumentChange::Kind::Stroke, DocumentLayer::Heights, std::move(touched)});
    }
}

// The order matters: recording gives the step its state id, the packing finds the step by that id,
// and the publishing shows it.
void TerrainDocument::record(EditStep step, DocumentChange change) {
    history_.record(std::move(step));
    packLater(history_.stateId());
    publishChange(std::move(change));
}

void TerrainDocument::open(LoadedProject project) {
    stroke_.cancel();
    // Has to come before adopt(), which changes the settings that shape() reads.
    history_.record(wholeTerrainStep(shape(), chunks()));
    packLater(history_.stateId());
    auto list = adopt(std::move(project.chunks), project.shape);
    publish(list, builtProgress(*list),
            {DocumentChange::Kind::Replaced, DocumentLayer::Heights, {}});
}

void TerrainDocument::replaceSurfaces(std::vector<ChunkSurface> surfaces) {
    if (building()) {
        throw std::logic_error("the terrain is still being built");
    }
    // A stroke held meanwhile: what it did so far is a step before this one, the rest one after.
    const bool strokeHeld = stroke_.active();
    if (strokeHeld) {
        endStroke();
    }
    // The error is held back until the stroke has begun again, so that a failed replacement does
    // not end the stroke the user is still holding.
    std::exception_ptr failure;
    try {
        recordReplacement(std::move(surfaces));
    } catch (...) {
        failure = std::current_exception();
    }
    if (strokeHeld) {
        stroke_.begin(chunks());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TerrainDocument::recordReplacement(std::vector<ChunkSurface> surfaces) {
    // Recorded the way a stroke is: the chunks whose geometry the swap replaced are the step.
    StrokeRecorder replacement;
    replacement.begin(chunks());
    // The recorder holds the geometries from before the swap, so it sees the swapped chunks by
    // their changed pointers, as it does for a stroke.
    auto previous = swapChunkSurfaces(chunks(), std::move(surfaces));
    std::optional<EditStep> step;
    try {
        step = replacement.finish(chunks(), shape());
    } catch (...) {
        swapChunkSurfaces(chunks(), std::move(previous));  // no change without its step
        throw;
    }
    // If no chunk got another geometry there is no step, and nothing is recorded or published.
    if (step) {
        auto changed = chunksOf(*step);
        record(std::move(*step),
               {DocumentChange::Kind::Surfaces, DocumentLayer::Heights, std::move(changed)});
    }
}

bool TerrainDocument::undo() {
    return travel(&EditHistory::undo);
}

bool TerrainDocument::redo() {
    return travel(&EditHistory::redo);
}

// The history picks the step and calls back with it. If there is none to move to, the callback's
// results stay unused and nothing is published.
bool TerrainDocument::travel(bool (EditHistory::*move)(const EditHistory::Exchange&)) {
    if (busy()) {
        return false;
    }
    // Remains the published list for a step of surfaces, while exchange() puts a new one here for
    // a whole terrain. Comparing the pointers further down tells the two apart.
    std::shared_ptr<const ChunkList> list = store_.state().chunks;
    DocumentChange change;
    std::uint64_t exchanged = 0;
    const auto exchangeStep = [&](EditStep& step) {
        change = exchange(step, list);
        exchanged = history_.stateId();  // an undo exchanges the step that is done now
    };
    if (!(history_.*move)(exchangeStep)) {
        return false;
    }
    // The exchange left live surfaces in the step, so it is packed anew. Between states 6 and 7 it
    // is step 7 both ways: an undo noted 7 before the move, a redo reads 7 after it.
    packLater(move == &EditHistory::redo ? history_.stateId() : exchanged);
    const TerrainBuildProgress progress =
        list == store_.state().chunks ? store_.state().build : builtProgress(*list);
    publish(std::move(list), progress, std::move(change));
    return true;
}

// Is its own inverse: what the terrain held goes into the step, so undo and redo both use it.
DocumentChange TerrainDocument::exchange(EditStep& step, std::shared_ptr<const ChunkList>& list) {
    if (!step.wholeTerrain) {
        exchangeSurfaces(chunks(), step);
        return {DocumentChange::Kind::Surfaces, DocumentLayer::Heights, chunksOf(step)};
    }
    // Everything that can fail comes before the terrain is replaced.
    auto fresh = buildTerrainChunks(step.shape.size, step.shape.grid);
    restoreChunks(*fresh, step.chunks);
    auto restored = chunksOf(step);
    // Taken while the settings and the list are still the old ones; adopt() changes the shape.
    EditStep current = wholeTerrainStep(shape(), chunks());
    list = adopt(std::move(*fresh), step.shape);
    step = std::move(current);
    return {DocumentChange::Kind::Replaced, DocumentLayer::Heights, std::move(restored)};
}

// Starts from an id and not from the step's address, because the history may drop or exchange the
// step while the worker runs. The shared pointers in the live list keep the geometries alive for
// the worker meanwhile.
void TerrainDocument::packLater(std::uint64_t id) {
    const EditStep* step = history_.find(id);
    if (step == nullptr || step->packed()) {
        return;
    }
    auto live = std::make_shared<std::vector<std::shared_ptr<Geometry>>>(liveSurfaces(*step));
    packing_.start("Packing an undo step", [this, id, live](JobContext& job) {
        auto packed =
            std::make_shared<std::vector<PackedSurface>>(packSurfaces(*live, &job.cancelFlag()));
        // A cancelled packing returns an empty result, which must not be delivered.
        job.throwIfCancelled();
        job.deliver([this, id, live, packed] {
            history_.revise(id,
                            [&](EditStep& step) { settlePacked(step, *live, std::move(*packed)); });
        });
    });
}

// Waiting ends only the worker's part. The packed surfaces reach their steps when the deliveries
// run, so that comes second.
void TerrainDocument::finishPacking() {
    packing_.waitUntilIdle();
    packing_.deliverNow();
}

}  // namespace ridgemere
