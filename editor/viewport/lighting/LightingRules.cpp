/*
 * Works out from plain numbers whether light is needed, where the sun stands and how large its
 * shadow volume is.
 */
#include "editor/viewport/lighting/LightingRules.h"
#include "editor/base/Numeric.h"

#include <cmath>

namespace ridgemere {

bool isLit(MaterialType materialType, bool wireframe) {
    return materialType != MaterialType::Matcap || wireframe;
}

glm::vec3 sunPosition(double geometrySize, double sunHeight) {
    const double t = sunHeight / 384.0;
    const double half = geometrySize / 2.0;
    // For a size of 1000, height 96 gives t = 0.25 and p = -250; height 192 gives p = 0.
    const double p = (1.0 - t) * -half + t * half;
    return {static_cast<float>(p), static_cast<float>(sunHeight), static_cast<float>(p)};
}

SunShadowSetup sunShadowSetup(double geometrySize) {
    SunShadowSetup setup;
    setup.halfSize = roundHalfUp(geometrySize / 1.25);
    setup.near = -2.0 * geometrySize;
    setup.far = 2.0 * geometrySize;
    return setup;
}

}  // namespace ridgemere
