#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "editor/scene/Geometry.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// A chunk surface (positions, normals and index list, in this order, in the machine's byte
// order) as one zstd frame. Mostly flat chunks pack to a few kilobytes.
using PackedSurface = std::vector<std::byte>;

// Packs a terrain chunk geometry ("position", "normal", 16-bit indices).
PackedSurface packSurface(const Geometry& geometry);
// The bytes packSurface() packs: positions, normals and indices.
std::size_t surfaceBytes(const Geometry& geometry);

// Gives the chunk a new geometry with this surface bit for bit (its other attributes as they
// were) and refits its hierarchy (rebuilds it when the index list differs); a surface that is
// the terrain's untouched ground makes the chunk share the ground again. Throws
// std::invalid_argument, leaving the chunk as it was, unless the counts are the chunk's.
void setSurface(TerrainChunk& chunk, std::vector<float> positions, std::vector<float> normals,
                std::vector<std::uint16_t> indices);

// setSurface() from a packed surface. Throws
// std::invalid_argument, leaving the chunk as it was, when the frame does not unpack to
// exactly the chunk's vertex and index counts.
void restoreSurface(TerrainChunk& chunk, std::span<const std::byte> packed);

}  // namespace ridgemere
