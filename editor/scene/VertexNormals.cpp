/*
 * Accumulates smooth vertex normals for a triangle list, strip or fan, using the caller's normals
 * span itself as the running sums. The corners are checked first, then the span is zeroed, each
 * triangle's face vector is added at its three corners, and a last pass normalises the sums in
 * place. The index type is resolved once, outside the loops.
 */
#include "editor/scene/VertexNormals.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ridgemere {

namespace {

// Calls corner(i) → vertex for every corner position i of the list.
template <typename Visit>
void visitCorners(const CornerList& corners, std::size_t vertexCount, Visit&& visit) {
    std::visit(
        [&](const auto& list) {
            using List = std::decay_t<decltype(list)>;
            if constexpr (std::is_same_v<List, std::monostate>) {
                // Without indices, corner i is vertex i, so there are as many corners as vertices.
                visit(vertexCount, [](std::size_t i) { return i; });
            } else {
                visit(list.size(), [&list](std::size_t i) { return std::size_t(list[i]); });
            }
        },
        corners);
}

}  // namespace

void computeVertexNormals(std::span<const float> positions, const CornerList& corners,
                          TriangleOrder order, std::span<float> normals) {
    if (normals.size() != positions.size() || positions.size() % 3 != 0) {
        throw std::invalid_argument(
            "normals need one 3-component entry per position: " + std::to_string(normals.size()) +
            " floats for " + std::to_string(positions.size()));
    }
    const std::size_t vertexCount = positions.size() / 3;
    visitCorners(corners, vertexCount, [&](std::size_t count, auto vertexAt) {
        // A pass of its own, because the loops below write as they go; it also covers leftover
        // corners that form no triangle.
        for (std::size_t i = 0; i < count; ++i) {
            if (vertexAt(i) >= vertexCount) {
                throw std::out_of_range("corner " + std::to_string(i) + " names vertex " +
                                        std::to_string(vertexAt(i)) + " of only " +
                                        std::to_string(vertexCount));
            }
        }
        auto at = [&](std::size_t v) {
            return glm::vec3(positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]);
        };
        // add() accumulates, so old contents would otherwise count as faces.
        std::fill(normals.begin(), normals.end(), 0.0f);
        auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
            // A triangle that repeats a vertex has a zero face vector and leaves the sums
            // unchanged.
            const glm::vec3 face = faceVector(at(a), at(b), at(c));
            for (const std::size_t v : {a, b, c}) {
                glm::vec3 sum(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
                addFace(sum, face);
                normals[v * 3] = sum.x;
                normals[v * 3 + 1] = sum.y;
                normals[v * 3 + 2] = sum.z;
            }
        };
        if (order == TriangleOrder::List) {
            // Written as t + 2 < count because count - 2 would wrap for fewer than two corners.
            // Seven corners give triangles at 0 and 3; corner 6 is ignored.
            for (std::size_t t = 0; t + 2 < count; t += 3) {
                add(vertexAt(t), vertexAt(t + 1), vertexAt(t + 2));
            }
        } else {
            for (std::size_t t = 0; t + 2 < count; ++t) {
                if (order == TriangleOrder::Fan) {
                    add(vertexAt(0), vertexAt(t + 1), vertexAt(t + 2));
                } else if (t % 2 == 0) {
                    add(vertexAt(t), vertexAt(t + 1), vertexAt(t + 2));
                } else {
                    // Swapping the first two corners undoes the strip's flip: t = 1 adds corners
                    // (2, 1, 3).
                    add(vertexAt(t + 1), vertexAt(t), vertexAt(t + 2));
                }
            }
        }
    });
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const glm::vec3 n =
            unitNormal(glm::vec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]));
        normals[v * 3] = n.x;
        normals[v * 3 + 1] = n.y;
        normals[v * 3 + 2] = n.z;
    }
}

}  // namespace ridgemere
