/*
 * Shows a spinning, lit box in the root scene until it is hidden. The box and lights are made once
 * and kept for reuse; show() attaches them and registers the spin callback, and hide() undoes
 * both. The context passed to show() has to remain valid while the box is shown.
 */
#include "editor/viewport/widget/LoadingPlaceholder.h"

#include <algorithm>
#include <random>

#include <glm/gtc/constants.hpp>

#include "editor/scene/Color.h"
#include "editor/scene/Primitives.h"

namespace ridgemere {

// From 0.04 a random value of 0.75 gives a step of 0.0025 and a speed of 0.0425. From 0.098 a
// value of 0.9 would give 0.102, which is cut to 0.1.
double nextPlaceholderSpeed(double speed, double random01) {
    const double step = (random01 - 0.5) * 0.01;
    return std::min(0.1, std::max(-0.1, speed + step));
}

LoadingPlaceholder::LoadingPlaceholder(std::function<double()> random)
    : random_(std::move(random)) {
    if (!random_) {
        // The lambda is mutable because the engine's state lives inside it and advances with each
        // number.
        random_ = [engine = std::mt19937_64(std::random_device{}()),
                   uniform = std::uniform_real_distribution<double>(0.0, 1.0)]() mutable {
            return uniform(engine);
        };
    }
    ambient_ = std::make_shared<AmbientLight>();
    ambient_->name = "placeholder ambient light";
    light_ = std::make_shared<DirectionalLight>();
    light_->name = "placeholder directional light";
    light_->position = {0, 1, 0};
    light_->target = {0, 0, 0};
    auto material = std::make_shared<StandardMaterial>();
    material->color = hexColor("#ffaf00");
    material->roughness = 1.0f;
    material->metalness = 0.0f;
    box_ = std::make_shared<Mesh>(makeBoxGeometry(1, 1, 1), material);
    box_->name = "placeholder box";
}

LoadingPlaceholder::~LoadingPlaceholder() {
    // The spin callback captures this, so it must be removed before the object goes.
    hide();
}

void LoadingPlaceholder::show(RenderContext& context) {
    if (shown_) {
        return;
    }
    shown_ = true;
    speed_ = kStartSpeed;
    angles_ = glm::dvec3(0.0);
    box_->setRotation(glm::vec3(0.0f));
    Scene& scene = context.scene();
    scene.add(ambient_);
    scene.add(light_);
    scene.add(box_);
    // It turns every frame: each frame asks for the next while it is shown.
    stopSpin_ = context.onFrame(
        [this](RenderContext& render, double) {
            spin();
            render.requestFrame();
        },
        0);
    // Starts the chain of frames; the callback can only ask for the next once a first one has run.
    context.requestFrame();
}

void LoadingPlaceholder::hide() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    if (stopSpin_) {
        stopSpin_();
        stopSpin_ = nullptr;
    }
    ambient_->removeFromParent();
    light_->removeFromParent();
    box_->removeFromParent();
}

void LoadingPlaceholder::spin() {
    // Per frame, not per second: a faster display turns it faster.
    speed_ = nextPlaceholderSpeed(speed_, random_());
    // All three angles grow equally, so they stay equal to one another.
    angles_ += glm::dvec3(speed_);
    // Whole turns dropped before narrowing to float, so hours of spinning lose no precision.
    box_->setRotation(glm::vec3(glm::mod(angles_, glm::dvec3(2.0 * glm::pi<double>()))));
}

}  // namespace ridgemere
