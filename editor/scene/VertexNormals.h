#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <variant>

#include <glm/glm.hpp>

namespace ridgemere {

// Twice the area of triangle (a, b, c) along its front-face normal (corners counter-clockwise):
// (c − b) × (a − b). Summing these unnormalised makes larger triangles weigh more.
inline glm::vec3 faceVector(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    return glm::cross(c - b, a - b);
}

// Adds a face vector to a vertex's sum; a face with a position that is not finite adds nothing,
// so one bad vertex does not spoil its neighbours.
inline void addFace(glm::vec3& sum, const glm::vec3& face) {
    if (std::isfinite(face.x) && std::isfinite(face.y) && std::isfinite(face.z)) {
        sum += face;
    }
}

// The unit normal of a vertex's face sum. A vertex without a usable face (unused, only
// degenerate or non-finite triangles) gets +Z: a unit normal keeps lighting and exported files
// valid, and +Z is "up" for the terrain's local frame.
inline glm::vec3 unitNormal(const glm::vec3& sum) {
    const float length = glm::length(sum);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return {0.0f, 0.0f, 1.0f};
    }
    return sum / length;
}

enum class TriangleOrder { List, Strip, Fan };

// The corners that form triangles: vertex numbers from a 16- or 32-bit index list, or (monostate)
// the vertices themselves in order.
using CornerList =
    std::variant<std::monostate, std::span<const std::uint16_t>, std::span<const std::uint32_t>>;

// Area-weighted vertex normals: every triangle adds its face vector to its three corners, then
// each sum becomes unitNormal(sum). positions and normals hold x, y, z per vertex, normals in
// memory the caller owns, of the same length. Strips alternate their winding so that every
// triangle keeps the first one's facing; fans share the first corner. Throws
// std::invalid_argument for mismatched lengths and std::out_of_range for a corner naming no
// vertex, before anything is written.
void computeVertexNormals(std::span<const float> positions, const CornerList& corners,
                          TriangleOrder order, std::span<float> normals);

}  // namespace ridgemere
