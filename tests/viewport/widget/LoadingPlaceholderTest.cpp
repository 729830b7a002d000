/*
 * Checks the placeholder's random walk of speed and what showing and hiding it does to a render
 * context. The step function is tested alone against a table, then through frames with the real
 * random source and with fixed ones. Showing adds the objects and one frame callback and starts
 * the walk afresh; hiding takes both away, so the pair can be repeated.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "editor/scene/Color.h"
#include "editor/viewport/widget/LoadingPlaceholder.h"

namespace ridgemere {
namespace {

TEST(LoadingPlaceholder, SpeedStepsAndClamps) {
    struct Case {
        double speed, random, next;
    };
    // The step is (random − 0.5) × 0.01, and the sum is then clamped to ±0.1. From 0.098 with 0.9
    // the step is 0.004, and 0.102 is held at 0.1.
    const Case cases[] = {
        {0.04, 0.5, 0.04},   // no step at the middle
        {0.04, 0.0, 0.035},  // the largest step down
        {0.04, 0.999999, 0.044999990},
        {0.098, 0.9, 0.1},    // clamped at the top
        {-0.098, 0.1, -0.1},  // and at the bottom
        {0.1, 0.75, 0.1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(nextPlaceholderSpeed(c.speed, c.random), c.next, 1e-9)
            << c.speed << " with " << c.random;
    }
}

TEST(LoadingPlaceholder, SpinStaysBoundedOverManyFrames) {
    RenderContext context(nullptr);
    LoadingPlaceholder placeholder;  // the real random source
    placeholder.show(context);
    double previous = placeholder.speed();
    EXPECT_EQ(previous, 0.04);
    for (int frame = 0; frame < 10000; ++frame) {
        context.runFrame(1.0 / 60.0);
        const double speed = placeholder.speed();
        ASSERT_LE(std::abs(speed), 0.1) << "frame " << frame;
        ASSERT_LT(std::abs(speed - previous), 0.005) << "frame " << frame;
        previous = speed;
        // One angle drives all three axes, so they must stay exactly equal, not merely close.
        const glm::dvec3 a = placeholder.angles();
        ASSERT_EQ(a.x, a.y);
        ASSERT_EQ(a.y, a.z);
    }
}

TEST(LoadingPlaceholder, WalksBothWaysAndPilesUpAtTheBounds) {
    // A biased source drives the speed to the bound; it must stay there, not overshoot.
    RenderContext context(nullptr);
    LoadingPlaceholder up([] { return 0.99; });
    up.show(context);
    // Each step adds 0.0049, so the speed goes from 0.04 to the bound in 13 frames and the rest
    // show that it stays there.
    for (int i = 0; i < 100; ++i)
        context.runFrame(0);
    EXPECT_DOUBLE_EQ(up.speed(), 0.1);
    // Both placeholders use the same context, so the first must take its objects and callback out
    // before the second is shown.
    up.hide();
    LoadingPlaceholder down([] { return 0.0; });
    down.show(context);
    // Steps of −0.005 cover the 0.14 down to the lower bound in about 28 frames.
    for (int i = 0; i < 100; ++i)
        context.runFrame(0);
    EXPECT_DOUBLE_EQ(down.speed(), -0.1);
}

TEST(LoadingPlaceholder, ShowsAnewWithItsObjectsAndStartState) {
    RenderContext context(nullptr);
    LoadingPlaceholder placeholder([] { return 0.9; });
    placeholder.show(context);
    const auto& children = context.scene().children();
    // The box, the ambient light and the directional light.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(placeholder.ambientLight()->intensity, 1.0f);
    EXPECT_EQ(placeholder.directionalLight()->position, glm::vec3(0, 1, 0));
    EXPECT_EQ(placeholder.directionalLight()->target, glm::vec3(0, 0, 0));
    EXPECT_FALSE(placeholder.directionalLight()->castShadow);
    auto material = std::dynamic_pointer_cast<StandardMaterial>(placeholder.box()->material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->color, hexColor("#ffaf00"));
    EXPECT_EQ(material->roughness, 1.0f);
    EXPECT_EQ(material->metalness, 0.0f);

    // Moves speed and angles away from their start values, so that the checks after the second
    // show prove a reset.
    for (int i = 0; i < 20; ++i)
        context.runFrame(0);
    EXPECT_GT(placeholder.speed(), 0.04);
    EXPECT_GT(placeholder.angles().x, 0.0);

    placeholder.hide();
    EXPECT_TRUE(context.scene().children().empty());
    EXPECT_EQ(context.callbackCount(), 0u);

    placeholder.show(context);
    EXPECT_EQ(placeholder.speed(), LoadingPlaceholder::kStartSpeed);
    EXPECT_EQ(placeholder.angles(), glm::dvec3(0.0));
    EXPECT_EQ(placeholder.box()->quaternion, glm::quat(1, 0, 0, 0));
    placeholder.show(context);  // already shown: nothing added twice
    EXPECT_EQ(context.scene().children().size(), 3u);
    EXPECT_EQ(context.callbackCount(), 1u);
}

}  // namespace
}  // namespace ridgemere
