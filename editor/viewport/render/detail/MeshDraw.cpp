/*
 * Decides whether a mesh can be skipped, which detail level it gets and which index ranges that
 * means, then issues the GL draw. frustumPlanes supplies the planes that outside tests a bounding
 * sphere against, and cullable tells whether that test may be used. The number from chooseLevel,
 * -1 for no level, goes into levelDraw; its ranges and buffer, or nothing, go into issueDraw.
 * Culling and level choice rest on the bounds in the GeometryRecord, so the record must be up to
 * date first.
 */
#include "editor/viewport/render/detail/MeshDraw.h"

#include <algorithm>
#include <array>

namespace ridgemere {

namespace {

GLenum glDrawMode(DrawMode mode) {
    switch (mode) {
        case DrawMode::Points:
            return GL_POINTS;
        case DrawMode::Lines:
            return GL_LINES;
        case DrawMode::LineLoop:
            return GL_LINE_LOOP;
        case DrawMode::LineStrip:
            return GL_LINE_STRIP;
        case DrawMode::Triangles:
            return GL_TRIANGLES;
        case DrawMode::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case DrawMode::TriangleFan:
            return GL_TRIANGLE_FAN;
    }
    // Reached only by a value outside the enumerators.
    return GL_TRIANGLES;
}

// Seven vertices make 2 separate triangles, the odd one being ignored, while five in a strip or
// fan make 3. The check for at least 3 keeps the unsigned subtraction from wrapping; points and
// lines count as none.
std::size_t triangleCount(DrawMode mode, std::size_t vertices) {
    switch (mode) {
        case DrawMode::Triangles:
            return vertices / 3;
        case DrawMode::TriangleStrip:
        case DrawMode::TriangleFan:
            return vertices >= 3 ? vertices - 2 : 0;
        default:
            return 0;
    }
}

// Expects unit normals pointing inwards, so the dot product plus w is a signed distance. At
// distance -2 a sphere of radius 1.5 is outside; at -1 it still reaches in. A sphere near a corner
// can pass every plane and yet be invisible, which costs a draw but hides nothing.
bool sphereOutside(const FrustumPlanes& planes, const glm::vec3& c, float r) {
    for (const auto& p : planes) {
        if (glm::dot(glm::vec3(p), c) + p.w < -r) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A point is inside when each clip coordinate lies between -w and w, so each plane is the fourth
// row of m plus or minus another row. The planes are in the space m maps from: a projection times
// view matrix gives world-space planes.
FrustumPlanes frustumPlanes(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);  // rows of m as columns
    FrustumPlanes planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                            t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& p : planes) {
        const float len = glm::length(glm::vec3(p));
        if (len > 0.0f) {
            // All four components are divided, so w becomes a distance in the same units as the
            // radius.
            p /= len;
        }
    }
    return planes;
}

// The bounds cover one copy of the geometry, so they say nothing about where instances land; those
// meshes are always drawn.
bool cullable(const Mesh& mesh, const GeometryRecord& record) {
    return mesh.frustumCulled && mesh.instanceMatrices.empty() && record.hasBounds;
}

bool outside(const FrustumPlanes& planes, const GeometryRecord& record, const glm::mat4& world) {
    const glm::vec3 center(world * glm::vec4(record.center, 1.0f));
    // The longest axis scales the radius, so the sphere still covers the mesh under uneven
    // scaling: axis lengths 1, 2 and 3 turn a radius of 2 into 6.
    const float scale =
        std::max({glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])),
                  glm::length(glm::vec3(world[2]))});
    return sphereOutside(planes, center, record.radius * scale);
}

bool isTriangleMode(DrawMode mode) {
    return mode == DrawMode::Triangles || mode == DrawMode::TriangleStrip ||
           mode == DrawMode::TriangleFan;
}

// Returns -1 when levels cannot apply: there are none, the mesh is instanced, it is not a plain
// triangle list, or the levels no longer fit the geometry.
int chooseLevel(const Mesh& mesh, const GeometryRecord& record, const glm::mat4& modelView,
                const ScreenScale& scale) {
    const DetailLevels* levels = mesh.detailLevels.get();
    if (levels == nullptr || !mesh.instanceMatrices.empty() ||
        mesh.geometry->mode != DrawMode::Triangles || !levels->indices ||
        !levels->fits(*mesh.geometry)) {
        return -1;
    }
    // Errors are in the mesh's own units; the view sees them scaled. Without bounds only
    // errors of zero fit.
    double nearestDepth = 0.0;
    ScreenScale scaled = scale;
    if (record.hasBounds) {
        const double modelScale =
            std::max({glm::length(glm::vec3(modelView[0])), glm::length(glm::vec3(modelView[1])),
                      glm::length(glm::vec3(modelView[2]))});
        // The view looks down negative Z, hence the sign. A centre at z = -10 with radius 2 and
        // scale 1.5 has its nearest point at depth 10 - 3 = 7; the result is negative when the
        // sphere reaches behind the camera.
        const double centreDepth = -(modelView * glm::vec4(record.center, 1.0f)).z;
        nearestDepth = centreDepth - static_cast<double>(record.radius) * modelScale;
        scaled.pixelsPerUnit *= modelScale;
    }
    return chooseDetailLevel(*levels, scaled, nearestDepth);
}

// A level of 0 or more is used as an index without a check, so it must come from chooseLevel for
// this same mesh.
std::optional<LevelDraw> levelDraw(GpuResources& resources, const Mesh& mesh, int level,
                                   const TileLevels& tiles) {
    const DetailLevels* levels = mesh.detailLevels.get();
    // The full grid's lists index the vertices alone, so they serve a surface the levels no
    // longer fit as well.
    if (levels == nullptr || !levels->indices ||
        (level < 0 && (levels->indices->levels.empty() ||
                       levels->indices->vertexCount != mesh.geometry->vertexCount()))) {
        return std::nullopt;
    }
    const LevelIndices& indices = *levels->indices;
    const LevelIndices::Level& chosen =
        level < 0 ? indices.full : indices.levels[static_cast<std::size_t>(level)];
    LevelDraw draw;
    draw.ranges[0] = chosen.surface;
    draw.rangeCount = 1;
    bool coarserNeighbour = false;
    for (std::size_t side = 0; side < LevelIndices::kSides; ++side) {
        const auto& versions = chosen.borders[side];
        if (versions.empty()) {
            continue;
        }
        // A finer neighbour meets this level's own border; a coarser one, its strip.
        const int neighbour = tiles.neighbourLevel(mesh.detailTile, side);
        // A full grid at -1 counts as one step finer than level 0. Level 1 beside level 3 gives 2
        // and picks versions[2], or the coarsest version there is; a finer or undrawn neighbour
        // gives 0.
        const int coarser = neighbour == TileLevels::kNotDrawn ? 0 : std::max(0, neighbour - level);
        coarserNeighbour = coarserNeighbour || coarser > 0;
        const LevelIndices::Range& strip =
            versions[std::min(static_cast<std::size_t>(coarser), versions.size() - 1)];
        LevelIndices::Range& last = draw.ranges[draw.rangeCount - 1];
        // Strips stored right behind the previous range are joined to it, saving a draw: a surface
        // of 300 indices from 0 and a strip of 12 at 300 become one range of 312.
        if (last.first + last.count == strip.first) {
            last.count += strip.count;
        } else {
            draw.ranges[draw.rangeCount++] = strip;
        }
    }
    if (level < 0 && !coarserNeighbour) {
        return std::nullopt;  // the mesh's own list draws the same triangles
    }
    draw.buffer = resources.levelBufferFor(levels->indices);
    return draw;
}

// Returns the number of triangles drawn. The tile matrices take effect only together with a level;
// without one they are ignored.
std::size_t issueDraw(const GlFunctions& gl, GlStateCache& state, GpuResources& resources,
                      Mesh& mesh, GeometryRecord& record, const Program& program,
                      std::uint64_t frame, const std::optional<LevelDraw>& level,
                      const std::vector<glm::mat4>& tiles) {
    Geometry& geometry = *mesh.geometry;
    // Must come first: the element buffer and instance bindings made below are stored in whichever
    // vertex array is bound.
    state.bindVao(resources.vertexArrayFor(record, geometry, program));
    if (level && !tiles.empty()) {
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, level->buffer);
        resources.bindInstances(tiles);
        std::size_t indices = 0;
        for (std::size_t i = 0; i < level->rangeCount; ++i) {
            // The pointer argument is a byte offset into the bound element buffer; with 16-bit
            // indices, a range starting at index 300 begins at byte 600.
            gl.glDrawElementsInstanced(
                GL_TRIANGLES, static_cast<GLsizei>(level->ranges[i].count), GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(level->ranges[i].first * sizeof(std::uint16_t)),
                static_cast<GLsizei>(tiles.size()));
            indices += level->ranges[i].count;
        }
        resources.unbindInstances();
        // The vertex array would otherwise keep the level buffer, and the geometry's next ordinary
        // draw would read the wrong indices.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.index.id);
        // Two ranges of 300 and 12 indices over 4 tiles give 312 / 3 * 4 = 416 triangles.
        return indices / 3 * tiles.size();
    }
    if (level) {
        // The element buffer belongs to the vertex array: put the geometry's own back after.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, level->buffer);
        std::array<GLsizei, 1 + LevelIndices::kSides> counts{};
        std::array<const void*, 1 + LevelIndices::kSides> offsets{};
        std::size_t indices = 0;
        for (std::size_t i = 0; i < level->rangeCount; ++i) {
            counts[i] = static_cast<GLsizei>(level->ranges[i].count);
            offsets[i] =
                reinterpret_cast<const void*>(level->ranges[i].first * sizeof(std::uint16_t));
            indices += level->ranges[i].count;
        }
        if (level->rangeCount == 1) {
            gl.glDrawElements(GL_TRIANGLES, counts[0], GL_UNSIGNED_SHORT, offsets[0]);
        } else {
            gl.glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_SHORT, offsets.data(),
                                   static_cast<GLsizei>(level->rangeCount));
        }
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.index.id);
        return indices / 3;
    }
    const bool instanced = !mesh.instanceMatrices.empty();
    if (instanced) {
        resources.bindInstances(mesh, frame);
    }
    const GLenum mode = glDrawMode(geometry.mode);
    const auto instances = static_cast<GLsizei>(mesh.instanceMatrices.size());
    std::size_t count = 0;
    if (geometry.index.type != IndexType::None) {
        count = geometry.index.count();
        const GLenum type =
            geometry.index.type == IndexType::U16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        if (instanced) {
            gl.glDrawElementsInstanced(mode, static_cast<GLsizei>(count), type, nullptr, instances);
        } else {
            gl.glDrawElements(mode, static_cast<GLsizei>(count), type, nullptr);
        }
    } else {
        count = geometry.vertexCount();
        if (instanced) {
            gl.glDrawArraysInstanced(mode, 0, static_cast<GLsizei>(count), instances);
        } else {
            gl.glDrawArrays(mode, 0, static_cast<GLsizei>(count));
        }
    }
    // The instance arrays are switched off again so that they do not stay in the vertex array for
    // a later draw without instances.
    if (instanced) {
        resources.unbindInstances();
    }
    // A mesh without instance matrices has a count of 0 but is drawn once, hence the minimum of 1.
    return triangleCount(geometry.mode, count) * static_cast<std::size_t>(std::max(instances, 1));
}

}  // namespace ridgemere
