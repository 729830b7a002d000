// Strokes through the terrain group's frames: a pointer held still, and steps that run on
// after the release, against the undo history.
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "editor/viewport/content/GeometryScene.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

class TerrainStrokeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host = std::make_unique<testing::SlotHarness>(stores.sceneGraph.state().scene, nullptr);
        scene = std::make_unique<GeometryScene>(stores, document, host->slot, assetBytes);
        ASSERT_TRUE(testing::waitUntil(
            [this] { return scene->mounted() && !host->slot.waiting() && !document.building(); }));
    }
    void TearDown() override {
        scene.reset();
        host.reset();
    }
    const ChunkList& chunks() { return document.chunks(); }
    // Frames until none is asked for.
    void rest() {
        for (int i = 0; i < 1000 && host->render.frameRequested(); ++i) {
            host->frame();
        }
    }

    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    std::unique_ptr<testing::SlotHarness> host;
    std::unique_ptr<GeometryScene> scene;
};

// A pointer held still after a drag keeps building up: the stroke asks for the frames that
// do it, though nothing else does, and asks for none once the button is up.
TEST_F(TerrainStrokeTest, APointerHeldStillBuildsUpThroughFramesOfItsOwn) {
    TerrainGroup& terrain = *scene->terrain();
    rest();
    const SurfaceRect surface{0, 0, 480, 270};
    terrain.input().pointerMove(240, 135, surface);
    host->frame();
    terrain.input().buttonDown(0);
    host->frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the 1 ms throttle
    terrain.input().pointerMove(246, 135, surface);
    host->frame();
    ASSERT_EQ(terrain.lastOutcome(), ChiselUpdate::Outcome::Sculpted);
    const double first = terrain.chiselUpdate().brushPosition().y;
    // A second of frames.
    int frames = 0, steps = 0;
    while (host->render.frameRequested() && frames < 60) {
        host->frame();
        ++frames;
        steps += terrain.lastOutcome() == ChiselUpdate::Outcome::Sculpted ? 1 : 0;
    }
    EXPECT_TRUE(host->render.frameRequested()) << "frames stopped after " << frames;
    EXPECT_GT(steps, 0);
    EXPECT_GT(terrain.chiselUpdate().brushPosition().y, first);

    terrain.input().buttonUp(0);
    rest();
    EXPECT_FALSE(host->render.frameRequested());
}

// Steps that a tight frame budget leaves for after the release belong to the stroke: it is
// recorded as one step once they have run, undo waits for them, and a new press is a stroke of
// its own.
TEST_F(TerrainStrokeTest, AStrokeWhoseStepsOutlastTheReleaseIsOneUndoStep) {
    TerrainGroup& terrain = *scene->terrain();
    const auto flat = testing::surfaces(chunks());
    terrain.chiselUpdate().setFrameBudget(std::chrono::nanoseconds(0));
    host->frame();

    testing::dragStroke(*host, terrain);
    ASSERT_TRUE(terrain.chiselUpdate().finishing());
    EXPECT_EQ(document.history().size(), 0u);
    EXPECT_FALSE(document.undo()) << "undo waits for the stroke's last step";
    rest();
    EXPECT_FALSE(terrain.chiselUpdate().inStroke());
    ASSERT_EQ(document.history().size(), 1u);
    const auto sculpted = testing::surfaces(chunks());
    EXPECT_NE(sculpted, flat);

    // A second stroke pressed while the first still runs: the first is recorded whole first.
    testing::dragStroke(*host, terrain);
    ASSERT_TRUE(terrain.chiselUpdate().finishing());
    terrain.input().buttonDown(0);
    host->frame();
    EXPECT_EQ(document.history().size(), 2u);
    terrain.input().buttonUp(0);
    rest();
    EXPECT_EQ(document.history().size(), 2u) << "a press with no step records nothing";
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), sculpted);
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(testing::surfaces(chunks()), flat);
}

}  // namespace
}  // namespace ridgemere
