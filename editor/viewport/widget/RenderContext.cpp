/*
 * Holds the scene, the current camera and the per-frame callbacks, and decides when a frame is
 * asked for. Changes of camera or size call requestFrame(), which passes on one request until
 * runFrame() starts; runFrame() then calls the callbacks in priority order. The operations
 * returned by makeCurrent() and onFrame() hold weak references, so running them after the context
 * is gone does nothing.
 */
#include "editor/viewport/widget/RenderContext.h"

#include <algorithm>
#include <exception>

#include "editor/base/Log.h"
#include "editor/viewport/widget/RenderSize.h"

namespace ridgemere {

struct RenderContext::Entry {
    std::uint64_t id;
    int priority;
    FrameCallback callback;
    // Cleared on removal, so a snapshot still holding the entry skips it within the same frame.
    bool active = true;
    // Limits the error log to one line per callback, however many frames it fails in.
    bool reported = false;
};

struct RenderContext::Callbacks {
    std::vector<std::shared_ptr<Entry>> entries;  // sorted by priority, then registration
    std::uint64_t lastId = 0;
};

RenderContext::RenderContext(std::shared_ptr<Scene> scene)
    : scene_(scene ? std::move(scene) : std::make_shared<Scene>()),
      standby_(std::make_shared<PerspectiveCamera>(75.0f, 1.0f, 0.1f, 1000.0f)),
      current_(standby_),
      callbacks_(std::make_shared<Callbacks>()),
      self_(std::make_shared<RenderContext*>(this)) {
    standby_->name = "standby camera";
    standby_->position = {0, 0, 5};
    standby_->lookAt({0, 0, 0});
}

RenderContext::~RenderContext() = default;

Restorer RenderContext::makeCurrent(std::shared_ptr<PerspectiveCamera> camera) {
    if (!camera) {
        return [] {};
    }
    auto previous = current_;
    current_ = std::move(camera);
    // The camera may have missed size changes while it was not current.
    current_->aspect = static_cast<float>(displayAspect(size_.width, size_.height));
    requestFrame();
    return [weak = std::weak_ptr<RenderContext*>(self_), previous] {
        if (auto self = weak.lock()) {
            RenderContext& context = **self;
            // Puts back the earlier camera whatever is current now, so nested claims must be
            // undone last first.
            context.current_ = previous;
            context.current_->aspect =
                static_cast<float>(displayAspect(context.size_.width, context.size_.height));
            context.requestFrame();
        }
    };
}

void RenderContext::setSize(const ViewportRect& size) {
    if (size.width != size_.width || size.height != size_.height || size.left != size_.left ||
        size.top != size_.top) {
        requestFrame();
    }
    size_ = size;
    // An empty viewport has no usable proportions, so the camera keeps its last aspect.
    if (size.width > 0 && size.height > 0) {
        current_->aspect = static_cast<float>(displayAspect(size.width, size.height));
    }
}

Remover RenderContext::onFrame(FrameCallback callback, int priority) {
    auto entry =
        std::make_shared<Entry>(Entry{++callbacks_->lastId, priority, std::move(callback)});
    auto& entries = callbacks_->entries;
    // After every entry of the same or a lower priority: registration order within a priority.
    const auto at = std::upper_bound(entries.begin(), entries.end(), priority,
                                     [](int p, const auto& e) { return p < e->priority; });
    // With priorities 0, 0 and 5 registered, another 0 goes in before the 5.
    entries.insert(at, entry);
    return [weak = std::weak_ptr<Callbacks>(callbacks_), id = entry->id] {
        auto callbacks = weak.lock();
        if (!callbacks) {
            return;
        }
        auto& list = callbacks->entries;
        const auto it =
            std::find_if(list.begin(), list.end(), [id](const auto& e) { return e->id == id; });
        // A second call finds no such id and changes nothing.
        if (it != list.end()) {
            (*it)->active = false;
            list.erase(it);
        }
    };
}

std::size_t RenderContext::callbackCount() const {
    return callbacks_->entries.size();
}

void RenderContext::requestFrame() {
    // Requests made before the next frame merge into one call of schedule_.
    if (frameRequested_) {
        return;
    }
    frameRequested_ = true;
    if (schedule_) {
        schedule_();
    }
}

void RenderContext::runFrame(double seconds) {
    // Cleared before the callbacks run, so a request made by one of them schedules the following
    // frame. Clearing it afterwards would lose that request and stop animations.
    frameRequested_ = false;
    // A snapshot: callbacks may register or remove callbacks while they run.
    const auto snapshot = callbacks_->entries;
    // A callback registered during this loop first runs in the next frame. One that throws a
    // standard exception stays registered, and the rest still run.
    for (const auto& entry : snapshot) {
        if (!entry->active) {
            continue;
        }
        try {
            entry->callback(*this, seconds);
        } catch (const std::exception& error) {
            if (!entry->reported) {
                entry->reported = true;
                logError(std::string("a per-frame callback failed: ") + error.what());
            }
        }
    }
}

}  // namespace ridgemere
