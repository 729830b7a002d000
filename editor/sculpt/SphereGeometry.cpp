/*
 * Builds a sphere mesh as a grid of rows from pole to pole and columns around the Y axis. The
 * arguments are checked first, since the index casts further down rely on the vertex limit. One
 * pass then fills positions, normals and texture coordinates, a second joins neighbouring rows
 * into triangles, and the buffers are moved into the returned geometry.
 */
#include "editor/sculpt/SphereGeometry.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

namespace ridgemere {

std::shared_ptr<Geometry> makeSphereGeometry(float radius, int widthSegments, int heightSegments) {
    if (!std::isfinite(radius) || radius < 0.0f) {
        throw std::invalid_argument("sphere radius must be finite and not negative, got " +
                                    std::to_string(radius));
    }
    // 255 × 255 segments just pass: 256 × 256 is 65536 vertices, and the highest index, 65535,
    // still fits 16 bits.
    if (widthSegments < 3 || heightSegments < 2 ||
        static_cast<long long>(widthSegments + 1) * (heightSegments + 1) > 65536) {
        throw std::invalid_argument("sphere needs 3 to 65535 vertices' worth of segments, got " +
                                    std::to_string(widthSegments) + " × " +
                                    std::to_string(heightSegments));
    }
    // One column more than segments: the first and last lie at the same place but need different
    // u, 0 and 1, for the texture to close.
    const int columns = widthSegments + 1;
    std::vector<float> positions, normals, uvs;
    positions.reserve(static_cast<std::size_t>(columns) * (heightSegments + 1) * 3);
    normals.reserve(positions.capacity());
    uvs.reserve(static_cast<std::size_t>(columns) * (heightSegments + 1) * 2);
    for (int row = 0; row <= heightSegments; ++row) {
        const double v = static_cast<double>(row) / heightSegments;
        const double theta = v * glm::pi<double>();
        // The pole rows sit their texture u half a segment in, under their triangle's middle.
        double uOffset = 0.0;
        // With 8 segments the shift is 0.0625: the top triangle of column 0 spans u 0 to 0.125 and
        // its pole vertex gets the middle.
        if (row == 0) {
            uOffset = 0.5 / widthSegments;
        } else if (row == heightSegments) {
            uOffset = -0.5 / widthSegments;
        }
        for (int column = 0; column <= widthSegments; ++column) {
            const double u = static_cast<double>(column) / widthSegments;
            const double phi = u * 2.0 * glm::pi<double>();
            // Unit length whatever the radius, so even a radius of 0 gets usable normals. Column 0
            // faces −X, and the columns turn toward +Z.
            const glm::dvec3 n(-std::cos(phi) * std::sin(theta), std::cos(theta),
                               std::sin(phi) * std::sin(theta));
            for (int a = 0; a < 3; ++a) {
                normals.push_back(static_cast<float>(n[a]));
                positions.push_back(static_cast<float>(n[a] * radius));
            }
            uvs.push_back(static_cast<float>(u + uOffset));
            uvs.push_back(static_cast<float>(1.0 - v));
        }
    }
    std::vector<std::uint16_t> indices;
    for (int row = 0; row < heightSegments; ++row) {
        for (int column = 0; column < widthSegments; ++column) {
            // Seen from outside, a is the cell's upper right corner, b upper left, c lower left
            // and d lower right.
            const auto a = static_cast<std::uint16_t>(row * columns + column + 1);
            const auto b = static_cast<std::uint16_t>(row * columns + column);
            const auto c = static_cast<std::uint16_t>((row + 1) * columns + column);
            const auto d = static_cast<std::uint16_t>((row + 1) * columns + column + 1);
            // In the first row a and b both lie on the pole, and in the last row c and d do, so
            // each pole cell keeps one triangle. 8 × 6 segments give 8 × 5 × 2 = 80 triangles.
            if (row != 0) {
                indices.insert(indices.end(), {a, b, d});
            }
            if (row != heightSegments - 1) {
                indices.insert(indices.end(), {b, c, d});
            }
        }
    }
    auto geometry = std::make_shared<Geometry>();
    geometry->setAttribute("position", std::move(positions), 3);
    geometry->setAttribute("normal", std::move(normals), 3);
    geometry->setAttribute("uv", std::move(uvs), 2);
    geometry->setIndex16(std::move(indices));
    return geometry;
}

}  // namespace ridgemere
