#include <gtest/gtest.h>

#include "editor/scene/Mesh.h"
#include "editor/scene/Primitives.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/widget/LoadingPlaceholder.h"
#include "editor/viewport/widget/ScenePreload.h"

namespace ridgemere {
namespace {

TEST(ScenePreload, PreparesEverythingAndRestoresVisibility) {
    HeadlessContext gl;
    Renderer renderer(gl.resolver());
    renderer.setSize(32, 32);
    RenderContext context(nullptr);
    LoadingPlaceholder placeholder;
    placeholder.show(context);

    // A hidden group holding a textured mesh, as content that is not shown yet would be.
    auto hidden = std::make_shared<Group>();
    hidden->visible = false;
    auto texture = std::make_shared<Texture>();
    texture->width = texture->height = 1;
    texture->rgba = {10, 20, 30, 255};
    texture->srgb = true;
    auto material = std::make_shared<BasicMaterial>();
    material->map.texture = texture;
    auto inner = std::make_shared<Mesh>(makeBoxGeometry(1, 1, 1), material);
    inner->visible = false;
    hidden->add(inner);
    context.scene().add(hidden);

    preloadScene(renderer, context.scene(), *context.camera());

    EXPECT_EQ(renderer.stats().programs, 3);  // present, standard (the box), basic (hidden)
    EXPECT_EQ(renderer.stats().textures, 1);
    EXPECT_EQ(renderer.stats().geometries, 2);
    EXPECT_EQ(renderer.stats().glErrors, 0);
    EXPECT_FALSE(hidden->visible);
    EXPECT_FALSE(inner->visible);
    EXPECT_TRUE(placeholder.box()->visible);

    // The warm-up leaves no trace in what the next frame draws.
    renderer.render(context.scene(), *context.camera());
    EXPECT_EQ(renderer.stats().programs, 3);
    EXPECT_EQ(renderer.readPixel(16, 16).a, 255);
    EXPECT_EQ(renderer.readPixel(0, 0), glm::u8vec4(0));
}

}  // namespace
}  // namespace ridgemere
