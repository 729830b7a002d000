#pragma once

#include <memory>

#include "editor/scene/Mesh.h"
#include "editor/viewport/lighting/Sky.h"

namespace ridgemere {

// The daylight sky on the inside of a huge cube around the origin, drawn at the far plane
// behind everything and never clipped.
std::shared_ptr<Mesh> makeSkyBox(const SkyParameters& sky);

// Follows a new sun position (or any other parameter) without rebuilding the mesh.
void updateSkyBox(Mesh& skyBox, const SkyParameters& sky);

}  // namespace ridgemere
