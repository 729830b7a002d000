#pragma once

#include <memory>

#include "editor/scene/Material.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

// The chisel settings that shape the brush (the sculpting store's fields).
struct ChiselLook {
    double chiselSize = 32.0;  // diameter, metres
    double chiselHardness = 0.25;
    double chiselStrength = 0.5;
};

// The sculpting brush: a group at the brush position whose visibility shows or hides both
// spheres. Children in order: the outer sphere (radius chiselSize / 2, translucent red with
// opacity chiselStrength, casts a shadow) and the inner sphere (radius × chiselHardness,
// translucent blue at 0.25, drawn over everything, no shadows). The two materials are
// created once and kept for the brush's life; only their opacity follows the settings.
class Chisel : public Group {
  public:
    static constexpr int kSegments = 32;
    static constexpr float kInnerOpacity = 0.25f;

    explicit Chisel(const ChiselLook& look = {});

    // Call on every change of a chisel setting: sets both opacities and, when size or hardness
    // changed, gives both spheres new geometries of the new radii (the meshes stay).
    void setLook(const ChiselLook& look);
    const ChiselLook& look() const { return look_; }

    const std::shared_ptr<Mesh>& outerSphere() const { return outer_; }
    const std::shared_ptr<Mesh>& innerSphere() const { return inner_; }
    const std::shared_ptr<BasicMaterial>& outerMaterial() const { return outerMaterial_; }
    const std::shared_ptr<BasicMaterial>& innerMaterial() const { return innerMaterial_; }

  private:
    void resize(const ChiselLook& look);

    ChiselLook look_;
    std::shared_ptr<BasicMaterial> outerMaterial_;
    std::shared_ptr<BasicMaterial> innerMaterial_;
    std::shared_ptr<Mesh> outer_;
    std::shared_ptr<Mesh> inner_;
};

}  // namespace ridgemere
