#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/io/import/GltfImport.h"
#include "editor/io/import/ImportError.h"

namespace tinygltf {
class Model;
}

namespace ridgemere {

struct SceneBuildContext {
    const ImportLimits& limits;
    std::vector<std::string>& warnings;
    std::function<void(double)> progress;  // fraction of the build done
    const std::atomic<bool>* cancel = nullptr;
    std::string resourceError;  // why the parser could not read a resource, if it could not
    const ImportError* resourceRefusal = nullptr;  // the same for the user
};

struct BuiltScene {
    std::shared_ptr<Group> group;  // null when the file has no scene
    std::size_t punctualLights = 0;
};

// Builds the file's chosen scene ("scene", else the first) as a group of scene-graph objects:
// nodes with their transforms, meshes, materials, textures, cameras and punctual lights.
// Throws ImportError for data that is out of range or malformed (accessors, indices, node
// graphs with cycles or shared children, images) or beyond context.limits.
BuiltScene buildScene(const tinygltf::Model& model, SceneBuildContext& context);

}  // namespace ridgemere
