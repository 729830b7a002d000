/*
 * Picks the terrain's material and computes matcap image coordinates.
 */
#include "editor/viewport/materials/MaterialRules.h"

namespace ridgemere {

MaterialType chooseTerrainMaterial(MaterialType materialType, bool wireframe) {
    return wireframe ? MaterialType::Environment : materialType;
}

glm::vec2 matcapUv(const glm::vec3& eyeDirection, const glm::vec3& normal) {
    // This needs an eye direction off the Y axis; looking along +Z, a normal of +X gives u =
    // 0.995.
    const glm::vec3 x = glm::normalize(glm::vec3(eyeDirection.z, 0.0f, -eyeDirection.x));
    const glm::vec3 y = glm::cross(eyeDirection, x);
    return {0.5f + 0.495f * glm::dot(x, normal), 0.5f + 0.495f * glm::dot(y, normal)};
}

}  // namespace ridgemere
