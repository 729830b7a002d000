#include "editor/viewport/camera/CameraRig.h"

namespace ridgemere {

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
    camera_->position = creationPosition(geometrySize);
    saveView();
}

void CameraRig::reset() {
    controls_.setTarget(saved_.target);
    camera_->position = saved_.position;
    camera_->quaternion = saved_.orientation;
    camera_->zoom = saved_.zoom;
}

void CameraRig::saveView() {
    saved_.position = camera_->position;
    saved_.orientation = camera_->quaternion;
    saved_.zoom = camera_->zoom;
    saved_.target = controls_.target();
}

}  // namespace ridgemere
