#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/base/JobRunner.h"
#include "editor/document/ChunkBuild.h"
#include "editor/document/EditHistory.h"
#include "editor/document/ProjectFile.h"
#include "editor/document/TerrainEdits.h"
#include "editor/state/Store.h"
#include "editor/state/Stores.h"

namespace ridgemere {

// The layers of the document that a change can touch.
enum class DocumentLayer { Heights };

// What one change of the document touched.
struct DocumentChange {
    enum class Kind {
        None,
        Built,     // a build appended `chunks` to the list (with none: it failed)
        Replaced,  // a new chunk list: a size or grid change, an undone one, an opened project;
                   // `chunks` are those of it given surfaces of their own
        Surfaces,  // an undo, a redo or a replacement gave `chunks` other surfaces
        Stroke,    // a stroke ended; its steps wrote `chunks`
    };
    Kind kind = Kind::None;
    DocumentLayer layer = DocumentLayer::Heights;
    std::vector<std::size_t> chunks;
};

// What the document publishes. The chunk list is never changed in place: every change of it is
// a new list.
struct DocumentState {
    std::shared_ptr<const ChunkList> chunks = std::make_shared<const ChunkList>();
    TerrainBuildProgress build;
    // Names the edits done (EditHistory::stateId): equal ids, the same terrain.
    std::uint64_t stateId = 0;
    DocumentChange change;  // what the latest notification changed
};

// Read-only for everyone but the document; made with a state of its own, it shows that state
// for good (panels under test).
class DocumentStore : public Store<DocumentState> {
  public:
    explicit DocumentStore(DocumentState initial = {}) : Store(std::move(initial)) {}

  private:
    friend class TerrainDocument;
    using Store<DocumentState>::set;
};

// The terrain being made: its chunks and their builds, the edit history and the recording of
// strokes. It exists before any view and never waits for one; views observe store() and call
// it. Built on construction and again on every change of the settings' geometrySize or
// geometryGridSize, as one history step; one step per stroke (beginStroke to endStroke), per
// opened project and per surface replacement. Undo and redo wait while a build is under way
// or a stroke is held. Used on the UI thread only.
class TerrainDocument {
  public:
    explicit TerrainDocument(SettingsStore& settings,
                             std::size_t historyBudget = EditHistory::kDefaultBudget);
    ~TerrainDocument();
    TerrainDocument(const TerrainDocument&) = delete;
    TerrainDocument& operator=(const TerrainDocument&) = delete;

    DocumentStore& store() { return store_; }
    const DocumentState& state() const { return store_.state(); }
    const ChunkList& chunks() const { return *store_.state().chunks; }
    TerrainShape shape() const;
    bool building() const { return build_.running(); }
    // Builds started so far, the first one included.
    std::size_t buildCount() const { return buildCount_; }

    void beginStroke();
    void endStroke();
    bool stroking() const { return stroke_.active(); }

    bool undo();
    bool redo();
    // Shows an opened project in place of the terrain, as one step.
    void open(LoadedProject project);
    // Puts one surface made elsewhere in place of every chunk's own (see swapChunkSurfaces), as
    // one step of the chunks it changed; a stroke held meanwhile goes on as a step of its own.
    // Throws, changing nothing and recording nothing, when the surfaces do not fit the chunks
    // (std::invalid_argument) or while the terrain is being built (std::logic_error).
    void replaceSurfaces(std::vector<ChunkSurface> surfaces);

    const EditHistory& history() const { return history_; }
    // A build under way or a stroke held: undo, redo and saving wait.
    bool busy() const { return stroking() || building(); }

    // Waits for the build under way and takes every chunk over now (tests, benchmarks).
    void finishBuild() { build_.finishNow(); }
    // Waits until every step's surfaces are packed (tests, benchmarks); the packing otherwise
    // lands between frames.
    void finishPacking();

  private:
    // Builds the settings' terrain anew; with the shape of the one it replaces, as a step.
    void rebuild(std::optional<TerrainShape> previous);
    // Publishes a new chunk list (never the old one changed) and what changed.
    void publish(std::shared_ptr<const ChunkList> chunks, TerrainBuildProgress build,
                 DocumentChange change);
    void publishChange(DocumentChange change);
    // Makes that list the terrain and its shape the settings', without building anew; the
    // caller publishes the list returned.
    std::shared_ptr<const ChunkList> adopt(ChunkList chunks, TerrainShape shape);
    void takeOver(std::vector<std::shared_ptr<TerrainChunk>> batch);
    void record(EditStep step, DocumentChange change);
    bool travel(bool (EditHistory::*move)(const EditHistory::Exchange&));
    // Exchanges the step with the terrain; a whole-terrain step puts a new list into `list`.
    DocumentChange exchange(EditStep& step, std::shared_ptr<const ChunkList>& list);
    void recordReplacement(std::vector<ChunkSurface> surfaces);
    // Packs the live surfaces of the step of that id away from the UI thread.
    void packLater(std::uint64_t id);

    SettingsStore& settings_;
    DocumentStore store_;
    EditHistory history_;
    StrokeRecorder stroke_;
    std::size_t buildCount_ = 0;
    bool adopting_ = false;
    ChunkBuild build_;
    Subscription sizeSubscription_;
    JobRunner packing_;  // last: its deliveries use the others
};

}  // namespace ridgemere
