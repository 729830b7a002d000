#include "editor/viewport/camera/OrbitControls.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <glm/gtc/quaternion.hpp>

namespace ridgemere {

namespace {

constexpr double kPolarMargin = 1e-6;
// An update that moves the camera less than this share of its distance from the target, and
// turns it by less than a milliradian (squared angle below kStillTurnSquared), counts as standing
// still. Relative, so that a glide around a millimetre part asks for its frames as long as one
// around a terrain does.
constexpr double kStillFraction = 1e-6;
constexpr double kStillTurnSquared = 1e-6;

// The camera position is stored in single precision. Far below the target's own precision the
// offset would round away, and a camera sitting on its target has no direction left to back out
// along, so every later dolly step would multiply zero. The distance keeps this floor instead:
// the least distance where one is set (a framed scene's, scaled to its size), else a millimetre.
double distanceFloor(const glm::dvec3& target, double minDistance) {
    return (minDistance > 0.0 ? minDistance : 1e-3) + 1e-5 * glm::length(target);
}

int buttonBit(int button) {
    return button >= 0 && button < 31 ? 1 << button : 0;
}

bool isTouchDrag(OrbitControls::Drag drag) {
    return drag == OrbitControls::Drag::TouchRotate || drag == OrbitControls::Drag::TouchDollyPan;
}

bool isMouseDrag(OrbitControls::Drag drag) {
    return drag == OrbitControls::Drag::Rotate || drag == OrbitControls::Drag::Dolly ||
           drag == OrbitControls::Drag::Pan;
}

std::vector<int> sortedIds(std::span<const TouchPoint> points) {
    std::vector<int> ids;
    ids.reserve(points.size());
    for (const auto& p : points) {
        ids.push_back(p.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The two fingers in id order, so that their midpoint and spread do not depend on list order.
std::pair<glm::dvec2, glm::dvec2> twoFingers(std::span<const TouchPoint> points) {
    const TouchPoint* a = &points[0];
    const TouchPoint* b = &points[1];
    if (b->id < a->id) {
        std::swap(a, b);
    }
    return {{a->x, a->y}, {b->x, b->y}};
}

}  // namespace

OrbitControls::OrbitControls(std::shared_ptr<PerspectiveCamera> camera)
    : camera_(std::move(camera)) {}

double OrbitControls::distance() const {
    return glm::length(glm::dvec3(camera_->position) - target_);
}

bool OrbitControls::update() {
    return enabled_ && place(true);
}

void OrbitControls::stop() {
    deltaTheta_ = 0.0;
    deltaPhi_ = 0.0;
    pendingPan_ = glm::dvec3(0.0);
    scale_ = 1.0;
}

bool OrbitControls::place(bool glide) {
    const double share = glide ? kDampingFactor : 0.0;
    PerspectiveCamera& cam = *camera_;
    const glm::vec3 oldPosition = cam.position;
    const glm::quat oldOrientation = cam.quaternion;

    glm::dvec3 offset = glm::dvec3(cam.position) - target_;
    double radius = glm::length(offset);
    double theta = 0.0;
    double phi = 0.0;
    if (radius > 0.0) {
        theta = std::atan2(offset.x, offset.z);
        phi = std::acos(std::clamp(offset.y / radius, -1.0, 1.0));
    }

    theta += deltaTheta_ * share;
    phi += deltaPhi_ * share;
    phi = std::clamp(phi, kPolarAngle, kPolarAngle);
    phi = std::clamp(phi, kPolarMargin, std::numbers::pi - kPolarMargin);

    target_ += pendingPan_ * share;

    radius = std::clamp(radius * (glide ? scale_ : 1.0), minDistance_, maxDistance_);
    radius = std::max(radius, distanceFloor(target_, minDistance_));

    const double sinPhi = std::sin(phi);
    offset = radius * glm::dvec3(sinPhi * std::sin(theta), std::cos(phi), sinPhi * std::cos(theta));
    const glm::dvec3 position = target_ + offset;
    cam.position = glm::vec3(position);
    cam.lookAt(glm::vec3(target_));

    if (glide) {
        constexpr double keep = 1.0 - kDampingFactor;
        deltaTheta_ *= keep;
        deltaPhi_ *= keep;
        pendingPan_ *= keep;
        scale_ = 1.0;
    }

    // Far from the origin a small scene's steps fall below the single-precision position, so the
    // glide asks for frames while what is still to come would move the camera. Once that has
    // faded, a pose that rounds to where it was is at rest: the exact orbit, held to 45°, may lie
    // between two positions that single precision can hold, and would otherwise never settle.
    const glm::dvec3 moved = glm::dvec3(cam.position) - glm::dvec3(oldPosition);
    const double still = kStillFraction * radius;
    const double toCome =
        kDampingFactor * (std::abs(deltaTheta_) * radius + glm::length(pendingPan_));
    return glm::dot(moved, moved) > still * still || toCome > still ||
           8.0 * (1.0 - std::abs(glm::dot(oldOrientation, cam.quaternion))) > kStillTurnSquared;
}

void OrbitControls::rotateBy(double dx, double dy) {
    if (!(viewportHeight_ > 0.0)) {
        return;
    }
    deltaTheta_ -= 2.0 * std::numbers::pi * dx / viewportHeight_;
    deltaPhi_ -= 2.0 * std::numbers::pi * dy / viewportHeight_;
}

void OrbitControls::panBy(double dx, double dy) {
    if (!(viewportHeight_ > 0.0)) {
        return;
    }
    const PerspectiveCamera& cam = *camera_;
    const double halfFov = glm::radians(static_cast<double>(cam.fov)) * 0.5;
    const double e = distance() * std::tan(halfFov);
    const glm::dquat q(cam.quaternion);
    const glm::dvec3 right = q * glm::dvec3(1.0, 0.0, 0.0);
    const glm::dvec3 up = q * glm::dvec3(0.0, 1.0, 0.0);
    pendingPan_ +=
        right * (-2.0 * dx * e / viewportHeight_) + up * (2.0 * dy * e / viewportHeight_);
}

void OrbitControls::pointerDown(int button, PointerModifiers modifiers, double x, double y) {
    if (!enabled_ || isTouchDrag(drag_)) {
        return;
    }
    const bool drag = heldButtons_ != 0;
    heldButtons_ |= buttonBit(button);
    if (drag) {
        // A further button during a drag only joins it, as a chorded press does.
        return;
    }
    const bool modified = modifiers.ctrl || modifiers.shift || modifiers.meta;
    switch (button) {
        case kMainButton:
            drag_ = modified ? Drag::Pan : Drag::Rotate;
            break;
        case kMiddleButton:
            drag_ = Drag::Dolly;
            break;
        case kSecondaryButton:
            drag_ = modified ? Drag::Rotate : Drag::Pan;
            break;
        default:
            drag_ = Drag::None;
            break;
    }
    lastPointer_ = {x, y};
}

void OrbitControls::pointerMove(double x, double y) {
    if (!isMouseDrag(drag_)) {
        return;
    }
    const double dx = x - lastPointer_.x;
    const double dy = y - lastPointer_.y;
    // The drag keeps following the pointer while disabled, so re-enabling does not jump.
    lastPointer_ = {x, y};
    if (!enabled_ || (dx == 0.0 && dy == 0.0)) {
        return;
    }
    switch (drag_) {
        case Drag::Rotate:
            rotateBy(dx, dy);
            break;
        case Drag::Pan:
            panBy(dx, dy);
            break;
        case Drag::Dolly:
            if (dy == 0.0) {
                return;
            }
            // One step per event, whatever the distance: down goes farther, up comes nearer.
            scale_ = dy > 0.0 ? scale_ / kZoomStep : scale_ * kZoomStep;
            break;
        default:
            return;
    }
    update();
}

void OrbitControls::pointerUp(int button) {
    heldButtons_ &= ~buttonBit(button);
    if (heldButtons_ == 0 && isMouseDrag(drag_)) {
        drag_ = Drag::None;
    }
}

void OrbitControls::pointerCancel() {
    heldButtons_ = 0;
    if (isMouseDrag(drag_)) {
        drag_ = Drag::None;
    }
}

void OrbitControls::wheel(double deltaY) {
    if (!enabled_ || (drag_ != Drag::None && drag_ != Drag::Rotate) || deltaY == 0.0) {
        return;
    }
    scale_ = deltaY < 0.0 ? scale_ * kZoomStep : scale_ / kZoomStep;
    update();
}

void OrbitControls::startTouch(std::span<const TouchPoint> points) {
    touchIds_ = sortedIds(points);
    if (points.size() == 1) {
        drag_ = Drag::TouchRotate;
        lastPointer_ = {points[0].x, points[0].y};
    } else if (points.size() == 2) {
        drag_ = Drag::TouchDollyPan;
        const auto [a, b] = twoFingers(points);
        lastTouchMid_ = (a + b) * 0.5;
        lastTouchSpread_ = glm::length(b - a);
    } else {
        // Three fingers or more do nothing until the count drops again.
        drag_ = Drag::None;
    }
}

void OrbitControls::touch(std::span<const TouchPoint> points) {
    if (points.empty()) {
        if (isTouchDrag(drag_)) {
            drag_ = Drag::None;
        }
        touchIds_.clear();
        return;
    }
    if (isMouseDrag(drag_)) {
        return;
    }
    if (sortedIds(points) != touchIds_) {
        // A new gesture needs the controls enabled; one already under way follows the fingers.
        if (enabled_ || !touchIds_.empty()) {
            startTouch(points);
        }
        return;
    }

    bool changed = false;
    if (drag_ == Drag::TouchRotate) {
        const glm::dvec2 p{points[0].x, points[0].y};
        const glm::dvec2 d = p - lastPointer_;
        lastPointer_ = p;
        if (enabled_ && (d.x != 0.0 || d.y != 0.0)) {
            rotateBy(d.x, d.y);
            changed = true;
        }
    } else if (drag_ == Drag::TouchDollyPan) {
        const auto [a, b] = twoFingers(points);
        const glm::dvec2 mid = (a + b) * 0.5;
        const double spread = glm::length(b - a);
        const glm::dvec2 d = mid - lastTouchMid_;
        const double previousSpread = lastTouchSpread_;
        lastTouchMid_ = mid;
        lastTouchSpread_ = spread;
        if (enabled_) {
            // Fingers on one spot have no ratio; skipping the step avoids a zero or infinite scale.
            if (spread > 0.0 && previousSpread > 0.0 && spread != previousSpread) {
                scale_ /= spread / previousSpread;
                changed = true;
            }
            if (d.x != 0.0 || d.y != 0.0) {
                panBy(d.x, d.y);
                changed = true;
            }
        }
    }
    if (changed) {
        update();
    }
}

}  // namespace ridgemere
