/*
 * Cameras are scene nodes, so they are placed, parented and aimed like any other object, and a
 * subclass adds only its projection. Nothing is cached: both matrices are computed from the
 * current fields at each call, so a changed field needs no update step.
 */
#pragma once

#include "editor/scene/Object3D.h"

namespace ridgemere {

class Camera : public Object3D {
  public:
    virtual glm::mat4 projectionMatrix() const = 0;
    // The world matrix includes every ancestor's transform, scale too, and must be invertible.
    glm::mat4 viewMatrix() const { return glm::inverse(worldMatrix()); }
};

class PerspectiveCamera : public Camera {
  public:
    PerspectiveCamera(float fovDegrees = 50.0f, float aspect = 1.0f, float near = 0.1f,
                      float far = 2000.0f)
        : fov(fovDegrees), aspect(aspect), near(near), far(far) {}

    float fov;  // vertical, degrees
    float aspect;
    float near;
    float far;
    // A divisor in the projection, so it must not be zero; 2 doubles sizes on screen.
    float zoom = 1.0f;

    glm::mat4 projectionMatrix() const override;
};

class OrthographicCamera : public Camera {
  public:
    float left = -1.0f;
    float right = 1.0f;
    float top = 1.0f;
    float bottom = -1.0f;
    float near = 0.1f;
    float far = 2000.0f;
    float zoom = 1.0f;

    glm::mat4 projectionMatrix() const override;
};

}  // namespace ridgemere
