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
        replaceChildren(root(), r.scene);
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
    const auto r = land(quadDoc());
    stores.settings.setGeometrySize(768);
    settle();
    const auto& chunks = document.chunks();
    ASSERT_EQ(chunks.size(), 4u);
    for (const auto& chunk : chunks) {
        const auto& children = root().children();
        EXPECT_NE(std::find(children.begin(), children.end(), chunk), children.end())
            << "the new chunks are drawn beside the imported scene";
    }
    EXPECT_EQ(root().children().front(), r.scene);
    EXPECT_EQ(rig().camera()->far, CameraRig::kFar);
    EXPECT_TRUE(inView(onScreen(rig(), glm::dvec3(0.0)))) << "the terrain's centre";
    EXPECT_TRUE(inView(onScreen(rig(), {-384.0, 0.0, -384.0}))) << "its far corner";
    rig().reset();
    EXPECT_EQ(rig().controls().target(), glm::dvec3(0.0));
}

}  // namespace
}  // namespace ridgemere
