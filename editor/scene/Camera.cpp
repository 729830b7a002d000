/*
 * Turns the cameras' lens fields into GLM projection matrices, applying zoom as a change of the
 * visible extent.
 */
#include "editor/scene/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace ridgemere {

glm::mat4 PerspectiveCamera::projectionMatrix() const {
    // Zoom divides the tangent, not the angle, so sizes on screen scale exactly: 90 degrees at
    // zoom 2 becomes 2·atan(0.5), about 53 degrees.
    const float fovy = 2.0f * std::atan(std::tan(glm::radians(fov) * 0.5f) / zoom);
    return glm::perspective(fovy, aspect, near, far);
}

glm::mat4 OrthographicCamera::projectionMatrix() const {
    // Zoom narrows the box about its centre, so an off-centre box keeps its middle.
    const float cx = (left + right) * 0.5f;
    const float cy = (top + bottom) * 0.5f;
    const float hw = (right - left) * 0.5f / zoom;
    const float hh = (top - bottom) * 0.5f / zoom;
    return glm::ortho(cx - hw, cx + hw, cy - hh, cy + hh, near, far);
}

}  // namespace ridgemere
