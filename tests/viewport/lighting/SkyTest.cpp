/*
 * Checks the sky's radiance by its properties rather than by stored colours: finite and
 * non-negative over a grid of directions, a sharp sun disc and a blue zenith. The tests share one
 * sun, placed by the lighting rules.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/viewport/lighting/LightingRules.h"
#include "editor/viewport/lighting/Sky.h"

namespace ridgemere {
namespace {

SkyParameters defaultSky() {
    SkyParameters sky;
    sky.sunPosition = glm::dvec3(sunPosition(512, 128));
    return sky;
}

TEST(SkyRadiance, IsFiniteAndNonNegativeEverywhere) {
    const SkyParameters sky = defaultSky();
    // Since 1.5 rad is about 86 degrees, the grid runs from nearly straight down to nearly
    // straight up and covers directions below the horizon too.
    for (double elevation = -1.5; elevation <= 1.5; elevation += 0.1) {
        for (double azimuth = 0; azimuth < 6.28; azimuth += 0.4) {
            const glm::dvec3 dir(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                                 std::cos(elevation) * std::cos(azimuth));
            const glm::dvec3 c = skyRadiance(sky, dir);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(c[i])) << elevation << " " << azimuth;
                EXPECT_GE(c[i], 0.0);
            }
        }
    }
}

TEST(SkyRadiance, SunDiscHasASharpEdge) {
    const SkyParameters sky = defaultSky();
    const glm::dvec3 sunDir = glm::normalize(sky.sunPosition);
    // 0.4 degrees is inside the disc, 0.7 degrees outside it.
    const glm::dvec3 side = glm::normalize(glm::cross(sunDir, glm::dvec3(0, 1, 0)));
    // Side is horizontal and at right angles to the sun, so the result keeps length 1 and nearly
    // the sun's elevation; the samples differ mainly in being on or off the disc.
    auto offAxis = [&](double degrees) {
        const double a = degrees * 3.14159265358979 / 180.0;
        return std::cos(a) * sunDir + std::sin(a) * side;
    };
    const double inside = skyRadiance(sky, offAxis(0.4)).r;
    const double outside = skyRadiance(sky, offAxis(0.7)).r;
    EXPECT_GT(inside, 5.0 * outside);
}

TEST(SkyRadiance, ZenithIsBluerThanRed) {
    const glm::dvec3 c = skyRadiance(defaultSky(), {0, 1, 0});
    EXPECT_GT(c.b, c.r);
}

}  // namespace
}  // namespace ridgemere
