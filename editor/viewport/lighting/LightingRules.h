#pragma once

#include <glm/glm.hpp>

#include "editor/state/MaterialType.h"

namespace ridgemere {

// The sun and sky exist only while the terrain wears the lit material.
bool isLit(MaterialType materialType, bool wireframe);

// The sun walks the terrain's diagonal as sunHeight runs from 0 to 384.
glm::vec3 sunPosition(double geometrySize, double sunHeight);

struct SunShadowSetup {
    int mapSize = 5120;
    double halfSize = 0;  // left = bottom = -halfSize, right = top = halfSize
    double near = 0;
    double far = 0;
    double bias = -0.00001;
};

SunShadowSetup sunShadowSetup(double geometrySize);

}  // namespace ridgemere
