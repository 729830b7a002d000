#pragma once

#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Camera.h"

namespace ridgemere {

// Mouse buttons, numbered as the W3C UI Events standard numbers them.
enum PointerButton : int { kMainButton = 0, kMiddleButton = 1, kSecondaryButton = 2 };

struct PointerModifiers {
    bool ctrl = false;
    bool shift = false;
    bool meta = false;
};

// One finger on the surface, in layout pixels of the viewport.
struct TouchPoint {
    int id = 0;
    double x = 0.0;
    double y = 0.0;
};

// Turns a perspective camera around a target at a fixed 45° elevation; the user rotates, pans
// and dollies. Inputs take pointer positions in the viewport's layout pixels. Motion glides:
// every update applies 5 % of the pending rotation and pan and keeps the rest for later frames.
class OrbitControls {
  public:
    enum class Drag { None, Rotate, Dolly, Pan, TouchRotate, TouchDollyPan };

    static constexpr double kDampingFactor = 0.05;
    static constexpr double kZoomStep = 0.95;
    static constexpr double kPolarAngle = 0.78539816339744830962;  // π / 4 from +Y
    static constexpr double kMinDistance = 0.0;
    static constexpr double kMaxDistance = 10240.0;

    explicit OrbitControls(std::shared_ptr<PerspectiveCamera> camera);

    PerspectiveCamera& camera() const { return *camera_; }

    const glm::dvec3& target() const { return target_; }
    void setTarget(const glm::dvec3& target) { target_ = target; }

    // How near to and far from the target the dolly may go; a framed scene sets its own.
    void setDistanceLimits(double minDistance, double maxDistance) {
        minDistance_ = minDistance;
        maxDistance_ = maxDistance;
    }
    double minDistance() const { return minDistance_; }
    double maxDistance() const { return maxDistance_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Height of the viewport in layout pixels; rotation and pan speeds are relative to it.
    void setViewportHeight(double height) { viewportHeight_ = height; }
    double viewportHeight() const { return viewportHeight_; }

    // One damped step toward the pending motion; the camera ends looking at the target.
    // Does nothing while disabled. Returns whether the camera moved or turned.
    bool update();
    // Places the camera at the fixed elevation around the target, within the distance limits,
    // looking at it, whether or not the controls are enabled. Pending motion is left for update.
    void aim() { place(false); }
    // Drops the pending rotation, pan and dolly: any glide ends where the camera is.
    void stop();

    // Pointer input. Presses and moves are ignored while disabled; a release always ends a drag.
    void pointerDown(int button, PointerModifiers modifiers, double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(int button);
    // The system took the pointer away (a lost release, say): any mouse drag ends.
    void pointerCancel();
    // W3C sign convention: negative deltaY (wheel turned away from the user) comes nearer.
    void wheel(double deltaY);
    // Every finger that is down after a touch event; an empty list ends the touch.
    void touch(std::span<const TouchPoint> points);

    Drag drag() const { return drag_; }
    double pendingAzimuth() const { return deltaTheta_; }
    double pendingPolar() const { return deltaPhi_; }
    const glm::dvec3& pendingPan() const { return pendingPan_; }
    double dollyScale() const { return scale_; }

    double distance() const;

  private:
    // One step of the orbit; with glide, the step also takes its share of the pending motion.
    bool place(bool glide);
    void rotateBy(double dx, double dy);
    void panBy(double dx, double dy);
    void startTouch(std::span<const TouchPoint> points);

    std::shared_ptr<PerspectiveCamera> camera_;
    glm::dvec3 target_{0.0};
    double minDistance_ = kMinDistance;
    double maxDistance_ = kMaxDistance;
    bool enabled_ = true;
    double viewportHeight_ = 0.0;

    double deltaTheta_ = 0.0;
    double deltaPhi_ = 0.0;
    glm::dvec3 pendingPan_{0.0};
    double scale_ = 1.0;

    Drag drag_ = Drag::None;
    int heldButtons_ = 0;  // bit per W3C button, for chorded presses during a drag
    glm::dvec2 lastPointer_{0.0};
    std::vector<int> touchIds_;
    glm::dvec2 lastTouchMid_{0.0};
    double lastTouchSpread_ = 0.0;
};

}  // namespace ridgemere
