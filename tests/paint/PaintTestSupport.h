/*
 * Builds small terrains with paint layers and the settings to paint them, and reads the results
 * back for comparison. A Terrain keeps its layout beside the chunks and layers made from the same
 * size and grid, so the chunk and vertex numbers that edgePairs derives from the layout can go
 * straight to texel(). Whole layers are compared through layerBits, which turns them into plain
 * integers.
 */
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "editor/paint/PaintLayers.h"
#include "editor/paint/PaintSettings.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere::testing {

inline glm::dvec3 worldVertex(const TerrainChunk& chunk, std::size_t v) {
    const auto p = chunk.positions();
    return glm::dvec3(glm::dmat4(chunk.worldMatrix()) *
                      glm::dvec4(p[v * 3], p[v * 3 + 1], p[v * 3 + 2], 1.0));
}

// A terrain, sculpted into hills and hollows so that slopes and heights vary, with its paint.
struct Terrain {
    Terrain(double size, double grid, int bumps = 0) : layout(TerrainLayout::compute(size, grid)) {
        chunks = *buildTerrainChunks(size, grid);
        Sculptor sculptor;
        SculptSettings settings;
        settings.chiselSize = size / 6;
        settings.chiselStrength = 1.0;
        // The fixed seed makes terrains with equal arguments come out equal, which the determinism
        // test relies on.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> along(-size / 2, size / 2);
        for (int i = 0; i < bumps; ++i) {
            // Every third bump is a hollow: with 8 bumps, 0, 3 and 6 lower the ground and the
            // other five raise it.
            settings.chiselEffect = i % 3 == 0 ? ChiselEffect::Lower : ChiselEffect::Rise;
            const glm::dvec3 at(along(rng), 0, along(rng));
            for (int k = 0; k < 12; ++k) {
                sculptor.applyChisel(at, settings, at + glm::dvec3(0, 1000, 0), &chunks);
            }
        }
        layers = PaintLayers(chunks);
    }
    Texel texel(std::size_t chunk, std::size_t v) const { return layers.layer(chunk)[v]; }

    TerrainLayout layout;
    ChunkList chunks;
    PaintLayers layers;
};

// Every pair of copies of an edge vertex, from the layout alone.
struct EdgePair {
    std::size_t a, va, b, vb;
};

// Vertices are numbered row by row, m = n + 1 to a row. With n = 128, vertex 257 at the end of row
// 1 pairs with vertex 129 at the start of row 1 in the next chunk. Looking only towards higher
// columns and rows lists each shared edge once.
inline std::vector<EdgePair> edgePairs(const TerrainLayout& layout) {
    const int k = layout.chunksPerSide, n = layout.cellsPerSide, m = n + 1;
    std::vector<EdgePair> pairs;
    for (int row = 0; row < k; ++row) {
        for (int column = 0; column < k; ++column) {
            const std::size_t c = std::size_t(row * k + column);
            // Running up to n takes in the corners, where four pairs link the four copies.
            for (int i = 0; i <= n; ++i) {
                if (column + 1 < k) {
                    pairs.push_back({c, std::size_t(i * m + n), c + 1, std::size_t(i * m)});
                }
                if (row + 1 < k) {
                    pairs.push_back(
                        {c, std::size_t(n * m + i), c + std::size_t(k), std::size_t(i)});
                }
            }
        }
    }
    return pairs;
}

inline std::vector<std::vector<std::uint32_t>> layerBits(const PaintLayers& layers) {
    std::vector<std::vector<std::uint32_t>> bits(layers.size());
    for (std::size_t c = 0; c < layers.size(); ++c) {
        for (const Texel t : layers.layer(c)) {
            bits[c].push_back(t.bits());
        }
    }
    return bits;
}

// Fields not set here, such as filters and softEdge, keep their PaintSettings defaults.
inline PaintSettings settingsFor(PaintMode mode, int material, double size, double strength = 1.0) {
    PaintSettings s;
    s.mode = mode;
    s.material = material;
    s.chiselSize = size;
    s.chiselStrength = strength;
    return s;
}

}  // namespace ridgemere::testing
