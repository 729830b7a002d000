#pragma once

#include <string_view>

#include <glm/glm.hpp>

namespace ridgemere {

enum class TerrainMaterialKind { Environment, Matcap };

// Wireframe always draws with the lit material, so it needs the sun and sky too.
TerrainMaterialKind chooseTerrainMaterial(std::string_view materialType, bool wireframe);

// Matcap lookup in view space: eyeDirection points from the surface to the eye, both unit.
// The 0.495 keeps samples off the image's outermost ring of pixels.
glm::vec2 matcapUv(const glm::vec3& eyeDirection, const glm::vec3& normal);

}  // namespace ridgemere
