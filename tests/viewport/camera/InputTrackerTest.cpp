#include "editor/viewport/camera/InputTracker.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>

namespace ridgemere {
namespace {

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

TEST(PointerToNdc, CornersAndCentreOfTheSurface) {
    const SurfaceRect surface{10.0, 20.0, 200.0, 100.0};
    struct Case {
        double x;
        double y;
        glm::vec2 ndc;
    };
    const std::array cases{
        Case{10.0, 20.0, {-1.0f, 1.0f}},    // top left
        Case{210.0, 20.0, {1.0f, 1.0f}},    // top right
        Case{10.0, 120.0, {-1.0f, -1.0f}},  // bottom left
        Case{210.0, 120.0, {1.0f, -1.0f}},  // bottom right
        Case{110.0, 70.0, {0.0f, 0.0f}},    // centre
        Case{60.0, 95.0, {-0.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointerToNdc(c.x, c.y, surface), c.ndc) << c.x << ", " << c.y;
    }
}

// A tracker on a 200 × 100 surface at (10, 20), with a clock the test moves by hand.
class InputTrackerTest : public ::testing::Test {
  protected:
    InputTrackerTest()
        : tracker(&pointer, {&mainButton, &secondaryButton}, {&control, &shift},
                  [this] { return now; }) {}

    void advance(microseconds by) { now += by; }

    std::optional<Throttle::Duration> moveTo(double x, double y) {
        return tracker.pointerMove(x, y, surface);
    }

    Clock::time_point now{std::chrono::seconds(100)};
    const SurfaceRect surface{10.0, 20.0, 200.0, 100.0};
    glm::vec2 pointer{-1.0f, -1.0f};
    ButtonRecord mainButton{0};
    ButtonRecord secondaryButton{2};
    KeyRecord control{"control"};
    KeyRecord shift{"Shift"};
    InputTracker tracker;
};

TEST_F(InputTrackerTest, MovesOutsideTheSurfaceAreNotSeen) {
    moveTo(110.0, 70.0);
    ASSERT_EQ(pointer, glm::vec2(0.0f, 0.0f));
    for (const auto [x, y] : std::array<std::array<double, 2>, 5>{
             {{9.0, 70.0}, {210.0, 70.0}, {110.0, 19.5}, {110.0, 120.0}, {-500.0, 900.0}}}) {
        advance(microseconds(5000));
        EXPECT_EQ(moveTo(x, y), std::nullopt);
        EXPECT_EQ(pointer, glm::vec2(0.0f, 0.0f)) << x << ", " << y;
    }
    // An empty surface has no inside.
    advance(microseconds(5000));
    tracker.pointerMove(0.0, 0.0, SurfaceRect{0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(pointer, glm::vec2(0.0f, 0.0f));
}

TEST_F(InputTrackerTest, ThrottleAppliesLeadingAndTrailingMovesOncePerMillisecond) {
    // Steps in time order: a move to x (with the NDC x it gives), or the trailing timer firing.
    struct Step {
        int atMicroseconds;
        bool move;
        double x;
        float expectedNdcX;
        bool expectHeld;
    };
    const std::array steps{
        Step{0, true, 10.0, -1.0f, false},      // leading: at once
        Step{300, true, 60.0, -1.0f, true},     // too soon: held
        Step{700, true, 110.0, -1.0f, true},    // replaces the held move
        Step{900, false, 0.0, -1.0f, true},     // the timer fires early: still held
        Step{1000, false, 0.0, 0.0f, false},    // window over: the latest held move applies
        Step{1500, true, 160.0, 0.0f, true},    // a new window started at the trailing run
        Step{2600, true, 185.0, 0.75f, false},  // past the window: at once, the held one dropped
        Step{3700, false, 0.0, 0.75f, false},   // nothing held: nothing applies
        Step{4000, true, 35.0, -0.75f, false},
    };
    const Clock::time_point start = now;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMicroseconds);
        now = start + microseconds(s.atMicroseconds);
        std::optional<Throttle::Duration> wait;
        if (s.move) {
            wait = moveTo(s.x, 70.0);
        } else {
            wait = tracker.flushPointer();
        }
        EXPECT_EQ(pointer.x, s.expectedNdcX);
        EXPECT_EQ(tracker.pointerHeld(), s.expectHeld);
        EXPECT_EQ(wait.has_value(), s.expectHeld);
    }
}

TEST_F(InputTrackerTest, HeldMoveReportsTheWaitUntilTheWindowEnds) {
    moveTo(10.0, 20.0);
    advance(microseconds(250));
    const auto wait = moveTo(20.0, 20.0);
    ASSERT_TRUE(wait.has_value());
    EXPECT_EQ(*wait, microseconds(750));
    advance(microseconds(500));
    EXPECT_EQ(tracker.flushPointer(), std::optional<Throttle::Duration>(microseconds(250)));
}

TEST_F(InputTrackerTest, KeysMatchWithoutRegardToCase) {
    struct Step {
        bool down;
        const char* key;
        bool control;
        bool shift;
    };
    const std::array steps{
        Step{true, "Control", true, false},  // either Ctrl key reports "Control"
        Step{true, "Control", true, false},  // auto-repeat keeps it down
        Step{true, "Shift", true, true},    Step{false, "control", false, true},
        Step{true, "CONTROL", true, true},  Step{false, "SHIFT", true, false},
        Step{true, "c", true, false},  // no partial or other matches
        Step{false, "Contro", true, false}, Step{false, "Control", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.down ? "down " : "up ") << s.key);
        if (s.down) {
            tracker.keyDown(s.key);
        } else {
            tracker.keyUp(s.key);
        }
        EXPECT_EQ(control.value, s.control);
        EXPECT_EQ(shift.value, s.shift);
    }
}

TEST_F(InputTrackerTest, ButtonsMatchTheirW3CNumber) {
    tracker.buttonDown(0);
    EXPECT_TRUE(mainButton.value);
    EXPECT_FALSE(secondaryButton.value);
    tracker.buttonDown(1);  // middle: no record
    tracker.buttonDown(2);
    EXPECT_TRUE(secondaryButton.value);
    tracker.buttonUp(0);
    EXPECT_FALSE(mainButton.value);
    EXPECT_TRUE(secondaryButton.value);
    tracker.buttonUp(2);
    EXPECT_FALSE(secondaryButton.value);
}

TEST(InputTrackerLists, AbsentInputsAreNotWatched) {
    KeyRecord control{"control"};
    InputTracker keysOnly(nullptr, {}, {&control, nullptr});
    EXPECT_FALSE(keysOnly.watchesPointer());
    EXPECT_FALSE(keysOnly.watchesButtons());
    EXPECT_TRUE(keysOnly.watchesKeys());
    EXPECT_EQ(keysOnly.pointerMove(5.0, 5.0, {0.0, 0.0, 10.0, 10.0}), std::nullopt);
    keysOnly.buttonDown(0);
    keysOnly.keyDown("Control");
    EXPECT_TRUE(control.value);
}

}  // namespace
}  // namespace ridgemere
