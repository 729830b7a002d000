/*
 * Makes the terrain's environment and matcap materials afresh and passes the chosen one to a
 * callback. Store changes, the constructor and callers from outside all go through rebuild(),
 * which stops early while the matcap texture is absent and leaves a wait under the image's path.
 * onTextureLoaded() looks that wait up, runs rebuild() again if the image is still the chosen one,
 * and then ends the wait.
 */
#include "editor/viewport/content/TerrainMaterialSwitch.h"

#include <algorithm>

#include "editor/base/Log.h"
#include "editor/viewport/materials/TerrainMaterials.h"

namespace ridgemere {

TerrainMaterialSwitch::TerrainMaterialSwitch(SettingsStore& settings, SceneStore& scene,
                                             MatcapTextures& textures, ContentContext* content,
                                             Apply apply)
    : settings_(settings),
      scene_(scene),
      textures_(textures),
      content_(content),
      apply_(std::move(apply)) {
    settingsSubscription_ =
        settings_.subscribe([this](const SettingsState& now, const SettingsState& previous) {
            if (now.flatShading != previous.flatShading || now.wireframe != previous.wireframe) {
                rebuild();
            }
        });
    sceneSubscription_ =
        scene_.subscribe([this](const SceneState& now, const SceneState& previous) {
            if (now.materialType != previous.materialType ||
                now.geometryMaterialImage != previous.geometryMaterialImage) {
                rebuild();
            }
        });
    // Can call apply_ before the constructor has returned, when the texture is there already.
    rebuild();
}

void TerrainMaterialSwitch::warnOnce(const std::string& message) {
    // insert() reports false for a text already in the set, so repeated rebuilds with the same bad
    // value log it once.
    if (warned_.insert(message).second) {
        logWarning(message);
    }
}

std::string TerrainMaterialSwitch::matcapPath(const std::string& stored) {
    if (std::find(matcapImagePaths.begin(), matcapImagePaths.end(), stored) !=
        matcapImagePaths.end()) {
        return stored;
    }
    const std::string fallback(matcapImagePaths[0]);
    warnOnce("Unknown matcap image \"" + stored + "\"; using \"" + fallback + "\" (Rust)");
    return fallback;
}

void TerrainMaterialSwitch::rebuild() {
    const std::string path = matcapPath(scene_.state().geometryMaterialImage);
    auto texture = textures_.request(path);
    if (!texture) {
        // Further rebuilds during one load keep the first wait. Without a content an empty wait
        // still goes in, because onTextureLoaded() ignores paths that have no entry.
        if (!waits_.count(path)) {
            waits_.emplace(
                path, content_ != nullptr ? content_->waitFor(resourceName(path)) : ResourceWait());
        }
        return;  // onTextureLoaded rebuilds
    }

    const SettingsState& settings = settings_.state();
    // No material is assigned before this point, so a rebuild without its texture leaves the
    // materials, kind_ and the count as they were.
    environment_ = makeEnvironmentMaterial(settings.flatShading, settings.wireframe);
    matcap_ = makeMatcapMaterial(std::move(texture), settings.flatShading);
    kind_ = chooseTerrainMaterial(scene_.state().materialType, settings.wireframe);
    current_ = kind_ == MaterialType::Matcap ? std::static_pointer_cast<Material>(matcap_)
                                             : std::static_pointer_cast<Material>(environment_);
    ++rebuildCount_;
    if (apply_) {
        apply_(current_);
    }
}

void TerrainMaterialSwitch::onTextureLoaded(const std::string& path) {
    const auto wait = waits_.find(path);
    if (wait == waits_.end()) {
        return;
    }
    // The wait ends after the rebuild, so the content shows again with the new material.
    ResourceWait ending = std::move(wait->second);
    // Erased before the rebuild, so that rebuild() can record a new wait under this path if the
    // texture is absent again.
    waits_.erase(wait);
    // Only the image chosen now matters; one chosen and left while it loaded is just kept.
    if (path == matcapPath(scene_.state().geometryMaterialImage)) {
        rebuild();
    }
    ending.ready();
}

}  // namespace ridgemere
