/*
 * Tables for the arithmetic that turns a window size into a render buffer size and a camera
 * aspect. Each buffer axis is the window's length times the scale times the pixel ratio, rounded
 * down, with the ratio first limited to the range 1 to 2. The aspect is taken from the displayed
 * size instead.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "editor/viewport/widget/RenderSize.h"

namespace ridgemere {
namespace {

TEST(RenderSize, BufferFollowsWindowScaleAndRatio) {
    struct Case {
        double innerWidth, innerHeight, scale, devicePixelRatio;
        PixelSize buffer;
    };
    // Rounding comes once, after both factors: 333 × 0.5 × 1.25 = 208.125 gives 208, whereas
    // rounding 166.5 down first would give 207.
    const Case cases[] = {
        {1920, 1080, 0.5, 1.0, {960, 540}},
        {1920, 1080, 2.0, 1.5, {5760, 3240}},
        {1920, 1080, 1.0, 1.0, {1920, 1080}},
        {1920, 1080, 2.0, 3.0, {7680, 4320}},  // ratio capped at 2: 4 × the window per axis
        {1920, 1080, 0.25, 0.75, {480, 270}},  // ratio raised to 1
        {1001, 333, 0.5, 1.25, {625, 208}},    // floor(500.5 × 1.25), floor(166.5 × 1.25)
        {1536, 1031, 0.25, 1.0, {384, 257}},   // floor(257.75)
        {0, 1080, 1.0, 1.0, {0, 1080}},        // empty: nothing is made or drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.innerWidth << " x " << c.innerHeight << " at "
                                          << c.scale << ", ratio " << c.devicePixelRatio);
        EXPECT_EQ(renderBufferSize(c.innerWidth, c.innerHeight, c.scale, c.devicePixelRatio),
                  c.buffer);
    }
    // One zero axis is enough to make the size empty.
    EXPECT_TRUE(renderBufferSize(0, 1080, 1, 1).empty());
    EXPECT_TRUE(renderBufferSize(1920, 0, 1, 1).empty());
}

TEST(RenderSize, PixelRatioIsClampedToOneAndTwo) {
    // Infinity falls back to 1 like NaN; a plain clamp would turn it into 2.
    const std::pair<double, double> cases[] = {{3.0, 2.0},
                                               {0.75, 1.0},
                                               {1.0, 1.0},
                                               {1.5, 1.5},
                                               {2.0, 2.0},
                                               {std::numeric_limits<double>::quiet_NaN(), 1.0},
                                               {std::numeric_limits<double>::infinity(), 1.0}};
    for (const auto& [device, used] : cases) {
        EXPECT_EQ(clampPixelRatio(device), used) << device;
    }
}

TEST(RenderSize, AspectIsTheDisplayedShapeNotTheBuffers) {
    // 960 × 540 stretched over a 1536 × 1031 viewport: the camera takes the viewport's shape.
    EXPECT_DOUBLE_EQ(displayAspect(1536, 1031), 1536.0 / 1031.0);
    // A zero on either axis gives 1, which avoids a division by zero and an aspect of 0.
    EXPECT_EQ(displayAspect(1536, 0), 1.0);
    EXPECT_EQ(displayAspect(0, 1031), 1.0);
}

}  // namespace
}  // namespace ridgemere
