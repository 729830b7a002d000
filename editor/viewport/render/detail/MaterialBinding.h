#pragma once

// Private to the renderer: a material's textures and uniforms set on the program in use.

#include <cstdint>

#include "editor/scene/Material.h"
#include "editor/viewport/render/detail/GpuResources.h"
#include "editor/viewport/render/detail/ProgramCache.h"

namespace ridgemere {

// Texture units are shared by every program, so maps are bound on every draw (the state cache
// drops the repeats); built-in material uniforms stay with the program and are set once per
// pass and material. Custom uniforms change without notice (time, sun position): they are set
// on every draw.
void bindMaterial(const GlFunctions& gl, GlStateCache& state, GpuResources& resources,
                  Program& program, Material& material, std::uint64_t pass);

}  // namespace ridgemere
