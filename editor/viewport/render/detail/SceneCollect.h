#pragma once

// Private to the renderer: the visible meshes and lights of a scene with their world
// matrices, gathered once per frame and shared by every pass.

#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

struct MeshEntry {
    Mesh* mesh;
    glm::mat4 world;
};

struct LightEntry {
    Light* light;
    glm::mat4 world;
};

struct Collected {
    std::vector<MeshEntry> meshes;  // with geometry, material and at least one vertex
    std::vector<LightEntry> lights;
};

// Hidden objects and everything under them are left out.
Collected collectScene(Object3D& scene);

}  // namespace ridgemere
