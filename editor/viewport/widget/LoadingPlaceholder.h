#pragma once

#include <functional>
#include <memory>

#include <glm/glm.hpp>

#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {

// One frame of the placeholder's random walk: the speed (radians per frame) moves by
// (random01 − 0.5) × 0.01, random01 in [0, 1), and stays within [−0.1, 0.1].
double nextPlaceholderSpeed(double speed, double random01);

// What stands in for the viewport's content while it is not ready: an orange box turning at a
// randomly drifting speed, lit by an ambient and a directional light. Its objects are in the
// root scene only while it is shown.
class LoadingPlaceholder {
  public:
    static constexpr double kStartSpeed = 0.04;

    // random gives numbers in [0, 1); by default a generator seeded from the system.
    explicit LoadingPlaceholder(std::function<double()> random = {});
    ~LoadingPlaceholder();
    LoadingPlaceholder(const LoadingPlaceholder&) = delete;
    LoadingPlaceholder& operator=(const LoadingPlaceholder&) = delete;

    // Adds the objects to the context's root scene and starts the spin at priority 0, anew
    // each time: speed 0.04, rotation 0. Showing while shown changes nothing. While shown,
    // every frame asks for the next.
    void show(RenderContext& context);
    // Removes the objects (detached, not destroyed) and stops the spin.
    void hide();
    bool shown() const { return shown_; }

    double speed() const { return speed_; }
    // Rotation angles about X, Y and Z; each frame adds the speed to all three.
    glm::dvec3 angles() const { return angles_; }

    const std::shared_ptr<Mesh>& box() const { return box_; }
    const std::shared_ptr<AmbientLight>& ambientLight() const { return ambient_; }
    const std::shared_ptr<DirectionalLight>& directionalLight() const { return light_; }

  private:
    void spin();

    std::function<double()> random_;
    std::shared_ptr<AmbientLight> ambient_;
    std::shared_ptr<DirectionalLight> light_;
    std::shared_ptr<Mesh> box_;
    Remover stopSpin_;
    bool shown_ = false;
    double speed_ = kStartSpeed;
    glm::dvec3 angles_{0.0};
};

}  // namespace ridgemere
