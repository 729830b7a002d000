#pragma once

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "editor/viewport/camera/CameraRig.h"

namespace ridgemere::cameratest {

// The camera's place around the target: distance, angle from +Y, and azimuth atan2(x, z).
struct Orbit {
    double distance;
    double polar;
    double azimuth;
};

inline Orbit orbitOf(const OrbitControls& controls) {
    const glm::dvec3 offset = glm::dvec3(controls.camera().position) - controls.target();
    const double r = glm::length(offset);
    return {r, std::acos(offset.y / r), std::atan2(offset.x, offset.z)};
}

// How far (radians) the camera's view direction is from pointing at the target.
inline double aimError(const OrbitControls& controls) {
    const PerspectiveCamera& cam = controls.camera();
    const glm::dvec3 forward = glm::dquat(cam.quaternion) * glm::dvec3(0.0, 0.0, -1.0);
    const glm::dvec3 toTarget = glm::normalize(controls.target() - glm::dvec3(cam.position));
    return std::atan2(glm::length(glm::cross(forward, toTarget)), glm::dot(forward, toTarget));
}

inline void settle(CameraRig& rig, int frames = 1000) {
    for (int i = 0; i < frames; ++i) {
        rig.update();
    }
}

constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kPi = 3.14159265358979323846;

}  // namespace ridgemere::cameratest
