// Strokes: steps spaced along the path of the brush, whatever the pointer's speed and however
// many positions it reports; a pointer held still builds up.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/sculpt/Chisel.h"
#include "editor/sculpt/ChiselUpdate.h"
#include "editor/sculpt/StrokeSpacing.h"
#include "tests/sculpt/SculptTestSupport.h"

namespace ridgemere {
namespace {

using testing::worldVertex;

struct SpacingCase {
    const char* name;
    std::vector<double> cuts;  // where the line is cut into pieces, 0 … 1
};

class StrokeSpacingPieces : public ::testing::TestWithParam<SpacingCase> {};

// A straight path from (0, 0, 0) to (50, 0, 0) with spacing 4, however it is cut into pieces:
// dabs at 0, 4, … 48, each once.
TEST_P(StrokeSpacingPieces, PlaceTheSameDabsAlongTheWholePath) {
    StrokeSpacing path;
    std::vector<glm::dvec3> dabs;
    path.anchor(glm::dvec3(0));
    for (const double cut : GetParam().cuts) {
        path.extend(glm::dvec3(50 * cut, 0, 0), 4.0, dabs);
    }
    path.extend(glm::dvec3(50, 0, 0), 4.0, dabs);
    ASSERT_EQ(dabs.size(), 13u);
    for (std::size_t k = 0; k < dabs.size(); ++k) {
        EXPECT_NEAR(dabs[k].x, 4.0 * double(k), 1e-9) << "dab " << k;
        EXPECT_EQ(dabs[k].y, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sculpt, StrokeSpacingPieces,
                         ::testing::Values(SpacingCase{"OnePiece", {}},
                                           SpacingCase{"Three", {0.3, 0.31}},
                                           SpacingCase{"ShortPieces",
                                                       [] {
                                                           std::vector<double> cuts;
                                                           for (int i = 1; i < 100; ++i) {
                                                               cuts.push_back(i / 100.0);
                                                           }
                                                           return cuts;
                                                       }()},
                                           SpacingCase{"ExactlyOnDabs", {0.08, 0.16, 0.24}},
                                           SpacingCase{"StandingStill", {0.5, 0.5, 0.5}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StrokeSpacingPieces, ASmallerChiselMidPathPlacesNoDabBehind) {
    StrokeSpacing path;
    std::vector<glm::dvec3> dabs;
    path.begin(glm::dvec3(0));
    path.extend(glm::dvec3(7, 0, 0), 8.0, dabs);  // 7 m since the last dab
    ASSERT_TRUE(dabs.empty());
    path.extend(glm::dvec3(10, 0, 0), 2.0, dabs);
    ASSERT_EQ(dabs.size(), 2u);
    EXPECT_EQ(dabs[0].x, 7.0);  // owed at once, where the piece starts
    EXPECT_EQ(dabs[1].x, 9.0);
    EXPECT_EQ(StrokeSpacing::spacingFor(32), 4.0);
    EXPECT_EQ(StrokeSpacing::spacingFor(0), StrokeSpacing::kMinimumSpacing);
    EXPECT_EQ(StrokeSpacing::spacingFor(NAN), StrokeSpacing::kMinimumSpacing);
}

// Four chunks (768 m), a camera looking down at the origin from 45°.
class StrokeFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        chunks = *buildTerrainChunks(768, 4);
        camera.position = glm::vec3(0, 300, 300);
        camera.lookAt(glm::vec3(0));
        frame.camera = &camera;
        frame.chunks = &chunks;
        frame.brush = &brush;
        frame.controlsEnabled = &controlsEnabled;
        frame.seconds = 1.0 / 60;
        frame.sculpt.chiselStrength = 1;
        update = ChiselUpdate();
        // The results here do not depend on how steps are spread over frames.
        update.setFrameBudget(std::chrono::hours(1));
    }

    // The height of every vertex, once (edge copies are equal), with its world place.
    struct Vertex {
        glm::dvec3 world;
        float height;
    };
    std::vector<Vertex> surface() const {
        std::vector<Vertex> out;
        for (const auto& chunk : chunks) {
            for (std::size_t v = 0; v < chunk->positions().size() / 3; ++v) {
                const glm::dvec3 w = worldVertex(*chunk, v);
                out.push_back({w, float(w.y)});
            }
        }
        return out;
    }

    // A press at `from`, the pointer in `events` even moves to `to` (one a frame), and the
    // release. The pointer positions are in normalised device coordinates.
    void stroke(glm::vec2 from, glm::vec2 to, int events) {
        frame.pointer = from;
        frame.mainButtonHeld = true;
        update.update(frame);
        for (int i = 1; i <= events; ++i) {
            frame.pointer = from + (to - from) * (float(i) / float(events));
            update.update(frame);
        }
        frame.mainButtonHeld = false;
        update.update(frame);
    }

    glm::dvec3 hitAt(glm::vec2 ndc) {
        ChunkTransforms transforms;
        return raycastChunks(chunks, cameraRay(camera, ndc), transforms)->point;
    }

    ChunkList chunks;
    PerspectiveCamera camera{50.0f, 16.0f / 9.0f, 0.1f, 102400.0f};
    Chisel brush;
    bool controlsEnabled = true;
    ChiselFrame frame;
    ChiselUpdate update;
};

struct SpeedCase {
    const char* name;
    bool softEdge;
};

class StrokeSpeeds : public StrokeFrames, public ::testing::WithParamInterface<SpeedCase> {};

// The same 200 m path in 2, 10 and 100 pointer events leaves one unbroken ridge along it, and
// the same amount of earth each time.
TEST_P(StrokeSpeeds, LeaveOneEvenMarkOfTheSameAmount) {
    const glm::vec2 from(-0.45f, -0.3f), to(0.45f, -0.25f);
    const glm::dvec3 start = hitAt(from), end = hitAt(to);
    ASSERT_GT(glm::distance(start, end), 150.0);
    const double radius = frame.sculpt.chiselSize / 2;
    std::vector<double> volumes;
    for (const int events : {2, 10, 100}) {
        SCOPED_TRACE(std::to_string(events) + " events");
        SetUp();
        frame.sculpt.softEdge = GetParam().softEdge;
        stroke(from, to, events);
        double volume = 0;
        float lowest = 1e9f, highest = 0;
        std::size_t along = 0;
        for (const Vertex& v : surface()) {
            volume += v.height;
            // The ridge's crest: vertices within half a cell of the line, a radius in from
            // either end.
            const glm::dvec2 p(v.world.x, v.world.z), a(start.x, start.z), b(end.x, end.z);
            const double t = glm::dot(p - a, b - a) / glm::dot(b - a, b - a);
            const double off = glm::distance(p, a + (b - a) * t);
            const double length = glm::distance(a, b);
            if (off <= 2 && t * length >= radius && (1 - t) * length >= radius) {
                lowest = std::min(lowest, v.height);
                highest = std::max(highest, v.height);
                ++along;
            }
        }
        ASSERT_GT(along, 20u);
        EXPECT_GT(lowest, 0.75f * highest)
            << "a dip between steps: " << lowest << " m under a " << highest << " m crest";
        volumes.push_back(volume);
    }
    EXPECT_NEAR(volumes[1], volumes[0], 0.03 * volumes[0]);
    EXPECT_NEAR(volumes[2], volumes[0], 0.03 * volumes[0]);
}

INSTANTIATE_TEST_SUITE_P(Sculpt, StrokeSpeeds,
                         ::testing::Values(SpeedCase{"HardEdge", false},
                                           SpeedCase{"SoftEdge", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A slow pointer reports a new position only every few frames. The frames between are no
// pointer held still: the stroke leaves what the same path in one position a frame leaves.
TEST_F(StrokeFrames, FramesBetweenASlowPointersReportsAddNothing) {
    const glm::vec2 from(-0.2f, -0.3f), to(0.2f, -0.3f);
    auto volumeAfter = [&](int framesPerReport) {
        SetUp();
        frame.pointer = from;
        frame.mainButtonHeld = true;
        update.update(frame);
        for (int i = 1; i <= 40; ++i) {
            frame.pointer = from + (to - from) * (float(i) / 40.0f);
            for (int k = 0; k < framesPerReport; ++k) {
                update.update(frame);
            }
        }
        frame.mainButtonHeld = false;
        update.update(frame);
        double volume = 0;
        for (const Vertex& v : surface()) {
            volume += v.height;
        }
        return volume;
    };
    const double everyFrame = volumeAfter(1);
    ASSERT_GT(everyFrame, 0);
    EXPECT_NEAR(volumeAfter(8), everyFrame, 1e-9 * everyFrame);
}

// A pointer held still for a second builds up as much in frames of a tenth of a second as in
// frames of a sixtieth: the pace is the clock's, not the frames'.
TEST_F(StrokeFrames, ARestingPointerBuildsUpByTimeNotByFrames) {
    auto volumeAfterASecond = [&](double frameSeconds) {
        SetUp();
        frame.seconds = frameSeconds;
        frame.pointer = {0.1f, -0.3f};
        frame.mainButtonHeld = true;
        update.update(frame);  // the first hit: a step
        const int frames = int(std::lround(1.0 / frameSeconds));
        for (int i = 0; i < frames; ++i) {
            update.update(frame);
            EXPECT_TRUE(update.wantsFrame()) << "frame " << i;
        }
        frame.mainButtonHeld = false;
        update.update(frame);
        double volume = 0;
        for (const Vertex& v : surface()) {
            volume += v.height;
        }
        return volume;
    };
    const double smooth = volumeAfterASecond(1.0 / 60);
    // The first step, then 60 a second once the pointer has rested a quarter of it.
    const double step = smooth / 46;
    EXPECT_NEAR(volumeAfterASecond(0.1), smooth, 1.5 * step);
    EXPECT_NEAR(volumeAfterASecond(1.0 / 30), smooth, 1.5 * step);
}

// A frame an hour in coming (the system was busy) owes a second of steps, not an hour of them.
TEST_F(StrokeFrames, ALateFrameOwesASecondOfBuildUpAtMost) {
    auto volumeAfterAFrameOf = [&](double seconds) {
        SetUp();
        frame.sculpt.chiselStrength = 0.1;  // far from the height where steps no longer tell
        frame.pointer = {0.1f, -0.3f};
        frame.mainButtonHeld = true;
        frame.seconds = 0.1;
        for (int i = 0; i < 3; ++i) {
            update.update(frame);  // the first step, then at rest
        }
        frame.seconds = seconds;
        update.update(frame);
        double volume = 0;
        for (const Vertex& v : surface()) {
            volume += v.height;
        }
        return volume;
    };
    EXPECT_EQ(volumeAfterAFrameOf(3600), volumeAfterAFrameOf(1.5));
}

// A sweep across the terrain in one frame, its steps spread over frames of a tight budget:
// they run on after the release, the stroke ends with the last of them, and the surface ends as
// with no budget.
TEST_F(StrokeFrames, AStrokeOwingStepsRunsThemAfterTheRelease) {
    const glm::vec2 from(-0.6f, -0.3f), to(0.6f, -0.3f);
    stroke(from, to, 1);
    std::vector<float> unbudgeted;
    for (const Vertex& v : surface()) {
        unbudgeted.push_back(v.height);
    }

    SetUp();
    std::vector<StrokeEvent> events;
    update.setStrokeListener([&](const StrokeEvent& e) { events.push_back(e); });
    update.setFrameBudget(std::chrono::nanoseconds(0));
    frame.pointer = from;
    frame.mainButtonHeld = true;
    update.update(frame);
    frame.pointer = to;
    EXPECT_EQ(update.update(frame), ChiselUpdate::Outcome::Sculpted);
    frame.mainButtonHeld = false;
    update.update(frame);
    int after = 1;
    for (; after < 1000 && update.inStroke(); ++after) {
        EXPECT_TRUE(update.wantsFrame());
        EXPECT_TRUE(update.finishing());
        update.update(frame);
    }
    EXPECT_GT(after, 10) << "one step a frame";
    EXPECT_FALSE(update.wantsFrame());
    std::vector<float> budgeted;
    for (const Vertex& v : surface()) {
        budgeted.push_back(v.height);
    }
    EXPECT_EQ(budgeted, unbudgeted);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, StrokeEvent::Kind::Ended);
    EXPECT_EQ(events[1].chunks, (std::vector<std::size_t>{2, 3}));
}

// A press while the last stroke's steps still run has them all run first: two strokes, the
// first ended with every chunk it wrote before the second begins.
TEST_F(StrokeFrames, ANewPressFinishesTheLastStrokeFirst) {
    std::vector<StrokeEvent> events;
    update.setStrokeListener([&](const StrokeEvent& e) { events.push_back(e); });
    update.setFrameBudget(std::chrono::nanoseconds(0));
    frame.pointer = {-0.6f, -0.3f};
    frame.mainButtonHeld = true;
    update.update(frame);
    frame.pointer = {0.6f, -0.3f};
    update.update(frame);
    frame.mainButtonHeld = false;
    update.update(frame);
    ASSERT_TRUE(update.finishing());
    frame.mainButtonHeld = true;
    update.update(frame);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].kind, StrokeEvent::Kind::Ended);
    EXPECT_EQ(events[1].chunks, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(events[2].kind, StrokeEvent::Kind::Began);
    EXPECT_FALSE(update.finishing());
    EXPECT_TRUE(update.inStroke());
}

}  // namespace
}  // namespace ridgemere
