/*
 * Draws small scenes through the real renderer into an off-screen target and checks the pixels
 * read back and the renderer's counters, from lighting and shadows to partial uploads, detail
 * levels and presenting. A typical test fills the fixture's scene, calls draw() and compares the
 * centre pixel, or the one pixelOf() finds for a world point, with expected(), which tone maps on
 * the CPU. Scene, camera and renderer are new for each test, while the GL context lasts for the
 * suite. Cases in a loop share one scene, so what one case leaves behind is there for the next.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <utility>

#include <GL/glcorearb.h>
#include <glm/gtc/matrix_transform.hpp>

#include "editor/scene/Color.h"
#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Primitives.h"
#include "editor/terrain/ChunkLevels.h"
#include "tests/viewport/render/RenderFixture.h"

namespace ridgemere {
namespace {

using testing::pixelNear;
constexpr float kPi = std::numbers::pi_v<float>;

class RendererTest : public testing::RenderFixture {
  protected:
    // The mesh is shared with the scene, so a test can go on moving it or changing its material
    // after adding it, and the next draw() sees the change.
    std::shared_ptr<Mesh> add(std::shared_ptr<Geometry> geometry,
                              std::shared_ptr<Material> material) {
        auto mesh = std::make_shared<Mesh>(std::move(geometry), std::move(material));
        scene.add(mesh);
        return mesh;
    }

    static std::shared_ptr<BasicMaterial> basic(const glm::vec3& color, float opacity = 1.0f) {
        auto material = std::make_shared<BasicMaterial>();
        material->color = color;
        material->opacity = opacity;
        // Blending follows from the opacity: 0.5 makes the material transparent, while exactly 1
        // keeps it opaque.
        material->transparent = opacity < 1.0f;
        return material;
    }

    // A plane of 20 × 20 facing the camera: fills the whole view.
    std::shared_ptr<Mesh> backdrop(std::shared_ptr<Material> material, float z = 0.0f) {
        // At 5 units and a 50° field of view the camera sees about 4.7 units of height, so 20
        // leaves ample room even when z moves the plane back a little.
        auto mesh = add(makePlaneGeometry(20, 20), std::move(material));
        mesh->position.z = z;
        return mesh;
    }

    // Two planes of 2 × 2 cells side by side in one tiling, centred at x = −1 and x = 1, each
    // with the levels that levelsOf makes for its geometry.
    std::pair<std::shared_ptr<Mesh>, std::shared_ptr<Mesh>> addTilePair(
        const std::function<std::shared_ptr<DetailLevels>(const Mesh&)>& levelsOf) {
        // Both meshes must point at the same tiling object, in columns 0 and 1 of its single row;
        // that is how they count as neighbours.
        auto tiling = std::make_shared<const DetailTiling>(DetailTiling{2, 1});
        auto tile = [&](int column) {
            auto mesh = add(makePlaneGeometry(2, 2, 2, 2), basic(glm::vec3(1)));
            // Columns 0 and 1 give x = -1 and x = 1; with planes 2 wide, the shared side lies at x
            // = 0.
            mesh->position.x = 2.0f * static_cast<float>(column) - 1.0f;
            mesh->detailTile = {tiling, column, 0};
            // Built last because levelsOf reads the finished mesh, including its geometry's
            // current position version.
            mesh->detailLevels = levelsOf(*mesh);
            return mesh;
        };
        auto left = tile(0);
        return {left, tile(1)};
    }

    // One state of a tile pair: set changes the scene from its reset state, and triangles is the
    // count the whole draw must reach, over both tiles.
    struct LevelCase {
        const char* what;
        std::function<void()> set;
        std::size_t triangles;
    };
    // Draws each case after reset(), checking the triangles drawn.
    void drawLevelCases(std::span<const LevelCase> cases, const std::function<void()>& reset) {
        for (const LevelCase& c : cases) {
            SCOPED_TRACE(c.what);
            // Resetting first keeps a case from inheriting the coarse levels or hidden tile of the
            // one before, so the cases can stand in any order.
            reset();
            c.set();
            draw();
            EXPECT_EQ(renderer->stats().triangles, c.triangles);
            // TearDown checks this too, but here a failure carries the name of the case.
            EXPECT_EQ(renderer->stats().glErrors, 0);
        }
    }

    int countDrawn() {
        const auto pixels = renderer->readPixels(0, 0, kSize, kSize);
        int drawn = 0;
        // Starts at byte 3, the alpha of the first RGBA pixel. The cleared target has alpha 0, so
        // a non-zero alpha marks a covered pixel even where its colour is black.
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            drawn += pixels[i] != 0 ? 1 : 0;
        }
        return drawn;
    }
};

// Outgoing light of a rough (roughness 1) dielectric seen and lit head-on: Lambert diffuse
// weighted by (1 - F0) plus F0 · D · V = 0.04 · (1/π) · (1/4) of GGX, then the indirect light.
glm::vec3 headOnRough(const glm::vec3& albedo, float direct, float indirect) {
    // The indirect part carries no 0.96 weight, so ambient light alone gives albedo / π. For grey
    // 0.5 with direct 1 and indirect 0 the sum is (0.48 + 0.01) / π = 0.156.
    return direct * (0.96f * albedo / kPi + glm::vec3(0.01f / kPi)) + indirect * albedo / kPi;
}

TEST_F(RendererTest, ClearedTargetIsTransparentBlack) {
    draw();
    const auto pixels = renderer->readPixels(0, 0, kSize, kSize);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kSize * kSize * 4));
    for (std::uint8_t value : pixels) {
        // ASSERT stops at the first wrong byte; EXPECT could report up to 16384 of them.
        ASSERT_EQ(value, 0);
    }
    EXPECT_GE(renderer->samples(), 1);
}

TEST_F(RendererTest, LitBoxShowsTheBrdfThroughToneMapping) {
    // The loading placeholder's set-up: ambient 1 and a light straight down on an orange box.
    const glm::vec3 orange = hexColor("#ffaf00");
    auto material = std::make_shared<StandardMaterial>();
    material->color = orange;
    add(makeBoxGeometry(1, 1, 1), material);
    scene.add(std::make_shared<AmbientLight>());
    auto sun = std::make_shared<DirectionalLight>();
    sun->position = {0, 1, 0};
    scene.add(sun);

    struct Case {
        const char* view;
        glm::vec3 eye;
        float exposure;
        glm::vec3 linear;
    };
    // The second row must follow the first directly: it repeats the view at a higher exposure and
    // is compared with the pixel kept in previous.
    const Case cases[] = {
        // The front face gets only the ambient light; the top face both.
        {"front", {0, 0, 5}, 1.2f, orange / kPi},
        {"front", {0, 0, 5}, 2.0f, orange / kPi},
        {"top", {0, 5, 0}, 1.2f, headOnRough(orange, 1, 1)},
    };
    glm::ivec3 previous(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.view << " at exposure " << c.exposure);
        camera.position = c.eye;
        camera.lookAt({0, 0, 0});
        renderer->setExposure(c.exposure);
        draw();
        EXPECT_TRUE(pixelNear(centre(), expected(c.linear, c.exposure), 255));
        // The box covers the middle of the view and nothing else.
        const glm::ivec2 inside = pixelOf({0.4f, c.eye.y > 0 ? 0.5f : 0.4f, 0.5f});
        EXPECT_NE(pixel(inside.x, inside.y).a, 0);
        // The front face, 4.5 units away, reaches only about 8 pixels to either side of the
        // centre, so pixels near two opposite corners must stay clear.
        EXPECT_EQ(pixel(2, 2), glm::u8vec4(0));
        EXPECT_EQ(pixel(kSize - 3, kSize - 3), glm::u8vec4(0));
        // Besides matching the CPU formula, a higher exposure has to brighten the picture. Blue is
        // left out, as the orange has none to compare.
        if (c.exposure == 2.0f) {
            const glm::ivec3 now = glm::ivec3(glm::ivec4(centre()));
            EXPECT_GT(now.r, previous.r);
            EXPECT_GT(now.g, previous.g);
        }
        previous = glm::ivec3(glm::ivec4(centre()));
    }
}

TEST_F(RendererTest, EveryLightKindFollowsItsFalloff) {
    const glm::vec3 grey(0.5f);
    auto material = std::make_shared<StandardMaterial>();
    material->color = grey;
    // The plane faces the camera and the lights on the Z axis, so at the centre pixel the normal,
    // the view and those light directions coincide, which is what headOnRough() assumes.
    backdrop(material);

    // Direct is the light arriving along the normal after falloff, and indirect is the ambient
    // share; headOnRough() turns the pair into the expected colour.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Light>()> make;
        float direct;
        float indirect;
    };
    // Intensity 4 at distance 2 gives 4 / 2² = 1, so point and spot rows compare directly with the
    // directional one. The range window scales that by (1 - 1/16)² = 0.8789.
    const Case cases[] = {
        {"directional",
         [] {
             auto l = std::make_shared<DirectionalLight>();
             l->position = {0, 0, 1};
             return l;
         },
         1.0f, 0.0f},
        {"point, inverse square",
         [] {
             auto l = std::make_shared<PointLight>();
             l->position = {0, 0, 2};
             l->intensity = 4;
             return l;
         },
         1.0f, 0.0f},
        {"point, range window",
         [] {
             auto l = std::make_shared<PointLight>();
             l->position = {0, 0, 2};
             l->intensity = 4;
             l->distance = 4;  // (1 - (2/4)^4)^2
             return l;
         },
         0.87890625f, 0.0f},
        {"spot, on its axis",
         [] {
             // The spot's axis hits the centre pixel, well within the inner cone, so the cone
             // takes nothing away from the inverse square result of 1.
             auto l = std::make_shared<SpotLight>();
             l->position = {0, 0, 2};  // shines along -Z, at the plane
             l->intensity = 4;
             l->innerConeAngle = 0.1f;
             l->outerConeAngle = 0.3f;
             return l;
         },
         1.0f, 0.0f},
        {"spot, turned away",
         [] {
             auto l = std::make_shared<SpotLight>();
             l->position = {0, 0, 2};
             // A quarter turn about Y sends the axis along -X, parallel to the plane; the centre
             // is then 90 degrees off the axis and gets nothing.
             l->setRotation({0, kPi / 2, 0});
             l->intensity = 4;
             return l;
         },
         0.0f, 0.0f},
        {"ambient",
         [] {
             auto l = std::make_shared<AmbientLight>();
             l->intensity = 0.5f;
             return l;
         },
         0.0f, 0.5f},
        {"hemisphere, sideways surface",
         [] {
             // The plane's normal is at right angles to up, so sky and ground colour weigh one
             // half each. With a black ground, half of the sky's light is left.
             auto l = std::make_shared<HemisphereLight>();
             l->groundColor = glm::vec3(0);
             return l;
         },
         0.0f, 0.5f},
        {"hemisphere, ground colour",
         [] {
             // The mirror case: with a black sky only the ground's half counts, and intensity 2
             // brings it back to 1.
             auto l = std::make_shared<HemisphereLight>();
             l->color = glm::vec3(0);
             l->intensity = 2;
             return l;
         },
         0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto light = c.make();
        scene.add(light);
        draw();
        EXPECT_TRUE(pixelNear(centre(), expected(headOnRough(grey, c.direct, c.indirect)), 255));
        // The light has to go before the next case, or its contribution would add to the next
        // light's.
        scene.remove(light.get());
    }
}

TEST_F(RendererTest, HiddenLightsLightNothing) {
    auto material = std::make_shared<StandardMaterial>();
    backdrop(material);
    auto group = std::make_shared<Group>();
    auto light = std::make_shared<DirectionalLight>();
    light->position = {0, 0, 1};
    group->add(light);
    scene.add(group);

    draw();
    const glm::u8vec4 lit = centre();
    // Proves that the light reaches the plane at all, without which the black results below would
    // say nothing.
    EXPECT_GT(lit.r, 100);

    light->visible = false;
    draw();
    // The plane itself is still drawn: exactly black, with tolerance 0, but with alpha 255 rather
    // than the cleared 0.
    EXPECT_TRUE(pixelNear(centre(), glm::ivec3(0), 255, 0));

    // The light's own flag is back on, so it is the hidden parent that must switch it off.
    light->visible = true;
    group->visible = false;
    draw();
    EXPECT_TRUE(pixelNear(centre(), glm::ivec3(0), 255, 0));
}

TEST_F(RendererTest, FragmentShadersToneMapExactlyLikeTheReference) {
    auto material = basic(glm::vec3(0));
    backdrop(material);
    struct Case {
        glm::vec3 linear;
        float exposure;
    };
    // The rows run from a dark blue to values far above 1, where tone mapping has to compress, and
    // include a channel at zero and the same grey at two exposures.
    const Case cases[] = {{{0.18f, 0.18f, 0.18f}, 1.2f}, {{0.18f, 0.18f, 0.18f}, 2.0f},
                          {{1.0f, 0.5f, 0.25f}, 1.2f},   {{0.002f, 0.01f, 0.05f}, 1.2f},
                          {{4.0f, 0.0f, 1.0f}, 0.5f},    {{20.0f, 20.0f, 20.0f}, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.linear.x << ", " << c.linear.y << ", " << c.linear.z
                                          << " at " << c.exposure);
        material->color = c.linear;
        renderer->setExposure(c.exposure);
        draw();
        // Unlit colour goes through tone mapping alone, so the tolerance is one step instead of
        // the usual two.
        EXPECT_TRUE(pixelNear(centre(), expected(c.linear, c.exposure), 255, 1));
    }
}

TEST_F(RendererTest, SrgbTexturesAreDecodedWhenSampled) {
    auto texture = std::make_shared<Texture>();
    texture->width = 2;
    texture->height = 2;
    texture->rgba.assign(16, 0);
    // With four equal texels, neither the filtering nor the exact sampling point can affect the
    // result.
    for (int i = 0; i < 4; ++i) {
        texture->rgba[i * 4 + 0] = 128;
        texture->rgba[i * 4 + 1] = 64;
        texture->rgba[i * 4 + 2] = 200;
        texture->rgba[i * 4 + 3] = 255;
    }
    auto material = basic(glm::vec3(1));
    material->map.texture = texture;
    backdrop(material);
    for (bool srgb : {true, false}) {
        SCOPED_TRACE(srgb ? "sRGB" : "linear");
        texture->srgb = srgb;
        // The flag is changed in place on a texture the renderer may already have uploaded; the
        // new version tells it to take the texture again.
        ++texture->version;
        draw();
        // Without sRGB the bytes are taken as linear, 128 / 255 = 0.502; with it the same byte
        // decodes to about 0.216, so a skipped or doubled decode would show clearly.
        glm::vec3 linear(128 / 255.0f, 64 / 255.0f, 200 / 255.0f);
        if (srgb) {
            linear = {srgbToLinear(linear.x), srgbToLinear(linear.y), srgbToLinear(linear.z)};
        }
        EXPECT_TRUE(pixelNear(centre(), expected(linear), 255));
    }
}

TEST_F(RendererTest, TransparentSurfacesBlendOverEncodedColour) {
    const glm::vec3 red(1, 0, 0), blue(0, 0, 1);
    const glm::vec3 redOut = glm::vec3(expected(red));
    const glm::vec3 blueOut = glm::vec3(expected(blue));
    auto front = backdrop(basic(red, 0.5f), 0.0f);

    // Alone over the cleared target: premultiplied colour, half coverage.
    draw();
    const glm::u8vec4 alone = centre();
    // pixelNear() compares alpha exactly, so the pixel's own alpha is passed and the next line
    // checks it with a tolerance: 0.5 * 255 = 127.5 may round either way.
    EXPECT_TRUE(pixelNear(alone, glm::ivec3(glm::round(redOut * 0.5f)), alone.a));
    EXPECT_NEAR(alone.a, 128, 1);

    // Over an opaque surface: mixed half and half in the encoded values.
    backdrop(basic(blue), -1.0f);
    draw();
    // The opaque plane was added second yet must be drawn first for the red to blend over it.
    // Coverage is then 0.5 + 0.5 * 1 = 1, hence alpha 255.
    EXPECT_TRUE(pixelNear(centre(), glm::ivec3(glm::round((redOut + blueOut) * 0.5f)), 255));
}

TEST_F(RendererTest, TransparentSurfacesDrawBackToFront) {
    const glm::vec3 red(1, 0, 0), green(0, 1, 0);
    // Added nearest first: drawn in that order, the far one would fail the depth test.
    backdrop(basic(red, 0.5f), 0.5f);
    backdrop(basic(green, 0.5f), 0.0f);
    draw();
    const glm::vec3 redOut = glm::vec3(expected(red));
    const glm::vec3 greenOut = glm::vec3(expected(green));
    // Green lands first at half strength, then red covers half of that: 0.5 red and 0.5 * 0.5 =
    // 0.25 green. Alpha adds up the same way to 0.75, or about 191.
    const glm::vec3 rgb = redOut * 0.5f + greenOut * 0.25f;
    const glm::u8vec4 p = centre();
    EXPECT_TRUE(pixelNear(p, glm::ivec3(glm::round(rgb)), p.a));
    EXPECT_NEAR(p.a, 191, 2);
}

// A box 3 above a ground plane, lit by a shadow-casting sun, seen from straight above.
struct ShadowScene {
    // These handles are shared with the scene, so changing an object through them changes what the
    // next draw shows.
    std::shared_ptr<Mesh> ground;
    std::shared_ptr<Mesh> box;
    std::shared_ptr<DirectionalLight> sun;
};

class ShadowTest : public RendererTest {
  protected:
    // Shadow flags on the box and the ground are left to the tests; only the sun is set to cast.
    // There is no ambient light, so ground in shadow goes dark.
    ShadowScene makeShadowScene() {
        ShadowScene s;
        s.ground = add(makePlaneGeometry(20, 20), std::make_shared<StandardMaterial>());
        // Turns the plane's normal from +Z to +Y, so that it faces the sun and the camera above.
        s.ground->setRotation({-kPi / 2, 0, 0});
        s.box = add(makeBoxGeometry(1, 1, 1), std::make_shared<StandardMaterial>());
        s.box->position = {0, 3, 0};
        s.sun = std::make_shared<DirectionalLight>();
        s.sun->position = {5, 10, 0};
        s.sun->castShadow = true;
        // The shadow camera is 16 units wide, so 1024 texels give 1/64 of a unit each, fine enough
        // for the shadow of a unit box.
        s.sun->shadow.mapWidth = s.sun->shadow.mapHeight = 1024;
        s.sun->shadow.bias = -0.00001f;
        s.sun->shadow.camera.left = s.sun->shadow.camera.bottom = -8;
        s.sun->shadow.camera.right = s.sun->shadow.camera.top = 8;
        s.sun->shadow.camera.near = -30;  // behind the light, as the editor's sun has it
        s.sun->shadow.camera.far = 30;
        scene.add(s.sun);
        // From 12 up, a box whose top is at 3.5 hides the ground only within about 0.7 of the
        // centre. Its shadow around x = -1.5 therefore stays in view beside it.
        camera.position = {0, 12, 0};
        camera.lookAt({0, 0, 0});
        return s;
    }
};

TEST_F(ShadowTest, ShadowDarkensTheGroundBehindAnOccluder) {
    const ShadowScene s = makeShadowScene();
    const auto& box = s.box;
    const auto& ground = s.ground;

    // The box's shadow falls half its height toward -X: around (-1.5, 0, 0).
    const glm::ivec2 shaded = pixelOf({-1.5f, 0, 0});
    const glm::ivec2 open = pixelOf({2.5f, 0, 0});
    // A shadow needs both flags: the two rows with one of them missing must leave the ground
    // evenly lit.
    struct Case {
        bool cast, receive, shadowed;
    };
    for (const Case& c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "cast " << c.cast << ", receive " << c.receive);
        box->castShadow = c.cast;
        ground->receiveShadow = c.receive;
        draw();
        const glm::ivec4 inShadow(pixel(shaded.x, shaded.y));
        const glm::ivec4 lit(pixel(open.x, open.y));
        // Rules out a black picture, in which the comparisons below would mean little.
        EXPECT_GT(lit.r, 150);
        if (c.shadowed) {
            EXPECT_LT(inShadow.r, lit.r / 4);
            EXPECT_EQ(renderer->stats().shadowMaps, 1);
        } else {
            // Both points face the same parallel light; the small tolerance leaves room for the
            // reflection's change with the viewing angle.
            EXPECT_NEAR(inShadow.r, lit.r, 3);
        }
    }
}

// The shadow map keeps its depth while neither the sun nor a caster changed, and what is drawn
// is always what a renderer that draws every map anew shows.
TEST_F(ShadowTest, ShadowMapIsDrawnAgainOnlyWhenTheSunOrACasterChanged) {
    const ShadowScene s = makeShadowScene();
    s.box->castShadow = true;
    s.ground->receiveShadow = true;
    draw();
    // The first draw has to fill the map. Without that, a later count of 0 would not show that a
    // kept map was reused.
    ASSERT_EQ(renderer->stats().shadowMapsDrawn, 1);
    struct Case {
        const char* change;
        std::function<void()> apply;
        int drawn;
    };
    // The changes pile up and are not undone, so the order matters: the box must stop casting
    // before it can cast again. Stopping counts as a redraw too, since the old map still holds the
    // box's depth.
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"the camera moved", [&] { camera.position.x += 1.0f; }, 0},
        {"the ground's colour",
         [&] {
             static_cast<StandardMaterial&>(*s.ground->material).color = {0.2f, 0.9f, 0.2f};
         },
         0},
        {"the box moved", [&] { s.box->position.x += 1.5f; }, 1},
        {"the box's vertices moved",
         [&] {
             // Starting at 1 with a step of 3 reaches the y values alone, so the box grows from 1
             // to 2 units high and its shadow changes with it. markChanged() is what announces the
             // write.
             auto& positions = *s.box->geometry->attribute("position");
             for (std::size_t i = 1; i < positions.data.size(); i += 3) {
                 positions.data[i] *= 2.0f;
             }
             positions.markChanged();
         },
         1},
        {"the box stopped casting", [&] { s.box->castShadow = false; }, 1},
        {"the box casts again", [&] { s.box->castShadow = true; }, 1},
        {"the sun moved",
         [&] {
             s.sun->position = {-5, 10, 2};
         },
         1},
        {"the map grew", [&] { s.sun->shadow.mapWidth = s.sun->shadow.mapHeight = 2048; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        draw();
        EXPECT_EQ(renderer->stats().shadowMapsDrawn, c.drawn);
        // This counts the maps in use, not the ones drawn, so it stays 1 even when the kept map is
        // reused.
        EXPECT_EQ(renderer->stats().shadowMaps, 1);
        // A new renderer has no kept map and must draw everything. With the same size and exposure
        // as the fixture's, its picture has to match byte for byte, which catches a stale shadow
        // that the counter would miss.
        Renderer fresh(context_->resolver());
        fresh.setSize(kSize, kSize);
        fresh.setExposure(1.2f);
        fresh.render(scene, camera);
        EXPECT_EQ(renderer->readPixels(0, 0, kSize, kSize), fresh.readPixels(0, 0, kSize, kSize));
    }
}

TEST_F(RendererTest, PartialUpdatesReachTheGpu) {
    // Two quads side by side, coloured per vertex.
    auto geometry = makePlaneGeometry(4, 2, 2, 1);
    // Two cells in a row have 3 × 2 = 6 vertices with three floats each; all start white.
    std::vector<float> colors(geometry->vertexCount() * 3, 1.0f);
    geometry->setAttribute("color", colors, 3);
    auto material = basic(glm::vec3(1));
    material->vertexColors = true;
    add(geometry, material);
    // Both points avoid the middle column, which the quads share. The right one is near the edge
    // at x = 2, where the black painted below dominates.
    const glm::ivec2 left = pixelOf({-1.2f, 0, 0});
    const glm::ivec2 right = pixelOf({1.8f, 0, 0});
    draw();
    const glm::u8vec4 white = pixel(left.x, left.y);

    // Vertices 0..2 are the bottom row, 3..5 the top; column 2 is the right edge. Paint the
    // right column black but mark only that range; an unmarked change stays on the CPU.
    Attribute& color = *geometry->attribute("color");
    for (int v : {2, 5}) {
        color.data[v * 3] = color.data[v * 3 + 1] = color.data[v * 3 + 2] = 0.0f;
    }
    // The range is given in floats, not vertices: vertex 2 starts at float 6 and vertex 5 at float
    // 15, with 3 floats each.
    color.markChanged(2 * 3, 3);
    color.markChanged(5 * 3, 3);
    color.data[0] = 0.0f;  // vertex 0, red channel: not marked
    draw();
    // If the unmarked red channel of vertex 0 had been uploaded, it would tint this pixel in the
    // left quad.
    EXPECT_EQ(pixel(left.x, left.y), white);
    // The colour runs from 1 at x = 0 to 0 at x = 2, so at 1.8 about a tenth of the linear white
    // is left.
    EXPECT_LT(pixel(right.x, right.y).r, white.r / 2);

    // Index updates, in both index widths: drop the right quad's triangles.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit indices" : "16-bit indices");
        auto quads = makePlaneGeometry(4, 2, 2, 1);
        std::vector<std::uint32_t> indices(quads->index.u16.begin(), quads->index.u16.end());
        // Both passes use the same list of indices and differ only in its width, so the same
        // expectations hold for them.
        wide ? quads->setIndex32(indices) : quads->setIndex16({indices.begin(), indices.end()});
        // The quads of the previous pass would otherwise still cover the pixel that has to become
        // empty.
        scene.clear();
        add(quads, basic(glm::vec3(1)));
        draw();
        ASSERT_NE(pixel(right.x, right.y).a, 0);
        // The right quad's two triangles are indices 6 to 11. With all of them set to 0, the
        // triangles collapse to a point and cover nothing.
        for (std::size_t i = 6; i < 12; ++i) {
            wide ? void(quads->index.u32[i] = 0) : void(quads->index.u16[i] = 0);
        }
        quads->index.markChanged(6, 6);
        draw();
        EXPECT_NE(pixel(left.x, left.y).a, 0);
        EXPECT_EQ(pixel(right.x, right.y).a, 0);
    }
}

TEST_F(RendererTest, ShaderMaterialGetsStandardUniformsAndFrustumCullingCanBeOff) {
    // The shader sources use position, fragColor and ridgemereOutputColor without declaring them,
    // so the renderer has to supply these around the given text.
    auto material = std::make_shared<ShaderMaterial>();
    material->programKey = "screen";
    // Ignores the matrices and covers the whole target, wherever the mesh stands.
    material->vertexShader = R"(
        void main() { gl_Position = vec4(position.xy, 0.0, 1.0); })";
    material->fragmentShader = R"(
        uniform vec3 tint;
        void main() { fragColor = ridgemereOutputColor(vec4(tint, 1.0)); })";
    material->uniforms["tint"] = glm::vec3(0.3f, 0.6f, 0.1f);
    auto mesh = add(makePlaneGeometry(2, 2), material);
    mesh->position = {0, 0, 50};  // behind the camera

    draw();
    // The shader would fill the target wherever the mesh is, so an empty centre shows that culling
    // goes by the mesh's place in the scene.
    EXPECT_EQ(centre(), glm::u8vec4(0));
    EXPECT_EQ(renderer->stats().culled, 1);

    mesh->frustumCulled = false;
    draw();
    // The tint is a linear colour: ridgemereOutputColor() must apply the same exposure and tone
    // mapping that expected() does.
    EXPECT_TRUE(pixelNear(centre(), expected({0.3f, 0.6f, 0.1f}), 255, 1));
    EXPECT_EQ(renderer->stats().culled, 0);
}

TEST_F(RendererTest, BrokenShaderIsReportedAndSkipped) {
    // Otherwise TearDown would fail the test for the very error it provokes.
    expectProgramErrors = true;
    auto broken = std::make_shared<ShaderMaterial>();
    broken->programKey = "broken sky";
    broken->vertexShader = "void main() { gl_Position = vec4(0.0); }";
    broken->fragmentShader = "void main() { fragColor = undefinedThing; }";
    // The box stands in front of the backdrop, so the centre pixel is covered at the end only if
    // the broken mesh is skipped and drawing goes on.
    add(makeBoxGeometry(1, 1, 1), broken);
    backdrop(basic(glm::vec3(1)), -2.0f);
    EXPECT_NO_THROW(draw());
    EXPECT_NO_THROW(draw());
    ASSERT_EQ(renderer->programErrors().size(), 1u);  // reported once, not every frame
    // The message has to contain the programKey, so that a reader can tell which shader failed.
    EXPECT_NE(renderer->programErrors()[0].find("broken sky"), std::string::npos);
    EXPECT_NE(centre().a, 0);  // the rest of the scene still draws
}

TEST_F(RendererTest, InstancedMeshDrawsEveryCopy) {
    auto mesh = add(makeBoxGeometry(0.5f, 0.5f, 0.5f), basic(glm::vec3(1)));
    // The copies reach from 1.25 to 1.75 on either side, which leaves the centre empty. The mesh's
    // own untouched transform must not add a third box there.
    mesh->instanceMatrices = {glm::translate(glm::mat4(1.0f), {-1.5f, 0, 0}),
                              glm::translate(glm::mat4(1.0f), {1.5f, 0, 0})};
    draw();
    for (float x : {-1.5f, 1.5f}) {
        const glm::ivec2 p = pixelOf({x, 0, 0.25f});
        EXPECT_NE(pixel(p.x, p.y).a, 0) << x;
    }
    EXPECT_EQ(centre().a, 0);
    // A box has 12 triangles, and the counter includes both copies.
    EXPECT_EQ(renderer->stats().triangles, 24u);

    // The matrices are uploaded once: changed in place they draw as before until their version
    // says they changed.
    mesh->instanceMatrices[0] = glm::mat4(1.0f);
    // Matrix 0 now puts a copy at the origin, but the centre must stay empty until the version is
    // raised.
    draw();
    EXPECT_EQ(centre().a, 0);
    ++mesh->instancesVersion;
    draw();
    EXPECT_NE(centre().a, 0);
}

TEST_F(RendererTest, SideChoosesTheFacesDrawn) {
    auto material = basic(glm::vec3(1));
    auto plane = add(makePlaneGeometry(2, 2), material);
    struct Case {
        Side side;
        bool turnedAway;
        bool drawn;
    };
    // Each side is tried with the plane facing the camera and turned half a circle about Y, which
    // shows its back.
    const Case cases[] = {{Side::Front, false, true},  {Side::Front, true, false},
                          {Side::Back, false, false},  {Side::Back, true, true},
                          {Side::Double, false, true}, {Side::Double, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "side " << static_cast<int>(c.side)
                                          << (c.turnedAway ? ", turned away" : ", facing"));
        // Changed on a material that has already been drawn, so the setting must take effect per
        // draw.
        material->side = c.side;
        plane->setRotation({0, c.turnedAway ? kPi : 0.0f, 0});
        draw();
        EXPECT_EQ(centre().a != 0, c.drawn);
    }
}

TEST_F(RendererTest, WireframeDrawsOnlyTheEdges) {
    auto material = basic(glm::vec3(1));
    add(makePlaneGeometry(3, 3, 2, 2), material);
    draw();
    const int filled = countDrawn();
    material->wireframe = true;
    draw();
    // The same plane is drawn before and after the switch, so the two counts differ only by the
    // filled interior. A plain fill would fail the upper limit, and nothing drawn would fail the
    // lower one.
    const int lines = countDrawn();
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, filled / 3);
}

// A plane of 2 × 2 cells with one coarser level: its two corner triangles.
std::shared_ptr<DetailLevels> cornerLevel(const std::shared_ptr<Geometry>& plane, float error) {
    // The 3 × 3 vertices have their corners at 0, 2, 6 and 8. The triangles 0-2-8 and 0-8-6 cover
    // the same square as the full grid's eight and skip the five vertices between.
    auto indices = std::make_shared<LevelIndices>();
    indices->indices = {0, 2, 8, 0, 8, 6};
    indices->vertexCount = 9;
    // The level's surface is the run of 6 indices starting at index 0, which is the whole list
    // here.
    indices->levels.emplace_back().surface = {0, 6};
    auto levels = std::make_shared<DetailLevels>();
    levels->indices = indices;
    levels->errors = {error};
    levels->source = plane;
    // Ties the levels to the positions as they are now. Once the geometry's version moves on, the
    // renderer has to drop back to the full grid, so a new call is needed after a change.
    levels->positionVersion = plane->attribute("position")->version;
    return levels;
}

TEST_F(RendererTest, CoarserLevelIsDrawnWhileItsErrorStaysUnderAPixel) {
    auto plane = makePlaneGeometry(2, 2, 2, 2);
    auto mesh = add(plane, basic(glm::vec3(1)));
    // At the camera's 5 m, 64 pixels high and 50° of view, 0.01 m is 0.2 pixels, 0.1 m 2.
    struct Case {
        const char* what;
        float error;
        float cameraDistance;
        int size;
        std::size_t triangles;
    };
    // Eight triangles are the full 2 × 2 grid, two the coarse level. Ten times the distance
    // shrinks the 2 pixel error to about 0.2, and ten times the target's height raises 0.2 to
    // about 2. An error of zero stays under a pixel at any distance.
    const Case cases[] = {
        {"near, small error", 0.01f, 5, kSize, 2},
        {"near, large error", 0.1f, 5, kSize, 8},
        {"far, large error", 0.1f, 50, kSize, 2},
        {"near, small error, ten times the pixels", 0.01f, 5, 10 * kSize, 8},
        {"a level without error, as near as can be", 0.0f, 0.2f, kSize, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mesh->detailLevels = cornerLevel(plane, c.error);
        renderer->setSize(c.size, c.size);
        camera.position = {0, 0, c.cameraDistance};
        draw();
        EXPECT_EQ(renderer->stats().triangles, c.triangles);
    }
    // pixelOf() works with kSize, so the target must be back at that size before pixels are looked
    // up below.
    renderer->setSize(kSize, kSize);
    camera.position = {0, 0, 5};

    // Levels of the surface as it was are not drawn once it moves.
    mesh->detailLevels = cornerLevel(plane, 0.0f);
    plane->attribute("position")->markChanged();
    draw();
    EXPECT_EQ(renderer->stats().triangles, 8u);

    // Wireframe shows the triangles drawn: the middle column's line is only in the full grid.
    mesh->detailLevels = cornerLevel(plane, 0.0f);
    // cornerLevel() has just been called anew and so recorded the version after markChanged(),
    // which makes the coarse level usable again.
    mesh->material->wireframe = true;
    // At x = 0 the coarse level's diagonal passes through y = 0 only, so a point at y = 0.5 is
    // clear of its lines.
    const glm::ivec2 onMiddleLine = pixelOf({0, 0.5f, 0});
    draw();
    EXPECT_EQ(pixel(onMiddleLine.x, onMiddleLine.y).a, 0);
    mesh->detailLevels.reset();
    draw();
    EXPECT_NE(pixel(onMiddleLine.x, onMiddleLine.y).a, 0);
    mesh->material->wireframe = false;

    // A second mesh over the same geometry, without levels, drawn in red lines in front right
    // after the first drew a level: it still draws its own list.
    mesh->detailLevels = cornerLevel(plane, 0.0f);
    auto twin = add(plane, basic(glm::vec3(1, 0, 0)));
    twin->material->wireframe = true;
    twin->position.z = 0.5f;
    // Sets the order explicitly: the twin comes right after the first mesh, when that mesh's
    // coarse index list was the last one used with the shared geometry.
    twin->renderOrder = 1;
    draw();
    // The counter shows that the twin draws its own 8 triangles; the pixel below shows that its
    // lines are the full grid's.
    EXPECT_EQ(renderer->stats().triangles, 2u + 8u);
    const glm::ivec2 onTwinsMiddleLine = pixelOf({0, 0.5f, 0.5f});
    const glm::u8vec4 line = pixel(onTwinsMiddleLine.x, onTwinsMiddleLine.y);
    // Red needs a high red and a low green channel. The white plane behind is high in both, so
    // green is what tells them apart.
    EXPECT_GT(line.r, 200);
    EXPECT_LT(line.g, 200) << "white: the red line is missing";
}

// Two planes of 2 × 2 cells side by side in one tiling, with the terrain's levels of such a
// grid: the full grid in their form (8 triangles, 2 a side) and the one-cell level (2). A
// plane drawn finer than its neighbour meets it with the strip of that neighbour's level (one
// triangle along the shared side instead of two), so that both have the same edges there; its
// own list serves while no neighbour is coarser.
TEST_F(RendererTest, ASideMeetsACoarserNeighbourWithTheStripOfItsLevel) {
    auto levelsAt = [](const Mesh& mesh, bool coarse) {
        auto levels = std::make_shared<DetailLevels>();
        levels->indices = chunkLevelIndices(2);
        // The error alone picks the level: 0 makes the coarse one acceptable at any distance,
        // while 1 m rules it out and leaves the full grid.
        levels->errors = {coarse ? 0.0f : 1.0f};  // 1 m is many pixels at 6 m
        levels->source = mesh.geometry;
        levels->positionVersion = mesh.geometry->attribute("position")->version;
        return levels;
    };
    const auto [left, right] = addTilePair([&](const Mesh& mesh) { return levelsAt(mesh, false); });
    camera.position = {0, 0, 6};
    // A tile in full beside a coarser one swaps two triangles along the shared side for one, so 8
    // becomes 7. A hidden neighbour counts for nothing: the left tile keeps its 8 and the right
    // one adds none.
    const LevelCase cases[] = {
        {"both in full", [] {}, 8u + 8u},
        {"the right one coarser", [&] { right->detailLevels = levelsAt(*right, true); }, 7u + 2u},
        {"the left one coarser", [&] { left->detailLevels = levelsAt(*left, true); }, 2u + 7u},
        {"both coarse",
         [&] {
             left->detailLevels = levelsAt(*left, true);
             right->detailLevels = levelsAt(*right, true);
         },
         2u + 2u},
        // Written since its levels were built: drawn in full, its grid's lists still meeting
        // the coarser neighbour.
        {"the left one written, the right one coarser",
         [&] {
             right->detailLevels = levelsAt(*right, true);
             left->detailLevels = levelsAt(*left, true);
             // Makes only the left tile's levels out of date. The tiles have separate geometries,
             // so the right one's stay valid.
             left->geometry->attribute("position")->markChanged();
         },
         7u + 2u},
        {"the right one coarser but hidden",
         [&] {
             right->detailLevels = levelsAt(*right, true);
             right->visible = false;
         },
         8u},
    };
    // Building the levels again also records the current position version, which clears the
    // out-of-date state that the written case leaves behind.
    drawLevelCases(cases, [&] {
        left->detailLevels = levelsAt(*left, false);
        right->detailLevels = levelsAt(*right, false);
        right->visible = true;
    });
}

// 2 × 2 flat planes side by side at their one-cell level, lit and shadowed by a sun: given the
// tiling's side they are one draw, and the picture is the one they make drawn one by one.
TEST_F(RendererTest, FlatTilesDrawnAsOneLookAsDrawnOneByOne) {
    // The four tiles share one geometry, one material and one set of levels, and differ only in
    // position and place in the tiling.
    auto plane = makePlaneGeometry(2, 2, 2, 2);
    auto levels = cornerLevel(plane, 0.0f);
    levels->flat = true;
    auto material = std::make_shared<StandardMaterial>();
    // The tiling is kept non-const here because its side is set later: 0 leaves the tiles as
    // separate draws.
    auto tiling = std::make_shared<DetailTiling>(DetailTiling{2, 2, 0.0f});
    for (int i = 0; i < 4; ++i) {
        auto tile = add(plane, material);
        // Columns run to the right and rows downward: tile 0 is at (-1, 1), tile 1 at (1, 1), tile
        // 2 at (-1, -1) and tile 3 at (1, -1).
        tile->position = {2.0f * float(i % 2) - 1.0f, 1.0f - 2.0f * float(i / 2), 0.0f};
        tile->detailLevels = levels;
        tile->detailTile = {tiling, i % 2, i / 2};
        tile->receiveShadow = true;
    }
    // Hangs in front of the tiles and casts a shadow on them, so the comparison covers shadows as
    // well as plain lighting.
    auto blocker = add(makePlaneGeometry(0.5f, 0.5f), material);
    blocker->position.z = 1.0f;
    blocker->castShadow = true;
    auto sun = std::make_shared<DirectionalLight>();
    sun->position = {1, 2, 4};
    sun->castShadow = true;
    scene.add(sun);
    camera.position = {1, -2, 6};
    camera.lookAt({0, 0, 0});

    draw();
    // Four tiles and the blocker; drawing the shadow map is not part of this count.
    EXPECT_EQ(renderer->stats().drawCalls, 4 + 1);
    const auto oneByOne = renderer->readPixels(0, 0, kSize, kSize);
    // The tiles are 2 units wide, and stating that in the tiling is the only change between the
    // two pictures.
    tiling->side = 2.0f;
    draw();
    EXPECT_EQ(renderer->stats().drawCalls, 1 + 1);
    const auto merged = renderer->readPixels(0, 0, kSize, kSize);
    ASSERT_EQ(merged.size(), oneByOne.size());
    int differing = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        // Compares channel by channel and allows two steps for rounding.
        differing += std::abs(int(merged[i]) - int(oneByOne[i])) > 2;
    }
    EXPECT_EQ(differing, 0);
    // Two empty pictures would also be equal, so at least a quarter of the target has to be
    // covered.
    EXPECT_GT(countDrawn(), kSize * kSize / 4);
}

TEST_F(RendererTest, FlatShadingUsesTheFaceNormal) {
    // A flat quad whose vertex normals lean outward to the left and right.
    auto geometry = makePlaneGeometry(4, 4);
    // Written before the first draw, so the edited normals go up with the first upload and nothing
    // needs marking.
    auto& normals = geometry->attribute("normal")->data;
    for (std::size_t v = 0; v < geometry->vertexCount(); ++v) {
        const float x = geometry->attribute("position")->data[v * 3];
        // The two leanings cancel at the centre, where the interpolated normal points straight at
        // the light. At x = -1.5 it is along (-0.75, 0, 1), whose cosine to the light is 0.8, so
        // the smooth plane is darker there.
        const glm::vec3 n = glm::normalize(glm::vec3(x < 0 ? -1.0f : 1.0f, 0, 1));
        normals[v * 3] = n.x;
        normals[v * 3 + 1] = n.y;
        normals[v * 3 + 2] = n.z;
    }
    auto material = std::make_shared<StandardMaterial>();
    add(geometry, material);
    auto light = std::make_shared<DirectionalLight>();
    light->position = {0, 0, 1};
    scene.add(light);
    const glm::ivec2 side = pixelOf({-1.5f, 0, 0});
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "smooth");
        // The same material is switched between draws, so the renderer has to change the shading
        // without a new material.
        material->flatShading = flat;
        draw();
        const int middle = centre().r;
        const int edge = pixel(side.x, side.y).r;
        if (flat) {
            // The face normal is the same across the quad, so the leaning vertex normals must have
            // no effect.
            EXPECT_NEAR(edge, middle, 1);
        } else {
            EXPECT_LT(edge, middle - 10);
        }
    }
}

TEST_F(RendererTest, ReleasesWhatTheSceneNoLongerHolds) {
    auto texture = std::make_shared<Texture>();
    texture->width = texture->height = 1;
    texture->rgba = {255, 255, 255, 255};
    auto material = basic(glm::vec3(1));
    material->map.texture = texture;
    auto mesh = add(makeBoxGeometry(1, 1, 1), material);
    draw();
    // These counters are the baseline: without them the zeros at the end could mean that nothing
    // had been uploaded.
    EXPECT_EQ(renderer->stats().geometries, 1);
    EXPECT_EQ(renderer->stats().textures, 1);

    // Removing the mesh is not enough. The test's own pointers have to go too, as the mesh keeps
    // its geometry alive and the material its texture.
    scene.remove(mesh.get());
    mesh.reset();
    material.reset();
    texture.reset();
    // Release need not happen in the very next frame; the test gives the renderer 60 frames to
    // notice.
    for (int frame = 0; frame < 60; ++frame) {
        draw();
    }
    EXPECT_EQ(renderer->stats().geometries, 0);
    EXPECT_EQ(renderer->stats().textures, 0);
}

TEST_F(RendererTest, ZeroSizeDrawsNothing) {
    backdrop(basic(glm::vec3(1)));
    renderer->setSize(0, 0);
    EXPECT_NO_THROW(draw());
    // An empty target must skip drawing altogether and raise no GL error, which TearDown checks.
    EXPECT_EQ(renderer->stats().drawCalls, 0);
    // Going back to a real size has to bring the target back without a new renderer.
    renderer->setSize(kSize, kSize);
    draw();
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    EXPECT_NE(centre().a, 0);
}

// A window-like framebuffer of its own size, for what present() writes.
class TargetFramebuffer {
  public:
    // Loads its own GL entry points through the context's resolver, so the context must be current
    // here and until the object is destroyed. Functions needed only for the set-up stay local;
    // those used by at() and the destructor are kept as members.
    TargetFramebuffer(const GlProcResolver& resolve, int width, int height) : height_(height) {
        auto load = [&](const char* name) { return resolve(name); };
        genFramebuffers_ = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(load("glGenFramebuffers"));
        bindFramebuffer_ = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(load("glBindFramebuffer"));
        deleteFramebuffers_ =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(load("glDeleteFramebuffers"));
        deleteTextures_ = reinterpret_cast<PFNGLDELETETEXTURESPROC>(load("glDeleteTextures"));
        readPixels_ = reinterpret_cast<PFNGLREADPIXELSPROC>(load("glReadPixels"));
        auto genTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(load("glGenTextures"));
        auto bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(load("glBindTexture"));
        auto texImage = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(load("glTexImage2D"));
        auto attach =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(load("glFramebufferTexture2D"));
        genTextures(1, &texture_);
        bindTexture(GL_TEXTURE_2D, texture_);
        // The texture gets storage but no contents, so what at() returns must have been written by
        // present(). RGBA8 lets the bytes be compared directly.
        texImage(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        genFramebuffers_(1, &framebuffer_);
        bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        // Leaves the default framebuffer bound, so that the renderer does not draw into this one
        // by accident; at() does the same after reading.
        bindFramebuffer_(GL_FRAMEBUFFER, 0);
    }
    ~TargetFramebuffer() {
        // Needs the context still current. Declared as a local in a test, the object goes before
        // the suite's context does.
        deleteFramebuffers_(1, &framebuffer_);
        deleteTextures_(1, &texture_);
    }
    GLuint id() const { return framebuffer_; }
    // The pixel at column x of the middle row.
    glm::ivec4 at(int x) {
        std::uint8_t p[4];
        bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
        // One RGBA pixel is 4 bytes, which fits p exactly under GL's default row alignment of 4.
        readPixels_(x, height_ / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        bindFramebuffer_(GL_FRAMEBUFFER, 0);
        return glm::ivec4(p[0], p[1], p[2], p[3]);
    }

  private:
    int height_;
    GLuint framebuffer_ = 0, texture_ = 0;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers_;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer_;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers_;
    PFNGLDELETETEXTURESPROC deleteTextures_;
    PFNGLREADPIXELSPROC readPixels_;
};

TEST_F(RendererTest, PresentStretchesTheImageWithLinearFiltering) {
    // Left half red, right half green.
    auto left = add(makePlaneGeometry(10, 20), basic({1, 0, 0}));
    // Planes 10 wide centred at -5 and 5 meet at x = 0, the middle of the image.
    left->position.x = -5;
    auto right = add(makePlaneGeometry(10, 20), basic({0, 1, 0}));
    right->position.x = 5;
    draw();

    // The target's 200 × 20 differs from the image's 64 × 64 in both size and shape, so present()
    // has to stretch it.
    TargetFramebuffer target(context_->resolver(), 200, 20);
    renderer->present(target.id(), 200, 20);
    // Column 10 maps to about 3.4 in the image, deep inside the red half, so filtering cannot
    // change the colour and an exact match is fair.
    EXPECT_EQ(target.at(10), glm::ivec4(glm::u8vec4(pixel(2, kSize / 2))));
    EXPECT_EQ(target.at(190), glm::ivec4(glm::u8vec4(pixel(kSize - 3, kSize / 2))));
    // Smooth filtering mixes the two texels that meet at the seam; nearest would not.
    const glm::ivec4 seam = target.at(99);
    // The centre of column 99 maps to 99.5 * 64 / 200 = 31.84, between the texel centres at 31.5
    // and 32.5: about two thirds red and one third green.
    EXPECT_GT(seam.r, 30);
    EXPECT_GT(seam.g, 30);
    EXPECT_EQ(seam.a, 255);
}

TEST_F(RendererTest, PresentComposesOverTheUnderlay) {
    // A half-transparent red on the left half; nothing on the right.
    auto left = add(makePlaneGeometry(10, 20), basic({1, 0, 0}, 0.5f));
    left->position.x = -5;
    draw();
    const glm::vec4 window(15 / 255.0f, 16 / 255.0f, 9 / 255.0f, 1.0f);  // "#0f1009"
    // The same size as the image, so pixels map one to one and stretching plays no part in the
    // colours.
    TargetFramebuffer target(context_->resolver(), kSize, kSize);

    renderer->present(target.id(), kSize, kSize);
    // This call passes no underlay, and the empty half must then arrive with alpha 0 instead of
    // being made opaque.
    EXPECT_EQ(target.at(kSize - 3), glm::ivec4(0));  // transparent underlay: the image as is

    renderer->present(target.id(), kSize, kSize, window);
    // Where the image is empty, the underlay shows through unchanged.
    EXPECT_EQ(target.at(kSize - 3), glm::ivec4(15, 16, 9, 255));
    const glm::ivec3 red = expected({1, 0, 0});
    const glm::ivec4 mixed = target.at(2);
    // The image already holds red times 0.5, and the underlay adds the uncovered half: (red.r +
    // 15) / 2. Weighting the red by its alpha a second time would come out too dark.
    EXPECT_NEAR(mixed.r, (red.r + 15) / 2.0, 1.5);
    EXPECT_NEAR(mixed.g, (red.g + 16) / 2.0, 1.5);
    EXPECT_NEAR(mixed.b, (red.b + 9) / 2.0, 1.5);
    // Half coverage over an opaque underlay gives 0.5 + 0.5 * 1 = 1, so the window's pixel ends
    // opaque.
    EXPECT_EQ(mixed.a, 255);
}

}  // namespace
}  // namespace ridgemere
