#pragma once

#include <string>

namespace tinygltf {
class Model;
struct Scene;
}  // namespace tinygltf

namespace ridgemere {

// Throws ImportError unless the nodes form a forest: every child exists, no node is its own
// ancestor and none has two parents. Works without recursion, so any depth is safe.
void checkNodeGraph(const tinygltf::Model& model);

// Throws ImportError unless the scene's roots (what names it) exist, are listed once each and
// are nobody's child.
void checkSceneRoots(const tinygltf::Model& model, const tinygltf::Scene& scene,
                     const std::string& what);

}  // namespace ridgemere
