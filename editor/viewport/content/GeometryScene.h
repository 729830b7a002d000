#pragma once

#include <memory>
#include <string_view>

#include <QObject>
#include <QString>

#include "editor/state/Stores.h"
#include "editor/viewport/content/AssetLookup.h"
#include "editor/viewport/content/BackgroundWork.h"
#include "editor/viewport/content/ContentHost.h"
#include "editor/viewport/content/MatcapTextures.h"
#include "editor/viewport/content/SceneCamera.h"
#include "editor/viewport/content/SceneLighting.h"
#include "editor/viewport/content/TerrainChunks.h"
#include "editor/viewport/content/TerrainGroup.h"
#include "editor/viewport/content/TerrainMaterialSwitch.h"
#include "editor/viewport/label/SdfFont.h"

namespace ridgemere {

// The viewport's 3D content. Constructing it starts loading what its first display needs (the
// current matcap image and the label's font, both off the UI thread) and makes the host wait
// for them; then it mounts its members in order: the terrain group (size label, chunks,
// chisel), the camera rig, the lights and sky. Everything it draws hangs below root(), which
// it declares to the host and adds to the scene root, except the chunks, which go into the
// scene root directly.
class GeometryScene : public QObject {
    Q_OBJECT

  public:
    static constexpr std::string_view kLabelCharacters = "0123456789 x";

    // stores and host must outlive the scene; assets must be thread-safe.
    GeometryScene(Stores& stores, ContentHost& host, AssetLookup assets, QObject* parent = nullptr);
    ~GeometryScene() override;

    // The members exist (everything the first display waits for has come).
    bool mounted() const { return mounted_; }

    const std::shared_ptr<Group>& root() const { return root_; }
    TerrainMaterialSwitch& materials() { return *materials_; }
    MatcapTextures& matcapTextures() { return *matcaps_; }
    // Null until mounted.
    TerrainGroup* terrain() const { return terrain_.get(); }
    SceneCamera* camera() const { return camera_.get(); }
    SceneLighting* lighting() const { return lighting_.get(); }

    // The progress of the terrain build under way (finished when none is).
    TerrainBuildProgress terrainProgress() const;

    static std::string fontResourceName();

  signals:
    // A terrain build started (fraction 0), went on, or ended (fraction 1). text is "320 / 1600".
    void terrainBuildProgress(double fraction, const QString& text);
    // The members have been made; the content can be shown once the host waits for nothing.
    void mountedChanged();

  private:
    void fontLoaded(std::shared_ptr<const SdfFont> font);
    void mountWhenReady();
    void mount();

    Stores& stores_;
    ContentHost& host_;
    AssetLookup assets_;
    std::shared_ptr<Group> root_;
    std::shared_ptr<Group> lights_;
    std::unique_ptr<MatcapTextures> matcaps_;
    std::unique_ptr<TerrainMaterialSwitch> materials_;
    std::shared_ptr<const SdfFont> font_;
    bool fontDone_ = false;
    bool mounted_ = false;
    std::unique_ptr<TerrainGroup> terrain_;
    std::unique_ptr<SceneCamera> camera_;
    std::unique_ptr<SceneLighting> lighting_;
    BackgroundWork work_;  // last: its follow-ups use the members above
};

}  // namespace ridgemere
