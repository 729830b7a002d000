/*
 * Checks that the view computed for an axis-aligned box really shows that box, and that a
 * CameraRig given such a box moves, limits and resets itself to match. The first tests call
 * frameBox directly, and show() verifies the result independently by building its own matrices
 * from the returned position, target and planes and projecting the corners. The later tests drive
 * a whole rig through wheel and pointer input, with update() called once for each simulated frame.
 * Several tolerances scale with the box or its distance, because the cases run from millimetres to
 * kilometres.
 */
#include "editor/viewport/camera/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "editor/viewport/camera/CameraRig.h"
#include "tests/viewport/camera/CameraTestSupport.h"

namespace ridgemere {
namespace {

using cameratest::aimError;
using cameratest::settle;

struct Shown {
    double largestExtent = 0.0;  // of the box's corners in normalised device coordinates
    bool inside = true;          // every corner between the planes and within the view
};

// Projects the box's corners as the framed camera would draw them.
Shown show(const Framing& f, const glm::dvec3& min, const glm::dvec3& max, double fov,
           double aspect) {
    // The fixed +Y up vector works only while the view is not straight up or down; a parallel
    // direction would leave lookAt without a sideways axis.
    const glm::dmat4 view = glm::lookAt(f.position, f.target, glm::dvec3(0.0, 1.0, 0.0));
    const glm::dmat4 projection = glm::perspective(glm::radians(fov), aspect, f.near, f.far);
    Shown shown;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the index picks max over min on one axis: corner 5 (binary 101) is max.x,
        // min.y, max.z.
        const glm::dvec3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y,
                           (corner & 4) ? max.z : min.z);
        const glm::dvec4 clip = projection * view * glm::dvec4(p, 1.0);
        const glm::dvec3 ndc = glm::dvec3(clip) / clip.w;
        // The sign of w is tested as well, because a corner behind the camera has a negative w and
        // could still divide into the -1 to 1 range.
        shown.inside = shown.inside && clip.w > 0.0 && std::abs(ndc.x) <= 1.0 &&
                       std::abs(ndc.y) <= 1.0 && std::abs(ndc.z) < 1.0;
        shown.largestExtent = std::max({shown.largestExtent, std::abs(ndc.x), std::abs(ndc.y)});
    }
    return shown;
}

struct FramingCase {
    const char* name;
    glm::dvec3 min;
    glm::dvec3 max;
    double aspect;
};

class FramingScales : public ::testing::TestWithParam<FramingCase> {};

// The rig's viewing direction: down at 45 degrees toward -X -Z.
const glm::dvec3 kLooking{-1.0, -std::sqrt(2.0), -1.0};

TEST_P(FramingScales, FitsTheBoxWithASmallMarginAndADepthRangeOfItsSize) {
    const auto& c = GetParam();
    const Framing f = frameBox(c.min, c.max, kLooking, CameraRig::kFieldOfView, c.aspect);
    const glm::dvec3 centre = (c.min + c.max) * 0.5;
    // The tolerance grows with the distance from the origin, as rounding does: about 2e-8 for the
    // part near (20, 3, -7), whose centre is some 21 units out.
    EXPECT_LT(glm::length(f.target - centre), 1e-9 * (1.0 + glm::length(centre)));
    const glm::dvec3 back = glm::normalize(f.position - f.target);
    // The dot product of two unit vectors reaches 1 only when they are parallel, so the camera
    // must sit straight back from the target along the requested direction.
    EXPECT_NEAR(glm::dot(back, -glm::normalize(kLooking)), 1.0, 1e-9);

    const Shown shown = show(f, c.min, c.max, CameraRig::kFieldOfView, c.aspect);
    EXPECT_TRUE(shown.inside);
    EXPECT_GT(shown.largestExtent, 0.3) << "the box should fill much of the view";
    EXPECT_LT(f.far / f.near, 1.0e5) << "depth precision";
    const double distance = glm::length(f.position - f.target);
    EXPECT_LT(f.minDistance, distance);
    EXPECT_GT(f.maxDistance, distance);
    EXPECT_LT(f.near, f.minDistance) << "dollied fully in, the target still draws";
    EXPECT_GT(f.far, f.maxDistance) << "dollied fully out, the target still draws";
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FramingScales,
    ::testing::Values(
        FramingCase{"millimetrePart", {0.0, 0.0, 0.0}, {0.001, 0.0005, 0.001}, 1.6},
        FramingCase{
            "millimetrePartAwayFromTheOrigin", {20.0, 3.0, -7.0}, {20.001, 3.001, -6.999}, 1.6},
        FramingCase{"metreBox", {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, 1.6},
        FramingCase{"tenKilometreScene", {-5000.0, -40.0, -5000.0}, {5000.0, 900.0, 5000.0}, 1.6},
        FramingCase{"flatSheet", {-1.0, 0.0, -1.0}, {1.0, 0.0, 1.0}, 1.6},
        FramingCase{"tallInAPortraitView", {-1.0, 0.0, -1.0}, {1.0, 30.0, 1.0}, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramingPoint, ABoxWithoutExtentStillGetsAViewAroundItsPoint) {
    const glm::dvec3 p{3.0, 4.0, 5.0};
    const Framing f = frameBox(p, p, kLooking, 50.0, 1.0);
    // A distance taken from the box's size alone would be zero here and put the camera on its own
    // target, with no direction to look in.
    EXPECT_GT(glm::length(f.position - p), 0.0);
    EXPECT_GT(f.near, 0.0);
    EXPECT_GT(f.far, f.near);
    EXPECT_TRUE(std::isfinite(f.position.x) && std::isfinite(f.far));
}

TEST(FramingDirection, AZeroOrBrokenDirectionLooksDownMinusZ) {
    // NaN needs its own case because it fails every ordered comparison, so a check such as "length
    // below a limit" would let it through.
    for (const glm::dvec3 direction : {glm::dvec3(0.0), glm::dvec3(NAN, 0.0, 0.0)}) {
        const Framing f = frameBox({-1.0, -1.0, -1.0}, {1.0, 1.0, 1.0}, direction, 50.0, 1.0);
        // The camera must stand beyond the box's +Z face at z = 1, exactly in line with the
        // centre.
        EXPECT_GT(f.position.z, 1.0);
        EXPECT_DOUBLE_EQ(f.position.x, 0.0);
    }
}

TEST(CameraRigFrame, FramedViewIsWhatResetReturnsToAndTheDollyFollowsItsSize) {
    CameraRig rig(512.0);
    rig.setViewportSize(800.0, 600.0);
    const glm::dvec3 min{10.0, 0.0, 10.0}, max{10.002, 0.001, 10.002};  // a 2 mm part
    rig.frame(min, max);
    const double framed = rig.controls().distance();
    EXPECT_LT(framed, 0.01);
    EXPECT_LT(rig.camera()->near, 0.001f);
    EXPECT_LT(aimError(rig.controls()), 1e-3);

    // Dollying stays within limits of the part's size, in and out.
    for (int i = 0; i < 200; ++i) {
        // At 5 % a step, 45 steps already bring the camera within a tenth of the framed distance,
        // so 200 run well into the near limit.
        rig.controls().wheel(-100.0);
        settle(rig, 2);
    }
    EXPECT_GE(rig.controls().distance(), rig.controls().minDistance() * 0.999);
    EXPECT_LT(rig.controls().distance(), framed * 0.1);
    for (int i = 0; i < 400; ++i) {
        rig.controls().wheel(100.0);
        settle(rig, 2);
    }
    EXPECT_LE(rig.controls().distance(), rig.controls().maxDistance() * 1.001);
    EXPECT_LT(rig.controls().distance(), 1.0) << "the part must not vanish into the distance";

    rig.reset();
    settle(rig);
    EXPECT_NEAR(rig.controls().distance(), framed, framed * 1e-3);
    // The middle of 10.0 and 10.002: reset has to restore the framed target, not the origin.
    EXPECT_NEAR(rig.controls().target().x, 10.001, 1e-6);
}

// Frames are drawn only while the controls report motion, so a glide that reports rest early
// would stop half-way until the next input.
TEST(CameraRigFrame, AGlideAsksForFramesUntilItHasArrivedAtEveryScale) {
    struct Case {
        const char* name;
        glm::dvec3 min;
        glm::dvec3 max;
    };
    const Case cases[] = {
        {"2 mm part", {10.0, 0.0, 10.0}, {10.002, 0.001, 10.002}},
        {"1 m box", {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
        {"10 km scene", {-5000.0, 0.0, -5000.0}, {5000.0, 100.0, 5000.0}},
        // Its orbit at 45° falls between the positions single precision holds there.
        {"2 mm part 4 km out", {3000.0, 20.0, -3000.0}, {3000.002, 20.001, -2999.998}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRig rig(512.0);
        rig.setViewportSize(800.0, 600.0);
        rig.frame(c.min, c.max);
        const double distance = rig.controls().distance();
        OrbitControls& controls = rig.controls();
        // The pan and the turn are both left pending, so update() must go on reporting motion
        // until the slower of the two is done.
        controls.pointerDown(kSecondaryButton, {}, 400.0, 300.0);
        controls.pointerMove(460.0, 330.0);
        controls.pointerUp(kSecondaryButton);
        controls.pointerDown(kMainButton, {}, 400.0, 300.0);
        controls.pointerMove(470.0, 300.0);
        controls.pointerUp(kMainButton);
        int frames = 0;
        // The cap only keeps a glide that never rests from hanging the test. The 70 px turn is
        // 0.73 rad and needs roughly 174 updates of 5 % to fall below 1e-4.
        while (rig.update() && frames < 10000) {
            ++frames;
        }
        EXPECT_LT(frames, 10000) << "the glide must come to rest";
        // The pan is a length in world units, so its limit is relative to the viewing distance;
        // the turn below is an angle and needs no scaling.
        EXPECT_LT(glm::length(controls.pendingPan()), 1e-4 * distance)
            << "rest reported with part of the pan still to go";
        EXPECT_LT(std::abs(controls.pendingAzimuth()), 1e-4)
            << "rest reported with part of the turn still to go";
    }
}

TEST(CameraRigFrame, ATerrainBuildAfterAFramedSceneReturnsToTheTerrainsView) {
    CameraRig rig(512.0);
    rig.setViewportSize(800.0, 600.0);
    rig.frame({-5000.0, 0.0, -5000.0}, {5000.0, 100.0, 5000.0});
    // Confirms that framing really widened the depth range, without which the later check against
    // kFar would prove nothing.
    EXPECT_GT(rig.camera()->far, CameraRig::kFar);
    rig.onGeometrySizeChanged(1024.0);
    EXPECT_EQ(rig.controls().target(), glm::dvec3(0.0));
    EXPECT_EQ(rig.camera()->position, CameraRig::creationPosition(1024.0));
    EXPECT_EQ(rig.camera()->near, CameraRig::kNear);
    EXPECT_EQ(rig.camera()->far, CameraRig::kFar);
    EXPECT_EQ(rig.controls().maxDistance(), OrbitControls::kMaxDistance);
    // The stored home view must have been replaced too, or reset would go back to the large box
    // framed earlier.
    rig.reset();
    EXPECT_EQ(rig.controls().target(), glm::dvec3(0.0));
    EXPECT_EQ(rig.camera()->far, CameraRig::kFar);
}

}  // namespace
}  // namespace ridgemere
