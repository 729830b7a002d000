#include "editor/viewport/content/SceneCamera.h"

#include <QWidget>

#include "editor/viewport/camera/OrbitControlsEvents.h"

namespace ridgemere {

SceneCamera::SceneCamera(SettingsStore& settings, ContentContext& content)
    : rig_(settings.state().geometrySize), render_(content.render()) {
    followSize(content.render().size());
    restoreCamera_ = content.makeCurrent(rig_.camera());
    // The size is checked each frame: the controls' speeds depend on the height, and the
    // camera keeps its aspect even while another camera is current.
    // While the camera moves (a drag, or the damping after it) each frame asks for the next.
    removeUpdate_ = content.onFrame(
        [this](RenderContext& render, double) {
            followSize(render.size());
            if (rig_.update()) {
                render.requestFrame();
            }
        },
        kControlsPriority);
    sizeSubscription_ = settings.observe(&SettingsState::geometrySize,
                                         [this](double size) { rig_.onGeometrySizeChanged(size); });

    if (QWidget* surface = content.render().surface()) {
        surface->setAttribute(Qt::WA_AcceptTouchEvents);
        controlEvents_ = std::make_unique<OrbitControlsEvents>(rig_.controls(), surface);
    }
}

void SceneCamera::reset() {
    rig_.reset();
    render_.requestFrame();
}

SceneCamera::~SceneCamera() {
    controlEvents_.reset();
    if (removeUpdate_) {
        removeUpdate_();
    }
    if (restoreCamera_) {
        restoreCamera_();
    }
}

void SceneCamera::followSize(const ViewportRect& size) {
    if (size.width != size_.width || size.height != size_.height) {
        size_ = size;
        rig_.setViewportSize(size.width, size.height);
    }
}

}  // namespace ridgemere
