#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "editor/document/EditorStores.h"
#include "editor/scene/Material.h"
#include "editor/viewport/content/MatcapTextures.h"
#include "editor/viewport/materials/MaterialRules.h"
#include "editor/viewport/widget/ContentSlot.h"

namespace ridgemere {

// Keeps the terrain's one material. On every change of materialType, geometryMaterialImage,
// flatShading or wireframe, and on every rebuild() (the chunk grid was rebuilt), it makes a
// new environment and a new matcap material, chooses one and hands it to `apply`. A rebuild
// needs the texture of the current matcap image even while the environment material is in use:
// an image not loaded before makes the content wait for it, and the rebuild happens when it
// arrives; meanwhile the chunks keep the material they have.
class TerrainMaterialSwitch {
  public:
    using Apply = std::function<void(const std::shared_ptr<Material>&)>;

    // `content` may be null (nothing waits then). Call onTextureLoaded for every texture that
    // `textures` reports as loaded.
    TerrainMaterialSwitch(SettingsStore& settings, SceneStore& scene, MatcapTextures& textures,
                          ContentContext* content, Apply apply);
    TerrainMaterialSwitch(const TerrainMaterialSwitch&) = delete;
    TerrainMaterialSwitch& operator=(const TerrainMaterialSwitch&) = delete;

    void rebuild();
    void onTextureLoaded(const std::string& path);

    // Null until the first rebuild has had its texture.
    const std::shared_ptr<Material>& current() const { return current_; }
    const std::shared_ptr<StandardMaterial>& environment() const { return environment_; }
    const std::shared_ptr<ShaderMaterial>& matcap() const { return matcap_; }
    MaterialType kind() const { return kind_; }
    std::size_t rebuildCount() const { return rebuildCount_; }
    bool waiting() const { return !waits_.empty(); }

    // The image path a stored value stands for: itself when it is one of the five images,
    // otherwise "Rust" (with a warning).
    std::string matcapPath(const std::string& stored);
    // The resource name under which the content waits for an image.
    static std::string resourceName(const std::string& path) { return "matcap:" + path; }

  private:
    void warnOnce(const std::string& message);

    SettingsStore& settings_;
    SceneStore& scene_;
    MatcapTextures& textures_;
    ContentContext* content_;
    Apply apply_;

    std::shared_ptr<StandardMaterial> environment_;
    std::shared_ptr<ShaderMaterial> matcap_;
    std::shared_ptr<Material> current_;
    MaterialType kind_ = MaterialType::Environment;
    std::size_t rebuildCount_ = 0;
    std::map<std::string, ResourceWait> waits_;  // by image path
    std::set<std::string> warned_;

    Subscription settingsSubscription_;
    Subscription sceneSubscription_;
};

}  // namespace ridgemere
