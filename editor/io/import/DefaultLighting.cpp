/*
 * Builds a basis around the line from target to viewer, places a directional key light along a
 * tilted direction in it, and adds a hemisphere fill. Directions are normalised through unitOr, so
 * a viewer at the target or straight above it still gets usable ones. Each call adds a new pair of
 * lights to the scene.
 */
#include "editor/io/import/DefaultLighting.h"

#include <cmath>
#include <memory>

#include "editor/scene/Light.h"

namespace ridgemere {

namespace {

constexpr float kKeyIntensity = 2.5f;
constexpr float kFillIntensity = 1.2f;
constexpr glm::vec3 kSky{0.92f, 0.96f, 1.0f};
constexpr glm::vec3 kGround{0.42f, 0.40f, 0.37f};

glm::dvec3 unitOr(const glm::dvec3& v, const glm::dvec3& fallback) {
    const double length = glm::length(v);
    return std::isfinite(length) && length > 0.0 ? v / length : fallback;
}

}  // namespace

void addDefaultLights(Object3D& scene, const glm::dvec3& viewer, const glm::dvec3& target) {
    const glm::dvec3 back = unitOr(viewer - target, {0.0, 0.0, 1.0});
    // For a viewer straight above, back is parallel to the y axis and the cross product is zero,
    // so x stands in for right and up becomes (0, 0, -1).
    const glm::dvec3 right = unitOr(glm::cross(glm::dvec3(0.0, 1.0, 0.0), back), {1.0, 0.0, 0.0});
    const glm::dvec3 up = glm::cross(back, right);
    const double distance = std::max(glm::length(viewer - target), 1e-6);
    // Over the shoulder: behind the viewer, up and to the right, so faces turned to the viewer
    // are lit and the shading still shows their shape.
    const glm::dvec3 fromKey = unitOr(back + 0.8 * up + 0.5 * right, back);

    auto key = std::make_shared<DirectionalLight>();
    key->name = "default key light";
    key->color = glm::vec3(1.0f);
    key->intensity = kKeyIntensity;
    key->position = glm::vec3(target + fromKey * distance);
    key->target = glm::vec3(target);
    scene.add(key);

    auto fill = std::make_shared<HemisphereLight>();
    fill->name = "default fill light";
    fill->color = kSky;
    fill->groundColor = kGround;
    fill->intensity = kFillIntensity;
    scene.add(fill);
}

}  // namespace ridgemere
