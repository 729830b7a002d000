/*
 * Keeps the sun, the hemisphere light and the sky in step with two stores. A change in either
 * store runs the same sync(), which reads the whole current state rather than the difference and
 * compares it with the objects that exist. The sun's pointer doubles as the lit state: sun and
 * hemisphere light are created and dropped together, so code that has found the sun may use the
 * hemisphere light unchecked.
 */
#include "editor/viewport/content/SceneLighting.h"

#include "editor/viewport/lighting/LightingRules.h"
#include "editor/viewport/lighting/SkyBox.h"

namespace ridgemere {

SceneLighting::SceneLighting(SettingsStore& settings, SceneStore& scene,
                             std::shared_ptr<Object3D> parent)
    : settings_(settings), scene_(scene), parent_(std::move(parent)) {
    settingsSubscription_ = settings_.subscribe([this](const auto&, const auto&) { sync(); });
    sceneSubscription_ = scene_.subscribe([this](const auto&, const auto&) { sync(); });
    sync();
}

SceneLighting::~SceneLighting() {
    removeAll();
}

// Also runs on each sync while the terrain is unlit, so null members are skipped and a repeated
// call changes nothing.
void SceneLighting::removeAll() {
    for (const std::shared_ptr<Object3D>& object :
         {std::static_pointer_cast<Object3D>(sky_), std::static_pointer_cast<Object3D>(hemisphere_),
          std::static_pointer_cast<Object3D>(sun_)}) {
        if (object) {
            object->removeFromParent();
        }
    }
    sky_.reset();
    hemisphere_.reset();
    sun_.reset();
}

// Needs sun_ to exist. The shadow box is symmetric about the light's axis: a halfSize of 50 gives
// left and bottom -50, right and top 50, so 100 units each way. shadowSize_ remembers the size, by
// which sync() tells whether the setup still fits.
void SceneLighting::applyShadowSetup(double geometrySize) {
    const SunShadowSetup setup = sunShadowSetup(geometrySize);
    DirectionalShadow& shadow = sun_->shadow;
    shadow.mapWidth = shadow.mapHeight = setup.mapSize;
    shadow.camera.left = static_cast<float>(-setup.halfSize);
    shadow.camera.right = static_cast<float>(setup.halfSize);
    shadow.camera.top = static_cast<float>(setup.halfSize);
    shadow.camera.bottom = static_cast<float>(-setup.halfSize);
    shadow.camera.near = static_cast<float>(setup.near);
    shadow.camera.far = static_cast<float>(setup.far);
    shadow.bias = static_cast<float>(setup.bias);
    shadow.normalBias = 0.0f;
    shadowSize_ = geometrySize;
}

void SceneLighting::sync() {
    const SettingsState& settings = settings_.state();
    const bool lit = isLit(scene_.state().materialType, settings.wireframe);
    if (!lit) {
        removeAll();
        return;
    }

    const glm::vec3 sun = sunPosition(settings.geometrySize, settings.sunHeight);
    const auto intensity = static_cast<float>(settings.sunIntensity);
    if (!sun_) {
        sun_ = std::make_shared<DirectionalLight>();
        sun_->name = "SunLight";
        sun_->castShadow = true;
        applyShadowSetup(settings.geometrySize);
        hemisphere_ = std::make_shared<HemisphereLight>();
        hemisphere_->name = "HemisphereLight";
        hemisphere_->color = glm::vec3(1.0f);
        hemisphere_->groundColor = glm::vec3(1.0f);
        // The sky never outlives the sun, so it is added after these below.
        if (parent_) {
            parent_->add(sun_);
            parent_->add(hemisphere_);
        }
    } else if (settings.geometrySize != shadowSize_) {
        // A new sun height or intensity leaves the shadow setup alone; only a geometrySize other
        // than the remembered one comes here.
        applyShadowSetup(settings.geometrySize);
    }
    sun_->position = sun;
    sun_->target = glm::vec3(0.0f);
    sun_->color = glm::vec3(1.0f);
    sun_->intensity = intensity;
    hemisphere_->intensity = intensity;

    SkyParameters sky;
    // The sky gets the very position the light has, so both follow sunHeight together.
    sky.sunPosition = glm::dvec3(sun);
    if (settings.skybox) {
        if (!sky_) {
            sky_ = makeSkyBox(sky);
            if (parent_) {
                parent_->add(sky_);
            }
        } else {
            updateSkyBox(*sky_, sky);
        }
    } else if (sky_) {
        sky_->removeFromParent();
        sky_.reset();
    }
}

}  // namespace ridgemere
