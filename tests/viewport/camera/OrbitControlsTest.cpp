/*
 * Drives the orbit controls through a CameraRig with mouse, wheel and touch input and checks where
 * the camera ends up. Rotation and pan add to a pending amount, of which each update applies 5 %,
 * and a pointer move runs one such update itself; that is why expected values carry the factors
 * 0.05 and 0.95. Dolly steps from the wheel, the middle button or a pinch take effect at once
 * instead. Most checks read the camera back as distance and angles around the target, with looser
 * tolerances there because the camera's position is held in single precision, while pending
 * amounts are compared far more tightly.
 */
#include "editor/viewport/camera/OrbitControls.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "editor/viewport/camera/CameraRig.h"
#include "tests/viewport/camera/CameraTestSupport.h"

namespace ridgemere {
namespace {

using cameratest::aimError;
using cameratest::kPi;
using cameratest::kQuarterPi;
using cameratest::Orbit;
using cameratest::orbitOf;
using cameratest::settle;

// Rotation and pan are both measured against the viewport height, so a drag of 800 px is one full
// turn and 100 px is 45 degrees.
constexpr double kHeight = 800.0;

// A mounted rig with the first frame's update done: the camera at 45° above the target.
class OrbitControlsTest : public ::testing::Test {
  protected:
    // The update belongs to the setup: tests here compare against 45 degrees and expect nothing
    // but their own input to be pending.
    OrbitControlsTest() : rig(512.0) {
        rig.setViewportSize(1000.0, kHeight);
        rig.update();
    }

    OrbitControls& controls() { return rig.controls(); }

    // Turns an axis given in the camera's own frame into world space; x is the screen's right and
    // y its up.
    glm::dvec3 cameraAxis(const glm::dvec3& local) {
        return glm::dquat(controls().camera().quaternion) * local;
    }

    // World units per pixel at the target's distance: the visible height there, 2 * distance *
    // tan(25°), divided by the viewport height. At the starting distance of 627.07 that is about
    // 0.73 units per pixel.
    double panScale() {
        return controls().distance() * std::tan(glm::radians(25.0)) * 2.0 / kHeight;
    }

    CameraRig rig;
};

TEST(OrbitControlsFirstUpdate, PutsTheCameraAt45DegreesWithinTheDistanceLimit) {
    struct Case {
        double size;
        double distanceAtCreation;
        double distanceAfter;
        glm::dvec3 positionAfter;
    };
    // The middle case starts beyond the 10240 limit and is pulled in by the first update; the
    // other two keep their distance. At 45 degrees the height is distance * 0.7071, and x and z
    // are half the distance each.
    const std::array cases{
        Case{512.0, 627.07, 627.07, {313.5, 443.4, 313.5}},
        Case{20480.0, 14490.6, 10240.0, {5120.0, 7240.8, 5120.0}},
        Case{64.0, 514.0, 514.0, {257.0, 363.45, 257.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CameraRig rig(c.size);
        rig.setViewportSize(1920.0, 1031.0);
        EXPECT_NEAR(rig.controls().distance(), c.distanceAtCreation, 0.01);
        // The first update has to report a change even without input, since frames are drawn only
        // while motion is reported.
        EXPECT_TRUE(rig.update());
        const Orbit o = orbitOf(rig.controls());
        EXPECT_NEAR(o.distance, c.distanceAfter, 0.01);
        EXPECT_NEAR(o.polar, kQuarterPi, 1e-6);
        EXPECT_NEAR(o.azimuth, kQuarterPi, 1e-6);
        const glm::dvec3 p(rig.camera()->position);
        EXPECT_NEAR(p.x, c.positionAfter.x, 0.05);
        EXPECT_NEAR(p.y, c.positionAfter.y, 0.05);
        EXPECT_NEAR(p.z, c.positionAfter.z, 0.05);
        EXPECT_LT(aimError(rig.controls()), 1e-4);
        // A second update with nothing pending leaves the camera where it is.
        EXPECT_FALSE(rig.update());
    }
}

TEST(OrbitControlsMapping, ButtonsAndModifiersChooseTheDrag) {
    using Drag = OrbitControls::Drag;
    struct Case {
        int button;
        PointerModifiers modifiers;
        Drag drag;
    };
    // A modifier swaps rotate and pan on the main and secondary buttons, leaves the middle button
    // dollying, and a button outside these three starts nothing.
    const std::array cases{
        Case{kMainButton, {}, Drag::Rotate},
        Case{kMainButton, {.ctrl = true}, Drag::Pan},
        Case{kMainButton, {.shift = true}, Drag::Pan},
        Case{kMainButton, {.meta = true}, Drag::Pan},
        Case{kMiddleButton, {}, Drag::Dolly},
        Case{kMiddleButton, {.ctrl = true}, Drag::Dolly},
        Case{kSecondaryButton, {}, Drag::Pan},
        Case{kSecondaryButton, {.ctrl = true}, Drag::Rotate},
        Case{kSecondaryButton, {.shift = true}, Drag::Rotate},
        Case{kSecondaryButton, {.meta = true}, Drag::Rotate},
        Case{3, {}, Drag::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "button " << c.button << " ctrl " << c.modifiers.ctrl << " shift "
                     << c.modifiers.shift << " meta " << c.modifiers.meta);
        // A fresh rig for each case keeps a drag left over from one mapping from hiding a failure
        // in the next.
        CameraRig rig(512.0);
        rig.controls().pointerDown(c.button, c.modifiers, 10.0, 10.0);
        EXPECT_EQ(rig.controls().drag(), c.drag);
        rig.controls().pointerUp(c.button);
        EXPECT_EQ(rig.controls().drag(), Drag::None);
    }
}

TEST_F(OrbitControlsTest, HorizontalDragTurnsAroundTheTargetAndGlidesToAStop) {
    const Orbit before = orbitOf(controls());
    controls().pointerDown(kMainButton, {}, 500.0, 400.0);
    controls().pointerMove(600.0, 400.0);

    // A drag to the right lowers the azimuth: 100 of 800 px gives -0.785 rad, of which about
    // -0.039 is applied by the move and -0.746 stays pending.
    const double turn = -2.0 * kPi * 100.0 / kHeight;
    // The move itself runs one update: 5 % now, the rest pending.
    EXPECT_NEAR(orbitOf(controls()).azimuth - before.azimuth, 0.05 * turn, 1e-6);
    // The pending turn is kept in double precision and can be held to 1e-12; the azimuth above is
    // recovered from a single-precision position and cannot.
    EXPECT_NEAR(controls().pendingAzimuth(), 0.95 * turn, 1e-12);

    // Each frame takes 5 % of what is left.
    double previous = orbitOf(controls()).azimuth;
    double previousStep = 0.0;
    for (int frame = 1; frame <= 6; ++frame) {
        rig.update();
        const double now = orbitOf(controls()).azimuth;
        const double step = now - previous;
        // The move already took the share for exponent 0, so the first frame here uses exponent 1:
        // 0.05 * 0.95 * 0.785, about 0.037 rad.
        EXPECT_NEAR(step, 0.05 * std::pow(0.95, frame) * turn, 1e-6) << "frame " << frame;
        if (frame > 1) {
            // The ratio needs an earlier step to divide by, which the first frame does not have.
            EXPECT_NEAR(step / previousStep, 0.95, 1e-3) << "frame " << frame;
        }
        previous = now;
        previousStep = step;
    }

    controls().pointerUp(kMainButton);
    settle(rig);
    const Orbit after = orbitOf(controls());
    // The shrinking steps must add up to the whole drag, so the turn does not depend on how many
    // frames it was spread over.
    EXPECT_NEAR(after.azimuth - before.azimuth, turn, 1e-5);
    EXPECT_NEAR(after.polar, kQuarterPi, 1e-6);
    EXPECT_NEAR(after.distance, before.distance, 1e-3);
    EXPECT_LT(aimError(controls()), 1e-4);
}

TEST_F(OrbitControlsTest, VerticalDragKeepsTheElevation) {
    const Orbit before = orbitOf(controls());
    controls().pointerDown(kMainButton, {}, 500.0, 400.0);
    // The height changes in both directions, even past the top of the viewport, while x stays at
    // 500, so any change of angle could come only from the vertical part.
    for (double y : {450.0, 600.0, 700.0, 200.0, -300.0}) {
        controls().pointerMove(500.0, y);
        EXPECT_NEAR(orbitOf(controls()).polar, kQuarterPi, 1e-6) << y;
    }
    controls().pointerUp(kMainButton);
    settle(rig);
    const Orbit after = orbitOf(controls());
    EXPECT_NEAR(after.polar, kQuarterPi, 1e-6);
    EXPECT_NEAR(after.azimuth, before.azimuth, 1e-6);
    EXPECT_NEAR(after.distance, before.distance, 1e-3);
}

TEST_F(OrbitControlsTest, PanMovesTheTargetAlongTheScreenAxes) {
    struct Case {
        double dx;
        double dy;
    };
    for (const Case c : {Case{80.0, 0.0}, Case{0.0, 60.0}, Case{-30.0, -45.0}}) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // Each case needs its own rig, because the target's final position is compared directly
        // with the pan and must therefore start at the origin.
        CameraRig local(512.0);
        local.setViewportSize(1000.0, kHeight);
        local.update();
        OrbitControls& ctl = local.controls();
        // The axes and the distance are read before the drag, since the pan is defined by the view
        // in which it was made.
        const glm::dquat q(ctl.camera().quaternion);
        const glm::dvec3 right = q * glm::dvec3(1, 0, 0);
        const glm::dvec3 up = q * glm::dvec3(0, 1, 0);
        const double e = ctl.distance() * std::tan(glm::radians(25.0));
        const double distance = ctl.distance();

        ctl.pointerDown(kSecondaryButton, {}, 400.0, 300.0);
        ctl.pointerMove(400.0 + c.dx, 300.0 + c.dy);
        ctl.pointerUp(kSecondaryButton);
        settle(local);

        // The scene follows the pointer: right moves the target left, down moves it up.
        const glm::dvec3 expected =
            right * (-2.0 * c.dx * e / kHeight) + up * (2.0 * c.dy * e / kHeight);
        // For the 80 px case the target should have moved about 58.5 units to the screen's left:
        // 80 * 0.73.
        const glm::dvec3 moved = ctl.target();
        EXPECT_NEAR(moved.x, expected.x, 1e-3);
        EXPECT_NEAR(moved.y, expected.y, 1e-3);
        EXPECT_NEAR(moved.z, expected.z, 1e-3);
        const Orbit after = orbitOf(ctl);
        // Camera and target must move together; a pan that shifted only one of them would show up
        // as a changed distance or angle.
        EXPECT_NEAR(after.distance, distance, 1e-3);
        EXPECT_NEAR(after.polar, kQuarterPi, 1e-6);
        EXPECT_NEAR(after.azimuth, kQuarterPi, 1e-6);
        EXPECT_LT(aimError(ctl), 1e-4);
    }
}

TEST_F(OrbitControlsTest, PanGlidesLikeRotation) {
    controls().pointerDown(kMainButton, {.ctrl = true}, 400.0, 300.0);
    controls().pointerMove(500.0, 300.0);
    // Of the 73.1 units for 100 px, about 3.7 have been applied and 69.4 are pending. The target
    // started at the origin, so its position is that first step.
    const glm::dvec3 pending = controls().pendingPan();
    const glm::dvec3 firstStep = controls().target();
    // The immediate update moved the target by 5 % of the whole pan and kept 95 % pending.
    EXPECT_NEAR(glm::length(firstStep) / glm::length(pending), 0.05 / 0.95, 1e-9);
    rig.update();
    EXPECT_NEAR(glm::length(controls().target() - firstStep), 0.05 * glm::length(pending), 1e-9);
    // A second update leaves 0.95 * 0.95, or 90.25 %, of the whole pan.
    EXPECT_NEAR(glm::length(controls().pendingPan()), 0.95 * glm::length(pending), 1e-9);
}

TEST_F(OrbitControlsTest, DollyDragTakesOneStepPerEvent) {
    struct Case {
        double dx;
        double dy;
        double factor;
    };
    // Only the sign of the vertical movement counts, so 1 px and 300 px give the same step. The
    // factors are exact inverses, so one step in undoes one step out.
    const std::array cases{
        Case{0.0, 1.0, 1.0 / 0.95},    // down: farther
        Case{0.0, 300.0, 1.0 / 0.95},  // however far
        Case{0.0, -2.0, 0.95},         // up: nearer
        Case{50.0, 0.0, 1.0},          // sideways: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // The distance carries over from case to case, so each factor is taken against the value
        // just before its own drag.
        const double before = controls().distance();
        controls().pointerDown(kMiddleButton, {}, 400.0, 300.0);
        controls().pointerMove(400.0 + c.dx, 300.0 + c.dy);
        controls().pointerUp(kMiddleButton);
        EXPECT_NEAR(controls().distance() / before, c.factor, 1e-5);
        EXPECT_NEAR(orbitOf(controls()).polar, kQuarterPi, 1e-6);
    }
}

TEST_F(OrbitControlsTest, WheelStepsAtOnceByFivePercent) {
    struct Case {
        double deltaY;
        double factor;
    };
    // As with the dolly drag, the size of the delta is ignored: -0.5 from a fine trackpad moves as
    // far as -120 from a wheel notch, and zero does nothing.
    for (const Case c :
         {Case{-120.0, 0.95}, Case{-0.5, 0.95}, Case{120.0, 1.0 / 0.95}, Case{0.0, 1.0}}) {
        SCOPED_TRACE(c.deltaY);
        const double before = controls().distance();
        controls().wheel(c.deltaY);
        EXPECT_NEAR(controls().distance() / before, c.factor, 1e-5);
        // The scale must be back at 1 once used, or the next update would apply the same step
        // again.
        EXPECT_DOUBLE_EQ(controls().dollyScale(), 1.0);
    }
}

TEST_F(OrbitControlsTest, WheelIsTakenOnlyWhenIdleOrRotating) {
    struct Case {
        int button;
        PointerModifiers modifiers;
        bool taken;
    };
    const std::array cases{
        Case{kMainButton, {}, true},                   // rotating
        Case{kSecondaryButton, {.ctrl = true}, true},  // rotating
        Case{kSecondaryButton, {}, false},             // panning
        Case{kMainButton, {.ctrl = true}, false},      // panning
        Case{kMiddleButton, {}, false},                // dollying
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " ctrl " << c.modifiers.ctrl);
        controls().pointerDown(c.button, c.modifiers, 400.0, 300.0);
        const double before = controls().distance();
        // The wheel turns while the button is still down; after the release the controls would be
        // idle and take it in every case.
        controls().wheel(-100.0);
        EXPECT_NEAR(controls().distance() / before, c.taken ? 0.95 : 1.0, 1e-5);
        controls().pointerUp(c.button);
    }
}

TEST(OrbitControlsWheel, ScrollingInNeverReachesTheTargetAndCanComeBack) {
    // The second target lies where single-precision coordinates are about 0.001 apart, so a close
    // camera's offset is visibly rounded; at the origin it is not.
    for (const glm::dvec3 target : {glm::dvec3(0.0), glm::dvec3(9000.0, 35.0, -7000.0)}) {
        SCOPED_TRACE(target.x);
        CameraRig rig(512.0);
        rig.setViewportSize(1000.0, kHeight);
        rig.controls().setTarget(target);
        rig.update();
        // Measured after the target is set, because the direction from a moved target to the
        // camera need not be 45 degrees.
        const double azimuth = orbitOf(rig.controls()).azimuth;
        double previous = rig.controls().distance();
        // Without a lower limit, 3000 steps would scale the distance by about 1e-67, far below
        // what single precision can hold, and the camera would land on its target.
        for (int step = 0; step < 3000; ++step) {
            rig.controls().wheel(-100.0);
            const double d = rig.controls().distance();
            ASSERT_GT(d, 0.0) << "step " << step;
            // Equality is allowed because the distance stops shrinking once the limit is reached.
            ASSERT_LE(d, previous) << "step " << step;
            previous = d;
        }
        // If the two points ever met, the direction between them would be lost and scrolling out
        // could not restore the view.
        EXPECT_NE(glm::dvec3(rig.camera()->position), rig.controls().target());
        // Scrolling out brings the camera back along the same 45° line.
        for (int step = 0; step < 400; ++step) {
            rig.controls().wheel(100.0);
        }
        const Orbit o = orbitOf(rig.controls());
        EXPECT_GT(o.distance, 100.0);
        EXPECT_NEAR(o.polar, kQuarterPi, 1e-6);
        // The wide tolerance allows for the direction having been rounded while the camera was
        // very close to a distant target.
        EXPECT_NEAR(o.azimuth, azimuth, 0.05);
    }
}

TEST(OrbitControlsWheel, ScrollingOutStopsAtTheDistanceLimit) {
    CameraRig rig(512.0);
    rig.update();
    double previous = rig.controls().distance();
    // From 627 it takes about 55 steps to reach 10240, so most of the 200 push against the limit
    // and must neither pass it nor bounce back.
    for (int step = 0; step < 200; ++step) {
        rig.controls().wheel(100.0);
        const double d = rig.controls().distance();
        ASSERT_LE(d, 10240.0 + 1e-3) << "step " << step;
        ASSERT_GE(d, previous - 1e-3) << "step " << step;
        previous = d;
    }
    EXPECT_NEAR(previous, 10240.0, 1e-2);
    EXPECT_NEAR(orbitOf(rig.controls()).polar, kQuarterPi, 1e-6);
}

TEST_F(OrbitControlsTest, DisabledControlsIgnoreInputAndKeepPendingMotion) {
    // Some rotation and pan pending, then the chisel takes over.
    controls().pointerDown(kMainButton, {}, 400.0, 300.0);
    controls().pointerMove(480.0, 300.0);
    controls().pointerUp(kMainButton);
    controls().pointerDown(kSecondaryButton, {}, 400.0, 300.0);
    controls().pointerMove(430.0, 320.0);
    controls().pointerUp(kSecondaryButton);
    // Recorded rather than worked out from the drags, because each pointer move also runs an
    // update that uses up part of what is pending.
    const double pendingTurn = controls().pendingAzimuth();
    const glm::dvec3 pendingPan = controls().pendingPan();
    const glm::vec3 position = controls().camera().position;
    const glm::quat orientation = controls().camera().quaternion;
    const glm::dvec3 target = controls().target();

    controls().setEnabled(false);
    EXPECT_FALSE(controls().enabled());
    // Update must report no motion while disabled, even with a glide pending; otherwise frames
    // would be drawn without anything moving.
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_FALSE(rig.update());
    }
    controls().pointerDown(kMainButton, {}, 400.0, 300.0);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::None);
    controls().pointerMove(700.0, 100.0);
    controls().pointerUp(kMainButton);
    controls().wheel(-100.0);
    const std::array fingers{TouchPoint{1, 10.0, 10.0}};
    controls().touch(fingers);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::None);

    // These comparisons are exact on purpose: disabled controls must not even recompute the
    // camera, since that alone could change the last digits.
    EXPECT_EQ(controls().camera().position, position);
    EXPECT_EQ(controls().camera().quaternion, orientation);
    EXPECT_EQ(controls().target(), target);
    EXPECT_EQ(controls().pendingAzimuth(), pendingTurn);
    EXPECT_EQ(controls().pendingPan(), pendingPan);
    EXPECT_EQ(controls().dollyScale(), 1.0);

    // Enabled again, the glide carries on from where it stopped.
    controls().setEnabled(true);
    const double azimuth = orbitOf(controls()).azimuth;
    EXPECT_TRUE(rig.update());
    // A single update applies 5 % of the recorded amount, so the 50 disabled frames neither used
    // up the glide nor saved up steps to catch up on.
    EXPECT_NEAR(orbitOf(controls()).azimuth - azimuth, 0.05 * pendingTurn, 1e-6);
    EXPECT_NEAR(glm::length(controls().target() - target), 0.05 * glm::length(pendingPan), 1e-6);
}

TEST_F(OrbitControlsTest, ADragDoesNotJumpWhenTheControlsComeBackMidway) {
    controls().pointerDown(kMainButton, {}, 400.0, 300.0);
    controls().setEnabled(false);
    controls().pointerMove(900.0, 300.0);  // ignored, but the drag follows the pointer
    controls().setEnabled(true);
    controls().pointerMove(910.0, 300.0);
    // Only the last 10 px count, about -0.075 rad pending. Had the ignored move not been tracked,
    // 510 px would turn the camera by some 4 rad at once.
    EXPECT_NEAR(controls().pendingAzimuth(), 0.95 * (-2.0 * kPi * 10.0 / kHeight), 1e-12);
    controls().pointerUp(kMainButton);
}

TEST_F(OrbitControlsTest, DragFollowsThePointerUntilTheLastButtonIsReleased) {
    controls().pointerDown(kMainButton, {}, 400.0, 300.0);
    // A second button joins the drag without changing its kind.
    controls().pointerDown(kSecondaryButton, {}, 420.0, 300.0);
    // The first press decides the kind of drag, and it lasts even after that first button is
    // released, as long as another is held.
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::Rotate);
    controls().pointerUp(kMainButton);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::Rotate);
    // Far outside the viewport the drag still turns the camera.
    controls().pointerMove(-2000.0, 300.0);
    // 2400 px is three full turns, and the pending angle is not wrapped. Counting from 400 also
    // shows that the second press at 420 did not move the drag's starting point.
    EXPECT_NEAR(controls().pendingAzimuth(), 0.95 * (2.0 * kPi * 2400.0 / kHeight), 1e-9);
    controls().pointerUp(kSecondaryButton);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::None);

    // A lost release is ended by a cancel.
    controls().pointerDown(kMiddleButton, {}, 400.0, 300.0);
    // The cancel must forget the held button too, so that the next press starts a drag of its own
    // instead of joining the old one.
    controls().pointerCancel();
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::None);
    controls().pointerDown(kSecondaryButton, {}, 400.0, 300.0);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::Pan);
}

TEST_F(OrbitControlsTest, ZeroHeightViewportIgnoresRotateAndPan) {
    // Both drags divide by this height, so at zero they have to be skipped before an infinite or
    // NaN amount becomes pending and reaches the camera.
    controls().setViewportHeight(0.0);
    controls().pointerDown(kMainButton, {}, 0.0, 0.0);
    controls().pointerMove(50.0, 50.0);
    controls().pointerUp(kMainButton);
    controls().pointerDown(kSecondaryButton, {}, 0.0, 0.0);
    controls().pointerMove(50.0, 50.0);
    controls().pointerUp(kSecondaryButton);
    EXPECT_EQ(controls().pendingAzimuth(), 0.0);
    EXPECT_EQ(controls().pendingPan(), glm::dvec3(0.0));
    EXPECT_TRUE(std::isfinite(controls().camera().position.x));
}

TEST_F(OrbitControlsTest, OneFingerRotates) {
    const std::array start{TouchPoint{7, 100.0, 100.0}};
    // Each call passes all the fingers now on the surface. The first one only sets the starting
    // point, and an empty list ends the gesture.
    controls().touch(start);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::TouchRotate);
    const std::array moved{TouchPoint{7, 140.0, 100.0}};
    controls().touch(moved);
    // 40 px is 0.314 rad, of which 0.298 is still pending, exactly as for a mouse drag of the same
    // length.
    EXPECT_NEAR(controls().pendingAzimuth(), 0.95 * (-2.0 * kPi * 40.0 / kHeight), 1e-12);
    controls().touch({});
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::None);
}

TEST_F(OrbitControlsTest, TwoFingersDollyByTheirSpreadAndPanByTheirMidpoint) {
    const double distance = controls().distance();
    controls().touch(std::array{TouchPoint{1, 100.0, 100.0}, TouchPoint{2, 200.0, 100.0}});
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::TouchDollyPan);

    // Twice as far apart, same midpoint: half the distance, no pan.
    controls().touch(std::array{TouchPoint{2, 250.0, 100.0}, TouchPoint{1, 50.0, 100.0}});
    // The spread goes from 100 to 200 px, so the distance is scaled by 100 / 200. The fingers
    // arrive in reverse order here, which must not matter.
    EXPECT_NEAR(controls().distance(), distance * 0.5, 1e-3);
    // The midpoint stays at x = 150, so the pan has to be exactly zero and not merely small.
    EXPECT_EQ(controls().pendingPan(), glm::dvec3(0.0));

    // Closer together: farther away.
    controls().touch(std::array{TouchPoint{1, 100.0, 100.0}, TouchPoint{2, 200.0, 100.0}});
    EXPECT_NEAR(controls().distance(), distance, 1e-3);

    // Both fingers right by 40 px: the midpoint pans like a pointer drag.
    const glm::dvec3 right = cameraAxis({1.0, 0.0, 0.0});
    // The scale depends on the current distance, so it is read after the two pinches and before
    // the move that uses it.
    const double scale = panScale();
    controls().touch(std::array{TouchPoint{1, 140.0, 100.0}, TouchPoint{2, 240.0, 100.0}});
    const glm::dvec3 expected = right * (-40.0 * scale);
    EXPECT_NEAR(glm::length(controls().pendingPan() - 0.95 * expected), 0.0, 1e-6);

    // Fingers on one spot give no ratio: no dolly step, nothing turns infinite.
    controls().touch({});
    controls().touch(std::array{TouchPoint{3, 100.0, 100.0}, TouchPoint{4, 100.0, 100.0}});
    // Taken while the spread is zero; the next move opens it to 100 px around the same midpoint,
    // so neither a dolly nor a new pan may follow.
    const double before = controls().distance();
    controls().touch(std::array{TouchPoint{3, 50.0, 100.0}, TouchPoint{4, 150.0, 100.0}});
    EXPECT_NEAR(controls().distance(), before, 1e-3);
    EXPECT_TRUE(std::isfinite(controls().camera().position.y));
}

TEST_F(OrbitControlsTest, FingerCountChangesRestartTheGestureWithoutAJump) {
    controls().touch(std::array{TouchPoint{1, 100.0, 100.0}, TouchPoint{2, 200.0, 100.0}});
    // The second finger lifts: the first one now rotates from where it is.
    controls().touch(std::array{TouchPoint{1, 100.0, 100.0}});
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::TouchRotate);
    // The gesture restarts at the remaining finger. Measured from the old midpoint at x = 150, the
    // lift alone would count as a 50 px drag.
    EXPECT_EQ(controls().pendingAzimuth(), 0.0);
    controls().touch(std::array{TouchPoint{1, 110.0, 100.0}});
    EXPECT_NEAR(controls().pendingAzimuth(), 0.95 * (-2.0 * kPi * 10.0 / kHeight), 1e-12);

    // Three fingers do nothing; a mouse press during a touch gesture is ignored.
    const auto three =
        std::array{TouchPoint{1, 0.0, 0.0}, TouchPoint{2, 50.0, 0.0}, TouchPoint{3, 90.0, 0.0}};
    controls().touch(three);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::None);
    // Going from three fingers to one starts a rotation again, which gives the mouse press below a
    // touch gesture to be ignored in.
    controls().touch(std::array{TouchPoint{1, 0.0, 0.0}});
    controls().pointerDown(kMiddleButton, {}, 0.0, 0.0);
    EXPECT_EQ(controls().drag(), OrbitControls::Drag::TouchRotate);
}

}  // namespace
}  // namespace ridgemere
