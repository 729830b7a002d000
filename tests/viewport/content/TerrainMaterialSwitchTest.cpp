/*
 * Checks how TerrainMaterialSwitch picks and rebuilds the terrain's material from the settings
 * store, the scene store and the matcap textures. A store change makes new materials at once if
 * the chosen image is loaded; otherwise the content slot waits, and MatcapTextures reports the
 * finished load through the callback set in make(), which lets the switch go on. Each material
 * chosen is handed to the apply callback, which the fixture records in applied. Tests call make()
 * and then settle(), since there is no current material before the first texture is in.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scene/Color.h"
#include "editor/viewport/content/MatcapTextures.h"
#include "editor/viewport/content/TerrainMaterialSwitch.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using testing::CountingAssets;
using testing::kCream;
using testing::kDeepGlossyBlue;
using testing::kRust;
using testing::waitUntil;

class TerrainMaterialSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override { harness.slot.setContent(content); }
    // The switch works through the content's context, so it is destroyed before the slot lets the
    // content go.
    void TearDown() override {
        materials.reset();
        harness.slot.setContent(nullptr);
    }

    // The textures come first because the switch takes a reference to them. The loaded callback
    // looks up materials only when it fires, so it can be set before the switch exists, but it
    // relies on loads finishing after make() has assigned it.
    void make() {
        textures = std::make_unique<MatcapTextures>(assets);
        textures->setLoadedCallback(
            [this](const std::string& path) { materials->onTextureLoaded(path); });
        materials = std::make_unique<TerrainMaterialSwitch>(
            stores.settings, stores.scene, *textures, content->context,
            [this](const std::shared_ptr<Material>& m) { applied.push_back(m); });
    }

    void settle() {
        ASSERT_TRUE(waitUntil([this] { return !materials->waiting(); }));
    }

    // harness is initialised from stores, so stores must be declared first. Likewise textures
    // stands before materials, so that it outlives the switch that refers to it.
    Stores stores{nullptr};
    testing::SlotHarness harness{stores.sceneGraph.state().scene};
    std::shared_ptr<testing::ContextOnly> content = std::make_shared<testing::ContextOnly>();
    CountingAssets assets;
    std::unique_ptr<MatcapTextures> textures;
    std::unique_ptr<TerrainMaterialSwitch> materials;
    std::vector<std::shared_ptr<Material>> applied;
};

TEST_F(TerrainMaterialSwitchTest, ChoosesByMaterialTypeAndWireframeOverEveryCombination) {
    struct Case {
        MaterialType materialType;
        bool wireframe;
        bool flatShading;
        MaterialType expected;
    };
    // Wireframe outranks the material type: a matcap terrain with wireframe on gets the
    // environment material. Flat shading never affects the choice, only the look of the materials.
    const Case cases[] = {
        {MaterialType::Environment, false, false, MaterialType::Environment},
        {MaterialType::Environment, false, true, MaterialType::Environment},
        {MaterialType::Environment, true, false, MaterialType::Environment},
        {MaterialType::Environment, true, true, MaterialType::Environment},
        {MaterialType::Matcap, false, false, MaterialType::Matcap},
        {MaterialType::Matcap, false, true, MaterialType::Matcap},
        {MaterialType::Matcap, true, false, MaterialType::Environment},
        {MaterialType::Matcap, true, true, MaterialType::Environment},
    };
    make();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.materialType == MaterialType::Matcap ? "matcap" : "environment") +
            (c.wireframe ? " wireframe" : "") + (c.flatShading ? " flat" : ""));
        // These writes go one after the other, so the switch may pass through other combinations
        // on the way; only the state after the last one is checked.
        stores.scene.set(&SceneState::materialType, c.materialType);
        stores.settings.set(&SettingsState::wireframe, c.wireframe);
        stores.settings.set(&SettingsState::flatShading, c.flatShading);
        // The image was loaded by settle() and does not change here, so each change must take
        // effect without a wait.
        ASSERT_FALSE(materials->waiting());

        EXPECT_EQ(materials->kind(), c.expected);
        const auto& current = materials->current();
        ASSERT_EQ(applied.back(), current);
        if (c.expected == MaterialType::Environment) {
            EXPECT_EQ(current, materials->environment());
        } else {
            EXPECT_EQ(current, materials->matcap());
        }
        // Both materials exist whichever one is worn, so the settings are checked on each of them
        // in every case.
        const auto& environment = *materials->environment();
        EXPECT_EQ(environment.color, hexColor("#7a6359"));
        EXPECT_FLOAT_EQ(environment.metalness, 0.2f);
        EXPECT_FLOAT_EQ(environment.roughness, 0.64f);
        EXPECT_EQ(environment.flatShading, c.flatShading);
        EXPECT_EQ(environment.wireframe, c.wireframe);
        EXPECT_EQ(materials->matcap()->flatShading, c.flatShading);
        // The matcap material never takes the wireframe flag, even while the setting is on.
        EXPECT_FALSE(materials->matcap()->wireframe);
    }
}

TEST_F(TerrainMaterialSwitchTest, EveryInputChangeMakesNewMaterialsAndNothingElseDoes) {
    make();
    settle();
    const auto before = materials->rebuildCount();
    stores.settings.set(&SettingsState::flatShading, true);
    stores.settings.set(&SettingsState::wireframe, true);
    // With wireframe on the choice stays the environment material, yet this still counts as a
    // rebuild because an input changed.
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    stores.scene.set(&SceneState::geometryMaterialImage, kRust);  // the same image: no change
    stores.settings.set(&SettingsState::sunHeight, 300);          // not an input
    stores.settings.set(&SettingsState::flatShading, true);       // the same value
    // Three of the six writes change an input: flat shading, wireframe and material type.
    EXPECT_EQ(materials->rebuildCount(), before + 3);
    const auto previous = materials->current();
    materials->rebuild();  // the chunk grid was rebuilt
    // An explicit rebuild makes a new material object even though no input differs.
    EXPECT_NE(materials->current(), previous);
    EXPECT_EQ(materials->rebuildCount(), before + 4);
}

TEST_F(TerrainMaterialSwitchTest, ANewImageIsWaitedForOnceAndDecodedOncePerRun) {
    make();
    EXPECT_TRUE(harness.waitingFor(TerrainMaterialSwitch::resourceName(kRust)));
    EXPECT_EQ(materials->current(), nullptr);  // nothing before the first texture
    settle();
    EXPECT_FALSE(harness.slot.waiting());
    ASSERT_NE(materials->current(), nullptr);
    // The uniform is a variant, and std::get throws if it holds something other than a texture.
    const auto rust =
        std::get<std::shared_ptr<Texture>>(materials->matcap()->uniforms.at("matcap"));
    EXPECT_EQ(rust->width, 512);
    EXPECT_TRUE(rust->srgb);
    EXPECT_TRUE(rust->generateMipmaps);
    EXPECT_EQ(rust->minFilter, Filter::LinearMipmapLinear);
    EXPECT_EQ(rust->wrapS, Wrap::ClampToEdge);
    EXPECT_EQ(rust->wrapT, Wrap::ClampToEdge);

    // A first-time image: the content waits and the chunks keep their material meanwhile.
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    // Taken after the change to matcap, since that change makes a new material itself.
    const auto kept = materials->current();
    stores.scene.set(&SceneState::geometryMaterialImage, kCream);
    EXPECT_TRUE(harness.waitingFor(TerrainMaterialSwitch::resourceName(kCream)));
    EXPECT_EQ(materials->current(), kept);
    stores.settings.set(&SettingsState::flatShading,
                        true);  // still waiting: nothing is made without the image
    EXPECT_EQ(materials->current(), kept);
    settle();
    EXPECT_FALSE(harness.slot.waiting());
    EXPECT_NE(materials->current(), kept);
    // Flat shading was set during the wait; the material made once the image arrives reads the
    // settings as they are then, so the change is not lost.
    EXPECT_TRUE(materials->current()->flatShading);
    const auto cream =
        std::get<std::shared_ptr<Texture>>(materials->matcap()->uniforms.at("matcap"));
    EXPECT_NE(cream, rust);

    // Back to an image of this run: no wait, the same texture, nothing decoded again.
    const int lookups = *assets.lookups;
    stores.scene.set(&SceneState::geometryMaterialImage, kRust);
    EXPECT_FALSE(harness.slot.waiting());
    // The same texture object as at the start, not merely an equal one.
    EXPECT_EQ(std::get<std::shared_ptr<Texture>>(materials->matcap()->uniforms.at("matcap")), rust);
    stores.scene.set(&SceneState::geometryMaterialImage, kCream);
    // The count was taken with both images loaded, so any further lookup would mean that one of
    // the two switches read its file again.
    EXPECT_EQ(*assets.lookups, lookups);
}

TEST_F(TerrainMaterialSwitchTest, AnImageLeftWhileItLoadedIsKeptButNotWorn) {
    make();
    settle();
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    stores.scene.set(&SceneState::geometryMaterialImage, kCream);
    // The second choice comes before anything has waited for the first, so two loads are under way
    // and only the later choice may be worn.
    stores.scene.set(&SceneState::geometryMaterialImage, kDeepGlossyBlue);
    settle();
    EXPECT_FALSE(harness.slot.waiting());
    const auto worn =
        std::get<std::shared_ptr<Texture>>(materials->matcap()->uniforms.at("matcap"));
    EXPECT_EQ(worn, textures->find(kDeepGlossyBlue));
    EXPECT_EQ(worn->width, 1024);
    // The abandoned image stays in the texture store, so it can be found there without being worn.
    EXPECT_NE(textures->find(kCream), nullptr);
}

TEST_F(TerrainMaterialSwitchTest, AnUnknownImageFallsBackToRustWithAWarning) {
    // Capturing starts before the switch is made, because the unknown path is already in the store
    // when the constructor reads it.
    testing::LogCapture log;
    stores.scene.set(&SceneState::geometryMaterialImage, "/assets/../secret.png");
    make();
    settle();
    EXPECT_EQ(std::get<std::shared_ptr<Texture>>(materials->matcap()->uniforms.at("matcap")),
              textures->find(kRust));
    // The fallback counts as a warning only; an error here would mean that the rust image itself
    // had failed.
    EXPECT_TRUE(log.errors().empty());
    auto warnings = log.warningsAbout("Unknown");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("/assets/../secret.png"), std::string::npos);
    EXPECT_NE(warnings[0].find("Rust"), std::string::npos);
    // Once per value, not on every rebuild.
    materials->rebuild();
    EXPECT_EQ(log.warningsAbout("Unknown").size(), 1u);
}

TEST_F(TerrainMaterialSwitchTest, AnImageThatCannotBeReadStandsInGreyAndSaysWhy) {
    testing::LogCapture log;
    // Set up by hand instead of through make(), because the byte source has to return something
    // that is no image.
    textures = std::make_unique<MatcapTextures>(
        [](std::string_view) { return std::optional<QByteArray>(QByteArray("not a png")); });
    textures->setLoadedCallback(
        [this](const std::string& path) { materials->onTextureLoaded(path); });
    // The apply callback is null here, so the switch must also work with nobody to hand its
    // materials to.
    materials = std::make_unique<TerrainMaterialSwitch>(stores.settings, stores.scene, *textures,
                                                        content->context, nullptr);
    settle();
    EXPECT_FALSE(harness.slot.waiting());  // the editor does not wait forever
    const auto texture =
        std::get<std::shared_ptr<Texture>>(materials->matcap()->uniforms.at("matcap"));
    EXPECT_EQ(texture->width, 1);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(kRust), std::string::npos);
}

}  // namespace
}  // namespace ridgemere
