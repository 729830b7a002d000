#pragma once

#include <glm/glm.hpp>

#include "editor/state/MaterialType.h"

namespace ridgemere {

// The material the terrain is drawn with. Wireframe always draws with the lit material, so it
// needs the sun and sky too.
MaterialType chooseTerrainMaterial(MaterialType materialType, bool wireframe);

// Matcap lookup in view space: eyeDirection points from the surface to the eye, both unit.
// The 0.495 keeps samples off the image's outermost ring of pixels.
glm::vec2 matcapUv(const glm::vec3& eyeDirection, const glm::vec3& normal);

}  // namespace ridgemere
