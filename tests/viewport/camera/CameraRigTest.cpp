/*
 * Tests how the camera rig places the camera, follows the viewport and terrain sizes, and returns
 * to a saved view. Input goes straight to the orbit controls as pointer and wheel calls; rig
 * updates then turn the pending movement into camera positions. The saved view is taken when the
 * rig is built and again when the terrain size changes, and reset goes back to the latest one.
 * Several tests therefore depend on whether a check stands before or after an update.
 */
#include "editor/viewport/camera/CameraRig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/viewport/camera/CameraTestSupport.h"

namespace ridgemere {
namespace {

using cameratest::aimError;
using cameratest::kQuarterPi;
using cameratest::orbitOf;
using cameratest::settle;

// The tolerance applies to each axis separately, and a failure names the coordinate that is off.
void expectNear(const glm::dvec3& actual, const glm::dvec3& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Rotate, pan and dolly, then let the glide finish.
void moveAround(CameraRig& rig) {
    // Each drag is a complete press, move and release, so none is still active when the next
    // begins. Both wheel steps have the same sign and so do not cancel out.
    OrbitControls& c = rig.controls();
    c.pointerDown(kMainButton, {}, 400.0, 300.0);
    c.pointerMove(530.0, 340.0);
    c.pointerUp(kMainButton);
    c.pointerDown(kSecondaryButton, {}, 400.0, 300.0);
    c.pointerMove(330.0, 250.0);
    c.pointerUp(kSecondaryButton);
    c.wheel(-100.0);
    c.wheel(-100.0);
    settle(rig);
}

TEST(CameraRigMount, PlacesTheCameraAndSavesTheUnrotatedView) {
    CameraRig rig(512.0);
    const PerspectiveCamera& cam = *rig.camera();
    EXPECT_FLOAT_EQ(cam.fov, 50.0f);
    EXPECT_FLOAT_EQ(cam.near, 0.1f);
    EXPECT_FLOAT_EQ(cam.far, 102400.0f);
    EXPECT_FLOAT_EQ(cam.zoom, 1.0f);
    // Half the terrain size in x and z. The height only happens to equal the size here; the size
    // change test below shows that it stays 512.
    EXPECT_EQ(cam.position, glm::vec3(256.0f, 512.0f, 256.0f));
    EXPECT_EQ(rig.controls().target(), glm::dvec3(0.0));
    EXPECT_TRUE(rig.controls().enabled());

    const CameraRig::SavedView& saved = rig.savedView();
    EXPECT_EQ(saved.position, glm::vec3(256.0f, 512.0f, 256.0f));
    EXPECT_EQ(saved.target, glm::dvec3(0.0));
    EXPECT_FLOAT_EQ(saved.zoom, 1.0f);
    // Taken before the controls first aim the camera: looking along −Z.
    const glm::vec3 forward = saved.orientation * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(forward.z, -1.0f, 1e-6f);

    rig.update();
    // The update aims the camera, but the saved orientation must remain the identity; glm's
    // constructor takes w first.
    EXPECT_EQ(rig.savedView().orientation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(CameraRigViewport, AspectFollowsTheLayoutSize) {
    CameraRig rig(512.0);
    rig.setViewportSize(1600.0, 900.0);
    EXPECT_FLOAT_EQ(rig.camera()->aspect, 1600.0f / 900.0f);
    EXPECT_DOUBLE_EQ(rig.controls().viewportHeight(), 900.0);
    // A collapsed viewport keeps the last usable values instead of an infinite aspect.
    rig.setViewportSize(1600.0, 0.0);
    // Each call has one zero side, and each must be ignored as a whole: a height of 0 would divide
    // by zero, and a width of 0 would give an aspect of 0.
    rig.setViewportSize(0.0, 900.0);
    EXPECT_FLOAT_EQ(rig.camera()->aspect, 1600.0f / 900.0f);
    EXPECT_DOUBLE_EQ(rig.controls().viewportHeight(), 900.0);
}

TEST(CameraRigGeometrySize, MovesTheCameraKeepsTheTargetAndSavesTheView) {
    CameraRig rig(512.0);
    rig.setViewportSize(1000.0, 800.0);
    moveAround(rig);
    const glm::dvec3 target = rig.controls().target();
    // If the target were still at the origin, the check that it is kept would also pass for a rig
    // that resets it.
    ASSERT_NE(target, glm::dvec3(0.0));
    const glm::quat orientation = rig.camera()->quaternion;

    rig.onGeometrySizeChanged(20480.0);
    // Checked before any update, while the camera stands at the raw new place. The saved
    // orientation is still the one from before the move, because the controls have not aimed the
    // camera again.
    EXPECT_EQ(rig.camera()->position, glm::vec3(10240.0f, 512.0f, 10240.0f));
    EXPECT_EQ(rig.controls().target(), target);
    EXPECT_EQ(rig.savedView().position, glm::vec3(10240.0f, 512.0f, 10240.0f));
    EXPECT_EQ(rig.savedView().target, target);
    EXPECT_EQ(rig.savedView().orientation, orientation);

    rig.update();
    // The raw place is about 14,490 from the origin and only about 2° above the horizontal. The
    // update pulls the camera in to the distance limit of 10240 and raises it to 45°.
    EXPECT_NEAR(rig.controls().distance(), 10240.0, 1e-2);
    EXPECT_NEAR(orbitOf(rig.controls()).polar, kQuarterPi, 1e-6);

    // The same size again is no change: the camera stays where the controls put it.
    const glm::vec3 position = rig.camera()->position;
    // The update has moved the camera away from the raw place, so handling this size a second time
    // would visibly throw it back there.
    rig.onGeometrySizeChanged(20480.0);
    EXPECT_EQ(rig.camera()->position, position);
}

// One route to a reset. With `enabled` false the controls are switched off, as when the chisel
// holds them, and reset has to aim the camera all the same.
struct ResetCase {
    const char* name;
    double sizeChange;  // 0: none
    bool panBeforeSizeChange;
    bool enabled;
};

class CameraRigReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(CameraRigReset, RestoresTheSavedView) {
    const ResetCase& c = GetParam();
    CameraRig rig(512.0);
    rig.setViewportSize(1000.0, 800.0);
    rig.update();
    // Moves the target off the origin before the size change saves it, so that a reset to the
    // origin can be told from a reset to the saved target.
    if (c.panBeforeSizeChange) {
        rig.controls().pointerDown(kSecondaryButton, {}, 400.0, 300.0);
        rig.controls().pointerMove(250.0, 180.0);
        rig.controls().pointerUp(kSecondaryButton);
        // The glide has to end first, or the target would move on after it was saved.
        settle(rig);
    }
    if (c.sizeChange > 0.0) {
        rig.onGeometrySizeChanged(c.sizeChange);
        rig.update();
    }
    // A copy, so the comparisons do not depend on what the rig does to its own saved view later.
    const CameraRig::SavedView saved = rig.savedView();
    const glm::dvec3 savedTarget = rig.controls().target();
    if (c.panBeforeSizeChange) {
        EXPECT_GT(glm::length(savedTarget), 1.0);
    }
    moveAround(rig);
    rig.camera()->zoom = 2.0f;
    // Only now, since disabled controls would ignore the drags in moveAround.
    rig.controls().setEnabled(c.enabled);

    rig.reset();
    EXPECT_EQ(rig.controls().target(), saved.target);
    EXPECT_EQ(rig.controls().target(), savedTarget);  // not the origin after a pan
    EXPECT_FLOAT_EQ(rig.camera()->zoom, saved.zoom);

    // Aimed at the target from 45° at once, from the saved place's side and distance, whether
    // or not the chisel holds the controls; and it stays so, frame after frame.
    const double savedAzimuth =
        std::atan2(saved.position.x - saved.target.x, saved.position.z - saved.target.z);
    // Without a pan, size 512 gives the length of (256, 512, 256), about 627.1, and size 1024
    // gives about 886.8. Both are below the limit of 10240.
    const double expectedDistance =
        std::min(glm::length(glm::dvec3(saved.position) - saved.target), 10240.0);
    // The first pass runs before any update and so tests the reset itself; the later ones show
    // that updates do not make the view drift.
    for (int frame = 0; frame < 10; ++frame) {
        const auto orbit = orbitOf(rig.controls());
        EXPECT_NEAR(orbit.polar, kQuarterPi, 1e-6);
        EXPECT_NEAR(orbit.azimuth, savedAzimuth, 1e-6);
        EXPECT_NEAR(orbit.distance, expectedDistance, 1e-2);
        EXPECT_LT(aimError(rig.controls()), 1e-3);
        rig.update();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraRigReset,
                         ::testing::Values(ResetCase{"MoveMode", 0.0, false, true},
                                           ResetCase{"ApplyMode", 0.0, false, false},
                                           ResetCase{"AfterSizeChange", 1024.0, false, true},
                                           ResetCase{"AfterPanThenSizeChange", 2048.0, true, true},
                                           ResetCase{"AfterPanThenSizeChangeApplyMode", 2048.0,
                                                     true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraRigResetDefault, ReturnsTheDefaultCameraToItsFirstPlace) {
    CameraRig rig(512.0);
    rig.setViewportSize(1000.0, 800.0);
    rig.update();
    moveAround(rig);
    rig.controls().setEnabled(false);  // apply mode: no update follows
    rig.reset();
    // The distance of 627.07 is kept at 45°: the height is 627.07 * 0.7071 = 443.41, and the same
    // horizontal length split evenly between x and z gives 443.41 * 0.7071 = 313.54.
    expectNear(glm::dvec3(rig.camera()->position), {313.54, 443.41, 313.54}, 0.02);
    EXPECT_EQ(rig.controls().target(), glm::dvec3(0.0));
}

TEST(CameraRigResetPending, EndsTheGlideSoTheViewStays) {
    CameraRig rig(512.0);
    rig.setViewportSize(1000.0, 800.0);
    rig.update();
    // Recorded after the first update, so it is the aimed position and not the raw starting place.
    const glm::vec3 first = rig.camera()->position;
    OrbitControls& c = rig.controls();
    c.pointerDown(kMainButton, {}, 400.0, 300.0);
    c.pointerMove(500.0, 300.0);
    c.pointerUp(kMainButton);
    c.pointerDown(kSecondaryButton, {}, 400.0, 300.0);
    c.pointerMove(450.0, 300.0);
    c.pointerUp(kSecondaryButton);
    // No update has run since the drags, so the movement is still pending. Without it the checks
    // after the reset would prove nothing.
    ASSERT_NE(c.pendingAzimuth(), 0.0);
    ASSERT_NE(c.pendingPan(), glm::dvec3(0.0));

    rig.reset();
    EXPECT_EQ(c.pendingAzimuth(), 0.0);
    EXPECT_EQ(c.pendingPan(), glm::dvec3(0.0));
    // The dolly scale is a factor, so its neutral value is 1 and not 0.
    EXPECT_EQ(c.dollyScale(), 1.0);
    // Lets the rig run on, so that any movement left over from the drags would show up in the
    // position and target.
    settle(rig, 100);
    expectNear(glm::dvec3(rig.camera()->position), glm::dvec3(first), 1e-3);
    EXPECT_EQ(c.target(), glm::dvec3(0.0));
}

}  // namespace
}  // namespace ridgemere
