// An import landing in the running editor's content: framed and lit, while the terrain behind it
// stays the one that is exported and that comes back into view when it is built anew.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "editor/io/export/Exporter.h"
#include "editor/io/export/GltfExport.h"
#include "editor/io/import/ImportLanding.h"
#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/viewport/content/GeometryScene.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;
using ridgemere::testing::waitUntil;

// Where p lands on the screen of the rig's camera: x and y in [-1, 1] when in view.
glm::dvec3 onScreen(const CameraRig& rig, const glm::dvec3& p) {
    const PerspectiveCamera& cam = *rig.camera();
    const glm::dmat4 view =
        glm::lookAt(glm::dvec3(cam.position), rig.controls().target(), glm::dvec3(0, 1, 0));
    const glm::dmat4 projection = glm::perspective(
        glm::radians(double(cam.fov)), double(cam.aspect), double(cam.near), double(cam.far));
    const glm::dvec4 clip = projection * view * glm::dvec4(p, 1.0);
    return glm::dvec3(clip) / clip.w;
}

bool inView(const glm::dvec3& ndc) {
    return std::abs(ndc.x) <= 1.0 && std::abs(ndc.y) <= 1.0 && std::abs(ndc.z) < 1.0;
}

class ImportLandingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host = std::make_unique<ridgemere::testing::SlotHarness>(stores.sceneGraph.state().scene);
        scene = std::make_unique<GeometryScene>(stores, document, host->slot, assetBytes);
        settle();
    }
    void TearDown() override {
        scene.reset();
        host.reset();
    }
    void settle() {
        ASSERT_TRUE(waitUntil(
            [this] { return scene->mounted() && !host->slot.waiting() && !document.building(); }));
    }
    CameraRig& rig() { return scene->camera()->rig(); }
    Scene& root() { return *stores.sceneGraph.state().scene; }

    // A 2 mm quad far from the terrain, as the import delivers it.
    ImportResult land(nlohmann::json doc) {
        doc["nodes"][0]["translation"] = {3000.0, 20.0, -3000.0};
        doc["nodes"][0]["scale"] = {0.002, 0.002, 0.002};
        ImportResult r = importJson(doc);
        EXPECT_EQ(r.status, ImportStatus::Imported) << r.error;
        scene->showImported(r.scene);
        landImportedScene(r, &rig(), host->render);
        return r;
    }

    // Runs the frames that were asked for until none is; false if that never ends.
    bool runToRest() {
        for (int i = 0; i < 1000; ++i) {
            if (!host->render.frameRequested()) {
                return true;
            }
            host->frame();
        }
        return false;
    }

    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    std::unique_ptr<ridgemere::testing::SlotHarness> host;
    std::unique_ptr<GeometryScene> scene;
};

TEST_F(ImportLandingTest, TheSceneIsFramedAndLitByDefaultAndResetReturnsToIt) {
    const auto r = land(quadDoc());
    const glm::dvec3 centre = (r.bounds.min + r.bounds.max) * 0.5;
    EXPECT_NEAR(centre.x, 3000.001, 1e-3);
    EXPECT_TRUE(inView(onScreen(rig(), r.bounds.min)));
    EXPECT_TRUE(inView(onScreen(rig(), r.bounds.max)));
    EXPECT_LT(rig().camera()->near, 0.001f);

    const auto directional = findAll<DirectionalLight>(*r.scene);
    ASSERT_EQ(directional.size(), 1u);
    EXPECT_EQ(findAll<HemisphereLight>(*r.scene).size(), 1u);
    // From over the viewer's shoulder: the light comes from the camera's side of the scene.
    const glm::dvec3 toViewer = glm::dvec3(rig().camera()->position) - centre;
    const glm::dvec3 toLight = glm::dvec3(directional[0]->position - directional[0]->target);
    EXPECT_GT(glm::dot(glm::normalize(toViewer), glm::normalize(toLight)), 0.5);

    rig().controls().wheel(500.0);
    for (int i = 0; i < 200; ++i) {
        host->frame();
    }
    rig().reset();
    EXPECT_TRUE(inView(onScreen(rig(), centre)));
    EXPECT_NEAR(rig().controls().target().x, centre.x, 1e-3);
}

// Frames are drawn on demand, and the root changes outside every store: the landing itself asks
// for the frame that shows an import, and for none when the root stayed as it was.
TEST_F(ImportLandingTest, ALandingAsksForOneFrameWhenTheRootChangedAndTheViewComesToRest) {
    struct Case {
        ImportStatus status;
        bool asks;
    };
    const Case cases[] = {
        {ImportStatus::Imported, true},   {ImportStatus::NoScene, true},
        {ImportStatus::Refused, false},   {ImportStatus::Unreadable, false},
        {ImportStatus::Cancelled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        ASSERT_TRUE(runToRest());
        ImportResult r;
        if (c.status == ImportStatus::Imported) {
            r = importJson(quadDoc());
            replaceChildren(root(), r.scene);
        }
        r.status = c.status;
        const int asked = host->framesAsked;
        landImportedScene(r, &rig(), host->render);
        EXPECT_EQ(host->framesAsked - asked, c.asks ? 1 : 0);
        EXPECT_TRUE(runToRest()) << "the view never came to rest";
    }
}

TEST_F(ImportLandingTest, ASceneWithItsOwnLightsGetsNoOthers) {
    nlohmann::json doc = quadDoc();
    doc["extensionsUsed"] = {"KHR_lights_punctual"};
    doc["extensions"]["KHR_lights_punctual"]["lights"] = {{{"type", "point"}}};
    doc["nodes"].push_back({{"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
    doc["scenes"][0]["nodes"] = {0, 1};
    const auto r = land(doc);
    EXPECT_EQ(r.punctualLights, 1u);
    EXPECT_EQ(findAll<Light>(*r.scene).size(), 1u);
}

TEST_F(ImportLandingTest, AfterAnImportTheExportStillWritesTheTerrainChunks) {
    const std::size_t chunkCount = document.chunks().size();
    ASSERT_GT(chunkCount, 0u);
    land(quadDoc());
    ASSERT_EQ(root().children().size(), 1u);

    const auto parts = snapshotChunks(document.chunks());
    ASSERT_EQ(parts.size(), chunkCount);
    const auto exported = importGltf(toBytes(exportTerrainText(parts)), {});
    ASSERT_EQ(exported.status, ImportStatus::Imported) << exported.error;
    EXPECT_EQ(findAll<Mesh>(*exported.scene).size(), chunkCount);
}

TEST_F(ImportLandingTest, AfterAnImportAChangeOfTerrainSizeBringsANewTerrainIntoView) {
    land(quadDoc());
    stores.settings.set(&SettingsState::geometrySize, 768);
    settle();
    EXPECT_FALSE(scene->showingImported());
    const auto& chunks = document.chunks();
    ASSERT_EQ(chunks.size(), 4u);
    std::vector<std::shared_ptr<Object3D>> terrainView{scene->root()};
    terrainView.insert(terrainView.end(), chunks.begin(), chunks.end());
    EXPECT_EQ(root().children(), terrainView) << "the imported scene left with the old terrain";
    EXPECT_EQ(rig().camera()->far, CameraRig::kFar);
    EXPECT_TRUE(inView(onScreen(rig(), glm::dvec3(0.0)))) << "the terrain's centre";
    EXPECT_TRUE(inView(onScreen(rig(), {-384.0, 0.0, -384.0}))) << "its far corner";
    rig().reset();
    EXPECT_EQ(rig().controls().target(), glm::dvec3(0.0));
}

// The imported scene moves as the terrain does, without Ctrl, since there is nothing to sculpt;
// the hidden terrain takes no stroke; and the way back shows the terrain as it was left.
TEST_F(ImportLandingTest, TheImportedSceneTurnsAndResetsAndTheTerrainComesBackAsItWasLeft) {
    ASSERT_FALSE(stores.settings.state().ctrlToApply);  // Ctrl moves the view; no Ctrl here
    host->frame();
    ASSERT_FALSE(rig().controls().enabled());
    const auto terrainView = root().children();
    const auto flat = testing::surfaces(document.chunks());
    const glm::vec3 terrainPosition = rig().camera()->position;
    const glm::dvec3 terrainTarget = rig().controls().target();

    const auto r = land(quadDoc());
    EXPECT_TRUE(scene->showingImported());
    ASSERT_EQ(root().children(), std::vector<std::shared_ptr<Object3D>>{r.scene});
    const glm::dvec3 centre = (r.bounds.min + r.bounds.max) * 0.5;
    // The controls' first update keeps the camera off the target's own precision.
    ASSERT_TRUE(runToRest());
    const glm::vec3 framed = rig().camera()->position;

    ridgemere::testing::dragStroke(*host, *scene->terrain());
    EXPECT_EQ(testing::surfaces(document.chunks()), flat) << "the hidden terrain";
    EXPECT_EQ(document.history().size(), 0u);
    ASSERT_TRUE(rig().controls().enabled());

    OrbitControls& controls = rig().controls();
    const double distance = controls.distance();
    controls.pointerDown(kMainButton, {}, 240.0, 135.0);
    controls.pointerMove(300.0, 135.0);
    controls.pointerUp(kMainButton);
    controls.wheel(100.0);
    ASSERT_TRUE(runToRest());
    EXPECT_GT(glm::distance(rig().camera()->position, framed), 1e-4f) << "it did not turn";
    EXPECT_GT(controls.distance(), distance) << "it did not dolly";
    EXPECT_TRUE(inView(onScreen(rig(), centre)));

    rig().reset();
    EXPECT_NEAR(glm::distance(rig().camera()->position, framed), 0.0f, 1e-3f);
    EXPECT_EQ(controls.target(), rig().savedView().target);

    scene->showTerrain();
    EXPECT_FALSE(scene->showingImported());
    EXPECT_EQ(root().children(), terrainView);
    EXPECT_NEAR(glm::distance(rig().camera()->position, terrainPosition), 0.0f, 1e-3f);
    EXPECT_EQ(controls.target(), terrainTarget);
    EXPECT_EQ(rig().camera()->far, CameraRig::kFar);
    EXPECT_EQ(controls.maxDistance(), OrbitControls::kMaxDistance);
    host->frame();
    EXPECT_FALSE(controls.enabled()) << "the chisel has the pointer again";
    ridgemere::testing::dragStroke(*host, *scene->terrain());
    EXPECT_NE(testing::surfaces(document.chunks()), flat) << "a stroke sculpts again";
    rig().reset();
    EXPECT_EQ(rig().savedView().position, CameraRig::creationPosition(512.0));
}

}  // namespace
}  // namespace ridgemere
