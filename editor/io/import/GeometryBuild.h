#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/io/import/SceneBuildState.h"
#include "editor/scene/Geometry.h"

namespace ridgemere {

struct BuiltPrimitive {
    std::shared_ptr<Geometry> geometry;  // null: the primitive has no positions and is skipped
    bool vertexColors = false;
    bool flat = false;
};

// A glTF mesh primitive as geometry: its attributes, indices (checked against the vertex count)
// and the default pose of its morph targets under weights. Triangles without normals get
// computed ones and are marked flat. Throws ImportError naming what.
BuiltPrimitive buildPrimitive(SceneBuildState& state, const tinygltf::Primitive& primitive,
                              const std::vector<double>& weights, const std::string& what);

// Primitives (points, lines or triangles) that one draw of geometry submits.
std::uint64_t drawnPrimitives(const Geometry& geometry);

}  // namespace ridgemere
