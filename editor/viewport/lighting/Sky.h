#pragma once

#include <glm/glm.hpp>

namespace ridgemere {

struct SkyParameters {
    double distance = 512000;
    double turbidity = 100;
    double rayleigh = 3;
    double mieCoefficient = 0.005;
    double mieDirectionalG = 0.7;
    glm::dvec3 sunPosition{0, 1, 0};
    glm::dvec3 up{0, 1, 0};
};

// Linear sky colour seen along a direction from the world origin, before tone mapping. The
// same daylight model runs in the sky shader; this copy lets tests check the GPU's pixels.
glm::dvec3 skyRadiance(const SkyParameters& sky, const glm::dvec3& viewDirection);

}  // namespace ridgemere
