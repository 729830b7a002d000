#pragma once

#include <memory>

#include "editor/document/EditorStores.h"
#include "editor/viewport/camera/CameraRig.h"
#include "editor/viewport/widget/ContentSlot.h"

namespace ridgemere {

class OrbitControlsEvents;

// The camera member of the scene: the CameraRig made the viewport's current camera, its
// controls stepped each frame at priority −1, its aspect and speeds kept to the viewport's
// size, moved on every change of geometrySize, and steered by the drawing surface's mouse, wheel
// and touch input. Asks for frames while it moves.
class SceneCamera {
  public:
    static constexpr int kControlsPriority = -1;

    SceneCamera(SettingsStore& settings, ContentContext& content);
    ~SceneCamera();
    SceneCamera(const SceneCamera&) = delete;
    SceneCamera& operator=(const SceneCamera&) = delete;

    CameraRig& rig() { return rig_; }
    const CameraRig& rig() const { return rig_; }
    // Back to the view of the current terrain size.
    void reset();

  private:
    void followSize(const ViewportRect& size);

    CameraRig rig_;
    RenderContext& render_;
    ViewportRect size_;
    Restorer restoreCamera_;
    Remover removeUpdate_;
    Subscription sizeSubscription_;
    std::unique_ptr<OrbitControlsEvents> controlEvents_;
};

}  // namespace ridgemere
