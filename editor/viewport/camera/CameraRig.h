#pragma once

#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "editor/scene/Camera.h"
#include "editor/viewport/camera/OrbitControls.h"

namespace ridgemere {

// The viewport's perspective camera and the orbit controls that move it, plus the view that the
// reset key returns to. Constructing the rig is mounting it: the camera takes its creation
// place and that pose is saved before the controls first aim it.
class CameraRig {
  public:
    static constexpr float kFieldOfView = 50.0f;  // vertical, degrees
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 102400.0f;
    static constexpr float kHeight = 512.0f;

    struct SavedView {
        glm::vec3 position{0.0f};
        glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
        float zoom = 1.0f;
        glm::dvec3 target{0.0};
        float near = kNear;
        float far = kFar;
        double minDistance = OrbitControls::kMinDistance;
        double maxDistance = OrbitControls::kMaxDistance;
    };

    explicit CameraRig(double geometrySize);

    // (size / 2, 512, size / 2): above the terrain's +X +Z corner.
    static glm::vec3 creationPosition(double geometrySize);

    const std::shared_ptr<PerspectiveCamera>& camera() const { return camera_; }
    OrbitControls& controls() { return controls_; }
    const OrbitControls& controls() const { return controls_; }
    const SavedView& savedView() const { return saved_; }
    double geometrySize() const { return geometrySize_; }

    // The viewport's layout size (before render scaling). An empty viewport keeps the last aspect.
    void setViewportSize(double width, double height);

    // Per frame, before the chisel update: the controls step only while enabled.
    bool update() { return controls_.update(); }

    // Moves the camera to the new creation place, keeps the target and saves that view.
    // The same size again changes nothing. After a framed scene the terrain's own view returns:
    // its target, depth range and dolly limits.
    void onGeometrySizeChanged(double geometrySize);

    // Shows the box [min, max] whole (an imported scene): the camera keeps its viewing direction,
    // aims at the box's centre and backs off until the box fits; the depth range and the dolly
    // limits follow the box's size. That view is saved as the one reset returns to.
    void frame(const glm::dvec3& min, const glm::dvec3& max);
    // Back from framed scenes to the terrain: the view, the depth range, the dolly limits and
    // the saved view as they were before the first framing. Nothing when no scene is framed.
    void unframe();
    bool framed() const { return framed_; }

    // Restores the saved target, position, zoom, depth range and dolly limits, drops any
    // pending glide, and aims the camera at the target from the fixed elevation at once,
    // whether or not the controls are enabled.
    void reset();

  private:
    void saveView();
    SavedView currentView() const;
    void setDepthAndDolly(float near, float far, double minDistance, double maxDistance);

    std::shared_ptr<PerspectiveCamera> camera_;
    OrbitControls controls_;
    SavedView saved_;
    SavedView terrainView_;   // while framed: the terrain's pose, depth and limits
    SavedView terrainSaved_;  // while framed: the terrain's saved view
    double geometrySize_;
    bool framed_ = false;  // showing a framed scene rather than the terrain
};

}  // namespace ridgemere
