/*
 * Switches the viewport between mounted content and a loading placeholder. State sits in one
 * Shared object, which is also the context the content works through; wait handles and callbacks
 * refer to it weakly and so may outlive the slot. Changes to the content or its waits lead to
 * update(), which compares waiting() with the state last applied and acts on the difference. While
 * mount or unmount runs, update() is held back, so the scene sees only the end result.
 */
#include "editor/viewport/widget/ContentSlot.h"

#include <algorithm>

namespace ridgemere {

struct ResourceWait::Shared : ContentContext, std::enable_shared_from_this<Shared> {
    struct Wait {
        std::uint64_t id;
        std::string resource;
    };
    struct Declared {
        std::weak_ptr<Object3D> object;
        bool visible;  // as the content left it, restored when the slot stops waiting
    };

    Shared(RenderContext& context, std::function<double()> random)
        : context(context), placeholder(std::move(random)) {}

    RenderContext& context;
    LoadingPlaceholder placeholder;
    std::shared_ptr<ViewportContent> content;
    std::vector<Wait> waits;
    // The first wait gets id 1, which leaves 0 to mean no wait in a ResourceWait.
    std::uint64_t lastWaitId = 0;
    std::vector<Declared> declared;
    std::vector<Remover> contentCallbacks;
    // The camera the content has claimed; it is current in the render context only while the slot
    // is not standing down.
    std::shared_ptr<PerspectiveCamera> contentCamera;
    // Set while the content's camera is applied; running it brings back the camera from before.
    Restorer beforeContentCamera;
    bool standingDown = false;  // the state applied to the scene
    bool mounting = false;

    bool waiting() const { return !content || !waits.empty(); }

    // Brings the scene, the placeholder and the camera in line with waiting().
    void update() {
        if (mounting) {
            return;
        }
        const bool wait = waiting();
        // Acts on the change only. Repeating this while already standing down would record the
        // hidden state as the object's own visibility.
        if (wait && !standingDown) {
            standingDown = true;
            for (auto& d : declared) {
                if (auto object = d.object.lock()) {
                    d.visible = object->visible;
                    object->visible = false;
                }
            }
            placeholder.show(context);
        } else if (!wait && standingDown) {
            standingDown = false;
            placeholder.hide();
            for (auto& d : declared) {
                if (auto object = d.object.lock()) {
                    object->visible = d.visible;
                }
            }
            context.requestFrame();
        }
        // Runs even without a change of state, since the claimed camera may have been cleared.
        applyCamera();
    }

    void applyCamera() {
        const bool contentShown = !standingDown && contentCamera;
        if (contentShown) {
            if (context.camera() != contentCamera) {
                Restorer restore = context.makeCurrent(contentCamera);
                // Keeps the first restorer. If the content goes from camera A to camera B, the
                // restorer from B would lead back to A, not to the camera before the content.
                if (!beforeContentCamera) {
                    beforeContentCamera = std::move(restore);
                }
            }
        } else if (beforeContentCamera) {
            Restorer restore = std::move(beforeContentCamera);
            // Cleared explicitly because a moved-from restorer need not be empty, and the test
            // above relies on it.
            beforeContentCamera = nullptr;
            restore();
        }
    }

    void endWait(std::uint64_t id) {
        const auto it =
            std::find_if(waits.begin(), waits.end(), [id](const Wait& w) { return w.id == id; });
        // An id can be gone already, as unmounting clears the waits while handles may live on.
        if (it != waits.end()) {
            waits.erase(it);
            update();
        }
    }

    void unmountContent() {
        if (!content) {
            return;
        }
        // Waits that the content ends during its own unmount must not bring the scene back for a
        // moment.
        mounting = true;
        content->unmount(*this);
        mounting = false;
        for (auto& remove : contentCallbacks) {
            remove();
        }
        contentCallbacks.clear();
        waits.clear();
        // Visibility is given back before the list is cleared, since the list holds the only
        // record of it.
        for (auto& d : declared) {
            if (auto object = d.object.lock(); object && standingDown) {
                object->visible = d.visible;
            }
        }
        declared.clear();
        contentCamera = nullptr;
        content = nullptr;
        // With no content left this counts as waiting, so the placeholder shows and the earlier
        // camera returns.
        update();
    }

    // ContentContext
    RenderContext& render() override { return context; }

    Remover onFrame(FrameCallback callback, int priority) override {
        // The wrapper tests standingDown on each frame, so waiting needs no re-registration. The
        // remover is also kept here, so unmounting ends callbacks the content did not remove;
        // removing twice does no harm.
        Remover remove = context.onFrame(
            [weak = weak_from_this(), callback = std::move(callback)](RenderContext& c,
                                                                      double seconds) {
                auto self = weak.lock();
                if (self && !self->standingDown) {
                    callback(c, seconds);
                }
            },
            priority);
        contentCallbacks.push_back(remove);
        return remove;
    }

    void declare(std::shared_ptr<Object3D> object) override {
        if (!object) {
            return;
        }
        for (const auto& d : declared) {
            if (d.object.lock() == object) {
                return;
            }
        }
        // Visibility is recorded before hiding, so an object declared during a wait comes back as
        // it was. A second declaration is ignored above, as it would record the hidden state.
        declared.push_back({object, object->visible});
        if (standingDown) {
            object->visible = false;
        }
    }

    void undeclare(const Object3D* object) override {
        const auto it = std::find_if(declared.begin(), declared.end(), [object](const auto& d) {
            return d.object.lock().get() == object;
        });
        if (it == declared.end()) {
            return;
        }
        // The object leaves the slot's control, so it must not stay hidden by it.
        if (auto o = it->object.lock(); o && standingDown) {
            o->visible = it->visible;
        }
        declared.erase(it);
    }

    ResourceWait waitFor(std::string resource) override {
        const std::uint64_t id = ++lastWaitId;
        waits.push_back({id, std::move(resource)});
        // Outside mount this can stand the content down at once, before the caller has the handle.
        update();
        return ResourceWait(weak_from_this(), id);
    }

    Restorer makeCurrent(std::shared_ptr<PerspectiveCamera> camera) override {
        auto previous = contentCamera;
        contentCamera = camera;
        applyCamera();
        return [weak = weak_from_this(), camera, previous] {
            auto self = weak.lock();
            // Gives up the claim only if it is still the latest. After claims on A and then B,
            // releasing A changes nothing.
            if (self && self->contentCamera == camera) {
                self->contentCamera = previous;
                self->applyCamera();
            }
        };
    }
};

ResourceWait::ResourceWait(ResourceWait&& other) noexcept
    : slot_(std::move(other.slot_)), id_(std::exchange(other.id_, 0)) {}

ResourceWait& ResourceWait::operator=(ResourceWait&& other) noexcept {
    if (this != &other) {
        // The wait held so far ends first; otherwise it would stay listed with no handle able to
        // end it.
        ready();
        slot_ = std::move(other.slot_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ResourceWait::~ResourceWait() {
    ready();
}

void ResourceWait::ready() {
    if (id_ == 0) {
        return;
    }
    // The id is cleared before the slot is told, so a further call finds nothing to do.
    const std::uint64_t id = std::exchange(id_, 0);
    if (auto slot = slot_.lock()) {
        slot->endWait(id);
    }
    slot_.reset();
}

bool ResourceWait::pending() const {
    auto slot = slot_.lock();
    return slot && id_ != 0 &&
           std::any_of(slot->waits.begin(), slot->waits.end(),
                       [this](const auto& w) { return w.id == id_; });
}

ContentSlot::ContentSlot(RenderContext& context, std::function<double()> random)
    : shared_(std::make_shared<ResourceWait::Shared>(context, std::move(random))) {
    // There is no content yet, so this shows the placeholder right away.
    shared_->update();
}

ContentSlot::~ContentSlot() {
    shared_->unmountContent();
    // Must follow the unmount, which ends by showing the placeholder.
    shared_->placeholder.hide();
}

void ContentSlot::setContent(std::shared_ptr<ViewportContent> content) {
    shared_->unmountContent();
    if (!content) {
        return;
    }
    shared_->content = std::move(content);
    shared_->mounting = true;
    try {
        shared_->content->mount(*shared_);
    } catch (...) {
        shared_->mounting = false;
        // Content whose mount threw is unmounted like any other, so its unmount() must cope with a
        // half-finished mount.
        shared_->unmountContent();
        throw;
    }
    shared_->mounting = false;
    // One update for the whole mount: waits begun and ended inside it leave no trace, and without
    // pending waits the placeholder goes.
    shared_->update();
}

const std::shared_ptr<ViewportContent>& ContentSlot::content() const {
    return shared_->content;
}

bool ContentSlot::waiting() const {
    return shared_->waiting();
}

std::vector<std::string> ContentSlot::pendingResources() const {
    std::vector<std::string> names;
    for (const auto& w : shared_->waits) {
        names.push_back(w.resource);
    }
    return names;
}

const LoadingPlaceholder& ContentSlot::placeholder() const {
    return shared_->placeholder;
}

}  // namespace ridgemere
