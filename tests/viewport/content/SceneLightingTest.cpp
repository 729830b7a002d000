/*
 * Checks that SceneLighting keeps the sun, the hemisphere light and the sky under a parent group
 * in step with the settings and scene stores. Each test builds the lighting on fresh stores and an
 * empty group, changes store fields and reads the objects straight afterwards. No frame or wait
 * comes between, so a change has to take effect before set() returns. The tests cover which
 * objects exist, their default values, updates in place, a sun made again after a change of size,
 * and removal at the end.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/scene/Material.h"
#include "editor/viewport/content/SceneLighting.h"

namespace ridgemere {
namespace {

// The lighting is a local of each test, so it ends before the stores it follows and the group it
// fills.
class SceneLightingTest : public ::testing::Test {
  protected:
    Stores stores{nullptr};
    std::shared_ptr<Group> parent = std::make_shared<Group>();
};

// The cast is unchecked, so the sky must wear a ShaderMaterial; a missing uniform or one of
// another type throws.
glm::vec3 skySun(const Mesh& sky) {
    return std::get<glm::vec3>(
        static_cast<const ShaderMaterial&>(*sky.material).uniforms.at("sunPosition"));
}

// One lighting object passes through all eight combinations, so the objects are also removed and
// made again along the way. For example, the step to matcap arrives with the wireframe still on
// and stays lit until the next set() turns the wireframe off.
TEST_F(SceneLightingTest, ObjectsFollowTheLitRuleAndTheSkyboxSwitchOverEveryCombination) {
    SceneLighting lighting(stores.settings, stores.scene, parent);
    for (const MaterialType materialType : {MaterialType::Environment, MaterialType::Matcap}) {
        for (const bool wireframe : {false, true}) {
            for (const bool skybox : {false, true}) {
                SCOPED_TRACE(
                    std::string(materialType == MaterialType::Matcap ? "matcap" : "environment") +
                    (wireframe ? " wireframe" : "") + (skybox ? " skybox" : ""));
                stores.scene.set(&SceneState::materialType, materialType);
                stores.settings.set(&SettingsState::wireframe, wireframe);
                stores.settings.set(&SettingsState::skybox, skybox);
                // Only matcap without wireframe is unlit.
                const bool lit = materialType != MaterialType::Matcap || wireframe;
                EXPECT_EQ(lighting.lit(), lit);
                EXPECT_EQ(lighting.sunLight() != nullptr, lit);
                EXPECT_EQ(lighting.hemisphereLight() != nullptr, lit);
                EXPECT_EQ(lighting.skyBox() != nullptr, lit && skybox);
                // What exists hangs in the parent, sun, hemisphere light, sky; nothing else.
                std::vector<std::shared_ptr<Object3D>> expected;
                if (lit) {
                    expected = {lighting.sunLight(), lighting.hemisphereLight()};
                    if (skybox) {
                        expected.push_back(lighting.skyBox());
                    }
                }
                // Comparing the whole list catches a wrong order and leftover children as well as
                // missing ones; when unlit it must be empty.
                EXPECT_EQ(parent->children(), expected);
            }
        }
    }
}

TEST_F(SceneLightingTest, DefaultsPlaceTheSunAndSetUpItsShadow) {
    SceneLighting lighting(stores.settings, stores.scene, parent);
    const auto& sun = *lighting.sunLight();
    // At the default size of 512 and sun height of 128, x and z are 512 × (128 / 384 − 0.5) =
    // −85.3333. That has no exact float, hence the tolerance, while the height is compared
    // exactly.
    EXPECT_NEAR(sun.position.x, -85.3333f, 1e-3f);
    EXPECT_EQ(sun.position.y, 128.0f);
    EXPECT_NEAR(sun.position.z, -85.3333f, 1e-3f);
    EXPECT_EQ(sun.target, glm::vec3(0.0f));
    EXPECT_EQ(sun.intensity, 1.0f);
    EXPECT_EQ(sun.color, glm::vec3(1.0f));
    EXPECT_TRUE(sun.castShadow);
    EXPECT_EQ(sun.shadow.mapWidth, 5120);
    EXPECT_EQ(sun.shadow.mapHeight, 5120);
    // The half-width follows the terrain size: 512 × 0.8 = 409.6, rounded to 410. Near and far are
    // twice the size, 1024, to either side.
    EXPECT_EQ(sun.shadow.camera.left, -410.0f);
    EXPECT_EQ(sun.shadow.camera.right, 410.0f);
    EXPECT_EQ(sun.shadow.camera.top, 410.0f);
    EXPECT_EQ(sun.shadow.camera.bottom, -410.0f);
    EXPECT_EQ(sun.shadow.camera.near, -1024.0f);
    EXPECT_EQ(sun.shadow.camera.far, 1024.0f);
    EXPECT_EQ(sun.shadow.bias, -0.00001f);
    EXPECT_EQ(sun.shadow.normalBias, 0.0f);
    const auto& hemisphere = *lighting.hemisphereLight();
    EXPECT_EQ(hemisphere.color, glm::vec3(1.0f));
    EXPECT_EQ(hemisphere.groundColor, glm::vec3(1.0f));
    EXPECT_EQ(hemisphere.intensity, 1.0f);
    EXPECT_EQ(skySun(*lighting.skyBox()), sun.position);
    EXPECT_EQ(lighting.skyBox()->scale, glm::vec3(512000.0f));
}

TEST_F(SceneLightingTest, SunAndSkyFollowTheirInputsInPlace) {
    SceneLighting lighting(stores.settings, stores.scene, parent);
    // Holding these pointers keeps the first objects alive, so a replacement could not reuse their
    // address and pass for the same object.
    const auto sun = lighting.sunLight();
    const auto sky = lighting.skyBox();
    stores.settings.set(&SettingsState::geometrySize, 5120);
    stores.settings.set(&SettingsState::sunHeight, 384);
    stores.settings.set(&SettingsState::sunIntensity, 0);
    EXPECT_EQ(lighting.sunLight(), sun);  // the same objects
    EXPECT_EQ(lighting.skyBox(), sky);
    // 5120 × (384 / 384 − 0.5) = 2560, so a high enough sun crosses to the positive side of both
    // axes.
    EXPECT_EQ(sun->position, glm::vec3(2560, 384, 2560));
    EXPECT_EQ(sun->intensity, 0.0f);
    // The sun's intensity setting drives the hemisphere light too.
    EXPECT_EQ(lighting.hemisphereLight()->intensity, 0.0f);
    EXPECT_EQ(skySun(*sky), glm::vec3(2560, 384, 2560));
    // 5120 × 0.8 = 4096; the shadow map's resolution below does not grow with the terrain.
    EXPECT_EQ(sun->shadow.camera.right, 4096.0f);
    EXPECT_EQ(sun->shadow.camera.near, -10240.0f);
    EXPECT_EQ(sun->shadow.camera.far, 10240.0f);
    EXPECT_EQ(sun->shadow.mapWidth, 5120);
}

TEST_F(SceneLightingTest, ASunMadeAfterMatcapGetsTheShadowSetupOfTheCurrentSize) {
    SceneLighting lighting(stores.settings, stores.scene, parent);
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    ASSERT_FALSE(lighting.lit());
    // No sun exists to receive this change, so the one made next has to read the current size when
    // it is created.
    stores.settings.set(&SettingsState::geometrySize, 64);  // while there is no sun
    stores.scene.set(&SceneState::materialType, MaterialType::Environment);
    ASSERT_TRUE(lighting.lit());
    const auto& shadow = lighting.sunLight()->shadow;
    EXPECT_EQ(shadow.mapWidth, 5120);
    EXPECT_EQ(shadow.mapHeight, 5120);
    // 64 × 0.8 = 51.2, rounded to 51, with the depth range at twice 64.
    EXPECT_EQ(shadow.camera.left, -51.0f);
    EXPECT_EQ(shadow.camera.top, 51.0f);
    EXPECT_EQ(shadow.camera.near, -128.0f);
    EXPECT_EQ(shadow.camera.far, 128.0f);
    EXPECT_EQ(shadow.bias, -0.00001f);
    // p = 64 × (128 / 384 − 0.5)
    EXPECT_NEAR(lighting.sunLight()->position.x, -10.6667f, 1e-4f);
    EXPECT_NEAR(lighting.sunLight()->position.z, -10.6667f, 1e-4f);
}

TEST_F(SceneLightingTest, EndingRemovesEverything) {
    {
        // The inner scope ends the lighting while the group lives on, so its children can be
        // checked afterwards. With the defaults there are three: sun, hemisphere light and sky.
        SceneLighting lighting(stores.settings, stores.scene, parent);
        ASSERT_EQ(parent->children().size(), 3u);
    }
    EXPECT_TRUE(parent->children().empty());
}

}  // namespace
}  // namespace ridgemere
