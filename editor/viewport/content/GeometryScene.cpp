/*
 * Brings the 3D content up in a slot and takes it down again, and swaps it with an imported scene.
 * The slot's calls arrive through Content and lead to mountInto() and unmount(). Mounting has two
 * stages: the material switch and the font load start at once, while the terrain, camera and
 * lights wait in mountMembersWhenReady() until the font load has ended and a material is there.
 * context_ is set only while mounted, and showingImported_ outlasts a mount, so new members start
 * hidden if an import is on show.
 */
#include "editor/viewport/content/GeometryScene.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"
#include "editor/viewport/widget/Viewport.h"

namespace ridgemere {

// What the slot mounts: it hands the slot's calls to the scene while the scene lives.
class GeometryScene::Content : public ViewportContent {
  public:
    explicit Content(GeometryScene* scene) : scene_(scene) {}
    void mount(ContentContext& context) override {
        if (scene_ != nullptr) {
            scene_->mountInto(context);
        }
    }
    void unmount(ContentContext&) override {
        if (scene_ != nullptr) {
            scene_->unmount();
        }
    }
    // The slot may hold this object longer than the scene lives; from here on its calls do
    // nothing.
    void forget() { scene_ = nullptr; }

  private:
    GeometryScene* scene_;
};

std::string GeometryScene::fontResourceName() {
    return "font:" + std::string(kLabelFontPath);
}

GeometryScene::GeometryScene(ViewStores stores, TerrainDocument& document, AssetLookup assets,
                             QObject* parent)
    : QObject(parent),
      stores_(stores),
      document_(document),
      assets_(std::move(assets)),
      root_(std::make_shared<Group>()),
      lights_(std::make_shared<Group>()),
      matcaps_(std::make_unique<MatcapTextures>(assets_)) {
    root_->name = "GeometryScene";
    lights_->name = "lights";
    // The material switch hears of the image first, because the mount check that follows asks it
    // for its current material.
    matcaps_->setLoadedCallback([this](const std::string& path) {
        if (materials_) {
            materials_->onTextureLoaded(path);
        }
        mountMembersWhenReady();
        requestFrame();
    });
}

GeometryScene::GeometryScene(ViewStores stores, TerrainDocument& document, Viewport& viewport,
                             AssetLookup assets, QObject* parent)
    : GeometryScene(stores, document, std::move(assets), parent) {
    viewport_ = &viewport;
    // A null viewport_ can mean a viewport that has died or one that never was. This flag tells
    // the two apart in the destructor.
    throughViewport_ = true;
    install(viewport.contentSlot());
}

GeometryScene::GeometryScene(ViewStores stores, TerrainDocument& document, ContentSlot& slot,
                             AssetLookup assets, QObject* parent)
    : GeometryScene(stores, document, std::move(assets), parent) {
    install(slot);
}

GeometryScene::~GeometryScene() {
    // The link is cut first, so that emptying the slot below does not call back into the scene.
    // The unmount() at the end then does the work, whether or not the slot is still there.
    content_->forget();
    // A viewport that went first took its slot with it, and unmounted the scene then.
    const bool slotAlive = slot_ != nullptr && (!throughViewport_ || viewport_);
    // The slot may have been given other content since, which must stay.
    if (slotAlive && slot_->content() == content_) {
        slot_->setContent(nullptr);
    }
    unmount();
}

void GeometryScene::install(ContentSlot& slot) {
    slot_ = &slot;
    content_ = std::make_shared<Content>(this);
    slot.setContent(content_);
}

void GeometryScene::mountInto(ContentContext& context) {
    context_ = &context;
    // The panel store is left out: switching a panel draws no frame.
    storeRedraw_ =
        std::make_unique<StoreRedraw>(context.render(), stores_.settings, stores_.sculpting,
                                      stores_.scene, document_.store(), stores_.sceneGraph);
    context.declare(root_);
    if (const auto& scene = stores_.sceneGraph.state().scene) {
        scene->add(root_);
    }
    materials_ = std::make_unique<TerrainMaterialSwitch>(
        stores_.settings, stores_.scene, *matcaps_, &context,
        [this](const std::shared_ptr<Material>& material) {
            // The switch may report a material before the terrain exists. mountMembers() then
            // fetches it with current().
            if (terrain_) {
                terrain_->meshes().setMaterial(material);
            }
        });

    // The font outlives an unmount, and a failed load also counts as done, so a later mount
    // neither loads nor waits again.
    if (fontDone_) {
        mountMembersWhenReady();
        return;
    }
    // Every mount that finds the font unfinished needs its own wait, since unmount() drops the one
    // before.
    fontWait_ = context.waitFor(fontResourceName());
    if (fontRequested_) {
        return;  // still loading from an earlier mount
    }
    fontRequested_ = true;
    // The job works on its own copy of the lookup and leaves the scene's members to the delivery.
    jobs_.start("Failed to load the label font", [this, assets = assets_](JobContext& job) {
        std::shared_ptr<const SdfFont> font;
        std::string error;
        try {
            const auto bytes = assets ? assets(kLabelFontPath) : std::nullopt;
            if (!bytes) {
                throw std::runtime_error("the program has no such font");
            }
            font = std::make_shared<SdfFont>(
                std::vector<std::uint8_t>(bytes->begin(), bytes->end()), kLabelCharacters);
        } catch (const std::exception& e) {
            error = e.what();
        }
        job.deliver([this, font, error] {
            if (!font) {
                // The label is for display only: the terrain comes up without it.
                logError("Failed to load the label font \"" + std::string(kLabelFontPath) +
                         "\": " + error);
            }
            fontLoaded(font);
        });
    });
}

// Takes down whatever exists, so it may run after a partial mount or a second time: the destructor
// calls it even when the slot has already unmounted the scene.
void GeometryScene::unmount() {
    replacedSubscription_.reset();
    lighting_.reset();
    if (terrain_) {
        // The terrain holds a plain pointer to the camera's rig, so it must let go before the
        // camera is destroyed.
        terrain_->setCameraRig(nullptr);
    }
    camera_.reset();
    terrain_.reset();
    materials_.reset();
    fontWait_ = ResourceWait();
    storeRedraw_.reset();
    root_->removeFromParent();
    if (context_ != nullptr) {
        context_->undeclare(root_.get());
        context_ = nullptr;
    }
}

void GeometryScene::requestFrame() {
    if (context_ != nullptr) {
        context_->render().requestFrame();
    }
}

void GeometryScene::fontLoaded(std::shared_ptr<const SdfFont> font) {
    font_ = std::move(font);
    fontDone_ = true;
    // The members are made before the wait ends, so that the slot does not show the content
    // without them when the font was the last thing missing.
    mountMembersWhenReady();
    fontWait_.ready();
}

void GeometryScene::mountMembersWhenReady() {
    // The font and the matcap image may arrive in either order, and whichever comes last passes
    // this test. Once terrain_ is set, further calls do nothing, such as those for images loaded
    // later.
    if (context_ != nullptr && !terrain_ && fontDone_ && materials_ && materials_->current()) {
        mountMembers();
    }
}

void GeometryScene::mountMembers() {
    ContentContext& context = *context_;
    // The material step after every build.
    const TerrainStores stores{stores_.settings, stores_.sculpting, stores_.brush,
                               stores_.sceneGraph};
    terrain_ = std::make_unique<TerrainGroup>(stores, document_, context, font_, [this] {
        materials_->rebuild();
        requestFrame();
    });
    // The caller has checked that current() is not null.
    terrain_->meshes().setMaterial(materials_->current());
    terrain_->meshes().setVisible(!showingImported_);
    root_->add(terrain_->group());
    // A new terrain is one the user wants to see.
    replacedSubscription_ =
        document_.store().subscribe([this](const DocumentState& now, const DocumentState&) {
            if (now.change.kind == DocumentChange::Kind::Replaced) {
                showTerrain();
            }
        });

    camera_ = std::make_unique<SceneCamera>(stores_.settings, context);
    // The rig exists only now, so the terrain, made earlier, receives it afterwards.
    terrain_->setCameraRig(&camera_->rig());
    terrain_->setActive(!showingImported_);

    root_->add(lights_);
    lighting_ = std::make_unique<SceneLighting>(stores_.settings, stores_.scene, lights_);
    emit mountedChanged();
}

void GeometryScene::clearRoot() {
    if (const auto& scene = stores_.sceneGraph.state().scene) {
        // Taking the first child until none is left avoids walking a list that changes with each
        // removal. This also takes out root_, which showTerrain() has to add again.
        while (!scene->children().empty()) {
            scene->remove(scene->children().front().get());
        }
    }
}

void GeometryScene::showImported(std::shared_ptr<Object3D> imported) {
    clearRoot();
    if (imported) {
        if (const auto& scene = stores_.sceneGraph.state().scene) {
            scene->add(std::move(imported));
        }
    }
    requestFrame();
    // A second import only swaps the objects: the terrain is already hidden, and the signal
    // reports changes only.
    if (showingImported_) {
        return;
    }
    showingImported_ = true;
    if (terrain_) {
        terrain_->meshes().setVisible(false);
        terrain_->setActive(false);
    }
    emit showingImportedChanged(true);
}

void GeometryScene::showTerrain() {
    // A replaced document leads here even when the terrain is on show, and its root must then not
    // be cleared.
    if (!showingImported_) {
        return;
    }
    showingImported_ = false;
    clearRoot();
    // As at mount: the content, then the chunks.
    const auto& scene = stores_.sceneGraph.state().scene;
    // Without a context the root is left out here, and the next mountInto() adds it.
    if (scene && context_ != nullptr) {
        scene->add(root_);
    }
    if (terrain_) {
        terrain_->meshes().setVisible(true);
        terrain_->setActive(true);
    }
    if (camera_) {
        camera_->rig().unframe();
    }
    requestFrame();
    emit showingImportedChanged(false);
}

}  // namespace ridgemere
