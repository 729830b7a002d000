#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/scene/DetailLevels.h"
#include "editor/scene/Geometry.h"
#include "editor/scene/Material.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

class Mesh : public Object3D {
  public:
    Mesh() = default;
    Mesh(std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material)
        : geometry(std::move(geometry)), material(std::move(material)) {}

    std::shared_ptr<Geometry> geometry;
    std::shared_ptr<Material> material;
    // Extra copies drawn with these local matrices (GPU instancing); empty draws one copy.
    std::vector<glm::mat4> instanceMatrices;
    // Raise after changing instanceMatrices in place, so that the renderer uploads them again.
    std::uint32_t instancesVersion = 1;
    // Coarser index lists the renderer may draw instead of the geometry's own when their error
    // stays under a pixel; only while they fit the geometry. Everything but drawing (picking,
    // export) reads the geometry itself.
    std::shared_ptr<const DetailLevels> detailLevels;
    DetailTile detailTile;
};

}  // namespace ridgemere
