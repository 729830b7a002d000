// The content drawn on a display-less OpenGL context: the sky against its CPU reference, and
// the editor's views against reference pictures kept in data/. Run with
// RIDGEMERE_UPDATE_REFERENCES=1 to write the pictures anew (then look at them before keeping).
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "editor/terrain/ChunkQueries.h"
#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/lighting/LightingRules.h"
#include "editor/viewport/lighting/Sky.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/render/ToneMapping.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using testing::waitUntil;

constexpr int kWidth = 480;
constexpr int kHeight = 270;
// Mean absolute difference per channel, in 8-bit steps, that still counts as the same picture.
constexpr double kTolerance = 1.5;

class GeometrySceneRenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { context_ = std::make_unique<HeadlessContext>(); }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override {
        renderer = std::make_unique<Renderer>(context_->resolver());
        renderer->setSize(kWidth, kHeight);
        renderer->setExposure(static_cast<float>(stores.settings.state().toneMappingExposure));
        scene = std::make_unique<GeometryScene>(stores, document, host.slot, assetBytes);
        settle();
        host.frame();  // the controls' first update aims the camera
    }

    void TearDown() override {
        scene.reset();
        EXPECT_EQ(renderer->stats().glErrors, 0);
        EXPECT_TRUE(renderer->programErrors().empty());
        renderer.reset();
    }

    void settle() {
        ASSERT_TRUE(waitUntil(
            [this] { return scene->mounted() && !host.slot.waiting() && !document.building(); }));
    }

    // The drawing buffer as the user sees it: over the window background "#0f1009".
    QImage draw(const Camera& camera) {
        renderer->render(*stores.sceneGraph.state().scene, camera);
        const auto pixels = renderer->readPixels(0, 0, kWidth, kHeight);
        QImage image(kWidth, kHeight, QImage::Format_RGB888);
        const int background[3] = {0x0f, 0x10, 0x09};
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* row =
                &pixels[static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4];
            std::uint8_t* out = image.scanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                const int alpha = row[4 * x + 3];
                for (int c = 0; c < 3; ++c) {  // premultiplied
                    out[3 * x + c] = static_cast<std::uint8_t>(std::min(
                        255, row[4 * x + c] + (background[c] * (255 - alpha) + 127) / 255));
                }
            }
        }
        return image;
    }
    QImage draw() { return draw(*host.render.camera()); }

    // Gentle cones, a pit and a steep spire, so that shading, facets and the sun's shadows
    // have something to show.
    void sculptHills() {
        TerrainGroup& terrain = *scene->terrain();
        SculptSettings settings;
        settings.chiselStrength = 1;
        const glm::dvec3 farCamera(0, 5000, 0);  // full steps
        auto stack = [&](const glm::dvec3& centre, double largest, int levels, const char* effect) {
            settings.chiselEffect = effect;
            for (int k = 0; k < levels; ++k) {
                settings.chiselSize = 2.0 * (largest - largest * k / levels);
                // On the surface, as the brush would be.
                const Ray down{{centre.x, 1000.0, centre.z}, {0.0, -1.0, 0.0}};
                auto& sculptor = terrain.chiselUpdate().sculptor();
                const auto hit = raycastChunks(terrain.chunkList(), down, sculptor.transforms());
                ASSERT_TRUE(hit.has_value());
                sculptor.applyChisel(hit->point, settings, farCamera, &terrain.chunkList());
            }
        };
        stack({-70, 0, -30}, 110, 40, "rise");
        stack({110, 0, 90}, 70, 24, "rise");
        stack({60, 0, -150}, 60, 12, "lower");
        stack({-60, 0, 120}, 24, 48, "rise");  // steeper than the sun: it casts a shadow
    }

    static inline std::unique_ptr<HeadlessContext> context_;
    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    testing::SlotHarness host{stores.sceneGraph.state().scene};
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<GeometryScene> scene;
};

// The sky seen from the scene camera's place in several directions, pixel by pixel against the
// daylight model computed on the CPU, tone mapped and encoded the same way.
TEST_F(GeometrySceneRenderTest, SkyPixelsMatchTheReferenceModel) {
    for (const double sunHeight : {128.0, 20.0, 300.0}) {
        stores.settings.setSunHeight(sunHeight);
        SkyParameters sky;
        sky.sunPosition = glm::dvec3(sunPosition(stores.settings.state().geometrySize, sunHeight));

        struct View {
            double azimuthDegrees;
            double elevationDegrees;
        };
        for (const View view : {View{45, 12}, View{-135, 25}, View{200, 50}, View{10, 80}}) {
            SCOPED_TRACE("sun height " + std::to_string(sunHeight) + ", azimuth " +
                         std::to_string(view.azimuthDegrees) + ", elevation " +
                         std::to_string(view.elevationDegrees));
            PerspectiveCamera camera(50.0f, static_cast<float>(kWidth) / kHeight, 0.1f, 102400.0f);
            camera.position = host.render.camera()->position;
            const double az = glm::radians(view.azimuthDegrees);
            const double el = glm::radians(view.elevationDegrees);
            const glm::dvec3 look(std::cos(el) * std::sin(az), std::sin(el),
                                  std::cos(el) * std::cos(az));
            camera.lookAt(camera.position + glm::vec3(look));
            draw(camera);

            const glm::dmat4 unproject = glm::dmat4(camera.worldMatrix()) *
                                         glm::inverse(glm::dmat4(camera.projectionMatrix()));
            for (const glm::ivec2 pixel : {glm::ivec2(40, 30), glm::ivec2(240, 135),
                                           glm::ivec2(440, 240), glm::ivec2(100, 220)}) {
                const glm::dvec2 ndc((pixel.x + 0.5) / kWidth * 2.0 - 1.0,
                                     (pixel.y + 0.5) / kHeight * 2.0 - 1.0);
                const glm::dvec4 far = unproject * glm::dvec4(ndc, 1.0, 1.0);
                const glm::dvec3 origin(camera.position);
                const glm::dvec3 d = glm::normalize(glm::dvec3(far) / far.w - origin);
                // Where the ray leaves the sky cube: that point's direction from the origin is
                // what the sky shows there.
                double t = 1e300;
                for (int axis = 0; axis < 3; ++axis) {
                    if (d[axis] != 0.0) {
                        t = std::min(
                            t, ((d[axis] > 0 ? 256000.0 : -256000.0) - origin[axis]) / d[axis]);
                    }
                }
                const glm::dvec3 radiance = skyRadiance(sky, glm::normalize(origin + t * d));
                const glm::ivec3 expected(
                    glm::round(toneMapToSrgb(glm::vec3(radiance), renderer->exposure()) * 255.0f));
                const glm::ivec4 actual(renderer->readPixel(pixel.x, pixel.y));
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(actual[c], expected[c], 3)
                        << "pixel (" << pixel.x << ", " << pixel.y << ") channel " << c;
                }
                EXPECT_EQ(actual.w, 255);
            }
        }
    }
}

// The spire stands 48 m high on a 24 m base; the default sun (46.7° high, from −X −Z) throws
// its shadow about 20 m past the base toward +X +Z. Two points of flat ground at the same
// distance from the spire: one in that shadow, one beside it.
TEST_F(GeometrySceneRenderTest, TheSunCastsShadowsOnTheTerrain) {
    sculptHills();
    // The levels of the sculpted chunks, as a frame and the worker's delivery make them.
    host.frame();
    scene->terrain()->levelRefresh().finishNow();
    draw();
    const Camera& camera = *host.render.camera();
    auto pixelAt = [&](const glm::vec3& world) {
        const glm::vec4 clip =
            camera.projectionMatrix() * camera.viewMatrix() * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return glm::ivec4(renderer->readPixel(static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth),
                                              static_cast<int>((ndc.y * 0.5f + 0.5f) * kHeight)));
    };
    const glm::ivec4 shaded = pixelAt({-38, 0, 142});
    const glm::ivec4 lit = pixelAt({-38, 0, 98});
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(shaded[c] * 10, lit[c] * 8)
            << "channel " << c << ": shadow " << shaded[c] << ", sunlit " << lit[c];
    }
    // Without the sun's light only the shadowless hemisphere light is left: no difference.
    stores.settings.setSunIntensity(0);
    draw();
    EXPECT_EQ(pixelAt({-38, 0, 142}), glm::ivec4(0, 0, 0, 255));
}

double meanAbsoluteDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const std::uint8_t* ra = a.constScanLine(y);
        const std::uint8_t* rb = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i) {
            sum += std::abs(int(ra[i]) - int(rb[i]));
        }
    }
    return sum / (a.width() * a.height() * 3.0);
}

// The levels are chosen so that no one sees them: the default view looks the same drawn at
// the chunks' levels as drawn in full, flat (all at their coarsest, under half the triangles)
// and sculpted (levels built by the frame, fewer triangles: the hills' terraces light their
// cells unevenly, so the near chunks are drawn in full). 16 chunks of 128 m, so that the far
// ones of the sculpted terrain may be coarser.
TEST_F(GeometrySceneRenderTest, TerrainAtItsLevelsLooksAsInFull) {
    stores.settings.setGeometryGridSize(1);
    settle();
    TerrainGroup& terrain = *scene->terrain();
    ASSERT_EQ(terrain.chunkList().size(), 16u);
    for (const bool sculpted : {false, true}) {
        SCOPED_TRACE(sculpted ? "sculpted" : "flat");
        if (sculpted) {
            sculptHills();
        }
        host.frame();  // a frame makes the levels current before it draws
        std::vector<std::shared_ptr<const DetailLevels>> levels;
        for (const auto& chunk : terrain.chunkList()) {
            ASSERT_TRUE(chunk->detailLevels && chunk->detailLevels->fits(*chunk->geometry));
            levels.push_back(chunk->detailLevels);
        }
        const QImage atLevels = draw();
        const std::size_t trianglesAtLevels = renderer->stats().triangles;
        for (const auto& chunk : terrain.chunkList()) {
            chunk->detailLevels.reset();
        }
        const QImage full = draw();
        EXPECT_LT(trianglesAtLevels * (sculpted ? 1 : 2), renderer->stats().triangles);
        EXPECT_LE(meanAbsoluteDifference(atLevels, full), kTolerance);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            terrain.chunkList()[i]->detailLevels = levels[i];
        }
    }
}

// Each view is drawn from the default camera over the same sculpted terrain.
TEST_F(GeometrySceneRenderTest, ViewsMatchTheirReferencePictures) {
    struct Case {
        const char* name;
        const char* what;
        double grid;  // coarser where the cells must show at this picture size
        std::function<void(Stores&)> choose;
    };
    const Case cases[] = {
        {"default", "earth-coloured terrain lit by the sun with shadows, sky, size label", 4,
         [](Stores&) {}},
        {"matcap-cream", "the Cream matcap, no lights, no sky", 4,
         [](Stores& s) {
             s.scene.setMaterialType("matcap");
             s.scene.setGeometryMaterialImage(testing::kCream);
         }},
        {"wireframe", "the lit material drawn as lines, with the sky", 16,
         [](Stores& s) { s.settings.setWireframe(true); }},
        {"flat-shading", "one tone per triangle", 8,
         [](Stores& s) { s.settings.setFlatShading(true); }},
    };
    const char* updateVariable = std::getenv("RIDGEMERE_UPDATE_REFERENCES");
    const bool update = updateVariable != nullptr && std::string(updateVariable) == "1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stores.scene.setMaterialType("environment");
        stores.scene.setGeometryMaterialImage(testing::kRust);
        stores.settings.setWireframe(false);
        stores.settings.setFlatShading(false);
        c.choose(stores);
        // A fresh flat terrain of the case's grid, sculpted alike every time.
        stores.settings.setGeometryGridSize(c.grid == 2 ? 4 : 2);
        stores.settings.setGeometryGridSize(c.grid);
        settle();
        sculptHills();
        // The brush sits where the pointer is, right of the centre.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the pointer throttle
        scene->terrain()->input().pointerMove(330, 150, {0, 0, kWidth, kHeight});
        host.frame();

        const QImage image = draw();
        const QString reference =
            QString(RIDGEMERE_TEST_DATA_DIR) + "/" + QString::fromUtf8(c.name) + ".png";
        if (update) {
            ASSERT_TRUE(image.save(reference)) << reference.toStdString();
            continue;
        }
        QImage expected(reference);
        ASSERT_FALSE(expected.isNull())
            << "no reference " << reference.toStdString()
            << "; write it with RIDGEMERE_UPDATE_REFERENCES=1 and look at it (" << c.what << ")";
        expected = expected.convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(expected.size(), image.size());
        const double difference = meanAbsoluteDifference(image, expected);
        const QString actual =
            QDir::temp().filePath(QString("ridgemere-%1-actual.png").arg(c.name));
        if (difference > kTolerance) {
            image.save(actual);
        }
        EXPECT_LE(difference, kTolerance)
            << "mean difference in 8-bit steps; this run's picture: " << actual.toStdString()
            << " (expected: " << c.what << ")";
    }
}

}  // namespace
}  // namespace ridgemere
