#pragma once

#include <glm/glm.hpp>

#include "editor/scene/Object3D.h"

namespace ridgemere {

// Lights an imported scene that brings no lights of its own, so that its lit materials show
// their colours: a soft, neutral key light from over the viewer's right shoulder and a sky-like
// fill from above (warmer and darker from below). Unlit materials ignore both. The lights join
// scene, aimed at target as seen from viewer.
void addDefaultLights(Object3D& scene, const glm::dvec3& viewer, const glm::dvec3& target);

}  // namespace ridgemere
