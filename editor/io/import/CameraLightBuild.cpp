/*
 * Turns a camera or light entry of a parsed glTF model into the scene graph's own object. Both
 * builders check the index, pick a concrete class by the entry's type string, fill in its values
 * and then set the shared fields through the base pointer. They keep no state and only read the
 * model, so calls may come in any order. Several out-of-range values are replaced or clamped,
 * while a bad index or an unknown type throws.
 */
#include "editor/io/import/CameraLightBuild.h"

#include <algorithm>
#include <numbers>

#include <tiny_gltf.h>

#include "editor/io/import/GltfValues.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

using gltf::narrow;
using gltf::vec3Of;

std::shared_ptr<Camera> buildCamera(const tinygltf::Model& model, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.cameras.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "camera " + std::to_string(index)}}},
            "a node refers to camera " + std::to_string(index) + ", which does not exist");
    }
    const auto& c = model.cameras[static_cast<std::size_t>(index)];
    std::shared_ptr<Camera> result;
    if (c.type == "perspective") {
        const auto& p = c.perspective;
        // A near plane of 0 or less falls back to 0.01. With no far plane, near 0.1 gives far
        // 100000, while near 0.001 gives the floor of 10000.
        const float near = p.znear > 0.0 ? narrow(p.znear) : 0.01f;
        // An absent far plane means an infinite projection; a far plane this distant serves.
        const float far = p.zfar > p.znear ? narrow(p.zfar) : std::max(near * 1.0e6f, 1.0e4f);
        // Only angles strictly between 0 and pi pass; anything else, NaN included, becomes pi / 4,
        // which reaches the camera as 45 because it takes degrees.
        const double yfov =
            p.yfov > 0.0 && p.yfov < std::numbers::pi ? p.yfov : std::numbers::pi / 4;
        result = std::make_shared<PerspectiveCamera>(
            narrow(yfov * 180.0 / std::numbers::pi),
            p.aspectRatio > 0.0 ? narrow(p.aspectRatio) : 1.0f, near, far);
    } else if (c.type == "orthographic") {
        const auto& o = c.orthographic;
        auto ortho = std::make_shared<OrthographicCamera>();
        // xmag and ymag are half extents: an xmag of 2 gives left -2 and right 2, a width of 4.
        ortho->left = -narrow(o.xmag);
        ortho->right = narrow(o.xmag);
        ortho->top = narrow(o.ymag);
        ortho->bottom = -narrow(o.ymag);
        ortho->near = narrow(o.znear);
        ortho->far = narrow(o.zfar);
        result = ortho;
    } else {
        throw ImportError("camera " + std::to_string(index) + " has the unknown type \"" +
                          printable(c.type, 40) + "\"");
    }
    result->name = c.name;
    return result;
}

std::shared_ptr<Light> buildLight(const tinygltf::Model& model, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.lights.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "light " + std::to_string(index)}}},
            "a node refers to light " + std::to_string(index) + ", which does not exist");
    }
    const auto& src = model.lights[static_cast<std::size_t>(index)];
    const std::string what = "light " + std::to_string(index);
    // Intensities keep glTF's units: lux for directional lights, candela for point and spot
    // lights, whose range (0: unlimited) becomes the distance with inverse-square decay.
    std::shared_ptr<Light> result;
    if (src.type == "directional") {
        result = std::make_shared<DirectionalLight>();
    } else if (src.type == "point") {
        auto l = std::make_shared<PointLight>();
        l->distance = std::max(0.0f, narrow(src.range));
        l->decay = 2.0f;
        result = l;
    } else if (src.type == "spot") {
        auto l = std::make_shared<SpotLight>();
        l->distance = std::max(0.0f, narrow(src.range));
        l->decay = 2.0f;
        const float halfPi = std::numbers::pi_v<float> / 2.0f;
        // The outer angle is set first because it is the upper bound for the inner one: outer 2.0
        // and inner 1.8 both end at about 1.571.
        l->outerConeAngle = std::clamp(narrow(src.spot.outerConeAngle), 0.0f, halfPi);
        l->innerConeAngle = std::clamp(narrow(src.spot.innerConeAngle), 0.0f, l->outerConeAngle);
        result = l;
    } else {
        throw ImportError(what + " has the unknown type \"" + printable(src.type, 40) + "\"");
    }
    result->color = vec3Of(src.color, glm::vec3(1.0f));
    result->intensity = std::max(0.0f, narrow(src.intensity));
    result->name = src.name;
    return result;
}

}  // namespace ridgemere
