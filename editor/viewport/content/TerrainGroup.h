#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "editor/base/JobRunner.h"
#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/sculpt/Chisel.h"
#include "editor/sculpt/ChiselUpdate.h"
#include "editor/viewport/camera/InputTracker.h"
#include "editor/viewport/content/ChunkLevelRefresh.h"
#include "editor/viewport/content/TerrainMeshes.h"
#include "editor/viewport/label/SdfFont.h"
#include "editor/viewport/label/SizeLabel.h"
#include "editor/viewport/widget/ContentSlot.h"

namespace ridgemere {

class CameraRig;
class InputTrackerEvents;

// The chisel settings of a sculpt step, from the sculpting and brush stores.
SculptSettings sculptSettings(const SculptingState& state, const BrushState& brush);

// The stores the terrain member reads: the label's size and Ctrl-to-apply, the chisel, and the
// scene graph its chunks go into.
struct TerrainStores {
    SettingsStore& settings;
    SculptingStore& sculpting;
    BrushStore& brush;
    SceneGraphStore& sceneGraph;
};

// The terrain member of the scene: the size label, the document's chunks and the chisel brush,
// with the input records and the per-frame chisel update, which sculpts the document's chunks
// and tells it where strokes begin and end. The label and the brush hang in `group()`; the
// chunks go straight into the scene root.
class TerrainGroup {
  public:
    // A null font leaves the label out. Unless the context has no drawing surface, pointer
    // moves are taken over the surface and keys and buttons anywhere in its window.
    // `built` is told once the chunks of a finished build are all shown.
    TerrainGroup(TerrainStores stores, TerrainDocument& document, ContentContext& content,
                 std::shared_ptr<const SdfFont> font, TerrainMeshes::Built built);
    ~TerrainGroup();
    TerrainGroup(const TerrainGroup&) = delete;
    TerrainGroup& operator=(const TerrainGroup&) = delete;

    // The camera and controls that the chisel update aims with and switches; until then the
    // update runs in move mode.
    void setCameraRig(CameraRig* rig) { rig_ = rig; }
    // An inactive terrain is out of view (an imported scene shows): the chisel neither shows
    // nor sculpts, and the controls are the user's whatever Ctrl says.
    void setActive(bool active) { active_ = active; }
    bool active() const { return active_; }

    const std::shared_ptr<Group>& group() const { return group_; }
    SizeLabel* label() const { return label_.get(); }
    TerrainMeshes& meshes() { return *meshes_; }
    const ChunkList& chunkList() const { return document_.chunks(); }
    const std::shared_ptr<Chisel>& chisel() const { return chisel_; }
    ChiselUpdate& chiselUpdate() { return update_; }
    ChiselUpdate::Outcome lastOutcome() const { return lastOutcome_; }

    // Told on the UI thread when a stroke begins and when it ends, with the chunks it wrote
    // (StrokeEvent): one stroke is one user action. One listener; a new one replaces the old.
    void setStrokeListener(StrokeListener listener) { strokeListener_ = std::move(listener); }
    // Waits for the hierarchy rebuilds under way and takes them over now (tests; the event
    // loop does this by itself).
    void finishRebuilds() {
        rebuilds_.waitUntilIdle();
        rebuilds_.deliverNow();
    }
    // The chunks' detail levels, built again where they no longer fit: the few nearest the
    // eye by each frame, the rest away from the UI thread.
    ChunkLevelRefresh& levelRefresh() { return levelRefresh_; }

    // The records the input tracker writes and the chisel update reads.
    InputTracker& input() { return tracker_; }
    const glm::vec2& pointer() const { return pointer_; }
    const ButtonRecord& mainButton() const { return mainButton_; }
    const KeyRecord& ctrlKey() const { return ctrlKey_; }

  private:
    void updateChisel(RenderContext& render, double seconds);
    void documentChanged(const DocumentChange& change);
    // Steps only refit the chunks' hierarchies; once a stroke ends they are rebuilt away from
    // the UI thread and taken over between frames.
    void rebuildHierarchies(const std::vector<std::size_t>& chunks);

    TerrainStores stores_;
    TerrainDocument& document_;
    RenderContext& render_;
    std::shared_ptr<Group> group_;
    std::unique_ptr<SizeLabel> label_;
    std::shared_ptr<Chisel> chisel_;
    ChiselUpdate update_;
    ChiselUpdate::Outcome lastOutcome_ = ChiselUpdate::Outcome::Idle;
    CameraRig* rig_ = nullptr;
    bool active_ = true;

    glm::vec2 pointer_{-1.0f, -1.0f};
    ButtonRecord mainButton_{0, false};
    KeyRecord ctrlKey_{"control", false};
    InputTracker tracker_;
    std::unique_ptr<InputTrackerEvents> trackerEvents_;

    std::unique_ptr<TerrainMeshes> meshes_;
    Subscription documentSubscription_;
    Subscription labelSubscription_;
    Subscription sculptingSubscription_;
    Remover removeUpdate_;
    StrokeListener strokeListener_;
    bool stroking_ = false;
    ChunkLevelRefresh levelRefresh_;
    std::shared_ptr<std::atomic<bool>> cancelRebuilds_ = std::make_shared<std::atomic<bool>>(false);
    // Last: its follow-ups may still be queued while the members above go away.
    JobRunner rebuilds_;
};

}  // namespace ridgemere
