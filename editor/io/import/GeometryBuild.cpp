/*
 * Turns one glTF primitive into a Geometry and counts what a draw of it submits. Positions are
 * read first and fix the vertex count that the other attributes, the morph deltas and the indices
 * are checked against. Morph targets are then blended in place, the resulting positions are
 * checked, indices are stored, and missing normals are computed last from the finished data. The
 * reader, the memory budget, the warnings and the cancel check are shared through SceneBuildState.
 */
#include "editor/io/import/GeometryBuild.h"

#include <algorithm>
#include <cmath>

#include "editor/io/import/GltfValues.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

namespace {

using gltf::narrow;

// buildGeometry calls this before it reads any accessor, so an unknown mode throws even for a
// primitive that would be skipped for want of positions.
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

// Adds weight times delta to the attributes already in g, so it must run after they are set. With
// weight 0.5, a delta of (2, 0, 0) moves a vertex at (1, 0, 0) to (2, 0, 0). Targets without a
// weight and weights without a target are ignored.
void applyMorphTargets(SceneBuildState& state, Geometry& g, const tinygltf::Primitive& p,
                       const std::vector<double>& weights, const std::string& what) {
    // A still view shows the default pose: the targets blended with the default weights.
    const std::size_t n = std::min(weights.size(), p.targets.size());
    for (std::size_t t = 0; t < n; ++t) {
        const float w = narrow(weights[t]);
        // A target of weight zero would change nothing, so its accessors are not read at all.
        if (w == 0.0f) {
            continue;
        }
        for (const auto& [gltfName, name] :
             {std::pair{"POSITION", "position"}, std::pair{"NORMAL", "normal"},
              std::pair{"TANGENT", "tangent"}}) {
            const auto it = p.targets[t].find(gltfName);
            // Deltas need a base to add to: one for an attribute the primitive lacks is skipped.
            // Normals computed later need no delta, as they come from the positions already moved.
            Attribute* base = g.attribute(name);
            if (it == p.targets[t].end() || base == nullptr) {
                continue;
            }
            const std::string target = what + " target " + std::to_string(t) + " " + gltfName;
            const auto delta = state.reader.floats(it->second, target, {3});
            // The loop below runs over the base's vertices and indexes delta by the same number,
            // so a shorter delta would be read past its end.
            if (delta.size() / 3 != base->count()) {
                throw ImportError(target + " has " + std::to_string(delta.size() / 3) +
                                  " elements but the primitive has " +
                                  std::to_string(base->count()) + " vertices");
            }
            // Tangents have four components but their deltas three, so the two arrays advance at
            // different steps: vertex 2 starts at 8 in the base and at 6 in delta. The fourth
            // component, the handedness sign, stays as it was.
            const auto stride = static_cast<std::size_t>(base->itemSize);
            for (std::size_t v = 0; v < base->count(); ++v) {
                for (std::size_t c = 0; c < 3; ++c) {
                    base->data[v * stride + c] += w * delta[v * 3 + c];
                }
            }
        }
    }
    // Blending changes the length of normals, so they are brought back to unit length. One that
    // cancelled out to zero is left alone, which avoids a division by zero.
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

// The two flags are results beside the geometry. When the primitive is skipped they are not
// written and keep the false that BuiltPrimitive starts with.
std::shared_ptr<Geometry> buildGeometry(SceneBuildState& state, const tinygltf::Primitive& p,
                                        const std::vector<double>& weights, const std::string& what,
                                        bool& vertexColors, bool& flat) {
    const DrawMode mode = drawMode(p.mode, what);
    const auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end()) {
        state.warnOnce("primitives without positions are skipped");
        return nullptr;
    }
    auto geometry = std::make_shared<Geometry>();
    geometry->mode = mode;
    geometry->setAttribute("position",
                           state.reader.floats(position->second, what + " POSITION", {3}), 3);
    const std::size_t vertices = geometry->vertexCount();

    // A primitive may hold millions of vertices: a cancel is heard between its steps too.
    auto attribute = [&](const char* gltfName, const char* name,
                         std::initializer_list<int> components) {
        // Returns whether the primitive has the attribute, which the caller uses for normals and
        // colours. Optional attributes may be absent, but one that is present must match the
        // vertex count or the import fails.
        const auto it = p.attributes.find(gltfName);
        if (it == p.attributes.end()) {
            return false;
        }
        state.checkCancel();
        // floats returns a flat array, so the component count is needed to turn its size into
        // elements: 12 floats of 3 components are 4 vertices.
        const int n = state.reader.components(it->second, what + " " + gltfName, components);
        auto data = state.reader.floats(it->second, what + " " + gltfName, components);
        if (data.size() / static_cast<std::size_t>(n) != vertices) {
            throw ImportError(what + " " + gltfName + " has " +
                              std::to_string(data.size() / static_cast<std::size_t>(n)) +
                              " elements but POSITION has " + std::to_string(vertices));
        }
        // Colours are stored with four components whichever form the file uses. The new array is
        // claimed from the budget before it is allocated, 16 bytes a vertex, and is filled with 1
        // so that copying three values leaves alpha opaque: (0.2, 0.4, 0.6) becomes (0.2, 0.4,
        // 0.6, 1).
        if (std::string(name) == "color" && n == 3) {
            state.budget.claim(vertices, 4 * sizeof(float), what + " COLOR_0");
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
    applyMorphTargets(state, *geometry, p, weights, what);
    // A vertex at no finite place can be neither framed nor drawn.
    const std::vector<float>& placed = geometry->attribute("position")->data;
    // This runs after the morph targets, so it also catches a sum that left the finite range. k
    // counts single coordinates: k = 7 is the y of vertex 2.
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!std::isfinite(placed[k])) {
            const std::string vertex = what + " vertex " + std::to_string(k / 3);
            throw ImportError({ImportReason::NotFinite, {{"object", vertex}}},
                              vertex + " has a coordinate that is not a finite number");
        }
    }

    // tinygltf uses -1 for a primitive without indices; lower values are refused in the last
    // branch.
    if (p.indices >= 0) {
        state.checkCancel();
        auto indices = state.reader.indices(p.indices, what + " indices");
        state.checkCancel();
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // With 4 vertices the valid indices are 0 to 3. The check comes before the indices are
            // stored, so later steps can use them to address vertices directly.
            if (indices[i] >= vertices) {
                throw ImportError({ImportReason::BadIndex,
                                   {{"object", what},
                                    {"index", std::to_string(i)},
                                    {"value", std::to_string(indices[i])},
                                    {"count", std::to_string(vertices)}}},
                                  what + " index " + std::to_string(i) + " is " +
                                      std::to_string(indices[i]) + " but there are only " +
                                      std::to_string(vertices) + " vertices");
            }
        }
        // The reader widens all indices to 32 bits, so the accessor is asked for the type in the
        // file. Byte and short indices are at most 65535 and fit the 16-bit form without loss.
        if (state.reader.accessor(p.indices, what).componentType ==
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            geometry->setIndex32(std::move(indices));
        } else {
            geometry->setIndex16(std::vector<std::uint16_t>(indices.begin(), indices.end()));
        }
    } else if (p.indices < -1) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "accessor " + std::to_string(p.indices)}}},
            what + " refers to index accessor " + std::to_string(p.indices) +
                ", which does not exist");
    }

    // glTF asks for flat normals where a triangle primitive has none: the material shades flat,
    // and the computed normals serve renderers and tools that need the attribute.
    const bool triangles = mode == DrawMode::Triangles || mode == DrawMode::TriangleStrip ||
                           mode == DrawMode::TriangleFan;
    // Points and lines without normals are left without them and are not marked flat.
    flat = triangles && !hasNormals;
    if (flat) {
        state.checkCancel();
        // Three floats a vertex, 12 bytes, are claimed before the normals are allocated.
        state.budget.claim(vertices, 3 * sizeof(float), what + " normals");
        geometry->computeVertexNormals();
    }
    // Tangents are left out when missing: the renderer derives them from screen-space derivatives.
    return geometry;
}

}  // namespace

BuiltPrimitive buildPrimitive(SceneBuildState& state, const tinygltf::Primitive& primitive,
                              const std::vector<double>& weights, const std::string& what) {
    BuiltPrimitive built;
    built.geometry = buildGeometry(state, primitive, weights, what, built.vertexColors, built.flat);
    return built;
}

// Counts by indices when there are some, otherwise by vertices. For n = 7 this gives 3 lines, 6
// strip segments, 7 loop segments, 2 separate triangles or 5 triangles in a strip or fan.
std::uint64_t drawnPrimitives(const Geometry& geometry) {
    const std::uint64_t n =
        geometry.index.type != IndexType::None ? geometry.index.count() : geometry.vertexCount();
    switch (geometry.mode) {
        case DrawMode::Points:
        case DrawMode::LineLoop:
            return n;
        case DrawMode::Lines:
            return n / 2;
        case DrawMode::LineStrip:
            // n is unsigned: without the test, an empty geometry would wrap round to a huge count.
            // The strip and fan case below guards its subtraction likewise.
            return n > 0 ? n - 1 : 0;
        case DrawMode::Triangles:
            return n / 3;
        case DrawMode::TriangleStrip:
        case DrawMode::TriangleFan:
            return n > 2 ? n - 2 : 0;
    }
    return n;
}

}  // namespace ridgemere
