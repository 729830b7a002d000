#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Geometry.h"

namespace ridgemere {

// Coarser triangle lists over a mesh's own vertices, one after another in one index list. Only
// the vertex numbers matter, so meshes of the same grid share one object (and one upload).
struct LevelIndices {
    struct Range {
        std::size_t first = 0;  // in indices
        std::size_t count = 0;
    };
    // The sides of a grid: its first row, last row, first column, last column of vertices.
    static constexpr std::size_t kSides = 4;
    struct Level {
        Range surface;  // all of a one-cell level; else the cells off the border
        // Per side, the strip between the border and the first inner line: [0] toward a
        // neighbour drawn at this level or finer, [k] toward one drawn k levels coarser, which
        // meets the border at that neighbour's vertices. Empty for a one-cell level, to which
        // every neighbour is finer.
        std::array<std::vector<Range>, kSides> borders;
    };
    std::vector<std::uint16_t> indices;
    std::size_t vertexCount = 0;  // the lists index a geometry of this many vertices
    // The full grid in this form (its borders [k] toward level k - 1): drawn in place of the
    // mesh's own list beside a coarser neighbour.
    Level full;
    std::vector<Level> levels;  // finest first
};

// Identifies a grid of meshes that meet along their borders, such as a terrain's chunks. Tiles
// of one grid have the same vertex grid and therefore the same levels.
struct DetailTiling {
    int columns = 0;
    int rows = 0;
    // With a side: tiles are squares of this side in their own units, centred on their origin,
    // the next column one side along their x, the next row one side against their y. Flat tiles
    // over one geometry then form one plane, which the renderer may draw as one stretched copy
    // of a tile (stretching its texture coordinates with it). Without one, each tile is drawn
    // by itself.
    float side = 0.0f;
};

// A mesh's place in such a grid: the neighbour across its first row of vertices is the tile
// one row before, across its first column the tile one column before. A side toward a coarser
// neighbour is drawn with the border strip that meets that neighbour's level.
struct DetailTile {
    std::shared_ptr<const DetailTiling> tiling;  // none: the mesh meets no other
    int column = 0;
    int row = 0;
};

// What a renderer may draw in place of a mesh's own index list: the shared levels with how far
// each strays from this mesh's surface. Built from one state of the geometry; once its positions
// change the levels no longer fit, and the mesh is drawn in full until they are built again: a
// level of another surface would draw what is not there.
struct DetailLevels {
    std::shared_ptr<const LevelIndices> indices;
    // Per level: how far it strays from the surface, in the mesh's own units (ChunkLevels.h).
    std::vector<float> errors;
    std::weak_ptr<const Geometry> source;
    std::uint32_t positionVersion = 0;
    // Every vertex at one height (local z).
    bool flat = false;

    // Whether the levels were built from this geometry as it is now.
    bool fits(const Geometry& geometry) const;
};

// The scale at which lengths near a point reach the screen: pixels per unit of length at view
// depth 1 under a perspective projection, or at every depth under an orthographic one.
struct ScreenScale {
    double pixelsPerUnit = 0.0;
    bool perspective = true;
};

// From an OpenGL projection matrix and the viewport's height in pixels.
ScreenScale screenScale(const glm::mat4& projection, int viewportHeight);

// The coarsest level whose error stays under `maxPixels` on screen for a mesh whose nearest
// point lies `nearestDepth` in front of the eye, or -1 for the mesh's own index list. Errors
// of zero fit at any depth; anything else needs a depth above zero.
int chooseDetailLevel(const DetailLevels& levels, const ScreenScale& scale, double nearestDepth,
                      double maxPixels = 1.0);

}  // namespace ridgemere
