#include "editor/io/import/SceneBuild.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include <tiny_gltf.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "editor/io/import/AccessorRead.h"
#include "editor/io/import/ImageDecode.h"
#include "editor/io/import/ImportError.h"
#include "editor/scene/Camera.h"
#include "editor/scene/Light.h"
#include "editor/scene/Material.h"
#include "editor/scene/Mesh.h"

namespace ridgemere {

namespace {

using tinygltf::Value;

float narrow(double v) {
    constexpr double m = std::numeric_limits<float>::max();
    return static_cast<float>(std::isnan(v) ? 0.0 : std::clamp(v, -m, m));
}

std::string str(std::size_t i) {
    return std::to_string(i);
}

const Value* extension(const tinygltf::ExtensionMap& map, const char* name) {
    const auto it = map.find(name);
    return it != map.end() && it->second.IsObject() ? &it->second : nullptr;
}

const Value* field(const Value* object, const char* key) {
    if (object == nullptr || !object->IsObject() || !object->Has(key)) {
        return nullptr;
    }
    return &object->Get(key);
}

double number(const Value* object, const char* key, double fallback) {
    const Value* v = field(object, key);
    return v != nullptr && v->IsNumber() ? v->GetNumberAsDouble() : fallback;
}

// A whole number within int range, or fallback when absent or not one.
int integer(const Value* object, const char* key, int fallback) {
    const Value* v = field(object, key);
    if (v == nullptr || !v->IsNumber()) {
        return fallback;
    }
    const double d = v->GetNumberAsDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return static_cast<int>(d);
}

std::vector<double> numbers(const Value* object, const char* key) {
    std::vector<double> out;
    const Value* v = field(object, key);
    if (v != nullptr && v->IsArray()) {
        for (std::size_t i = 0; i < v->ArrayLen(); ++i) {
            const Value& e = v->Get(static_cast<int>(i));
            out.push_back(e.IsNumber() ? e.GetNumberAsDouble() : 0.0);
        }
    }
    return out;
}

glm::vec3 vec3Of(const std::vector<double>& v, glm::vec3 fallback) {
    return v.size() == 3 ? glm::vec3(narrow(v[0]), narrow(v[1]), narrow(v[2])) : fallback;
}

DrawMode drawMode(int mode, const std::string& what) {
    switch (mode) {
        case TINYGLTF_MODE_POINTS:
            return DrawMode::Points;
        case TINYGLTF_MODE_LINE:
            return DrawMode::Lines;
        case TINYGLTF_MODE_LINE_LOOP:
            return DrawMode::LineLoop;
        case TINYGLTF_MODE_LINE_STRIP:
            return DrawMode::LineStrip;
        case TINYGLTF_MODE_TRIANGLES:
            return DrawMode::Triangles;
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            return DrawMode::TriangleStrip;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            return DrawMode::TriangleFan;
        default:
            throw ImportError(what + " has the unknown draw mode " + std::to_string(mode));
    }
}

Wrap wrapOf(int wrap) {
    switch (wrap) {
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
            return Wrap::ClampToEdge;
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
            return Wrap::MirroredRepeat;
        default:
            return Wrap::Repeat;
    }
}

Filter filterOf(int filter, Filter fallback) {
    switch (filter) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
            return Filter::Nearest;
        case TINYGLTF_TEXTURE_FILTER_LINEAR:
            return Filter::Linear;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
            return Filter::NearestMipmapNearest;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
            return Filter::LinearMipmapNearest;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
            return Filter::NearestMipmapLinear;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR:
            return Filter::LinearMipmapLinear;
        default:
            return fallback;
    }
}

struct BuiltPrimitive {
    std::shared_ptr<Geometry> geometry;  // null: the primitive has no positions and is skipped
    bool vertexColors = false;
    bool flat = false;
};

class Builder {
  public:
    Builder(const tinygltf::Model& model, SceneBuildContext& context)
        : model_(model),
          context_(context),
          budget_(context.limits.maxDecodedBytes),
          reader_(model, budget_),
          pixels_{context.limits.maxImageSide, context.limits.maxImagePixels} {}

    std::shared_ptr<Group> build();

  private:
    void checkNodeGraph();
    void countWork(const std::vector<int>& roots);
    void checkCancel() const {
        if (context_.cancel != nullptr && context_.cancel->load()) {
            throw ImportCancelled{};
        }
    }
    // Each warning once, and not without end: a file can repeat one fault a million times.
    void warnOnce(const std::string& text) {
        constexpr std::size_t kMaxWarnings = 100;
        if (context_.warnings.size() < kMaxWarnings && warned_.insert(text).second) {
            context_.warnings.push_back(text);
        }
    }

    std::shared_ptr<Object3D> buildNode(int index, int depth);
    void applyTransform(Object3D& object, const tinygltf::Node& node, const std::string& what);
    std::vector<glm::mat4> instanceMatrices(const tinygltf::Node& node, const std::string& what);
    const BuiltPrimitive& primitive(int mesh, int index, const std::vector<double>& weights,
                                    int nodeKey);
    std::shared_ptr<Geometry> buildGeometry(const tinygltf::Primitive& p,
                                            const std::vector<double>& weights,
                                            const std::string& what, bool& vertexColors,
                                            bool& flat);
    void applyMorphTargets(Geometry& g, const tinygltf::Primitive& p,
                           const std::vector<double>& weights, const std::string& what);
    std::shared_ptr<Material> material(int index, bool vertexColors, bool flat);
    std::shared_ptr<Material> buildMaterial(int index);
    TextureSlot textureSlot(int index, int texCoord, const tinygltf::ExtensionMap& extensions,
                            bool srgb, const std::string& what);
    std::shared_ptr<Texture> texture(int index, bool srgb, const std::string& what);
    std::shared_ptr<const DecodedImage> image(int index);
    std::shared_ptr<Object3D> camera(int index);
    std::shared_ptr<Object3D> light(int index);

    const tinygltf::Model& model_;
    SceneBuildContext& context_;
    DecodeBudget budget_;
    AccessorReader reader_;
    PixelBudget pixels_;

    std::size_t workTotal_ = 0;
    std::size_t workDone_ = 0;
    std::map<std::tuple<int, int, int>, BuiltPrimitive> primitives_;
    std::map<std::tuple<int, bool, bool>, std::shared_ptr<Material>> materials_;
    std::map<std::pair<int, bool>, std::shared_ptr<Texture>> textures_;
    std::map<int, std::shared_ptr<const DecodedImage>> images_;
    std::vector<DirectionalLight*> directionalLights_;
    std::set<std::string> warned_;
};

std::shared_ptr<Group> Builder::build() {
    checkNodeGraph();
    if (model_.scenes.empty()) {
        return nullptr;
    }
    const int sceneCount = static_cast<int>(model_.scenes.size());
    if (model_.defaultScene < -1 || model_.defaultScene >= sceneCount) {
        throw ImportError("the file names scene " + std::to_string(model_.defaultScene) +
                          " but has only " + std::to_string(sceneCount));
    }
    const auto& scene = model_.scenes[static_cast<std::size_t>(std::max(model_.defaultScene, 0))];
    const std::string what = "scene " + std::to_string(std::max(model_.defaultScene, 0));
    std::vector<bool> isRoot(model_.nodes.size(), false);
    for (const int root : scene.nodes) {
        if (root < 0 || static_cast<std::size_t>(root) >= model_.nodes.size()) {
            throw ImportError(what + " refers to node " + std::to_string(root) +
                              ", which does not exist");
        }
        if (isRoot[static_cast<std::size_t>(root)]) {
            throw ImportError(what + " lists node " + std::to_string(root) + " twice");
        }
        isRoot[static_cast<std::size_t>(root)] = true;
    }
    for (std::size_t i = 0; i < model_.nodes.size(); ++i) {
        for (const int child : model_.nodes[i].children) {
            if (isRoot[static_cast<std::size_t>(child)]) {
                throw ImportError("node " + std::to_string(child) + " is a root of " + what +
                                  " and also a child of node " + str(i));
            }
        }
    }
    if (!model_.skins.empty()) {
        warnOnce("skinned meshes are shown in their rest pose");
    }
    countWork(scene.nodes);

    auto group = std::make_shared<Group>();
    group->name = scene.name;
    for (const int root : scene.nodes) {
        group->add(buildNode(root, 1));
    }
    // Directional lights shine along their node's -Z; the scene graph takes a target point.
    for (DirectionalLight* light : directionalLights_) {
        const glm::mat4 world = light->worldMatrix();
        glm::vec3 direction = glm::mat3(world) * glm::vec3(0.0f, 0.0f, -1.0f);
        const float len = glm::length(direction);
        direction =
            len > 0.0f && std::isfinite(len) ? direction / len : glm::vec3(0.0f, 0.0f, -1.0f);
        light->target = glm::vec3(world[3]) + direction;
    }
    return group;
}

void Builder::checkNodeGraph() {
    const std::size_t n = model_.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (const int child : model_.nodes[i].children) {
            if (child < 0 || static_cast<std::size_t>(child) >= n) {
                throw ImportError("node " + str(i) + " has the child " + std::to_string(child) +
                                  ", which does not exist");
            }
        }
    }
    // Depth-first over every node without recursion: grey nodes are on the current path.
    enum : std::uint8_t { White, Grey, Black };
    std::vector<std::uint8_t> colour(n, White);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next child position
    for (std::size_t start = 0; start < n; ++start) {
        if (colour[start] != White) {
            continue;
        }
        colour[start] = Grey;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            const auto& children = model_.nodes[node].children;
            if (next == children.size()) {
                colour[node] = Black;
                stack.pop_back();
                continue;
            }
            const auto child = static_cast<std::size_t>(children[next++]);
            if (colour[child] == Grey) {
                throw ImportError("the node graph has a cycle through node " + str(child));
            }
            if (colour[child] == White) {
                colour[child] = Grey;
                stack.push_back({child, 0});
            }
        }
    }
    std::vector<int> parent(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        for (const int child : model_.nodes[i].children) {
            auto& p = parent[static_cast<std::size_t>(child)];
            if (p >= 0) {
                throw ImportError("node " + std::to_string(child) + " has two parents, nodes " +
                                  std::to_string(p) + " and " + str(i));
            }
            p = static_cast<int>(i);
        }
    }
}

void Builder::countWork(const std::vector<int>& roots) {
    std::vector<int> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
        const auto& node = model_.nodes[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < model_.meshes.size()) {
            workTotal_ += model_.meshes[static_cast<std::size_t>(node.mesh)].primitives.size();
        }
        stack.insert(stack.end(), node.children.begin(), node.children.end());
    }
}

std::shared_ptr<Object3D> Builder::buildNode(int index, int depth) {
    checkCancel();
    const std::string what = "node " + std::to_string(index);
    if (depth > context_.limits.maxNodeDepth) {
        throw ImportError(what + " lies deeper than " +
                          std::to_string(context_.limits.maxNodeDepth) + " levels below its scene");
    }
    const auto& node = model_.nodes[static_cast<std::size_t>(index)];
    std::vector<std::shared_ptr<Object3D>> parts;

    if (node.mesh >= 0) {
        if (static_cast<std::size_t>(node.mesh) >= model_.meshes.size()) {
            throw ImportError(what + " refers to mesh " + std::to_string(node.mesh) +
                              ", which does not exist");
        }
        const auto& mesh = model_.meshes[static_cast<std::size_t>(node.mesh)];
        const bool ownWeights = !node.weights.empty();
        const auto& weights = ownWeights ? node.weights : mesh.weights;
        const auto instances = instanceMatrices(node, what);
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            const auto& built =
                primitive(node.mesh, static_cast<int>(p), weights, ownWeights ? index : -1);
            if (!built.geometry) {
                continue;
            }
            auto object = std::make_shared<Mesh>(
                built.geometry,
                material(mesh.primitives[p].material, built.vertexColors, built.flat));
            object->name = mesh.name;
            if (!instances.empty()) {
                budget_.claim(instances.size(), sizeof(glm::mat4), what + " instances");
                object->instanceMatrices = instances;
            }
            parts.push_back(std::move(object));
        }
    } else if (node.mesh < -1) {
        throw ImportError(what + " refers to mesh " + std::to_string(node.mesh) +
                          ", which does not exist");
    }
    if (node.camera != -1) {
        parts.push_back(camera(node.camera));
    }
    if (const Value* lights = extension(node.extensions, "KHR_lights_punctual")) {
        parts.push_back(light(integer(lights, "light", -1)));
    }

    std::shared_ptr<Object3D> object;
    if (parts.size() == 1) {
        object = parts.front();
    } else {
        object = std::make_shared<Group>();
        for (auto& part : parts) {
            object->add(part);
        }
    }
    object->name = node.name;
    applyTransform(*object, node, what);
    for (const int child : node.children) {
        object->add(buildNode(child, depth + 1));
    }
    return object;
}

void Builder::applyTransform(Object3D& object, const tinygltf::Node& node,
                             const std::string& what) {
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16) {
            throw ImportError(what + " has a matrix of " + str(node.matrix.size()) +
                              " numbers instead of 16");
        }
        glm::mat4 m(1.0f);
        for (int i = 0; i < 16; ++i) {
            m[i / 4][i % 4] =
                narrow(node.matrix[static_cast<std::size_t>(i)]);  // column-major, as glm
        }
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
    const auto sized = [&](const std::vector<double>& v, std::size_t n, const char* name) {
        if (!v.empty() && v.size() != n) {
            throw ImportError(what + " has a " + name + " of " + str(v.size()) +
                              " numbers instead of " + str(n));
        }
        return !v.empty();
    };
    if (sized(node.translation, 3, "translation")) {
        object.position = vec3Of(node.translation, glm::vec3(0.0f));
    }
    if (sized(node.rotation, 4, "rotation")) {
        const glm::quat q(narrow(node.rotation[3]), narrow(node.rotation[0]),
                          narrow(node.rotation[1]), narrow(node.rotation[2]));
        const float len = glm::length(q);
        object.quaternion =
            len > 0.0f && std::isfinite(len) ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    if (sized(node.scale, 3, "scale")) {
        object.scale = vec3Of(node.scale, glm::vec3(1.0f));
    }
}

std::vector<glm::mat4> Builder::instanceMatrices(const tinygltf::Node& node,
                                                 const std::string& what) {
    const Value* attributes =
        field(extension(node.extensions, "EXT_mesh_gpu_instancing"), "attributes");
    if (attributes == nullptr || node.mesh < 0) {
        return {};
    }
    const std::string name = what + " instancing";
    std::vector<float> t, r, s;
    std::size_t count = 0;
    bool any = false;
    auto read = [&](const char* key, std::vector<float>& out, int components) {
        const int accessor = integer(attributes, key, -1);
        if (accessor < 0) {
            return;
        }
        out = reader_.floats(accessor, name + " " + key, {components});
        const std::size_t n = out.size() / static_cast<std::size_t>(components);
        if (any && n != count) {
            throw ImportError(name + " has " + key + " for " + str(n) +
                              " instances but others for " + str(count));
        }
        count = n;
        any = true;
    };
    read("TRANSLATION", t, 3);
    read("ROTATION", r, 4);
    read("SCALE", s, 3);
    budget_.claim(count, sizeof(glm::mat4), name);
    std::vector<glm::mat4> matrices(count);
    for (std::size_t i = 0; i < count; ++i) {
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

const BuiltPrimitive& Builder::primitive(int mesh, int index, const std::vector<double>& weights,
                                         int nodeKey) {
    const auto key = std::make_tuple(mesh, index, nodeKey);
    if (const auto it = primitives_.find(key); it != primitives_.end()) {
        return it->second;
    }
    checkCancel();
    const auto& p =
        model_.meshes[static_cast<std::size_t>(mesh)].primitives[static_cast<std::size_t>(index)];
    const std::string what = "mesh " + std::to_string(mesh) + " primitive " + std::to_string(index);
    BuiltPrimitive built;
    built.geometry = buildGeometry(p, weights, what, built.vertexColors, built.flat);
    if (nodeKey < 0 && context_.progress && workTotal_ > 0) {
        context_.progress(static_cast<double>(std::min(++workDone_, workTotal_)) /
                          static_cast<double>(workTotal_));
    }
    return primitives_.emplace(key, std::move(built)).first->second;
}

std::shared_ptr<Geometry> Builder::buildGeometry(const tinygltf::Primitive& p,
                                                 const std::vector<double>& weights,
                                                 const std::string& what, bool& vertexColors,
                                                 bool& flat) {
    const DrawMode mode = drawMode(p.mode, what);
    const auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end()) {
        warnOnce("primitives without positions are skipped");
        return nullptr;
    }
    auto geometry = std::make_shared<Geometry>();
    geometry->mode = mode;
    geometry->setAttribute("position", reader_.floats(position->second, what + " POSITION", {3}),
                           3);
    const std::size_t vertices = geometry->vertexCount();

    auto attribute = [&](const char* gltfName, const char* name,
                         std::initializer_list<int> components) {
        const auto it = p.attributes.find(gltfName);
        if (it == p.attributes.end()) {
            return false;
        }
        const int n = reader_.components(it->second, what + " " + gltfName, components);
        auto data = reader_.floats(it->second, what + " " + gltfName, components);
        if (data.size() / static_cast<std::size_t>(n) != vertices) {
            throw ImportError(what + " " + gltfName + " has " +
                              str(data.size() / static_cast<std::size_t>(n)) +
                              " elements but POSITION has " + str(vertices));
        }
        if (std::string(name) == "color" && n == 3) {
            budget_.claim(vertices, 4 * sizeof(float), what + " COLOR_0");
            std::vector<float> rgba(vertices * 4, 1.0f);
            for (std::size_t v = 0; v < vertices; ++v) {
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(v * 3), 3,
                            rgba.begin() + static_cast<std::ptrdiff_t>(v * 4));
            }
            data = std::move(rgba);
            geometry->setAttribute(name, std::move(data), 4);
        } else {
            geometry->setAttribute(name, std::move(data), n);
        }
        return true;
    };
    const bool hasNormals = attribute("NORMAL", "normal", {3});
    attribute("TEXCOORD_0", "uv", {2});
    attribute("TEXCOORD_1", "uv1", {2});
    vertexColors = attribute("COLOR_0", "color", {3, 4});
    attribute("TANGENT", "tangent", {4});
    applyMorphTargets(*geometry, p, weights, what);

    if (p.indices >= 0) {
        auto indices = reader_.indices(p.indices, what + " indices");
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (indices[i] >= vertices) {
                throw ImportError(what + " index " + str(i) + " is " + std::to_string(indices[i]) +
                                  " but there are only " + str(vertices) + " vertices");
            }
        }
        if (reader_.accessor(p.indices, what).componentType ==
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            geometry->setIndex32(std::move(indices));
        } else {
            geometry->setIndex16(std::vector<std::uint16_t>(indices.begin(), indices.end()));
        }
    } else if (p.indices < -1) {
        throw ImportError(what + " refers to index accessor " + std::to_string(p.indices) +
                          ", which does not exist");
    }

    // glTF asks for flat normals where a triangle primitive has none: the material shades flat,
    // and the computed normals serve renderers and tools that need the attribute.
    const bool triangles = mode == DrawMode::Triangles || mode == DrawMode::TriangleStrip ||
                           mode == DrawMode::TriangleFan;
    flat = triangles && !hasNormals;
    if (flat) {
        budget_.claim(vertices, 3 * sizeof(float), what + " normals");
        geometry->computeVertexNormals();
    }
    // Tangents are left out when missing: the renderer derives them from screen-space derivatives.
    return geometry;
}

void Builder::applyMorphTargets(Geometry& g, const tinygltf::Primitive& p,
                                const std::vector<double>& weights, const std::string& what) {
    // A still view shows the default pose: the targets blended with the default weights.
    const std::size_t n = std::min(weights.size(), p.targets.size());
    for (std::size_t t = 0; t < n; ++t) {
        const float w = narrow(weights[t]);
        if (w == 0.0f) {
            continue;
        }
        for (const auto& [gltfName, name] :
             {std::pair{"POSITION", "position"}, std::pair{"NORMAL", "normal"},
              std::pair{"TANGENT", "tangent"}}) {
            const auto it = p.targets[t].find(gltfName);
            Attribute* base = g.attribute(name);
            if (it == p.targets[t].end() || base == nullptr) {
                continue;
            }
            const std::string target = what + " target " + str(t) + " " + gltfName;
            const auto delta = reader_.floats(it->second, target, {3});
            if (delta.size() / 3 != base->count()) {
                throw ImportError(target + " has " + str(delta.size() / 3) +
                                  " elements but the primitive has " + str(base->count()) +
                                  " vertices");
            }
            const auto stride = static_cast<std::size_t>(base->itemSize);
            for (std::size_t v = 0; v < base->count(); ++v) {
                for (std::size_t c = 0; c < 3; ++c) {
                    base->data[v * stride + c] += w * delta[v * 3 + c];
                }
            }
        }
    }
    if (Attribute* normal = g.attribute("normal"); normal != nullptr && n > 0) {
        for (std::size_t v = 0; v < normal->count(); ++v) {
            float* e = normal->data.data() + v * 3;
            const float len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (len > 0.0f) {
                e[0] /= len, e[1] /= len, e[2] /= len;
            }
        }
    }
}

std::shared_ptr<Material> Builder::material(int index, bool vertexColors, bool flat) {
    const auto key = std::make_tuple(index, vertexColors, flat);
    if (const auto it = materials_.find(key); it != materials_.end()) {
        return it->second;
    }
    auto m = buildMaterial(index);
    m->vertexColors = vertexColors;
    m->flatShading = flat;
    materials_.emplace(key, m);
    return m;
}

std::shared_ptr<Material> Builder::buildMaterial(int index) {
    if (index == -1) {
        // glTF's default material: white, fully metallic, fully rough.
        auto m = std::make_shared<StandardMaterial>();
        m->metalness = 1.0f;
        m->roughness = 1.0f;
        return m;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= model_.materials.size()) {
        throw ImportError("a primitive refers to material " + std::to_string(index) +
                          ", which does not exist");
    }
    const auto& src = model_.materials[static_cast<std::size_t>(index)];
    const std::string what = "material " + std::to_string(index);
    const auto& pbr = src.pbrMetallicRoughness;
    const glm::vec4 base =
        pbr.baseColorFactor.size() == 4
            ? glm::vec4(narrow(pbr.baseColorFactor[0]), narrow(pbr.baseColorFactor[1]),
                        narrow(pbr.baseColorFactor[2]), narrow(pbr.baseColorFactor[3]))
            : glm::vec4(1.0f);
    const TextureSlot baseMap =
        textureSlot(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord,
                    pbr.baseColorTexture.extensions, true, what + " base colour");

    std::shared_ptr<Material> result;
    StandardMaterial* standard = nullptr;
    if (extension(src.extensions, "KHR_materials_unlit") != nullptr) {
        auto basic = std::make_shared<BasicMaterial>();
        basic->color = glm::vec3(base);
        basic->map = baseMap;
        result = basic;
    } else {
        auto m = std::make_shared<StandardMaterial>();
        standard = m.get();
        m->color = glm::vec3(base);
        m->map = baseMap;
        m->metalness = std::clamp(narrow(pbr.metallicFactor), 0.0f, 1.0f);
        m->roughness = std::clamp(narrow(pbr.roughnessFactor), 0.0f, 1.0f);
        m->metalRoughnessMap = textureSlot(
            pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
            pbr.metallicRoughnessTexture.extensions, false, what + " metallic-roughness");
        m->normalMap = textureSlot(src.normalTexture.index, src.normalTexture.texCoord,
                                   src.normalTexture.extensions, false, what + " normal");
        m->normalScale = narrow(src.normalTexture.scale);
        m->occlusionMap = textureSlot(src.occlusionTexture.index, src.occlusionTexture.texCoord,
                                      src.occlusionTexture.extensions, false, what + " occlusion");
        m->occlusionStrength = std::clamp(narrow(src.occlusionTexture.strength), 0.0f, 1.0f);
        m->emissive = vec3Of(src.emissiveFactor, glm::vec3(0.0f));
        m->emissiveMap = textureSlot(src.emissiveTexture.index, src.emissiveTexture.texCoord,
                                     src.emissiveTexture.extensions, true, what + " emissive");
        m->emissiveIntensity = std::max(
            0.0f, narrow(number(extension(src.extensions, "KHR_materials_emissive_strength"),
                                "emissiveStrength", 1.0)));
        result = m;
    }
    result->name = src.name;
    result->side = src.doubleSided ? Side::Double : Side::Front;
    if (src.alphaMode == "BLEND") {
        result->transparent = true;
        result->opacity = std::clamp(base.a, 0.0f, 1.0f);
        result->depthWrite = false;
    } else if (src.alphaMode == "MASK") {
        result->opacity = std::clamp(base.a, 0.0f, 1.0f);
        result->alphaTest = std::clamp(narrow(src.alphaCutoff), 0.0f, 1.0f);
    } else if (src.alphaMode != "OPAQUE") {
        warnOnce(what + " has the unknown alpha mode \"" + printable(src.alphaMode, 40) +
                 "\"; it is drawn opaque");
    }

    if (standard != nullptr) {
        // The other material extensions are shown through the metallic-roughness model:
        // - transmission: the surface lets light through, drawn as blending with opacity
        //   lowered by the transmission factor (no refraction, no transmission texture);
        // - volume: its attenuation colour tints a transmissive surface's base colour;
        // - clearcoat, sheen, iridescence: the base layer alone, without the extra lobe;
        // - ior and specular: the base model's fixed dielectric reflectance (ior 1.5);
        // - anisotropy: isotropic highlights with the base roughness;
        // - EXT_materials_bump: no bump; the normal map, if any, still applies.
        const double transmission =
            std::clamp(number(extension(src.extensions, "KHR_materials_transmission"),
                              "transmissionFactor", 0.0),
                       0.0, 1.0);
        if (transmission > 0.0) {
            standard->transparent = true;
            standard->depthWrite = false;
            standard->opacity *= narrow(1.0 - 0.8 * transmission);
            const auto attenuation =
                numbers(extension(src.extensions, "KHR_materials_volume"), "attenuationColor");
            standard->color *= vec3Of(attenuation, glm::vec3(1.0f));
        }
    }
    return result;
}

TextureSlot Builder::textureSlot(int index, int texCoord, const tinygltf::ExtensionMap& extensions,
                                 bool srgb, const std::string& what) {
    TextureSlot slot;
    if (index == -1) {
        return slot;
    }
    slot.texture = texture(index, srgb, what + " texture");
    const Value* transform = extension(extensions, "KHR_texture_transform");
    const auto offset = numbers(transform, "offset");
    const auto scale = numbers(transform, "scale");
    if (offset.size() == 2) {
        slot.transform.offset = glm::vec2(narrow(offset[0]), narrow(offset[1]));
    }
    if (scale.size() == 2) {
        slot.transform.scale = glm::vec2(narrow(scale[0]), narrow(scale[1]));
    }
    slot.transform.rotation = narrow(number(transform, "rotation", 0.0));
    slot.transform.texCoord = integer(transform, "texCoord", texCoord);
    if (slot.transform.texCoord < 0 || slot.transform.texCoord > 1) {
        warnOnce(what + " uses texture coordinate set " + std::to_string(slot.transform.texCoord) +
                 "; only sets 0 and 1 are read, so it uses set 0");
        slot.transform.texCoord = 0;
    }
    if (!slot.texture) {
        return TextureSlot{};
    }
    return slot;
}

std::shared_ptr<Texture> Builder::texture(int index, bool srgb, const std::string& what) {
    const auto key = std::make_pair(index, srgb);
    if (const auto it = textures_.find(key); it != textures_.end()) {
        return it->second;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= model_.textures.size()) {
        throw ImportError(what + " refers to texture " + std::to_string(index) +
                          ", which does not exist");
    }
    const auto& t = model_.textures[static_cast<std::size_t>(index)];
    // Sources in order of preference; the plain source is the fallback of the extensions.
    // KHR_texture_basisu's own source is never decoded.
    std::vector<int> sources;
    for (const char* ext : {"EXT_texture_webp", "EXT_texture_avif"}) {
        const int source = integer(extension(t.extensions, ext), "source", -1);
        if (source >= 0) {
            sources.push_back(source);
        }
    }
    if (t.source >= 0) {
        sources.push_back(t.source);
    }
    std::shared_ptr<const DecodedImage> pixels;
    for (std::size_t i = 0; i < sources.size() && !pixels; ++i) {
        try {
            pixels = image(sources[i]);
        } catch (const ImportError& e) {
            if (i + 1 == sources.size()) {
                throw;
            }
            warnOnce(std::string(e.what()) + "; texture " + std::to_string(index) +
                     " uses its fallback image");
        }
    }
    std::shared_ptr<Texture> result;
    if (!pixels) {
        warnOnce("texture " + std::to_string(index) +
                 " has no image that can be decoded; it is left out");
    } else {
        result = std::make_shared<Texture>();
        result->width = pixels->width;
        result->height = pixels->height;
        result->rgba = pixels->rgba;
        result->srgb = srgb;
        // glTF puts the image's top row at v = 0.
        result->flipY = false;
        if (t.sampler >= 0) {
            if (static_cast<std::size_t>(t.sampler) >= model_.samplers.size()) {
                throw ImportError("texture " + std::to_string(index) + " refers to sampler " +
                                  std::to_string(t.sampler) + ", which does not exist");
            }
            const auto& s = model_.samplers[static_cast<std::size_t>(t.sampler)];
            result->wrapS = wrapOf(s.wrapS);
            result->wrapT = wrapOf(s.wrapT);
            result->minFilter = filterOf(s.minFilter, Filter::LinearMipmapLinear);
            result->magFilter = filterOf(s.magFilter, Filter::Linear);
            result->generateMipmaps =
                result->minFilter != Filter::Nearest && result->minFilter != Filter::Linear;
        }
    }
    textures_.emplace(key, result);
    return result;
}

std::shared_ptr<const DecodedImage> Builder::image(int index) {
    if (const auto it = images_.find(index); it != images_.end()) {
        return it->second;
    }
    checkCancel();
    const std::string what = "image " + std::to_string(index);
    if (static_cast<std::size_t>(index) >= model_.images.size()) {
        throw ImportError("a texture refers to image " + std::to_string(index) +
                          ", which does not exist");
    }
    const auto& src = model_.images[static_cast<std::size_t>(index)];
    if (src.bufferView >= 0) {
        const auto bytes = reader_.bufferViewBytes(src.bufferView, what);
        auto decoded = std::make_shared<const DecodedImage>(decodeImage(bytes, what, pixels_));
        images_.emplace(index, decoded);
        return decoded;
    }
    if (src.image.empty()) {
        throw ImportError(what + (src.uri.empty() ? "" : " (\"" + printable(src.uri, 100) + "\")") +
                          " could not be read" +
                          (context_.resourceError.empty() ? "" : ": " + context_.resourceError));
    }
    auto decoded = std::make_shared<const DecodedImage>(decodeImage(src.image, what, pixels_));
    images_.emplace(index, decoded);
    return decoded;
}

std::shared_ptr<Object3D> Builder::camera(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.cameras.size()) {
        throw ImportError("a node refers to camera " + std::to_string(index) +
                          ", which does not exist");
    }
    const auto& c = model_.cameras[static_cast<std::size_t>(index)];
    std::shared_ptr<Camera> result;
    if (c.type == "perspective") {
        const auto& p = c.perspective;
        const float near = p.znear > 0.0 ? narrow(p.znear) : 0.01f;
        // An absent far plane means an infinite projection; a far plane this distant serves.
        const float far = p.zfar > p.znear ? narrow(p.zfar) : std::max(near * 1.0e6f, 1.0e4f);
        const double yfov =
            p.yfov > 0.0 && p.yfov < std::numbers::pi ? p.yfov : std::numbers::pi / 4;
        result = std::make_shared<PerspectiveCamera>(
            narrow(yfov * 180.0 / std::numbers::pi),
            p.aspectRatio > 0.0 ? narrow(p.aspectRatio) : 1.0f, near, far);
    } else if (c.type == "orthographic") {
        const auto& o = c.orthographic;
        auto ortho = std::make_shared<OrthographicCamera>();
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

std::shared_ptr<Object3D> Builder::light(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.lights.size()) {
        throw ImportError("a node refers to light " + std::to_string(index) +
                          ", which does not exist");
    }
    const auto& src = model_.lights[static_cast<std::size_t>(index)];
    const std::string what = "light " + std::to_string(index);
    // Intensities keep glTF's units: lux for directional lights, candela for point and spot
    // lights, whose range (0: unlimited) becomes the distance with inverse-square decay.
    std::shared_ptr<Light> result;
    if (src.type == "directional") {
        auto l = std::make_shared<DirectionalLight>();
        directionalLights_.push_back(l.get());
        result = l;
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

}  // namespace

std::shared_ptr<Group> buildScene(const tinygltf::Model& model, SceneBuildContext& context) {
    return Builder(model, context).build();
}

}  // namespace ridgemere
