#include "editor/viewport/content/TerrainGroup.h"

#include <QRectF>
#include <QWidget>

#include "editor/base/Parallel.h"
#include "editor/viewport/camera/CameraRig.h"
#include "editor/viewport/camera/InputTrackerEvents.h"

namespace ridgemere {

SculptSettings sculptSettings(const SculptingState& state, const BrushState& brush) {
    SculptSettings settings;
    settings.chiselEffect = state.chiselEffect;
    settings.chiselSize = state.chiselSize;
    settings.chiselHardness = state.chiselHardness;
    settings.chiselStrength = state.chiselStrength;
    settings.softEdge = brush.softEdge;
    settings.xAxis = state.xAxis;
    settings.yAxis = state.yAxis;
    settings.zAxis = state.zAxis;
    return settings;
}

namespace {

ChiselLook chiselLook(const SculptingState& state) {
    return {state.chiselSize, state.chiselHardness, state.chiselStrength};
}

}  // namespace

TerrainGroup::TerrainGroup(TerrainStores stores, TerrainDocument& document, ContentContext& content,
                           std::shared_ptr<const SdfFont> font, TerrainMeshes::Built built)
    : stores_(stores),
      document_(document),
      render_(content.render()),
      group_(std::make_shared<Group>()),
      chisel_(std::make_shared<Chisel>(chiselLook(stores.sculpting.state()))),
      tracker_(&pointer_, {&mainButton_}, {&ctrlKey_}),
      levelRefresh_([render = &content.render()] { render->requestFrame(); }) {
    group_->name = "terrain";

    if (font) {
        label_ = std::make_unique<SizeLabel>(std::move(font));
        label_->setGeometrySize(stores_.settings.state().geometrySize);
        group_->add(label_->mesh());
        labelSubscription_ = stores_.settings.observe(
            &SettingsState::geometrySize, [this](double size) { label_->setGeometrySize(size); });
    }

    meshes_ = std::make_unique<TerrainMeshes>(document_, stores_.sceneGraph, std::move(built));
    documentSubscription_ = document_.store().subscribe(
        [this](const DocumentState& now, const DocumentState&) { documentChanged(now.change); });

    group_->add(chisel_);
    update_.setStrokeListener([this](const StrokeEvent& event) {
        stroking_ = event.kind == StrokeEvent::Kind::Began;
        if (event.kind == StrokeEvent::Kind::Ended && !event.chunks.empty()) {
            rebuildHierarchies(event.chunks);
        }
        if (strokeListener_) {
            strokeListener_(event);
        }
    });
    sculptingSubscription_ =
        stores_.sculpting.subscribe([this](const SculptingState& now, const SculptingState&) {
            chisel_->setLook(chiselLook(now));
        });

    if (QWidget* surface = content.render().surface()) {
        surface->setMouseTracking(true);
        trackerEvents_ = std::make_unique<InputTrackerEvents>(
            tracker_, surface->window(), surface, [surface] { return QRectF(surface->rect()); });
    }
    // Pointer moves ask for frames over the surface; one the throttle holds back lands after
    // this frame, so the brush asks for another to reach it.
    removeUpdate_ = content.onFrame(
        [this](RenderContext& render, double seconds) {
            updateChisel(render, seconds);
            // During a stroke as well: the chunks a step wrote are drawn from fitting levels
            // near the eye, and in full elsewhere until the rest are built.
            levelRefresh_.refreshForFrame(document_.chunks(), render.camera()->worldPosition());
            // So does a stroke whose path is not yet sculpted all along, or whose pointer is
            // held still.
            if (tracker_.pointerHeld() || update_.wantsFrame()) {
                render.requestFrame();
            }
        },
        0);
}

TerrainGroup::~TerrainGroup() {
    cancelRebuilds_->store(true);
    if (removeUpdate_) {
        removeUpdate_();
    }
    trackerEvents_.reset();
    documentSubscription_.reset();
    meshes_.reset();
    group_->removeFromParent();
}

void TerrainGroup::documentChanged(const DocumentChange& change) {
    switch (change.kind) {
        case DocumentChange::Kind::Replaced:
            update_.terrainRebuilt();
            [[fallthrough]];
        case DocumentChange::Kind::Surfaces:
            // Shown from the next frame; their hierarchies, only refitted, are built again.
            render_.requestFrame();
            rebuildHierarchies(change.chunks);
            break;
        case DocumentChange::Kind::None:
        case DocumentChange::Kind::Built:
        case DocumentChange::Kind::Stroke:
            break;
    }
}

void TerrainGroup::rebuildHierarchies(const std::vector<std::size_t>& chunks) {
    struct Rebuild {
        std::weak_ptr<TerrainChunk> chunk;
        std::uint64_t builds = 0;  // the chunk's full builds at the snapshot
        TerrainChunk::RebuiltHierarchy result;
    };
    if (chunks.empty()) {
        return;
    }
    const ChunkList& list = document_.chunks();
    auto rebuilds = std::make_shared<std::vector<Rebuild>>();
    auto snapshots = std::make_shared<std::vector<std::shared_ptr<const Geometry>>>();
    for (const std::size_t i : chunks) {
        if (i < list.size() && list[i]) {
            rebuilds->push_back({list[i], list[i]->hierarchyBuilds(), {}});
            // Costs nothing unless the chunk is written before the rebuild is taken over.
            snapshots->push_back(list[i]->geometry);
        }
    }
    auto cancel = cancelRebuilds_;
    rebuilds_.start("Rebuilding the sculpted chunks' hierarchies", [this, rebuilds, snapshots,
                                                                    cancel](JobContext& job) {
        parallelFor(rebuilds->size(), [&](std::size_t i, int) {
            if (!cancel->load()) {
                (*rebuilds)[i].result = TerrainChunk::buildHierarchyFor(std::move((*snapshots)[i]));
            }
        });
        job.deliver([this, rebuilds, cancel] {
            if (cancel->load()) {
                return;
            }
            for (Rebuild& rebuild : *rebuilds) {
                const auto chunk = rebuild.chunk.lock();
                if (chunk && rebuild.result.hierarchy &&
                    chunk->hierarchyBuilds() == rebuild.builds) {
                    chunk->adoptHierarchy(std::move(rebuild.result));
                }
            }
            // Begun now, the levels are likely ready before the next frame wants them.
            if (!stroking_) {
                levelRefresh_.refresh(document_.chunks());
            }
        });
    });
}

void TerrainGroup::updateChisel(RenderContext& render, double seconds) {
    ChiselFrame frame;
    frame.seconds = seconds;
    frame.ctrlToApply = stores_.settings.state().ctrlToApply;
    // Out of view the chisel is in move mode whatever Ctrl says: it neither shows nor starts a
    // stroke, and the controls are the user's. Steps that a stroke begun in view still owes run.
    frame.ctrlHeld = active_ ? ctrlKey_.value : !frame.ctrlToApply;
    frame.mainButtonHeld = mainButton_.value;
    frame.pointer = pointer_;
    frame.chunks = &document_.chunks();
    frame.brush = chisel_.get();
    frame.sculpt = sculptSettings(stores_.sculpting.state(), stores_.brush.state());
    bool controlsEnabled = false;
    if (rig_ != nullptr) {
        frame.camera = rig_->camera().get();
        controlsEnabled = rig_->controls().enabled();
        frame.controlsEnabled = &controlsEnabled;
    }
    // Stroke boundaries for the undo history: a stroke runs from press to release, and on
    // while the steps its path owes still run; a new press has them run at once.
    if (frame.mainButtonHeld && update_.finishing()) {
        update_.finishStroke(frame);
        document_.endStroke();
    }
    if (frame.mainButtonHeld) {
        document_.beginStroke();
    }
    lastOutcome_ = update_.update(frame);
    if (!frame.mainButtonHeld && !update_.inStroke()) {
        document_.endStroke();
    }
    if (rig_ != nullptr) {
        if (controlsEnabled && !rig_->controls().enabled()) {
            // The controls ran before this update, so a glide held while they were off
            // resumes only in the next frame.
            render.requestFrame();
        }
        rig_->controls().setEnabled(controlsEnabled);
    }
}

}  // namespace ridgemere
