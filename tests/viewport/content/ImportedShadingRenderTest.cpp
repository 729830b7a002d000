// An imported mesh drawn as the editor draws it (framed, with the default lights): one without
// normals of its own is lit like the same mesh with its face normals given.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor/io/import/DefaultLighting.h"
#include "editor/io/import/GltfImport.h"
#include "editor/scene/Mesh.h"
#include "editor/viewport/camera/Framing.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"
#include "tests/io/import/ImportTestSupport.h"

namespace ridgemere {
namespace {

using nlohmann::json;
using namespace ridgemere::test;

constexpr int kSize = 96;

struct ShadingCase {
    const char* name;
    double scale;
    double offset;  // along x, far from the origin
};

class ImportedShading : public ::testing::TestWithParam<ShadingCase> {
  protected:
    static void SetUpTestSuite() { context_ = std::make_unique<HeadlessContext>(); }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override {
        renderer = std::make_unique<Renderer>(context_->resolver());
        renderer->setSize(kSize, kSize);
    }
    void TearDown() override {
        EXPECT_EQ(renderer->stats().glErrors, 0);
        EXPECT_TRUE(renderer->programErrors().empty());
        renderer.reset();
    }

    // The quad tilted toward the light, with or without its normals, seen from the front.
    glm::u8vec4 drawQuad(bool withNormals) {
        json doc = quadDoc();
        std::vector<std::uint8_t> bin = quadBin();
        if (withNormals) {
            const std::size_t at = bin.size();
            append(bin, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
            doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", 48}});
            doc["accessors"].push_back(
                {{"bufferView", 2}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}});
            doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 2;
        }
        doc["buffers"][0] = {{"byteLength", bin.size()},
                             {"uri", dataUri("application/octet-stream", bin)}};
        const double s = GetParam().scale;
        doc["nodes"][0]["scale"] = {s, s, s};
        doc["nodes"][0]["translation"] = {GetParam().offset, 0.0, 0.0};
        const ImportResult r = importJson(doc);
        EXPECT_EQ(r.status, ImportStatus::Imported) << r.error;
        if (r.status != ImportStatus::Imported) {
            return {};
        }
        Scene scene;
        scene.add(r.scene);
        const Framing f =
            frameBox(r.bounds.min, r.bounds.max, {0.3, -0.2, -1.0}, 50.0, 1.0);
        PerspectiveCamera camera(50.0f, 1.0f, static_cast<float>(f.near),
                                 static_cast<float>(f.far));
        camera.position = glm::vec3(f.position);
        camera.lookAt(glm::vec3(f.target));
        addDefaultLights(*r.scene, f.position, f.target);
        renderer->render(scene, camera);
        return renderer->readPixel(kSize / 2, kSize / 2);
    }

    static inline std::unique_ptr<HeadlessContext> context_;
    std::unique_ptr<Renderer> renderer;
};

TEST_P(ImportedShading, AMeshWithoutNormalsIsLitAsWithItsFaceNormals) {
    const glm::ivec4 given(drawQuad(true));
    const glm::ivec4 computed(drawQuad(false));
    ASSERT_GT(given.r + given.g + given.b, 60) << "the reference itself is dark";
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(computed[c], given[c], 3) << "channel " << c << ": computed (" << computed.r
                                              << ", " << computed.g << ", " << computed.b
                                              << "), given (" << given.r << ", " << given.g
                                              << ", " << given.b << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportedShading,
                         ::testing::Values(ShadingCase{"UnitAtTheOrigin", 1.0, 0.0},
                                           ShadingCase{"LargeAtTheOrigin", 500.0, 0.0},
                                           ShadingCase{"MillimetresFarAway", 0.002, 3000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ridgemere
