/*
 * Pins the rules that place the sun, size its shadow camera and decide whether the terrain is lit,
 * as tables of inputs and expected results. No renderer is involved.
 */
#include <gtest/gtest.h>

#include "editor/viewport/lighting/LightingRules.h"

namespace ridgemere {
namespace {

TEST(SunPosition, WalksTheDiagonalWithHeight) {
    struct Case {
        double size, height;
        glm::vec3 expected;
    };
    // Across the rows x and z follow size * (height / 384 - 0.5): height 128 at size 512 gives 512
    // * (1/3 - 1/2) = -85.33.
    const Case cases[] = {
        {512, 192, {0, 192, 0}},
        {5120, 192, {0, 192, 0}},
        {512, 0, {-256, 0, -256}},
        {5120, 384, {2560, 384, 2560}},
        {512, 128, {-85.3333333f, 128, -85.3333333f}},
    };
    for (const auto& c : cases) {
        const glm::vec3 p = sunPosition(c.size, c.height);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3) << c.size << " " << c.height;
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_NEAR(p.z, c.expected.z, 1e-3);
    }
}

TEST(SunShadowSetup, CoversTheTerrainForEverySize) {
    struct Case {
        double size, halfSize, near, far;
    };
    // The half size is 0.8 of the terrain, rounded: 64 gives 51.2 and so 51. Near and far lie
    // twice the terrain's size to either side.
    const Case cases[] = {
        {64, 51, -128, 128},
        {512, 410, -1024, 1024},
        {5120, 4096, -10240, 10240},
        {204800, 163840, -409600, 409600},
    };
    for (const auto& c : cases) {
        const SunShadowSetup s = sunShadowSetup(c.size);
        EXPECT_EQ(s.mapSize, 5120);
        EXPECT_EQ(s.halfSize, c.halfSize) << c.size;
        EXPECT_EQ(s.near, c.near);
        EXPECT_EQ(s.far, c.far);
        EXPECT_EQ(s.bias, -0.00001);
    }
}

TEST(IsLit, OnlyMatcapWithoutWireframeGoesDark) {
    EXPECT_TRUE(isLit(MaterialType::Environment, false));
    EXPECT_TRUE(isLit(MaterialType::Environment, true));
    EXPECT_FALSE(isLit(MaterialType::Matcap, false));
    EXPECT_TRUE(isLit(MaterialType::Matcap, true));
}

}  // namespace
}  // namespace ridgemere
