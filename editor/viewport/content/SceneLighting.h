#pragma once

#include <memory>

#include "editor/document/EditorStores.h"
#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

// The sun, the hemisphere light and the sky. They exist only while the terrain wears the lit
// material (isLit), the sky only while `skybox` is on too; they are created when that becomes
// true and removed when it becomes false, and otherwise follow their inputs in place. The
// objects hang below `parent`, in the order sun, hemisphere light, sky.
class SceneLighting {
  public:
    SceneLighting(SettingsStore& settings, SceneStore& scene, std::shared_ptr<Object3D> parent);
    ~SceneLighting();
    SceneLighting(const SceneLighting&) = delete;
    SceneLighting& operator=(const SceneLighting&) = delete;

    bool lit() const { return sun_ != nullptr; }
    const std::shared_ptr<DirectionalLight>& sunLight() const { return sun_; }
    const std::shared_ptr<HemisphereLight>& hemisphereLight() const { return hemisphere_; }
    const std::shared_ptr<Mesh>& skyBox() const { return sky_; }

  private:
    void sync();
    void applyShadowSetup(double geometrySize);
    void removeAll();

    SettingsStore& settings_;
    SceneStore& scene_;
    std::shared_ptr<Object3D> parent_;
    std::shared_ptr<DirectionalLight> sun_;
    std::shared_ptr<HemisphereLight> hemisphere_;
    std::shared_ptr<Mesh> sky_;
    double shadowSize_ = 0;  // the geometrySize the sun's shadow was set up for
    Subscription settingsSubscription_;
    Subscription sceneSubscription_;
};

}  // namespace ridgemere
