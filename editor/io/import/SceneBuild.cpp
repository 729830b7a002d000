/*
 * Turns the chosen scene of a parsed glTF model into a tree of scene graph objects. The node graph
 * and the roots are checked first, because the later walks follow child indices without testing
 * them and count on finding no cycle. The primitives are then counted for progress, the roots are
 * built recursively, and directional lights are aimed once the tree is complete. Built primitives
 * are cached and shared between nodes, while the totals of instances and drawn primitives run over
 * the whole scene, so their limits apply to all nodes together.
 */
#include "editor/io/import/SceneBuild.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <tiny_gltf.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "editor/io/import/CameraLightBuild.h"
#include "editor/io/import/GeometryBuild.h"
#include "editor/io/import/GltfValues.h"
#include "editor/io/import/ImportError.h"
#include "editor/io/import/MaterialBuild.h"
#include "editor/io/import/NodeGraph.h"
#include "editor/io/import/SceneBuildState.h"
#include "editor/scene/Mesh.h"

namespace ridgemere {

namespace {

using namespace gltf;
using tinygltf::Value;

// Builds the node tree of the chosen scene; geometry, materials and cameras and lights come
// from their own builders.
class Builder {
  public:
    Builder(const tinygltf::Model& model, SceneBuildContext& context)
        : state_(model, context), materials_(state_) {}

    BuiltScene build();

  private:
    void countWork(const std::vector<int>& roots);
    std::shared_ptr<Object3D> buildNode(int index, int depth);
    void applyTransform(Object3D& object, const tinygltf::Node& node, const std::string& what);
    std::vector<glm::mat4> instanceMatrices(const tinygltf::Node& node, const std::string& what);
    const BuiltPrimitive& primitive(int mesh, int index, const std::vector<double>& weights,
                                    int nodeKey);
    void countDrawn(const Geometry& geometry, std::size_t instances, const std::string& what);
    void aimDirectionalLights();

    // Must stay declared before materials_, which is constructed from it.
    SceneBuildState state_;
    MaterialBuilder materials_;
    std::size_t workTotal_ = 0;
    std::size_t workDone_ = 0;
    // Running totals over the whole scene, compared with the limits before they grow.
    std::uint64_t drawn_ = 0;
    std::uint64_t instances_ = 0;
    std::size_t punctualLights_ = 0;
    // Keyed by mesh, primitive and the node whose own morph weights were used, or -1 for the
    // mesh's weights.
    std::map<std::tuple<int, int, int>, BuiltPrimitive> primitives_;
    // Plain pointers; the lights are owned by the tree that build holds while it aims them.
    std::vector<DirectionalLight*> directionalLights_;
};

BuiltScene Builder::build() {
    const auto& model = state_.model;
    checkNodeGraph(model);
    // A file without scenes is not an error and gives a default BuiltScene.
    if (model.scenes.empty()) {
        return {};
    }
    const int sceneCount = static_cast<int>(model.scenes.size());
    // -1 means that the file names no scene, and the first one is used. With two scenes, -1, 0 and
    // 1 are accepted.
    if (model.defaultScene < -1 || model.defaultScene >= sceneCount) {
        throw ImportError({ImportReason::MissingObject,
                           {{"object", "scene " + std::to_string(model.defaultScene)}}},
                          "the file names scene " + std::to_string(model.defaultScene) +
                              " but has only " + std::to_string(sceneCount));
    }
    const auto& scene = model.scenes[static_cast<std::size_t>(std::max(model.defaultScene, 0))];
    checkSceneRoots(model, scene, "scene " + std::to_string(std::max(model.defaultScene, 0)));
    if (!model.skins.empty()) {
        state_.warnOnce("skinned meshes are shown in their rest pose");
    }
    // Comes before the building, since primitive divides by this total when it reports progress.
    countWork(scene.nodes);

    BuiltScene built;
    built.group = std::make_shared<Group>();
    built.group->name = scene.name;
    for (const int root : scene.nodes) {
        built.group->add(buildNode(root, 1));
    }
    // A light's world matrix depends on its ancestors, so this waits until the nodes are attached
    // to each other.
    aimDirectionalLights();
    built.punctualLights = punctualLights_;
    return built;
}

// Directional lights shine along their node's -Z; the scene graph takes a target point.
void Builder::aimDirectionalLights() {
    for (DirectionalLight* light : directionalLights_) {
        const glm::mat4 world = light->worldMatrix();
        // The 3x3 part leaves out the translation, which must not affect a direction.
        glm::vec3 direction = glm::mat3(world) * glm::vec3(0.0f, 0.0f, -1.0f);
        const float len = glm::length(direction);
        // A scale of zero or a non-finite matrix leaves no usable direction; the light then shines
        // along the world's -Z.
        direction =
            len > 0.0f && std::isfinite(len) ? direction / len : glm::vec3(0.0f, 0.0f, -1.0f);
        // An unrotated light at (2, 3, 0) gets the target (2, 3, -1).
        light->target = glm::vec3(world[3]) + direction;
    }
}

// Every frame draws each mesh once per instance, and the shadow passes again: the work must
// stay within what a frame can draw, or the viewport would stall on a few hundred bytes.
void Builder::countDrawn(const Geometry& geometry, std::size_t instances, const std::string& what) {
    const std::uint64_t limit = state_.context.limits.maxDrawnPrimitives;
    std::uint64_t work = 0;
    // An object without instances is drawn once, hence the minimum of 1. Comparing with what is
    // left of the limit avoids a sum that could overflow, and the inner min keeps the subtraction
    // from wrapping. With a limit of 1000 and 900 already drawn, 100 more pass and 101 are
    // refused.
    if (!multiplyChecked(drawnPrimitives(geometry), std::max<std::uint64_t>(instances, 1), work) ||
        work > limit - std::min(drawn_, limit)) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the scene draws more than " + std::to_string(limit) +
                              " points, lines and triangles in every frame (" + what +
                              " alone draws " + std::to_string(work) +
                              "); it is too heavy to show");
    }
    drawn_ += work;
}

// Walks with its own stack, as the depth limit is not enforced until buildNode. A mesh index out
// of range is passed over here and reported there.
void Builder::countWork(const std::vector<int>& roots) {
    std::vector<int> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        const auto& node = state_.model.nodes[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < state_.model.meshes.size()) {
            workTotal_ +=
                state_.model.meshes[static_cast<std::size_t>(node.mesh)].primitives.size();
        }
        stack.insert(stack.end(), node.children.begin(), node.children.end());
    }
}

// Builds a node and everything below it. Roots have depth 1, and the limit on the depth also
// bounds this recursion.
std::shared_ptr<Object3D> Builder::buildNode(int index, int depth) {
    state_.checkCancel();
    const std::string what = "node " + std::to_string(index);
    if (depth > state_.context.limits.maxNodeDepth) {
        throw ImportError({ImportReason::TooLarge, {}},
                          what + " lies deeper than " +
                              std::to_string(state_.context.limits.maxNodeDepth) +
                              " levels below its scene");
    }
    const auto& node = state_.model.nodes[static_cast<std::size_t>(index)];
    // Collects one object for each primitive with geometry, then the camera and the light.
    std::vector<std::shared_ptr<Object3D>> parts;

    if (node.mesh >= 0) {
        if (static_cast<std::size_t>(node.mesh) >= state_.model.meshes.size()) {
            throw ImportError(
                {ImportReason::MissingObject, {{"object", "mesh " + std::to_string(node.mesh)}}},
                what + " refers to mesh " + std::to_string(node.mesh) + ", which does not exist");
        }
        const auto& mesh = state_.model.meshes[static_cast<std::size_t>(node.mesh)];
        // Morph weights on the node replace those of its mesh.
        const bool ownWeights = !node.weights.empty();
        const auto& weights = ownWeights ? node.weights : mesh.weights;
        const auto instances = instanceMatrices(node, what);
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            // Without weights of its own the node passes -1 and shares the cached result. The
            // reference stays valid because inserting into a std::map does not move its elements.
            const auto& built =
                primitive(node.mesh, static_cast<int>(p), weights, ownWeights ? index : -1);
            if (!built.geometry) {
                continue;
            }
            // Counted for each node, even when the geometry comes from the cache: sharing saves
            // memory but not drawing.
            countDrawn(*built.geometry, instances.size(), what);
            auto object = std::make_shared<Mesh>(
                built.geometry,
                materials_.material(mesh.primitives[p].material, built.vertexColors, built.flat));
            object->name = mesh.name;
            if (!instances.empty()) {
                // Each primitive keeps its own copy of the matrices, so each copy is claimed,
                // before it is made.
                state_.budget.claim(instances.size(), sizeof(glm::mat4), what + " instances");
                object->instanceMatrices = instances;
            }
            parts.push_back(std::move(object));
        }
    } else if (node.mesh < -1) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "mesh " + std::to_string(node.mesh)}}},
            what + " refers to mesh " + std::to_string(node.mesh) + ", which does not exist");
    }
    if (node.camera != -1) {
        parts.push_back(buildCamera(state_.model, node.camera));
    }
    if (const Value* lights = extension(node.extensions, "KHR_lights_punctual")) {
        // A missing "light" is passed on as -1.
        auto light = buildLight(state_.model, integer(lights, "light", -1));
        if (auto* directional = dynamic_cast<DirectionalLight*>(light.get())) {
            directionalLights_.push_back(directional);
        }
        ++punctualLights_;
        parts.push_back(std::move(light));
    }

    std::shared_ptr<Object3D> object;
    // A single part serves as the node itself. A node with two primitives and a camera gets a
    // Group with three parts, so that one transform moves them together; a node with nothing to
    // show becomes an empty Group.
    if (parts.size() == 1) {
        object = parts.front();
    } else {
        object = std::make_shared<Group>();
        for (auto& part : parts) {
            object->add(part);
        }
    }
    // Replaces the mesh name given above when a single primitive stands for the node.
    object->name = node.name;
    applyTransform(*object, node, what);
    for (const int child : node.children) {
        object->add(buildNode(child, depth + 1));
    }
    return object;
}

// A matrix takes precedence: translation, rotation and scale are not looked at when one is
// present.
void Builder::applyTransform(Object3D& object, const tinygltf::Node& node,
                             const std::string& what) {
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16) {
            throw ImportError(what + " has a matrix of " + std::to_string(node.matrix.size()) +
                              " numbers instead of 16");
        }
        glm::mat4 m(1.0f);
        for (int i = 0; i < 16; ++i) {
            // The first index is the column: number 13 goes to m[3][1], the y of the translation.
            m[i / 4][i % 4] =
                narrow(node.matrix[static_cast<std::size_t>(i)]);  // column-major, as glm
        }
        // The matrix is kept whole because one with shear cannot be expressed as position,
        // rotation and scale. Those three are filled in as well when it can be decomposed; skew
        // and perspective are discarded.
        object.useLocalMatrix = true;
        object.localMatrixOverride = m;
        glm::vec3 skew;
        glm::vec4 perspective;
        glm::vec3 scale, position;
        glm::quat rotation;
        if (glm::decompose(m, scale, rotation, position, skew, perspective)) {
            object.position = position;
            object.quaternion = rotation;
            object.scale = scale;
        }
        return;
    }
    // Returns false for an absent property, so the object's default stays, and throws when the
    // length is wrong. The indexing below relies on this.
    const auto sized = [&](const std::vector<double>& v, std::size_t n, const char* name) {
        if (!v.empty() && v.size() != n) {
            throw ImportError(what + " has a " + name + " of " + std::to_string(v.size()) +
                              " numbers instead of " + std::to_string(n));
        }
        return !v.empty();
    };
    if (sized(node.translation, 3, "translation")) {
        object.position = vec3Of(node.translation, glm::vec3(0.0f));
    }
    if (sized(node.rotation, 4, "rotation")) {
        // glTF stores x, y, z, w, while glm's constructor takes w first.
        const glm::quat q(narrow(node.rotation[3]), narrow(node.rotation[0]),
                          narrow(node.rotation[1]), narrow(node.rotation[2]));
        const float len = glm::length(q);
        // A quaternion of zero or non-finite length cannot be normalised and becomes the identity.
        object.quaternion =
            len > 0.0f && std::isfinite(len) ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    if (sized(node.scale, 3, "scale")) {
        object.scale = vec3Of(node.scale, glm::vec3(1.0f));
    }
}

// Combines the translation, rotation and scale arrays into one matrix per instance. An empty
// result means that the mesh is drawn once, without instancing.
std::vector<glm::mat4> Builder::instanceMatrices(const tinygltf::Node& node,
                                                 const std::string& what) {
    const Value* attributes =
        field(extension(node.extensions, "EXT_mesh_gpu_instancing"), "attributes");
    if (attributes == nullptr || node.mesh < 0) {
        return {};
    }
    const std::string name = what + " instancing";
    const std::uint64_t maxInstances = state_.context.limits.maxInstances;
    std::vector<float> t, r, s;
    std::size_t count = 0;
    bool any = false;
    // Reads one optional array; a missing one leaves its vector empty and does not affect the
    // count.
    auto read = [&](const char* key, std::vector<float>& out, int components) {
        const int accessor = integer(attributes, key, -1);
        if (accessor < 0) {
            return;
        }
        // The declared count is tested before the values are read, so an excessive one is refused
        // before memory is spent on it. With a limit of 1000 and 900 instances so far, 101 more
        // are refused.
        const auto declared = state_.reader.accessor(accessor, name + " " + key).count;
        if (declared > maxInstances - std::min(instances_, maxInstances)) {
            throw ImportError({ImportReason::TooLarge, {}},
                              name + " declares " + std::to_string(declared) +
                                  " instances; a scene may have at most " +
                                  std::to_string(maxInstances) + " in all");
        }
        out = state_.reader.floats(accessor, name + " " + key, {components});
        // Twelve floats with four components are three rotations.
        const std::size_t n = out.size() / static_cast<std::size_t>(components);
        // The first array present sets the count and later ones must match it. The flag is needed
        // because a count of 0 could also come from an array.
        if (any && n != count) {
            throw ImportError(name + " has " + key + " for " + std::to_string(n) +
                              " instances but others for " + std::to_string(count));
        }
        count = n;
        any = true;
    };
    read("TRANSLATION", t, 3);
    read("ROTATION", r, 4);
    read("SCALE", s, 3);
    // Added once, after the three arrays agree, as they describe the same instances.
    instances_ += count;
    state_.budget.claim(count, sizeof(glm::mat4), name);
    std::vector<glm::mat4> matrices(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each step multiplies on the right, so a vertex is scaled first, then rotated, then
        // moved. Another order would let the translation be scaled or turned.
        glm::mat4 m(1.0f);
        if (!t.empty()) {
            m = glm::translate(m, glm::vec3(t[i * 3], t[i * 3 + 1], t[i * 3 + 2]));
        }
        if (!r.empty()) {
            const glm::quat q(r[i * 4 + 3], r[i * 4], r[i * 4 + 1], r[i * 4 + 2]);
            const float len = glm::length(q);
            m *= glm::mat4_cast(
                len > 0.0f && std::isfinite(len) ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
        if (!s.empty()) {
            m = glm::scale(m, glm::vec3(s[i * 3], s[i * 3 + 1], s[i * 3 + 2]));
        }
        matrices[i] = m;
    }
    return matrices;
}

// Builds a primitive on first use and returns the cached one afterwards. A result without geometry
// is cached as well, so it is not built again.
const BuiltPrimitive& Builder::primitive(int mesh, int index, const std::vector<double>& weights,
                                         int nodeKey) {
    // If nodes 4 and 7 use mesh 2 without weights of their own, both get (2, 0, -1) for its first
    // primitive; node 9 with its own weights gets (2, 0, 9).
    const auto key = std::make_tuple(mesh, index, nodeKey);
    if (const auto it = primitives_.find(key); it != primitives_.end()) {
        return it->second;
    }
    state_.checkCancel();
    const auto& p = state_.model.meshes[static_cast<std::size_t>(mesh)]
                        .primitives[static_cast<std::size_t>(index)];
    const std::string what = "mesh " + std::to_string(mesh) + " primitive " + std::to_string(index);
    BuiltPrimitive built = buildPrimitive(state_, p, weights, what);
    // Variants built for a node's own weights do not advance the progress, and the min keeps the
    // fraction from passing 1.
    if (nodeKey < 0 && state_.context.progress && workTotal_ > 0) {
        state_.context.progress(static_cast<double>(std::min(++workDone_, workTotal_)) /
                                static_cast<double>(workTotal_));
    }
    return primitives_.emplace(key, std::move(built)).first->second;
}

}  // namespace

// The Builder, with its caches and light pointers, lives just for this call; what the tree uses is
// held by its shared pointers.
BuiltScene buildScene(const tinygltf::Model& model, SceneBuildContext& context) {
    return Builder(model, context).build();
}

}  // namespace ridgemere
