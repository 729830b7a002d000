#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "editor/terrain/ChunkHierarchy.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainGrid.h"

namespace ridgemere::testing {

inline glm::dvec3 vertex(std::span<const float> positions, std::size_t i) {
    return {positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]};
}

// Nearest front-face hit by testing every triangle; earliest triangle on ties.
inline std::optional<TriangleHit> bruteForceRay(const Ray& ray, std::span<const float> positions,
                                                std::span<const std::uint16_t> indices) {
    std::optional<TriangleHit> best;
    for (std::uint32_t t = 0; t < indices.size() / 3; ++t) {
        double hit = 0.0;
        if (intersectTriangle(ray, vertex(positions, indices[t * 3]),
                              vertex(positions, indices[t * 3 + 1]),
                              vertex(positions, indices[t * 3 + 2]), hit) &&
            (!best || hit < best->distance)) {
            best = TriangleHit{hit, t, ray.origin + ray.direction * hit};
        }
    }
    return best;
}

// Every vertex within radius of centre, by testing all of them (every vertex of a terrain
// grid belongs to a triangle).
inline std::set<std::uint32_t> bruteForceSphere(const glm::dvec3& centre, double radius,
                                                std::span<const float> positions) {
    std::set<std::uint32_t> found;
    for (std::uint32_t v = 0; v < positions.size() / 3; ++v) {
        if (distanceSquared(centre, vertex(positions, v)) <= radius * radius) {
            found.insert(found.end(), v);
        }
    }
    return found;
}

// The same question answered through the hierarchy, the way the sculpt gathers vertices.
inline std::set<std::uint32_t> hierarchySphere(const ChunkHierarchy& hierarchy,
                                               const glm::dvec3& centre, double radius,
                                               std::span<const float> positions,
                                               std::span<const std::uint16_t> indices) {
    std::vector<bool> inside(positions.size() / 3);
    hierarchy.visitSphere(centre, radius, [&](std::uint32_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t v = indices[t * 3 + k];
            if (distanceSquared(centre, vertex(positions, v)) <= radius * radius) {
                inside[v] = true;
            }
        }
    });
    std::set<std::uint32_t> found;
    for (std::uint32_t v = 0; v < inside.size(); ++v) {
        if (inside[v]) {
            found.insert(found.end(), v);
        }
    }
    return found;
}

// A flat chunk of the given layout at the world origin.
inline std::shared_ptr<TerrainChunk> flatChunk(double side, int cells) {
    return std::make_shared<TerrainChunk>(makeTerrainGrid(side, cells), nullptr, glm::dvec3(0.0));
}

enum class Relief {
    Smooth,     // rolling hills: most triangles well shaped
    Stepped,    // heights on a few levels: many equal centres and coplanar triangles
    Crumpled,   // vertices also pushed sideways: folded and sliver triangles
    Collapsed,  // many vertices on one point: degenerate triangles and equal centres
};

// Moves the chunk's vertices as a sculpting session might (seeded), then rebuilds its
// hierarchy with the sculpt's depth limit.
inline void sculptRandomly(TerrainChunk& chunk, Relief relief, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::span<float> p = chunk.positions();
    const std::size_t count = p.size() / 3;
    const double a = unit(rng) * 3.0, b = unit(rng) * 3.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = p[i * 3], y = p[i * 3 + 1];
        switch (relief) {
            case Relief::Smooth:
                p[i * 3 + 2] = static_cast<float>(
                    20.0 * std::sin(x / 40.0 + a) * std::cos(y / 30.0 + b) + unit(rng));
                break;
            case Relief::Stepped:
                p[i * 3 + 2] = static_cast<float>(std::round(unit(rng) * 2.0) * 3.0);
                break;
            case Relief::Crumpled:
                p[i * 3] = static_cast<float>(x + unit(rng) * 3.0);
                p[i * 3 + 1] = static_cast<float>(y + unit(rng) * 3.0);
                p[i * 3 + 2] = static_cast<float>(unit(rng) * 10.0);
                break;
            case Relief::Collapsed:
                if (unit(rng) > 0.0) {
                    p[i * 3] = 1.0f;
                    p[i * 3 + 1] = -2.0f;
                    p[i * 3 + 2] = 5.0f;
                }
                break;
        }
    }
    chunk.rebuildHierarchy(ChunkHierarchy::kRebuildDepthLimit);
}

}  // namespace ridgemere::testing
