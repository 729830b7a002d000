#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/viewport/scene/Camera.h"
#include "editor/viewport/scene/Object3D.h"

class QWidget;

namespace ridgemere {

// What the viewport offers the 3D content that it hosts. All calls happen on the UI thread.
//
// While the content waits for a resource (waitFor without its ready), the host stops the
// content's frame callbacks, hides its declared objects, draws through the camera that was
// current before the content's own and shows its loading placeholder; at the last ready all of
// that comes back as it was. Objects the content adds to the scene root without declaring them
// (the terrain chunks) stay visible throughout.
class ContentHost {
  public:
    using FrameCallback = std::function<void(double deltaSeconds)>;
    using ResizeCallback = std::function<void(double width, double height)>;
    // Undoes what the call that returned it did; running it twice is harmless.
    using Undo = std::function<void()>;

    virtual ~ContentHost() = default;

    // Runs once per frame before drawing, in ascending priority, then in registration order.
    virtual Undo addFrameCallback(FrameCallback callback, int priority) = 0;

    // Draws through the camera from now on; the Undo brings back the camera current before.
    virtual Undo makeCurrent(std::shared_ptr<PerspectiveCamera> camera) = 0;

    // The content cannot be shown until every resource it waits for is ready. Resources are
    // named by the content ("matcap:/assets/…"); waiting twice for one name needs one ready.
    virtual void waitFor(std::string_view resource) = 0;
    virtual void ready(std::string_view resource) = 0;

    // An object the host hides while the content waits; the content adds it to the scene.
    virtual void declareObject(std::shared_ptr<Object3D> object) = 0;

    // The viewport's layout size in logical pixels (before render scaling), and its changes.
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual Undo onResize(ResizeCallback callback) = 0;

    // The drawing surface, for pointer, wheel and touch input, and the owner of the content's
    // hotkeys; null where there is no widget (tests), and then no input is watched.
    virtual QWidget* surface() const = 0;
};

}  // namespace ridgemere
