#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "editor/input/HotkeyBinding.h"
#include "editor/sculpt/Round3.h"
#include "editor/viewport/content/GeometryScene.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

using testing::kCream;
using testing::waitUntil;

class GeometrySceneTest : public ::testing::Test {
  protected:
    void make(QWidget* surface = nullptr) {
        host = std::make_unique<testing::SlotHarness>(stores.sceneGraph.state().scene, surface);
        scene = std::make_unique<GeometryScene>(stores, document, host->slot, assetBytes);
    }
    void TearDown() override {
        scene.reset();
        host.reset();
    }

    // Mounted, shown and with every chunk in.
    // A large, strong chisel that also moves vertices sideways.
    void sculptSideways() {
        stores.sculpting.set([](SculptingState& s) {
            s.xAxis = true;
            s.yAxis = true;
            s.chiselSize = 256;
            s.chiselStrength = 1;
        });
    }
    void settle() {
        ASSERT_TRUE(waitUntil(
            [this] { return scene->mounted() && !host->slot.waiting() && !document.building(); }));
    }

    Scene& root() { return *stores.sceneGraph.state().scene; }
    const ChunkList& chunks() { return document.chunks(); }

    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    std::unique_ptr<testing::SlotHarness> host;
    std::unique_ptr<GeometryScene> scene;
};

TEST_F(GeometrySceneTest, ComesUpOnceItsImageAndFontAreInWithItsMembersInOrder) {
    make();
    EXPECT_TRUE(host->waitingFor(GeometryScene::fontResourceName()));
    EXPECT_TRUE(host->waitingFor(TerrainMaterialSwitch::resourceName(testing::kRust)));
    EXPECT_TRUE(host->slot.placeholder().shown());
    EXPECT_FALSE(scene->mounted());
    EXPECT_EQ(scene->terrain(), nullptr);
    settle();

    EXPECT_FALSE(host->slot.placeholder().shown());
    // Root children: the content, then the chunks the terrain hangs in directly.
    ASSERT_EQ(root().children().size(), 2u);
    EXPECT_EQ(root().children()[0], scene->root());
    EXPECT_EQ(root().children()[1], chunks()[0]);
    ASSERT_EQ(scene->root()->children().size(), 2u);
    const auto& terrainGroup = scene->root()->children()[0];
    EXPECT_EQ(terrainGroup, scene->terrain()->group());
    EXPECT_EQ(scene->root()->children()[1]->name, "lights");
    ASSERT_EQ(terrainGroup->children().size(), 2u);
    EXPECT_EQ(terrainGroup->children()[0], scene->terrain()->label()->mesh());
    EXPECT_EQ(terrainGroup->children()[1], scene->terrain()->chisel());
    EXPECT_EQ(scene->terrain()->label()->text(), "512 x 512");
    EXPECT_EQ(scene->lighting()->skyBox()->parent(), scene->root()->children()[1].get());

    // The rig's camera is the one drawn through, at the viewport's aspect.
    EXPECT_EQ(host->render.camera(), scene->camera()->rig().camera());
    EXPECT_FLOAT_EQ(scene->camera()->rig().camera()->aspect, 480.0f / 270.0f);
    host->render.setSize({800, 600, 0, 0});
    host->frame();
    EXPECT_FLOAT_EQ(scene->camera()->rig().camera()->aspect, 800.0f / 600.0f);
    EXPECT_EQ(scene->camera()->rig().controls().viewportHeight(), 600.0);

    ASSERT_EQ(chunks().size(), 1u);
    EXPECT_EQ(chunks()[0]->material, scene->materials()->current());
    EXPECT_EQ(document.state().build.text(), "1 / 1");
}

TEST_F(GeometrySceneTest, WithoutItsFontTheSceneComesUpWithoutTheLabel) {
    testing::LogCapture log;
    host = std::make_unique<testing::SlotHarness>(stores.sceneGraph.state().scene);
    scene = std::make_unique<GeometryScene>(
        stores, document, host->slot, [](std::string_view path) -> std::optional<QByteArray> {
            return path == kLabelFontPath ? std::nullopt : assetBytes(path);
        });
    settle();
    EXPECT_EQ(scene->terrain()->label(), nullptr);
    EXPECT_EQ(scene->terrain()->group()->children(),
              std::vector<std::shared_ptr<Object3D>>{scene->terrain()->chisel()});
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(std::string(kLabelFontPath)), std::string::npos);
}

TEST_F(GeometrySceneTest, EveryChunkWearsTheOneCurrentMaterialThroughRebuilds) {
    make();
    settle();
    auto oneMaterial = [this] {
        for (const auto& chunk : chunks()) {
            if (chunk->material != scene->materials()->current()) {
                return false;
            }
        }
        return true;
    };
    const auto rebuildsBefore = scene->materials()->rebuildCount();
    stores.settings.set(&SettingsState::geometrySize, 768);
    settle();
    ASSERT_EQ(chunks().size(), 4u);
    EXPECT_TRUE(oneMaterial());
    EXPECT_GT(scene->materials()->rebuildCount(), rebuildsBefore);  // the step after the build
    EXPECT_EQ(scene->terrain()->label()->text(), "768 x 768");
    EXPECT_EQ(scene->camera()->rig().savedView().position, glm::vec3(384, 512, 384));

    stores.settings.set(&SettingsState::flatShading, true);
    EXPECT_TRUE(oneMaterial());
    EXPECT_TRUE(chunks()[0]->material->flatShading);
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    EXPECT_TRUE(oneMaterial());
    EXPECT_EQ(chunks()[0]->material, scene->materials()->matcap());
    EXPECT_FALSE(scene->lighting()->lit());
}

TEST_F(GeometrySceneTest, ANewImageHidesTheContentButNotTheChunks) {
    make();
    settle();
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    const auto worn = chunks()[0]->material;
    stores.scene.set(&SceneState::geometryMaterialImage, kCream);

    EXPECT_TRUE(host->slot.waiting());
    EXPECT_TRUE(host->slot.placeholder().shown());
    EXPECT_FALSE(scene->root()->visible);
    EXPECT_EQ(host->render.camera(), host->render.standbyCamera());
    EXPECT_TRUE(chunks()[0]->visible);
    EXPECT_EQ(chunks()[0]->parent(), &root());
    EXPECT_EQ(chunks()[0]->material, worn);

    settle();
    EXPECT_TRUE(scene->root()->visible);
    EXPECT_FALSE(host->slot.placeholder().shown());
    EXPECT_EQ(host->render.camera(), scene->camera()->rig().camera());
    EXPECT_EQ(chunks()[0]->material, scene->materials()->matcap());
    EXPECT_EQ(
        std::get<std::shared_ptr<Texture>>(scene->materials()->matcap()->uniforms.at("matcap")),
        scene->matcapTextures().find(kCream));
}

TEST_F(GeometrySceneTest, AScriptedStrokeRaisesTheTerrainUnderThePointerAndNowhereElse) {
    make();
    settle();
    TerrainGroup& terrain = *scene->terrain();
    const auto kept = chunks()[0];  // outlives the rebuild at the end
    TerrainChunk& chunk = *kept;
    const std::vector<float> before(chunk.positions().begin(), chunk.positions().end());

    host->frame();  // the controls aim the camera; the apply mode then switches them off
    EXPECT_FALSE(scene->camera()->rig().controls().enabled());
    // The pointer to the middle of the surface, then the main button down.
    const SurfaceRect surface{0, 0, 480, 270};
    terrain.input().pointerMove(240, 135, surface);
    ASSERT_EQ(terrain.pointer(), glm::vec2(0.0f, 0.0f));
    host->frame();
    ASSERT_EQ(terrain.lastOutcome(), ChiselUpdate::Outcome::Moved);
    EXPECT_TRUE(terrain.chisel()->visible);
    EXPECT_EQ(chunk.positions().size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), chunk.positions().begin()));

    // Held still, the button sculpts nothing: the hit point does not move.
    const glm::dvec3 press = terrain.chiselUpdate().brushPosition();
    terrain.input().buttonDown(0);
    host->frame();
    EXPECT_EQ(terrain.lastOutcome(), ChiselUpdate::Outcome::Idle);
    // A short drag to the right, steps along the path from the press: every frame's hit point
    // is farther along than the spacing, so every frame sculpts.
    std::vector<glm::dvec3> centres;
    for (int i = 1; i <= 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the 1 ms throttle
        terrain.input().pointerMove(240 + 3 * i, 135, surface);
        host->frame();
        if (terrain.lastOutcome() == ChiselUpdate::Outcome::Sculpted) {
            const glm::dvec3& p = terrain.chiselUpdate().brushPosition();
            centres.push_back({round3(p.x), round3(p.y), round3(p.z)});
            EXPECT_TRUE(chunk.detailLevels && chunk.detailLevels->fits(*chunk.geometry))
                << "the frame of a step draws the chunk it wrote at its levels, not in full";
        }
    }
    terrain.input().buttonUp(0);
    ASSERT_EQ(centres.size(), 8u);
    EXPECT_FALSE(terrain.chisel()->visible);
    // The middle of the view is the target, the origin; 3 pixels there are about 6.5 m.
    EXPECT_LT(glm::length(glm::dvec2(centres[0].x, centres[0].z)), 10.0);

    const glm::dmat4 world(chunk.worldMatrix());
    const auto positions = chunk.positions();
    // The pointer meets the ridge the stroke raises nearer the camera than the ground below,
    // about as far as it rose at this view's 45°.
    float highest = 0;
    for (std::size_t v = 0; v * 3 < positions.size(); ++v) {
        highest = std::max(highest, positions[3 * v + 2]);
    }
    const double radius = stores.sculpting.state().chiselSize / 2.0 + 2.0 * highest;
    std::size_t raised = 0;
    for (std::size_t v = 0; v * 3 < positions.size(); ++v) {
        const glm::dvec3 local(before[3 * v], before[3 * v + 1], before[3 * v + 2]);
        const glm::dvec3 w = glm::dvec3(world * glm::dvec4(local, 1.0));
        // Heights change under the stroke, so the horizontal distance to the path from the
        // press bounds the reach.
        bool reached = false;
        glm::dvec3 from = press;
        for (const auto& c : centres) {
            const glm::dvec2 a(from.x, from.z), b(c.x, c.z), q(w.x, w.z);
            const double t = std::clamp(glm::dot(q - a, b - a) / glm::dot(b - a, b - a), 0.0, 1.0);
            reached = reached || glm::distance(q, a + (b - a) * t) <= radius;
            from = c;
        }
        EXPECT_EQ(positions[3 * v], before[3 * v]);  // x and y are never written
        EXPECT_EQ(positions[3 * v + 1], before[3 * v + 1]);
        if (!reached) {
            EXPECT_EQ(positions[3 * v + 2], 0.0f) << "vertex " << v << " far from the stroke";
        } else if (glm::length(w - centres[0]) <= stores.sculpting.state().chiselSize / 2.0) {
            EXPECT_GT(positions[3 * v + 2], 0.0f) << "vertex " << v << " under the first step";
            ++raised;
        }
    }
    EXPECT_GT(raised, 40u);  // a 32 m brush on a 4 m grid covers about 50 vertices

    // A new terrain drops what the sculpt step kept for the old chunks.
    EXPECT_GT(terrain.chiselUpdate().sculptor().transforms().size(), 0u);
    stores.settings.set(&SettingsState::geometrySize, 768);
    EXPECT_EQ(terrain.chiselUpdate().sculptor().transforms().size(), 0u);
    EXPECT_EQ(chunk.parent(), nullptr);
}

// Frames on demand: once the scene is up and the camera has settled, a frame asks for no other;
// a change to what the picture shows asks for one, anything else for none.
TEST_F(GeometrySceneTest, AsksForAFrameOnlyWhenThePictureChanges) {
    make();
    settle();
    for (int i = 0; i < 1000 && host->render.frameRequested(); ++i) {
        host->frame();
    }
    ASSERT_FALSE(host->render.frameRequested()) << "the scene never came to rest";
    host->frame();
    EXPECT_FALSE(host->render.frameRequested());

    struct Case {
        const char* change;
        std::function<void()> apply;
        bool asks;
    };
    const Case cases[] = {
        {"wireframe", [&] { stores.settings.set(&SettingsState::wireframe, true); }, true},
        {"sun height", [&] { stores.settings.set(&SettingsState::sunHeight, 0.3); }, true},
        {"chisel size", [&] { stores.sculpting.set(&SculptingState::chiselSize, 64); }, true},
        {"flat shading", [&] { stores.settings.set(&SettingsState::flatShading, true); }, true},
        {"camera reset", [&] { scene->camera()->reset(); }, true},
        {"panel", [&] { stores.panel.set(&PanelState::panel, PanelId::Information); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const int before = host->framesAsked;
        c.apply();
        EXPECT_EQ(host->framesAsked - before, c.asks ? 1 : 0);
        // Whatever moves asks from each frame until it rests; nothing asks forever.
        int frames = 0;
        while (host->render.frameRequested() && frames < 1000) {
            host->frame();
            ++frames;
        }
        EXPECT_LT(frames, 1000);
    }

    // A drag's frame (its pointer moves ask for it) leaves the camera moving: the damping tail
    // asks for frames of its own until the camera stands still.
    stores.settings.set(&SettingsState::ctrlToApply,
                        true);  // move mode: the pointer turns the camera
    host->frame();
    OrbitControls& controls = scene->camera()->rig().controls();
    ASSERT_TRUE(controls.enabled());
    controls.pointerDown(0, {}, 100, 100);
    controls.pointerMove(160, 100);
    controls.pointerUp(0);
    host->frame();
    int tail = 0;
    while (host->render.frameRequested() && tail < 1000) {
        host->frame();
        ++tail;
    }
    EXPECT_GT(tail, 5);
    EXPECT_LT(tail, 1000);
    // What the tail leaves undone is far below a pixel at this distance.
    const glm::vec3 rested = scene->camera()->rig().camera()->position;
    host->frame();
    EXPECT_LT(glm::distance(scene->camera()->rig().camera()->position, rested), 0.05f);
}

TEST_F(GeometrySceneTest, StrokesAndSizeChangesAreUndoneAndRedoneWithoutLosingWork) {
    make();
    settle();
    TerrainGroup& terrain = *scene->terrain();
    const auto flat = testing::surfaces(chunks());
    host->frame();

    testing::dragStroke(*host, terrain);
    ASSERT_EQ(document.history().size(), 1u);  // eight sculpt steps, one stroke
    const auto sculpted = testing::surfaces(chunks());
    ASSERT_NE(sculpted, flat);
    // The step holds the press's surfaces as they were until the worker has packed them.
    const std::size_t live = document.history().memoryBytes();
    document.finishPacking();
    EXPECT_LT(document.history().memoryBytes(), live / 2);
    for (int i = 0; i < 1000 && host->render.frameRequested(); ++i) {
        host->frame();
    }
    ASSERT_FALSE(host->render.frameRequested());
    EXPECT_TRUE(document.undo());
    EXPECT_TRUE(host->render.frameRequested());  // the undone stroke shows
    EXPECT_EQ(testing::surfaces(chunks()), flat);
    EXPECT_TRUE(document.redo());
    EXPECT_EQ(testing::surfaces(chunks()), sculpted);

    // A new size builds a flat terrain; undoing it gives the sculpted one back.
    stores.settings.set(&SettingsState::geometrySize, 768);
    settle();
    EXPECT_EQ(document.history().size(), 2u);
    EXPECT_EQ(chunks().size(), 4u);
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(stores.settings.state().geometrySize, 512);
    EXPECT_EQ(testing::surfaces(chunks()), sculpted);
    EXPECT_EQ(document.buildCount(), 3u);  // taken over, not built anew
    for (const auto& chunk : chunks()) {
        EXPECT_EQ(chunk->parent(), &root());
    }

    EXPECT_TRUE(document.redo());
    EXPECT_EQ(stores.settings.state().geometrySize, 768);
    EXPECT_EQ(chunks().size(), 4u);
    EXPECT_FALSE(document.redo());
    EXPECT_TRUE(document.undo());
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), flat);
}

TEST_F(GeometrySceneTest, AnUndoBeforeTheStrokesHierarchiesAreRebuiltKeepsTheUndoneSurfaces) {
    make();
    settle();
    TerrainGroup& terrain = *scene->terrain();
    const auto flat = testing::surfaces(chunks());
    host->frame();

    // The rebuild after the stroke snapshots its surfaces; taking it over after the undo must
    // not put the stroke's triangle order back. Sideways moves are what reorder triangles.
    sculptSideways();
    testing::dragStroke(*host, terrain);
    ASSERT_TRUE(document.undo());
    terrain.finishRebuilds();
    EXPECT_EQ(testing::surfaces(chunks()), flat);
    ASSERT_TRUE(document.redo());
    terrain.finishRebuilds();
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), flat);
}

// Surfaces made away from the terrain, as an imported heightmap hands them over: each chunk
// back on its grid places with heights of its own and the hierarchy built over them.
std::vector<ChunkSurface> madeSurfaces(double size, double grid) {
    std::vector<ChunkSurface> surfaces;
    const ChunkList flat = *buildTerrainChunks(size, grid);
    for (const auto& chunk : flat) {
        auto geometry = std::make_shared<Geometry>(*chunk->geometry);
        std::vector<float>& p = geometry->attribute("position")->data;
        for (std::size_t k = 2; k < p.size(); k += 3) {
            p[k] = static_cast<float>(round3(20.0 * std::sin(p[k - 2] * 0.05 + p[k - 1] * 0.03)));
        }
        TerrainChunk::RebuiltHierarchy rebuilt = TerrainChunk::buildHierarchyFor(geometry);
        surfaces.push_back({std::move(geometry), std::move(rebuilt.hierarchy)});
    }
    return surfaces;
}

TEST_F(GeometrySceneTest, ReplacedSurfacesAreOneStepThatAStrokesPendingRebuildLeavesAlone) {
    make();
    settle();
    TerrainGroup& terrain = *scene->terrain();
    std::vector<DocumentChange> changes;  // those of the history
    const auto watch =
        document.store().subscribe([&](const DocumentState& now, const DocumentState& previous) {
            if (now.stateId != previous.stateId) {
                changes.push_back(now.change);
            }
        });
    // Sideways moves make the stroke's hierarchy rebuild reorder the triangles.
    sculptSideways();
    testing::dragStroke(*host, terrain);
    const auto sculpted = testing::surfaces(chunks());
    for (int i = 0; i < 1000 && host->render.frameRequested(); ++i) {
        host->frame();
    }

    document.replaceSurfaces(madeSurfaces(512, 4));
    EXPECT_TRUE(host->render.frameRequested());
    const auto imported = testing::surfaces(chunks());
    ASSERT_NE(imported, sculpted);
    terrain.finishRebuilds();  // the stroke's, snapshotted before the surfaces came
    EXPECT_EQ(testing::surfaces(chunks()), imported);
    EXPECT_EQ(document.history().size(), 2u);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].chunks, std::vector<std::size_t>{0});

    // The stroke's surface comes back; its triangles in the order of a fresh build, since the
    // stroke's own rebuild never came.
    ASSERT_TRUE(document.undo());
    const auto undone = testing::surfaces(chunks());
    EXPECT_EQ(undone[0].positions, sculpted[0].positions);
    EXPECT_EQ(undone[0].normals, sculpted[0].normals);
    ASSERT_TRUE(document.redo());
    EXPECT_EQ(testing::surfaces(chunks()), imported);

    // Surfaces that do not fit change nothing and record nothing.
    std::vector<ChunkSurface> wrong = madeSurfaces(512, 8);
    EXPECT_THROW(document.replaceSurfaces(std::move(wrong)), std::invalid_argument);
    EXPECT_EQ(testing::surfaces(chunks()), imported);
    EXPECT_EQ(document.history().size(), 2u);
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(GeometrySceneTest, SurfacesReplacedDuringAStrokeSplitItIntoStepsAroundThem) {
    make();
    settle();
    TerrainGroup& terrain = *scene->terrain();
    const auto flat = testing::surfaces(chunks());
    const SurfaceRect surface{0, 0, 480, 270};
    auto drag = [&](int from, int to) {
        for (int x = from; x <= to; x += 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the throttle
            terrain.input().pointerMove(x, 135, surface);
            host->frame();
        }
    };
    terrain.input().pointerMove(240, 135, surface);
    host->frame();
    terrain.input().buttonDown(0);
    host->frame();
    drag(243, 252);
    const auto firstPart = testing::surfaces(chunks());
    document.replaceSurfaces(madeSurfaces(512, 4));
    const auto imported = testing::surfaces(chunks());
    drag(255, 264);
    terrain.input().buttonUp(0);
    host->frame();
    ASSERT_NE(testing::surfaces(chunks()), imported);

    EXPECT_EQ(document.history().size(), 3u);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), imported);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), firstPart);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), flat);
}

class GeometrySceneInputTest : public GeometrySceneTest {
  protected:
    void SetUp() override {
        window.resize(480, 270);
        window.show();
        make(&window);
        settle();
    }
    QWidget window;
};

TEST_F(GeometrySceneInputTest, CtrlHandsTheSurfaceToTheOrbitControlsAndRResetsTheView) {
    auto& rig = scene->camera()->rig();
    host->frame();
    ASSERT_FALSE(rig.controls().enabled());  // apply mode: the wheel does nothing
    auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(240, 135), window.mapToGlobal(QPointF(240, 135)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&window, &event);
    };
    const double start = rig.controls().distance();
    wheel(120);
    host->frame();
    EXPECT_DOUBLE_EQ(rig.controls().distance(), start);

    QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&window, &ctrlDown);
    EXPECT_TRUE(scene->terrain()->ctrlKey().value);
    host->frame();  // move mode: the brush hides and the controls come back
    ASSERT_TRUE(rig.controls().enabled());
    EXPECT_FALSE(scene->terrain()->chisel()->visible);
    wheel(-120);  // turned toward the user: farther
    host->frame();
    EXPECT_NEAR(rig.controls().distance(), start / 0.95, 1e-3);

    // The editor binds the key as here.
    new HotkeyBinding(&window, EditorCommand::ResetCamera, [this] { scene->camera()->reset(); });
    QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QApplication::sendEvent(&window, &r);
    // Aimed at once from the saved place: 45° up, 627 m out.
    EXPECT_NEAR(rig.camera()->position.x, 313.54f, 0.02f);
    EXPECT_NEAR(rig.camera()->position.y, 443.41f, 0.02f);
    EXPECT_NEAR(rig.camera()->position.z, 313.54f, 0.02f);
    EXPECT_EQ(rig.controls().target(), glm::dvec3(0.0));
}

}  // namespace
}  // namespace ridgemere
