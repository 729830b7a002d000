#pragma once

// Private to the renderer: frustum culling and the draw call of one mesh, shared by the
// shadow pass and the main pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Mesh.h"
#include "editor/viewport/render/detail/GpuResources.h"
#include "editor/viewport/render/detail/TileLevels.h"

namespace ridgemere {

using FrustumPlanes = std::array<glm::vec4, 6>;

// The six planes of a view-projection matrix, normalised, facing inwards.
FrustumPlanes frustumPlanes(const glm::mat4& viewProjection);

// Whether the frustum test may leave the mesh out: it asks for it, has bounds and no instances.
bool cullable(const Mesh& mesh, const GeometryRecord& record);
// Whether the record's bounding sphere, placed by world, lies wholly outside the planes.
bool outside(const FrustumPlanes& planes, const GeometryRecord& record, const glm::mat4& world);

bool isTriangleMode(DrawMode mode);

// The coarsest level of the mesh whose error stays under a pixel of a view at this scale, or
// -1 when the mesh has no levels that fit its geometry or needs its full list. The nearest
// depth comes from the record's bounding sphere, which holds every vertex.
int chooseLevel(const Mesh& mesh, const GeometryRecord& record, const glm::mat4& modelView,
                const ScreenScale& scale);

// A level of a mesh's detail levels, drawn in place of its own index list: its surface and the
// border strip of each side that meets the neighbour there, as few ranges as they join into.
struct LevelDraw {
    GLuint buffer = 0;
    std::array<LevelIndices::Range, 1 + LevelIndices::kSides> ranges{};
    std::size_t rangeCount = 0;
};

// What to draw of the mesh at `level` (from chooseLevel) with its neighbours drawn as `tiles`
// holds: nothing for -1 (its own list) unless a neighbour is coarser, when the full grid's
// lists meet it.
std::optional<LevelDraw> levelDraw(GpuResources& resources, const Mesh& mesh, int level,
                                   const TileLevels& tiles);

// Draws the mesh with the program in use (instances included), at the level when one is given,
// and returns the triangles drawn. With `tiles`, the level is drawn once for each of these
// matrices (tiles drawn as one, TileMerge.h), which the program must be built to read.
std::size_t issueDraw(const GlFunctions& gl, GlStateCache& state, GpuResources& resources,
                      Mesh& mesh, GeometryRecord& record, const Program& program,
                      std::uint64_t frame, const std::optional<LevelDraw>& level = std::nullopt,
                      const std::vector<glm::mat4>& tiles = {});

}  // namespace ridgemere
