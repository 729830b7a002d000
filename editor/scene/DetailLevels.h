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
        Range surface;
        // Per side, right after the surface and in side order: triangles that close the gap
        // to a neighbour drawn at another level; empty where the level's border meets every
        // level's border.
        std::array<Range, kSides> fills{};
    };
    std::vector<std::uint16_t> indices;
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
// one row before, across its first column the tile one column before. A level's fills toward a
// neighbour are drawn only while that neighbour is drawn at another level.
struct DetailTile {
    std::shared_ptr<const DetailTiling> tiling;  // none: the mesh meets no other
    int column = 0;
    int row = 0;
};

// What a renderer may draw in place of a mesh's own index list: the shared levels with how far
// each strays from this mesh's surface. Built from one state of the geometry; once its positions
// change the levels no longer fit. Until they are built again the mesh is drawn in full, or,
// with `outdated` lists for the same vertices, at those with the errors of its former surface.
struct DetailLevels {
    std::shared_ptr<const LevelIndices> indices;
    // The same levels with fills along every border edge, whatever the heights: they close the
    // gaps of borders that bent since the build. Drawn over a geometry of `vertexCount`
    // vertices, which a mesh keeps while only its positions change.
    std::shared_ptr<const LevelIndices> outdated;
    std::size_t vertexCount = 0;
    // Per level: the largest height difference, in the mesh's own units, between a vertex and
    // the level's surface at that vertex.
    std::vector<float> errors;
    std::weak_ptr<const Geometry> source;
    std::uint32_t positionVersion = 0;
    // Every vertex at one height (local z).
    bool flat = false;

    // Whether the levels were built from this geometry as it is now.
    bool fits(const Geometry& geometry) const;
    // The lists to draw the geometry with: `indices` while the levels fit it, `outdated` while
    // it has the vertices they index, else none.
    const std::shared_ptr<const LevelIndices>& indicesFor(const Geometry& geometry) const;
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
