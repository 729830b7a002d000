#pragma once

#include <memory>

#include "editor/scene/Material.h"

namespace ridgemere {

// The lit earth-coloured material: "#7a6359", metalness 0.2, roughness 0.64, front faces only.
std::shared_ptr<StandardMaterial> makeEnvironmentMaterial(bool flatShading, bool wireframe);

// Shades from a picture of a lit sphere, looked up by the view-space normal; takes no light.
std::shared_ptr<ShaderMaterial> makeMatcapMaterial(std::shared_ptr<Texture> matcap,
                                                   bool flatShading);

// Sampling state of a matcap image: sRGB, mipmapped, clamped, top row at v = 1.
void prepareMatcapTexture(Texture& texture);

}  // namespace ridgemere
