#pragma once

#include <memory>

#include "editor/scene/Camera.h"

namespace ridgemere {

class Light : public Object3D {
  public:
    glm::vec3 color{1.0f};  // linear
    float intensity = 1.0f;
};

class AmbientLight : public Light {};

struct DirectionalShadow {
    int mapWidth = 512;
    int mapHeight = 512;
    float bias = 0.0f;
    float normalBias = 0.0f;
    OrthographicCamera camera;  // planes only; placed at the light, looking at its target
};

// Shines from its position toward target (world coordinates).
class DirectionalLight : public Light {
  public:
    glm::vec3 target{0.0f};
    DirectionalShadow shadow;
};

class HemisphereLight : public Light {
  public:
    glm::vec3 groundColor{1.0f};  // color is the sky colour; the sky direction is +Y
};

class PointLight : public Light {
  public:
    float distance = 0.0f;  // range; 0 is unlimited
    float decay = 2.0f;
};

// Shines along its local -Z.
class SpotLight : public Light {
  public:
    float distance = 0.0f;
    float decay = 2.0f;
    float innerConeAngle = 0.0f;
    float outerConeAngle = 0.785398f;
};

}  // namespace ridgemere
