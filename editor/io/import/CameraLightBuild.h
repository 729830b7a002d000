#pragma once

#include <memory>

#include "editor/scene/Camera.h"
#include "editor/scene/Light.h"

namespace tinygltf {
class Model;
}

namespace ridgemere {

// The file's camera of that index as a scene-graph camera (never the viewport's camera).
// Throws ImportError for an index out of range or an unknown type.
std::shared_ptr<Camera> buildCamera(const tinygltf::Model& model, int index);

// The file's KHR_lights_punctual light of that index. A directional light's target is left for
// the caller to aim once the light's world place is known. Throws ImportError as buildCamera.
std::shared_ptr<Light> buildLight(const tinygltf::Model& model, int index);

}  // namespace ridgemere
