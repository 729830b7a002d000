/*
 * Builds a brush from two concentric spheres and keeps it in step with its settings. The
 * constructor creates the meshes and materials and leaves the geometries to resize(), which
 * setLook() calls again only when a radius may have changed, so a new strength costs just an
 * opacity write.
 */
#include "editor/sculpt/Chisel.h"

#include "editor/sculpt/SphereGeometry.h"

namespace ridgemere {

Chisel::Chisel(const ChiselLook& look)
    : look_(look),
      outerMaterial_(std::make_shared<BasicMaterial>()),
      innerMaterial_(std::make_shared<BasicMaterial>()),
      outer_(std::make_shared<Mesh>()),
      inner_(std::make_shared<Mesh>()) {
    name = "Chisel";
    outerMaterial_->color = glm::vec3(1.0f, 0.0f, 0.0f);
    outerMaterial_->transparent = true;
    // Terrain in front hides the outer sphere, so only the part above the surface shows.
    outerMaterial_->depthTest = true;
    innerMaterial_->color = glm::vec3(0.0f, 0.0f, 1.0f);
    innerMaterial_->transparent = true;
    // Always drawn over the terrain and the outer sphere.
    innerMaterial_->depthTest = false;

    outer_->name = "ChiselCollision";
    outer_->material = outerMaterial_;
    outer_->castShadow = true;
    outer_->receiveShadow = false;
    inner_->name = "ChiselHardness";
    inner_->material = innerMaterial_;
    inner_->castShadow = false;
    inner_->receiveShadow = false;
    add(outer_);
    add(inner_);

    outerMaterial_->opacity = static_cast<float>(look_.chiselStrength);
    innerMaterial_->opacity = kInnerOpacity;
    // Needs both meshes to exist; the default look gives radii 16 and 4.
    resize(look_);
}

void Chisel::setLook(const ChiselLook& look) {
    if (look.chiselSize != look_.chiselSize || look.chiselHardness != look_.chiselHardness) {
        resize(look);
    }
    // Stored only after resize() succeeds: if it throws, look_ still describes the current
    // spheres, and a retry is not mistaken for no change.
    look_ = look;
    outerMaterial_->opacity = static_cast<float>(look_.chiselStrength);
    innerMaterial_->opacity = kInnerOpacity;
}

void Chisel::resize(const ChiselLook& look) {
    // Both built before either is swapped in, so a refused size leaves the brush as it was.
    const double radius = look.chiselSize / 2.0;
    auto outer = makeSphereGeometry(static_cast<float>(radius), kSegments, kSegments);
    auto inner =
        makeSphereGeometry(static_cast<float>(radius * look.chiselHardness), kSegments, kSegments);
    outer_->geometry = std::move(outer);
    inner_->geometry = std::move(inner);
}

}  // namespace ridgemere
