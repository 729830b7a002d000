/*
 * Gives the sculpt tests a label for each effect, vertex positions as double vectors in chunk or
 * world space, and a copy of a chunk's state to hold against a later one. A test builds the
 * snapshot before the step and afterwards asks it whether the chunk was refreshed or left alone.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere::testing {

// An effect as test names and traces show it.
inline std::string effectLabel(ChiselEffect effect) {
    switch (effect) {
        case ChiselEffect::Rise:
            return "Rise";
        case ChiselEffect::Lower:
            return "Lower";
        case ChiselEffect::Ramp:
            return "Ramp";
        case ChiselEffect::Smoothen:
            return "Smoothen";
        case ChiselEffect::Flatten:
            return "Flatten";
    }
    // Every case above returns, so only a value outside the listed enumerators gets here.
    return "?";
}

// Positions lie as three floats in a row for each vertex, so v counts vertices, not floats. There
// is no range check; the caller keeps v below positions().size() / 3.
inline glm::dvec3 localVertex(const TerrainChunk& chunk, std::size_t v) {
    const auto p = chunk.positions();
    return {p[v * 3], p[v * 3 + 1], p[v * 3 + 2]};
}

inline glm::dvec3 worldVertex(const TerrainChunk& chunk, std::size_t v) {
    // The matrix is widened first, so the product is formed in double; the fourth component 1.0
    // lets the translation take part.
    return glm::dvec3(glm::dmat4(chunk.worldMatrix()) * glm::dvec4(localVertex(chunk, v), 1.0));
}

// Everything a test compares before and after a step.
struct ChunkSnapshot {
    // Copies rather than views, so that later writes to the chunk leave them as they were.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    std::uint32_t positionVersion;
    std::uint32_t normalVersion;
    std::uint32_t indexVersion;
    std::uint64_t hierarchyVersion;

    explicit ChunkSnapshot(const TerrainChunk& chunk)
        : positions(chunk.positions().begin(), chunk.positions().end()),
          normals(chunk.normals().begin(), chunk.normals().end()),
          indices(chunk.indices().begin(), chunk.indices().end()),
          positionVersion(chunk.positionAttribute().version),
          normalVersion(chunk.normalAttribute().version),
          indexVersion(chunk.geometry->index.version),
          hierarchyVersion(chunk.hierarchyVersion()) {}

    // A step refits the hierarchy: the triangle order stays until the stroke's rebuild.
    bool refreshedSince(const TerrainChunk& chunk) const {
        return chunk.positionAttribute().version != positionVersion &&
               chunk.normalAttribute().version != normalVersion &&
               chunk.geometry->index.version == indexVersion &&
               chunk.hierarchyVersion() != hierarchyVersion;
    }
    // Heights are compared by value as well, which catches a write to the positions that raised no
    // version.
    bool untouchedSince(const TerrainChunk& chunk) const {
        return chunk.positionAttribute().version == positionVersion &&
               chunk.normalAttribute().version == normalVersion &&
               chunk.geometry->index.version == indexVersion &&
               chunk.hierarchyVersion() == hierarchyVersion &&
               positions == std::vector<float>(chunk.positions().begin(), chunk.positions().end());
    }
};

}  // namespace ridgemere::testing
