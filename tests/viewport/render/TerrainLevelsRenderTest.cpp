// Terrain chunks drawn at their detail levels against the same chunks drawn in full, on a
// display-less context: what the levels draw must be what the surface is, along the chunks'
// borders above all, where neighbours at different levels meet.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/scene/Color.h"
#include "editor/scene/Light.h"
#include "editor/terrain/ChunkLevels.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"

namespace ridgemere {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// What shows where nothing is drawn: a colour no lit earth takes.
const glm::vec4 kBackground(1.0f, 0.0f, 1.0f, 1.0f);

using Picture = std::vector<std::uint8_t>;

bool isBackground(const Picture& p, std::size_t pixel) {
    return p[4 * pixel] > 200 && p[4 * pixel + 1] < 80 && p[4 * pixel + 2] > 200;
}

// Pixels where `drawn` shows the background between terrain on both sides (left and right, or
// above and below) and `full` shows the terrain: cracks. A coarser level may move the outline
// against the background, which is no crack.
int cracks(const Picture& drawn, const Picture& full) {
    int count = 0;
    auto at = [](int x, int y) { return static_cast<std::size_t>(y) * kWidth + x; };
    for (int y = 1; y + 1 < kHeight; ++y) {
        for (int x = 1; x + 1 < kWidth; ++x) {
            const bool across =
                (!isBackground(drawn, at(x - 1, y)) && !isBackground(drawn, at(x + 1, y))) ||
                (!isBackground(drawn, at(x, y - 1)) && !isBackground(drawn, at(x, y + 1)));
            count += isBackground(drawn, at(x, y)) && !isBackground(full, at(x, y)) && across;
        }
    }
    return count;
}

double meanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

// Levels that draw the chunk at `level` (-1: in full) in every view: no error on that level and
// the coarser ones out of reach.
std::shared_ptr<const DetailLevels> forcedAt(const DetailLevels& built, int level) {
    auto forced = std::make_shared<DetailLevels>(built);
    for (std::size_t i = 0; i < forced->errors.size(); ++i) {
        forced->errors[i] = static_cast<int>(i) <= level ? 0.0f : 1e9f;
    }
    return forced;
}

class TerrainLevelsRenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { context_ = std::make_unique<HeadlessContext>(); }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override {
        renderer = std::make_unique<Renderer>(context_->resolver());
        renderer->setSize(kWidth, kHeight);
        renderer->setExposure(1.2f);
        renderer->setClearColor(kBackground);
        auto material = std::make_shared<StandardMaterial>();
        material->color = hexColor("#7a6359");
        material->roughness = 0.64f;
        material->metalness = 0.2f;
        // 2 × 2 chunks of 128 × 128 cells of 1 m; columns along +X, rows along +Z.
        chunks = *buildTerrainChunks(256, 1, {}, nullptr, material);
        sun->position = {-100, 120, -60};
        sun->castShadow = true;
        sun->shadow.mapWidth = sun->shadow.mapHeight = 2048;
        sun->shadow.camera.left = sun->shadow.camera.bottom = -200;
        sun->shadow.camera.right = sun->shadow.camera.top = 200;
        sun->shadow.camera.near = -500;
        sun->shadow.camera.far = 500;
        sun->shadow.bias = -0.0001f;
        scene.add(sun);
        scene.add(std::make_shared<HemisphereLight>());
    }

    void TearDown() override {
        EXPECT_EQ(renderer->stats().glErrors, 0);
        EXPECT_TRUE(renderer->programErrors().empty());
        renderer.reset();
    }

    // Heights from a function of the world's x and z, with the normals of that function, as
    // the chisel leaves them: border copies equal in height and normal.
    template <typename Height>
    void shape(TerrainChunk& chunk, Height height) {
        auto p = chunk.positions();
        auto n = chunk.normals();
        const glm::mat4 world = chunk.worldMatrix();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            const glm::vec3 at(world * glm::vec4(p[3 * v], p[3 * v + 1], 0.0f, 1.0f));
            const double x = at.x, z = at.z, e = 0.01;
            p[3 * v + 2] = static_cast<float>(height(x, z));
            // World normal (−∂h/∂x, 1, −∂h/∂z); the chunk's frame has (x, −z, y).
            const glm::dvec3 up =
                glm::normalize(glm::dvec3(-(height(x + e, z) - height(x - e, z)) / (2 * e), 1.0,
                                          -(height(x, z + e) - height(x, z - e)) / (2 * e)));
            n[3 * v] = static_cast<float>(up.x);
            n[3 * v + 1] = static_cast<float>(-up.z);
            n[3 * v + 2] = static_cast<float>(up.y);
        }
        chunk.positionAttribute().markChanged();
        chunk.normalAttribute().markChanged();
    }

    Picture draw() {
        renderer->render(scene, camera);
        return renderer->readPixels(0, 0, kWidth, kHeight);
    }

    static inline std::unique_ptr<HeadlessContext> context_;
    std::unique_ptr<Renderer> renderer;
    Scene scene;
    PerspectiveCamera camera{50.0f, float(kWidth) / float(kHeight), 0.1f, 5000.0f};
    std::shared_ptr<DirectionalLight> sun = std::make_shared<DirectionalLight>();
    ChunkList chunks;
};

// A sculpted pair of neighbours: a slope with a hill across their border and one wholly inside
// the left chunk, so that the shared border is bent in its middle and straight at its ends.
// Drawn at every pair of levels (the shadow map with them) and held to the picture of both in
// full: no crack shows the background anywhere, and the picture stays within a tolerance of
// the full one wherever both levels' errors are small against the view.
TEST_F(TerrainLevelsRenderTest, ASculptedPairLooksAsInFullAtEveryPairOfLevels) {
    auto height = [](double x, double z) {
        const auto hill = [&](double cx, double cz, double r, double h) {
            return h * std::exp(-((x - cx) * (x - cx) + (z - cz) * (z - cz)) / (r * r));
        };
        return 0.12 * x + hill(6, -64, 30, 14) + hill(-70, -30, 18, 9);
    };
    TerrainChunk& left = *chunks[0];
    TerrainChunk& right = *chunks[1];
    for (TerrainChunk* chunk : {&left, &right}) {
        shape(*chunk, height);
        chunk->detailLevels = buildChunkLevels(chunk->geometry);
        scene.add(chunks[chunk == &left ? 0 : 1]);
    }
    const auto leftLevels = left.detailLevels;
    const auto rightLevels = right.detailLevels;
    camera.position = {10, 150, 110};
    camera.lookAt({0, 0, -64});

    left.detailLevels = forcedAt(*leftLevels, -1);
    right.detailLevels = forcedAt(*rightLevels, -1);
    const Picture full = draw();
    const std::size_t fullTriangles = renderer->stats().triangles;
    ASSERT_EQ(fullTriangles, 2u * 128 * 128 * 2);
    ASSERT_EQ(cracks(full, full), 0);

    const int count = static_cast<int>(leftLevels->errors.size());
    for (int a = -1; a < count; ++a) {
        for (int b = -1; b < count; ++b) {
            SCOPED_TRACE(::testing::Message() << "levels " << a << " and " << b);
            left.detailLevels = forcedAt(*leftLevels, a);
            right.detailLevels = forcedAt(*rightLevels, b);
            const Picture drawn = draw();
            EXPECT_EQ(cracks(drawn, full), 0) << "pixels of background between the chunks";
            auto error = [&](const DetailLevels& levels, int level) {
                return level < 0 ? 0.0f : levels.errors[static_cast<std::size_t>(level)];
            };
            // About a pixel at this distance.
            if (error(*leftLevels, a) < 0.3f && error(*rightLevels, b) < 0.3f) {
                EXPECT_LE(meanDifference(drawn, full), 1.0);
            }
        }
    }
}

// A surface written after its levels were built (an import, an undo) is drawn as it is now
// until its levels are built again: the flat ground's levels of one cell, drawn over a hill,
// would show flat facets cutting through it.
TEST_F(TerrainLevelsRenderTest, ASurfaceWrittenSinceItsLevelsIsDrawnAsItIsNow) {
    for (std::size_t i = 0; i < 2; ++i) {
        scene.add(chunks[i]);
    }
    camera.position = {10, 150, 110};
    camera.lookAt({0, 0, -64});
    const auto ground = chunks[0]->detailLevels;
    ASSERT_TRUE(ground && ground->fits(*chunks[0]->geometry));
    for (std::size_t i = 0; i < 2; ++i) {
        shape(*chunks[i], [](double x, double z) {
            return 40.0 * std::exp(-(x * x + (z + 64) * (z + 64)) / (50.0 * 50.0)) +
                   6.0 * std::sin(x * 0.2) * std::cos(z * 0.15);
        });
        chunks[i]->detailLevels = ground;  // as they had: built while the chunk was flat
    }
    const Picture written = draw();
    const std::size_t triangles = renderer->stats().triangles;
    for (std::size_t i = 0; i < 2; ++i) {
        chunks[i]->detailLevels.reset();
    }
    const Picture full = draw();
    EXPECT_EQ(triangles, renderer->stats().triangles);
    EXPECT_EQ(cracks(written, full), 0);
    EXPECT_LE(meanDifference(written, full), 0.01);
}

// Flat ground around chunks drawn finer (each with a mound in its middle, its borders flat and
// straight), seen low over the ground toward the light sky: not one pixel of sky shows through
// the ground between chunks at different levels, nor between flat tiles drawn as one.
TEST_F(TerrainLevelsRenderTest, FlatGroundShowsNoSpecks) {
    auto material = chunks.front()->material;
    chunks = *buildTerrainChunks(1280, 1, {}, nullptr, material);  // 10 × 10 chunks
    renderer->setClearColor(glm::vec4(1.0f));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const int column = static_cast<int>(i % 10);
        const int row = static_cast<int>(i / 10);
        if ((column + 2 * row) % 5 == 0) {
            const glm::vec3 centre(chunks[i]->worldPosition());
            shape(*chunks[i], [&](double x, double z) {
                const double d2 = (x - centre.x) * (x - centre.x) + (z - centre.z) * (z - centre.z);
                return 6.0 * std::exp(-d2 / (20.0 * 20.0));
            });
            chunks[i]->detailLevels = buildChunkLevels(chunks[i]->geometry);
        }
        scene.add(chunks[i]);
    }
    camera.far = 20000.0f;
    int specks = 0;
    for (const glm::vec3 eye :
         {glm::vec3(-700, 60, 700), glm::vec3(30, 25, 680), glm::vec3(700, 120, -100)}) {
        camera.position = eye;
        camera.lookAt({0, 0, 0});
        const Picture picture = draw();
        // A pixel brighter than all eight around it by far, below the horizon's row.
        auto lum = [&](int x, int y) {
            const std::size_t i = 4 * (static_cast<std::size_t>(y) * kWidth + x);
            return int(picture[i]) + int(picture[i + 1]) + int(picture[i + 2]);
        };
        for (int y = 1; y + 1 < kHeight / 2; ++y) {
            for (int x = 1; x + 1 < kWidth; ++x) {
                int brightest = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx != 0 || dy != 0) {
                            brightest = std::max(brightest, lum(x + dx, y + dy));
                        }
                    }
                }
                specks += lum(x, y) > brightest + 60 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(specks, 0);
}

}  // namespace
}  // namespace ridgemere
