#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editor/scene/Camera.h"
#include "editor/scene/Object3D.h"

class QWidget;

namespace ridgemere {

class Renderer;
class RenderContext;

// Called once per frame with the context and the seconds since the previous frame.
using FrameCallback = std::function<void(RenderContext& context, double seconds)>;
// Undoes what returned it. Calling it more than once, or after its source is gone, is harmless.
using Remover = std::function<void()>;
using Restorer = std::function<void()>;

// The viewport's measured on-screen rectangle, in logical pixels.
struct ViewportRect {
    double width = 0;
    double height = 0;
    double left = 0;
    double top = 0;
};

// What the viewport offers its content: the renderer, the drawing surface, the root scene,
// the current camera, the measured size and pixel ratio, the per-frame callbacks and frame
// requests. Free of Qt and OpenGL, so that content and its tests can run without either.
//
// Frames are drawn on demand: whatever changes what the picture shows asks for a frame with
// requestFrame(), and a callback that animates (a damped camera, a spinning placeholder, a
// stroke held still) asks again from each frame for as long as it moves. At rest nothing asks
// and nothing is drawn.
class RenderContext {
  public:
    explicit RenderContext(std::shared_ptr<Scene> scene);
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // The root scene: always drawn, never replaced (import replaces its children).
    Scene& scene() const { return *scene_; }
    const std::shared_ptr<Scene>& sceneRoot() const { return scene_; }

    // nullptr until the viewport has made its renderer (or when it cannot).
    Renderer* renderer() const { return renderer_; }
    void setRenderer(Renderer* renderer) { renderer_ = renderer; }

    // The widget the image is shown in; pointer positions are taken relative to it. nullptr
    // without a widget.
    QWidget* surface() const { return surface_; }
    void setSurface(QWidget* surface) { surface_ = surface; }

    // The camera the scene is drawn through; the standby camera until content makes its own
    // current. Never null.
    const std::shared_ptr<PerspectiveCamera>& camera() const { return current_; }
    // Vertical field of view 75°, planes 0.1 and 1000, at (0, 0, 5) looking at the origin.
    const std::shared_ptr<PerspectiveCamera>& standbyCamera() const { return standby_; }

    // Makes the camera current (taking the displayed aspect ratio) and returns the operation
    // that makes the previously current camera current again.
    [[nodiscard]] Restorer makeCurrent(std::shared_ptr<PerspectiveCamera> camera);

    ViewportRect size() const { return size_; }
    // A new measured size: the current camera takes the new aspect ratio.
    void setSize(const ViewportRect& size);
    double pixelRatio() const { return pixelRatio_; }
    void setPixelRatio(double ratio) { pixelRatio_ = ratio; }

    // Registers a per-frame callback. Callbacks run in ascending priority and, at equal
    // priority, in the order of registration; the camera controls use −1, everything else 0.
    // One registered during a frame first runs in the next frame; one removed during a frame
    // does not run again, not even later in that frame.
    [[nodiscard]] Remover onFrame(FrameCallback callback, int priority = 0);
    std::size_t callbackCount() const;

    // Runs every callback once. A callback that throws is reported (once) and the others
    // still run. The frame answers every request made before it; requests made by the
    // callbacks ask for the next one.
    void runFrame(double seconds);

    // Asks for a frame. Every request made before the frame is drawn is answered by that one
    // frame. Cheap: call it whenever something the picture shows may have changed.
    void requestFrame();
    bool frameRequested() const { return frameRequested_; }
    // Told once per requested frame, when its first request comes; the viewport schedules the
    // frame from here.
    void setFrameScheduler(std::function<void()> schedule) { schedule_ = std::move(schedule); }

  private:
    struct Entry;
    struct Callbacks;

    std::shared_ptr<Scene> scene_;
    Renderer* renderer_ = nullptr;
    QWidget* surface_ = nullptr;
    std::shared_ptr<PerspectiveCamera> standby_;
    std::shared_ptr<PerspectiveCamera> current_;
    ViewportRect size_;
    double pixelRatio_ = 1.0;
    bool frameRequested_ = false;
    std::function<void()> schedule_;
    std::shared_ptr<Callbacks> callbacks_;
    std::shared_ptr<RenderContext*> self_;  // lets restorers notice that the context is gone
};

}  // namespace ridgemere
