/*
 * Builds indexed box and plane meshes centred on the origin, with positions, normals and texture
 * coordinates. Both fill plain vectors first and then move them into a new Geometry, whose setters
 * mark them as changed. Triangles run counter-clockwise seen from the side the normal points to,
 * so front-face culling and computed normals agree with the stored ones.
 */
#include "editor/scene/Primitives.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ridgemere {

std::shared_ptr<Geometry> makeBoxGeometry(float width, float height, float depth) {
    const glm::vec3 half(width * 0.5f, height * 0.5f, depth * 0.5f);
    struct Face {
        glm::vec3 normal, right, up;  // right × up = normal, so the quad is counter-clockwise
    };
    // Each face has four vertices of its own, 24 in all, because corners shared between faces
    // could not carry three different normals.
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
    for (const Face& f : faces) {
        // The number of the face's first vertex, taken before its corners are appended: 0, 4, 8
        // and so on.
        const auto base = static_cast<std::uint16_t>(positions.size() / 3);
        for (int corner = 0; corner < 4; ++corner) {
            // Corners go round the quad as (0,0), (1,0), (1,1), (0,1) in u and v, the order the
            // two triangles below rely on.
            const float u = (corner == 1 || corner == 2) ? 1.0f : 0.0f;
            const float v = corner >= 2 ? 1.0f : 0.0f;
            // Maps u and v from 0..1 to -1..1, forms a corner of a cube of side 2 and scales it
            // per axis. For a box of 2 × 4 × 6, corner 1 of the +Z face is (1, -1, 1) * (1, 2, 3)
            // = (1, -2, 3).
            const glm::vec3 p = (f.normal + f.right * (u * 2 - 1) + f.up * (v * 2 - 1)) * half;
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {f.normal.x, f.normal.y, f.normal.z});
            uvs.insert(uvs.end(), {u, v});
        }
        indices.insert(
            indices.end(),
            {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2), base,
             static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    auto geometry = std::make_shared<Geometry>();
    geometry->setAttribute("position", std::move(positions), 3);
    geometry->setAttribute("normal", std::move(normals), 3);
    geometry->setAttribute("uv", std::move(uvs), 2);
    geometry->setIndex16(std::move(indices));
    return geometry;
}

std::shared_ptr<Geometry> makePlaneGeometry(float width, float height, int segmentsX,
                                            int segmentsY) {
    // At least one segment each way, so zero or negative counts still give a quad and the
    // divisions below are defined.
    const int sx = std::max(1, segmentsX);
    const int sy = std::max(1, segmentsY);
    // A row of cells has one more vertex than cells: 2 segments need 3 columns.
    const std::size_t columns = static_cast<std::size_t>(sx) + 1;
    const std::size_t rows = static_cast<std::size_t>(sy) + 1;
    std::vector<float> positions, normals, uvs;
    positions.reserve(columns * rows * 3);
    normals.reserve(columns * rows * 3);
    uvs.reserve(columns * rows * 2);
    for (std::size_t j = 0; j < rows; ++j) {
        const float v = static_cast<float>(j) / static_cast<float>(sy);
        for (std::size_t i = 0; i < columns; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(sx);
            // The plane lies in XY facing +Z. Row 0 is at the lowest y and v grows upward with it.
            positions.insert(positions.end(), {(u - 0.5f) * width, (v - 0.5f) * height, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            uvs.insert(uvs.end(), {u, v});
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(sx) * sy * 6);
    for (std::size_t j = 0; j + 1 < rows; ++j) {
        for (std::size_t i = 0; i + 1 < columns; ++i) {
            // The cell's corners: a and b on the lower row, c and d above them. With 3 columns,
            // the second cell of the first row has a = 1, b = 2, c = 4, d = 5, giving triangles 1,
            // 2, 5 and 1, 5, 4.
            const auto a = static_cast<std::uint32_t>(j * columns + i);
            const auto b = a + 1;
            const auto c = static_cast<std::uint32_t>(a + columns);
            const auto d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    auto geometry = std::make_shared<Geometry>();
    geometry->setAttribute("position", std::move(positions), 3);
    geometry->setAttribute("normal", std::move(normals), 3);
    geometry->setAttribute("uv", std::move(uvs), 2);
    // The limit counts vertices, not indices: 65536 vertices have 65535 as their highest number,
    // which still fits 16 bits. A plane of 255 × 255 segments just reaches it; 256 × 256 needs
    // 32-bit indices.
    if (columns * rows <= 0x10000) {
        geometry->setIndex16(std::vector<std::uint16_t>(indices.begin(), indices.end()));
    } else {
        geometry->setIndex32(std::move(indices));
    }
    return geometry;
}

}  // namespace ridgemere
