#include "editor/viewport/content/SceneCamera.h"

#include <QWidget>

#include "editor/ui/HotkeyBinding.h"
#include "editor/viewport/camera/OrbitControlsEvents.h"

namespace ridgemere {

SceneCamera::SceneCamera(SettingsStore& settings, ContentHost& host)
    : rig_(settings.state().geometrySize) {
    rig_.setViewportSize(host.width(), host.height());
    restoreCamera_ = host.makeCurrent(rig_.camera());
    removeResize_ =
        host.onResize([this](double width, double height) { rig_.setViewportSize(width, height); });
    removeUpdate_ = host.addFrameCallback([this](double) { rig_.update(); }, kControlsPriority);
    sizeSubscription_ = settings.observe(&SettingsState::geometrySize,
                                         [this](double size) { rig_.onGeometrySizeChanged(size); });

    if (QWidget* surface = host.surface()) {
        surface->setAttribute(Qt::WA_AcceptTouchEvents);
        controlEvents_ = std::make_unique<OrbitControlsEvents>(rig_.controls(), surface);
        resetKey_ = new HotkeyBinding(surface, QStringLiteral("r"), [this] { rig_.reset(); });
    }
}

SceneCamera::~SceneCamera() {
    delete resetKey_.data();
    controlEvents_.reset();
    for (auto* undo : {&removeUpdate_, &removeResize_, &restoreCamera_}) {
        if (*undo) {
            (*undo)();
        }
    }
}

}  // namespace ridgemere
