// An imported mesh drawn as the editor draws it (framed, with the default lights): one without
// normals of its own is lit like the same mesh with its face normals given.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/io/import/GltfImport.h"
#include "editor/io/import/ImportLanding.h"
#include "editor/scene/Mesh.h"
#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"
#include "tests/io/import/ImportTestSupport.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using nlohmann::json;
using namespace ridgemere::test;

// One quad placement per instance. The scale and offset go into the node's transform rather than
// the vertices, and an entry that leaves out the last field gets an indexed mesh.
struct ShadingCase {
    const char* name;
    double scale;
    double offset;  // along x, far from the origin
    bool indexed = true;
};

// Lands a small glTF quad in a mounted GeometryScene and reads back one lit pixel. The harness's
// own render state drives frames and the camera, while the separate Renderer does the actual
// drawing in the headless context.
class ImportedShading : public ::testing::TestWithParam<ShadingCase> {
  protected:
    // The context is made once for the whole suite and shared by its cases; each test builds its
    // own Renderer on it, so it must outlive them all.
    static void SetUpTestSuite() { context_ = std::make_unique<HeadlessContext>(); }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override {
        renderer = std::make_unique<Renderer>(context_->resolver());
        renderer->setSize(480, 270);
        // Exposure comes from the settings' defaults, so that brightness matches what the editor
        // shows.
        renderer->setExposure(static_cast<float>(stores.settings.state().toneMappingExposure));
        scene = std::make_unique<GeometryScene>(stores, document, host.slot, assetBytes);
        // If the scene does not mount, the fatal failure here keeps the test body from running,
        // but TearDown still runs.
        ASSERT_TRUE(ridgemere::testing::waitUntil(
            [this] { return scene->mounted() && !host.slot.waiting() && !document.building(); }));
        host.frame();
    }
    // The scene goes before the renderer, and the renderer's error counters are read while it
    // still exists.
    void TearDown() override {
        scene.reset();
        EXPECT_EQ(renderer->stats().glErrors, 0);
        EXPECT_TRUE(renderer->programErrors().empty());
        renderer.reset();
    }

    // The quad, with or without its normals, landed in the editor's view as an import is.
    glm::u8vec4 drawQuad(bool withNormals) {
        json doc = quadDoc();
        std::vector<std::uint8_t> bin = quadBin();
        if (withNormals) {
            // The offset is taken before the normals are appended, so the new view starts right
            // behind the existing data. Its length is 4 normals × 3 floats × 4 bytes = 48.
            const std::size_t at = bin.size();
            append(bin, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
            doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", 48}});
            doc["accessors"].push_back(
                {{"bufferView", 2}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}});
            doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 2;
        }
        // Written after the normals are in, since both the length and the data URI must cover
        // them.
        doc["buffers"][0] = {{"byteLength", bin.size()},
                             {"uri", dataUri("application/octet-stream", bin)}};
        // Without indices the vertices are read in order, so only the first three are kept as a
        // single triangle: 3 × 3 × 4 = 36 bytes of positions.
        if (!GetParam().indexed) {
            doc["meshes"][0]["primitives"][0].erase("indices");
            doc["accessors"][0]["count"] = 3;
            if (withNormals) {
                doc["accessors"][2]["count"] = 3;
            }
            doc["bufferViews"][0]["byteLength"] = 36;
        }
        const double s = GetParam().scale;
        doc["nodes"][0]["scale"] = {s, s, s};
        doc["nodes"][0]["translation"] = {GetParam().offset, 0.0, 0.0};
        // Faces the camera's side of the terrain (+X +Z).
        doc["nodes"][0]["rotation"] = {0.0, 0.3826834, 0.0, 0.9238795};
        const ImportResult r = importJson(doc);
        // A non-fatal check, because ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(r.status, ImportStatus::Imported) << r.error;
        scene->showImported(r.scene);
        landImportedScene(r, &scene->camera()->rig(), host.render);
        // Lets the camera come to rest, at most 200 frames, so that both draws are compared from a
        // settled view.
        for (int i = 0; i < 200 && host.render.frameRequested(); ++i) {
            host.frame();
        }
        renderer->render(*stores.sceneGraph.state().scene, *host.render.camera());
        // Puts the terrain back for the next call. The pixel read below, the middle of 480 × 270,
        // still comes from the frame already drawn.
        scene->showTerrain();
        return renderer->readPixel(240, 135);
    }

    static inline std::unique_ptr<HeadlessContext> context_;
    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    ridgemere::testing::SlotHarness host{stores.sceneGraph.state().scene};
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<GeometryScene> scene;
};

TEST_P(ImportedShading, AMeshWithoutNormalsIsLitAsWithItsFaceNormals) {
    // Widened from bytes to ints so that the sums and differences do not wrap and the message
    // prints numbers instead of characters.
    const glm::ivec4 given(drawQuad(true));
    const glm::ivec4 computed(drawQuad(false));
    // Two black pixels would agree trivially, so the reference must show some light before the
    // comparison means anything.
    ASSERT_GT(given.r + given.g + given.b, 60) << "the reference itself is dark";
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(computed[c], given[c], 3)
            << "channel " << c << ": computed (" << computed.r << ", " << computed.g << ", "
            << computed.b << "), given (" << given.r << ", " << given.g << ", " << given.b << ")";
    }
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ImportedShading,
                         ::testing::Values(ShadingCase{"UnitAtTheOrigin", 1.0, 0.0},
                                           ShadingCase{"LargeAtTheOrigin", 500.0, 0.0},
                                           ShadingCase{"MillimetresFarAway", 0.002, 3000.0},
                                           ShadingCase{"WithoutIndices", 1.0, 0.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ridgemere
