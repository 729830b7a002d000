#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "editor/scene/Camera.h"
#include "editor/scene/Object3D.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/render/ToneMapping.h"

namespace ridgemere::testing {

// A renderer on a display-less context, drawing a small target through a camera at (0, 0, 5)
// that looks at the origin.
class RenderFixture : public ::testing::Test {
  protected:
    static constexpr int kSize = 64;

    static void SetUpTestSuite() { context_ = std::make_unique<HeadlessContext>(); }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override {
        renderer = std::make_unique<Renderer>(context_->resolver());
        renderer->setSize(kSize, kSize);
        renderer->setExposure(1.2f);
        camera.position = {0, 0, 5};
        camera.lookAt({0, 0, 0});
    }

    void TearDown() override {
        EXPECT_EQ(renderer->stats().glErrors, 0);
        EXPECT_TRUE(renderer->programErrors().empty() || expectProgramErrors);
        renderer.reset();
    }

    void draw() { renderer->render(scene, camera); }

    glm::u8vec4 pixel(int x, int y) { return renderer->readPixel(x, y); }
    glm::u8vec4 centre() { return pixel(kSize / 2, kSize / 2); }

    // The target pixel that a world point lands on.
    glm::ivec2 pixelOf(const glm::vec3& world) const {
        const glm::vec4 clip =
            camera.projectionMatrix() * camera.viewMatrix() * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return glm::ivec2((ndc * 0.5f + 0.5f) * static_cast<float>(kSize));
    }

    // What a fragment of this linear colour becomes in the target.
    static glm::ivec3 expected(const glm::vec3& linear, float exposure = 1.2f) {
        return glm::ivec3(glm::round(toneMapToSrgb(linear, exposure) * 255.0f));
    }

    static inline std::unique_ptr<HeadlessContext> context_;
    Scene scene;
    PerspectiveCamera camera{50.0f, 1.0f, 0.1f, 100.0f};
    std::unique_ptr<Renderer> renderer;
    bool expectProgramErrors = false;
};

// Colour channels equal within a tolerance (in 8-bit steps), alpha exact.
inline ::testing::AssertionResult pixelNear(const glm::u8vec4& actual, const glm::ivec3& rgb,
                                            int alpha, int tolerance = 2) {
    const glm::ivec4 a(actual);
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - rgb[i]) > tolerance || a.w != alpha) {
            return ::testing::AssertionFailure()
                   << "pixel (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                   << "), expected (" << rgb.x << ", " << rgb.y << ", " << rgb.z << ", " << alpha
                   << ") within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ridgemere::testing
