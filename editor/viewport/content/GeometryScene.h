#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QString>

#include "editor/base/JobRunner.h"
#include "editor/base/Parallel.h"
#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/viewport/content/AssetLookup.h"
#include "editor/viewport/content/MatcapTextures.h"
#include "editor/viewport/content/SceneCamera.h"
#include "editor/viewport/content/SceneLighting.h"
#include "editor/viewport/content/StoreRedraw.h"
#include "editor/viewport/content/TerrainGroup.h"
#include "editor/viewport/content/TerrainMaterialSwitch.h"
#include "editor/viewport/label/SdfFont.h"
#include "editor/viewport/widget/ContentSlot.h"

namespace ridgemere {

class Viewport;

// The stores the 3D view reads: what the picture shows and how the chisel sculpts.
struct ViewStores {
    ViewStores(SettingsStore& settings, SculptingStore& sculpting, SceneStore& scene,
               BrushStore& brush, SceneGraphStore& sceneGraph)
        : settings(settings),
          sculpting(sculpting),
          scene(scene),
          brush(brush),
          sceneGraph(sceneGraph) {}
    // Those of the editor's stores (implicit: the editor and its tests hand their Stores).
    ViewStores(Stores& stores)
        : ViewStores(stores.settings, stores.sculpting, stores.scene, stores.brush,
                     stores.sceneGraph) {}

    SettingsStore& settings;
    SculptingStore& sculpting;
    SceneStore& scene;
    BrushStore& brush;
    SceneGraphStore& sceneGraph;
};

// The viewport's 3D content. Constructing it puts it into a content slot, where it starts
// loading what its first display needs (the current matcap image and the label's font, both
// off the UI thread) and makes the slot wait for them; then it mounts its members in order:
// the terrain group (size label, chunks, chisel), the camera rig, the lights and sky.
// Everything it draws hangs below root(), which it declares to the slot, except the chunks,
// which go into the scene root directly. Destroying it takes it out of the slot. Loaded images
// and the font stay for the scene's life, across mounts. While mounted it asks for a frame
// whenever what it shows changes: a store the picture uses, an image arriving, a build step.
class GeometryScene : public QObject {
    Q_OBJECT

  public:
    static constexpr std::string_view kLabelCharacters = "0123456789 x";

    // Into the viewport's content slot. stores and the document must outlive the scene; assets
    // must be thread-safe (ridgemere::assetBytes is).
    GeometryScene(ViewStores stores, TerrainDocument& document, Viewport& viewport,
                  AssetLookup assets, QObject* parent = nullptr);
    // Into any slot, which must outlive the scene.
    GeometryScene(ViewStores stores, TerrainDocument& document, ContentSlot& slot,
                  AssetLookup assets, QObject* parent = nullptr);
    ~GeometryScene() override;

    // The members exist: everything the first display waits for has come.
    bool mounted() const { return terrain_ != nullptr; }

    const std::shared_ptr<Group>& root() const { return root_; }
    MatcapTextures& matcapTextures() { return *matcaps_; }
    // Null while not in a slot, or (the members) until mounted.
    TerrainMaterialSwitch* materials() const { return materials_.get(); }
    TerrainGroup* terrain() const { return terrain_.get(); }
    SceneCamera* camera() const { return camera_.get(); }
    SceneLighting* lighting() const { return lighting_.get(); }

    // An imported scene in place of everything the scene root holds (null: a file without a
    // scene, which shows nothing). The terrain stays as it is, out of the picture and out of the
    // chisel's reach, and the orbit controls move the view without Ctrl. Another import replaces
    // this one.
    void showImported(std::shared_ptr<Object3D> imported);
    // Back to the terrain, seen as it was before the first import; nothing when it shows. A new
    // terrain (another size, an opened project) comes back by itself.
    void showTerrain();
    bool showingImported() const { return showingImported_; }

    static std::string fontResourceName();

  signals:
    // The members have been made; the content shows once the slot waits for nothing more.
    void mountedChanged();
    // An imported scene took the terrain's place (true), or the terrain came back (false).
    void showingImportedChanged(bool showing);

  private:
    class Content;

    GeometryScene(ViewStores stores, TerrainDocument& document, AssetLookup assets,
                  QObject* parent);
    void install(ContentSlot& slot);
    void mountInto(ContentContext& context);
    void unmount();
    void fontLoaded(std::shared_ptr<const SdfFont> font);
    void mountMembersWhenReady();
    void mountMembers();
    void requestFrame();
    void clearRoot();

    ViewStores stores_;
    TerrainDocument& document_;
    AssetLookup assets_;
    std::shared_ptr<Group> root_;
    std::shared_ptr<Group> lights_;
    std::unique_ptr<MatcapTextures> matcaps_;
    std::shared_ptr<const SdfFont> font_;
    bool fontDone_ = false;
    bool fontRequested_ = false;
    bool showingImported_ = false;

    QPointer<Viewport> viewport_;
    bool throughViewport_ = false;
    ContentSlot* slot_ = nullptr;
    std::shared_ptr<Content> content_;
    ContentContext* context_ = nullptr;  // while mounted in the slot
    ResourceWait fontWait_;
    std::unique_ptr<StoreRedraw> storeRedraw_;

    std::unique_ptr<TerrainMaterialSwitch> materials_;
    std::unique_ptr<TerrainGroup> terrain_;
    std::unique_ptr<SceneCamera> camera_;
    std::unique_ptr<SceneLighting> lighting_;
    Subscription replacedSubscription_;
    JobRunner jobs_{parallelWorkerCount()};  // last: its deliveries use the members above
};

}  // namespace ridgemere
