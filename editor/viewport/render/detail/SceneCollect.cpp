/*
 * Walks the object tree depth first, multiplying local matrices down from the root, and lists
 * drawable meshes and lights.
 */
#include "editor/viewport/render/detail/SceneCollect.h"

namespace ridgemere {

namespace {

void collect(Object3D& object, const glm::mat4& parentWorld, Collected& out) {
    if (!object.visible) {
        return;
    }
    const glm::mat4 world = parentWorld * object.localMatrix();
    if (auto* mesh = dynamic_cast<Mesh*>(&object)) {
        if (mesh->geometry && mesh->material && mesh->geometry->vertexCount() > 0) {
            out.meshes.push_back({mesh, world});
        }
    } else if (auto* light = dynamic_cast<Light*>(&object)) {
        out.lights.push_back({light, world});
    }
    // Children are visited even when a mesh itself was left out for lack of geometry or material.
    for (const auto& child : object.children()) {
        collect(*child, world, out);
    }
}

}  // namespace

Collected collectScene(Object3D& scene) {
    Collected out;
    // A subtree starts from its parent's world matrix, so it keeps its place.
    const glm::mat4 parent =
        scene.parent() != nullptr ? scene.parent()->worldMatrix() : glm::mat4(1.0f);
    collect(scene, parent, out);
    return out;
}

}  // namespace ridgemere
