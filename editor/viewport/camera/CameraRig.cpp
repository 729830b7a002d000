/*
 * Moves one perspective camera between the terrain's view and framed scenes, and keeps the view
 * that reset returns to. The camera is shared with the orbit controls, so position and target are
 * written here and the controls carry on from them. Every deliberate change of view ends in
 * saveView, while framing first sets aside both the live terrain view and its saved one for
 * unframe to put back.
 */
#include "editor/viewport/camera/CameraRig.h"

#include "editor/viewport/camera/Framing.h"

namespace ridgemere {

// controls_ receives camera_, so camera_ has to stay declared before it in the class.
CameraRig::CameraRig(double geometrySize)
    : camera_(std::make_shared<PerspectiveCamera>(kFieldOfView, 1.0f, kNear, kFar)),
      controls_(camera_),
      geometrySize_(geometrySize) {
    camera_->name = "camera";
    camera_->zoom = 1.0f;
    camera_->position = creationPosition(geometrySize);
    saveView();
}

glm::vec3 CameraRig::creationPosition(double geometrySize) {
    const float half = static_cast<float>(geometrySize / 2.0);
    return {half, kHeight, half};
}

void CameraRig::setViewportSize(double width, double height) {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes.
    if (!(width > 0.0) || !(height > 0.0)) {
        return;
    }
    camera_->aspect = static_cast<float>(width / height);
    controls_.setViewportHeight(height);
}

void CameraRig::onGeometrySizeChanged(double geometrySize) {
    if (geometrySize == geometrySize_) {
        return;
    }
    geometrySize_ = geometrySize;
    // Comes before the new position is set, because it ends in reset, which would overwrite that
    // position. For a size of 1024 the camera then goes to (512, 512, 512).
    unframe();
    camera_->position = creationPosition(geometrySize);
    saveView();
}

void CameraRig::frame(const glm::dvec3& min, const glm::dvec3& max) {
    // Taken before the target and the position change, since the framed view keeps this direction.
    const glm::dvec3 looking = glm::dvec3(controls_.target()) - glm::dvec3(camera_->position);
    const Framing f = frameBox(min, max, looking, camera_->fov, camera_->aspect);
    // Only the first framing records the terrain. Framing a second scene straight after would
    // otherwise store the first scene's view as the terrain's.
    if (!framed_) {
        terrainView_ = currentView();
        terrainSaved_ = saved_;
    }
    framed_ = true;
    controls_.setTarget(f.target);
    camera_->position = glm::vec3(f.position);
    camera_->lookAt(glm::vec3(f.target));
    setDepthAndDolly(static_cast<float>(f.near), static_cast<float>(f.far), f.minDistance,
                     f.maxDistance);
    saveView();
}

void CameraRig::unframe() {
    if (!framed_) {
        return;
    }
    framed_ = false;
    // reset() reads saved_, so the live terrain view is lent to it for one call; afterwards the
    // terrain's own saved view takes its place, and the reset key works as before framing.
    saved_ = terrainView_;
    reset();
    saved_ = terrainSaved_;
}

void CameraRig::setDepthAndDolly(float near, float far, double minDistance, double maxDistance) {
    camera_->near = near;
    camera_->far = far;
    controls_.setDistanceLimits(minDistance, maxDistance);
}

void CameraRig::reset() {
    controls_.setTarget(saved_.target);
    camera_->position = saved_.position;
    camera_->quaternion = saved_.orientation;
    camera_->zoom = saved_.zoom;
    setDepthAndDolly(saved_.near, saved_.far, saved_.minDistance, saved_.maxDistance);
    // The view is whole at once, and stays: the saved pose looks along −Z from high above, at
    // sky alone, for as long as the chisel keeps the controls off, and the remains of an earlier
    // glide would carry the view away again.
    controls_.stop();
    controls_.aim();
}

CameraRig::SavedView CameraRig::currentView() const {
    SavedView view;
    view.position = camera_->position;
    view.orientation = camera_->quaternion;
    view.zoom = camera_->zoom;
    view.target = controls_.target();
    view.near = camera_->near;
    view.far = camera_->far;
    view.minDistance = controls_.minDistance();
    view.maxDistance = controls_.maxDistance();
    return view;
}

void CameraRig::saveView() {
    saved_ = currentView();
}

}  // namespace ridgemere
