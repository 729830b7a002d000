#pragma once

#include <memory>

#include <QPointer>

#include "editor/state/Stores.h"
#include "editor/viewport/camera/CameraRig.h"
#include "editor/viewport/content/ContentHost.h"

namespace ridgemere {

class HotkeyBinding;
class OrbitControlsEvents;

// The camera member of the scene: the CameraRig made the viewport's current camera, its
// controls stepped each frame at priority −1, its aspect kept to the viewport's, moved on
// every change of geometrySize, reset by the hotkey "r", and steered by the surface's mouse,
// wheel and touch input.
class SceneCamera {
  public:
    static constexpr int kControlsPriority = -1;

    SceneCamera(SettingsStore& settings, ContentHost& host);
    ~SceneCamera();
    SceneCamera(const SceneCamera&) = delete;
    SceneCamera& operator=(const SceneCamera&) = delete;

    CameraRig& rig() { return rig_; }
    const CameraRig& rig() const { return rig_; }

  private:
    CameraRig rig_;
    ContentHost::Undo restoreCamera_;
    ContentHost::Undo removeUpdate_;
    ContentHost::Undo removeResize_;
    Subscription sizeSubscription_;
    std::unique_ptr<OrbitControlsEvents> controlEvents_;
    QPointer<HotkeyBinding> resetKey_;
};

}  // namespace ridgemere
