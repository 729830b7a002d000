/*
 * Checks the choice of the coarsest detail level whose error stays under a pixel on screen. A
 * projection and an image height become a ScreenScale, which chooseDetailLevel applies to the
 * errors of the levels at a given depth. The answer is a level's index, or -1 when none fits.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "editor/scene/DetailLevels.h"

namespace ridgemere {
namespace {

// Makes one level per error, whatever their number, with empty index lists. The size has to be
// read before errors is moved from.
DetailLevels threeLevels(std::vector<float> errors) {
    auto indices = std::make_shared<LevelIndices>();
    indices->levels.resize(errors.size());
    DetailLevels levels;
    levels.indices = indices;
    levels.errors = std::move(errors);
    return levels;
}

// A 60° vertical view: 1/tan(30°) × half the height pixels per metre at one metre.
TEST(DetailLevels, CoarsestLevelUnderAPixelByDepthAndResolution) {
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 1e5f);
    const DetailLevels levels = threeLevels({0.01f, 0.1f, 1.0f});
    struct Case {
        double depth;
        int height;
        int level;
    };
    // At 1080 pixels, 935 pixels per metre at 1 m: 0.01 m is under a pixel beyond 9.4 m,
    // 0.1 m beyond 94 m, 1 m beyond 935 m.
    const Case cases[] = {
        {1, 1080, -1},   {9, 1080, -1},  {10, 1080, 0},   {100, 1080, 1},
        {1000, 1080, 2}, {1e6, 1080, 2}, {1000, 2160, 1}, {50, 1080, 0},
        {50, 540, 1},    {0, 1080, -1},  {-50, 1080, -1},
    };
    // At 100 m and 1080 pixels, 0.1 m covers 0.94 pixels and 1 m covers 9.4, so level 1 is chosen.
    // Depths of zero and below give -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " m, " << c.height << " pixels");
        EXPECT_EQ(chooseDetailLevel(levels, screenScale(projection, c.height), c.depth), c.level);
    }
}

TEST(DetailLevels, OrthographicViewsDoNotDependOnDepth) {
    // 100 m over 1000 texels: 10 texels per metre.
    const glm::mat4 projection = glm::ortho(-50.0f, 50.0f, -50.0f, 50.0f, -100.0f, 100.0f);
    const ScreenScale scale = screenScale(projection, 1000);
    EXPECT_FALSE(scale.perspective);
    EXPECT_NEAR(scale.pixelsPerUnit, 10.0, 1e-6);
    // At 10 pixels per metre these errors cover 0.5, 5 and 50 pixels, so only level 0 fits, even
    // at depths that a perspective view refuses.
    const DetailLevels levels = threeLevels({0.05f, 0.5f, 5.0f});
    for (const double depth : {-10.0, 0.0, 1e4}) {
        EXPECT_EQ(chooseDetailLevel(levels, scale, depth), 0);
    }
}

TEST(DetailLevels, ZeroErrorFitsAnywhereAndNoMeasureNowhere) {
    const ScreenScale scale = screenScale(glm::perspective(1.0f, 1.0f, 0.1f, 100.0f), 1000);
    EXPECT_EQ(chooseDetailLevel(threeLevels({0, 0, 0}), scale, 0.0), 2) << "flat: the coarsest";
    EXPECT_EQ(
        chooseDetailLevel(threeLevels({0, std::numeric_limits<float>::quiet_NaN()}), scale, 1e9),
        0);
    EXPECT_EQ(chooseDetailLevel(DetailLevels{}, scale, 1e9), -1) << "no levels";
    DetailLevels short_ = threeLevels({0, 0, 0});
    // Three index lists but a single error: the levels without a measure must not be chosen.
    short_.errors.resize(1);
    EXPECT_EQ(chooseDetailLevel(short_, scale, 1.0), 0) << "errors for fewer levels than lists";
}

}  // namespace
}  // namespace ridgemere
