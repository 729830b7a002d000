/*
 * Builds a flat, square terrain mesh: after checking both arguments it fills vertex arrays row by
 * row, then an index list that relies on that same row order, and moves all of them into a new
 * Geometry. Heights start at zero with normals straight up.
 */
#include "editor/terrain/TerrainGrid.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

std::shared_ptr<Geometry> makeTerrainGrid(double side, int cells) {
    if (cells < 1 || cells > kMaxCellsPerChunkSide) {
        throw std::invalid_argument("terrain grid needs 1 to 128 cells per side, got " +
                                    std::to_string(cells));
    }
    if (!std::isfinite(side) || side <= 0.0) {
        throw std::invalid_argument("terrain grid side must be a positive number of metres");
    }
    // One more vertex than cells along a side. At the limit of 128 cells that gives 129 × 129 =
    // 16641 vertices, so every index fits in 16 bits.
    const int m = cells + 1;
    const std::size_t vertexCount = static_cast<std::size_t>(m) * m;
    const double cell = side / cells;
    const double half = side / 2.0;

    std::vector<float> positions(vertexCount * 3);
    std::vector<float> normals(vertexCount * 3);
    std::vector<float> uvs(vertexCount * 2);
    for (int r = 0; r <= cells; ++r) {
        // Each coordinate comes from its row number in double precision, so rounding does not add
        // up across rows. With side 10 and 4 cells the rows lie at 5, 2.5, 0, −2.5 and −5.
        const float y = static_cast<float>(half - r * cell);
        const float v = static_cast<float>(1.0 - static_cast<double>(r) / cells);
        for (int q = 0; q <= cells; ++q) {
            const std::size_t i = static_cast<std::size_t>(r) * m + q;
            positions[i * 3] = static_cast<float>(q * cell - half);
            positions[i * 3 + 1] = y;
            positions[i * 3 + 2] = 0.0f;
            normals[i * 3] = 0.0f;
            normals[i * 3 + 1] = 0.0f;
            normals[i * 3 + 2] = 1.0f;
            uvs[i * 2] = static_cast<float>(static_cast<double>(q) / cells);
            uvs[i * 2 + 1] = v;
        }
    }

    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(cells) * cells * 6);
    for (int r = 0; r < cells; ++r) {
        for (int q = 0; q < cells; ++q) {
            // With 2 cells a side, m is 3 and the first cell has a = 0, b = 3, c = 4, d = 1,
            // giving triangles (0, 3, 1) and (3, 4, 1).
            const auto a = static_cast<std::uint16_t>(r * m + q);
            const auto b = static_cast<std::uint16_t>((r + 1) * m + q);
            const auto c = static_cast<std::uint16_t>((r + 1) * m + q + 1);
            const auto d = static_cast<std::uint16_t>(r * m + q + 1);
            indices.insert(indices.end(), {a, b, d, b, c, d});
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
