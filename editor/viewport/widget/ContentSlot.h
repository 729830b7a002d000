#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/viewport/widget/LoadingPlaceholder.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {

class ContentContext;

// A piece of the viewport's 3D content, such as the GeometryScene's terrain, camera rig,
// chisel, lights and sky and size label. It works only through the ContentContext, which lets
// the slot stand it down while it waits for a resource.
class ViewportContent {
  public:
    virtual ~ViewportContent() = default;
    // Builds the content: adds objects to the root scene (declaring those to hide while
    // waiting), registers per-frame callbacks, makes its camera current, starts loading.
    virtual void mount(ContentContext& context) = 0;
    // Takes the content down. Callbacks and waits made through the context end by themselves.
    virtual void unmount(ContentContext& context) { (void)context; }
};

// The content's claim on a resource that is still loading. ready() ends the wait; so does
// dropping the handle (the content gives up waiting). Move-only.
class ResourceWait {
  public:
    ResourceWait() = default;
    ResourceWait(ResourceWait&& other) noexcept;
    ResourceWait& operator=(ResourceWait&& other) noexcept;
    ResourceWait(const ResourceWait&) = delete;
    ResourceWait& operator=(const ResourceWait&) = delete;
    ~ResourceWait();

    void ready();
    bool pending() const;

  private:
    friend class ContentSlot;
    struct Shared;
    ResourceWait(std::weak_ptr<Shared> slot, std::uint64_t id) : slot_(std::move(slot)), id_(id) {}
    std::weak_ptr<Shared> slot_;
    std::uint64_t id_ = 0;
};

// What a mounted piece of content may do. Everything here follows the slot's waiting state.
class ContentContext {
  public:
    virtual ~ContentContext() = default;
    virtual RenderContext& render() = 0;
    // A per-frame callback that does not run while the slot waits.
    [[nodiscard]] virtual Remover onFrame(FrameCallback callback, int priority = 0) = 0;
    // An object of the content that is hidden while the slot waits and shown again (with the
    // visibility it had) afterwards. Objects the content adds to the scene without declaring
    // them stay as they are.
    virtual void declare(std::shared_ptr<Object3D> object) = 0;
    virtual void undeclare(const Object3D* object) = 0;
    // The content cannot be shown until this resource is ready.
    [[nodiscard]] virtual ResourceWait waitFor(std::string resource) = 0;
    // Makes the content's camera current, though only once the slot is not waiting; the
    // returned operation gives up the claim.
    [[nodiscard]] virtual Restorer makeCurrent(std::shared_ptr<PerspectiveCamera> camera) = 0;
};

// Shows the mounted content when nothing it waits for is pending, and the loading
// placeholder otherwise (also while there is no content). While waiting, the content's
// per-frame callbacks stop, its declared objects are hidden, the camera that was current
// before the content's (the standby camera) is current and the placeholder shows; when ready,
// the placeholder goes and everything comes back, the content's camera untouched.
class ContentSlot {
  public:
    explicit ContentSlot(RenderContext& context, std::function<double()> random = {});
    ~ContentSlot();
    ContentSlot(const ContentSlot&) = delete;
    ContentSlot& operator=(const ContentSlot&) = delete;

    // Unmounts the current content, if any, and mounts this one (nullptr: none).
    void setContent(std::shared_ptr<ViewportContent> content);
    const std::shared_ptr<ViewportContent>& content() const;

    bool waiting() const;
    // Names of the resources waited for, in the order the waits began.
    std::vector<std::string> pendingResources() const;
    const LoadingPlaceholder& placeholder() const;

  private:
    friend class ResourceWait;
    std::shared_ptr<ResourceWait::Shared> shared_;
};

}  // namespace ridgemere
