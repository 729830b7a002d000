#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ridgemere {

namespace detail {
// What a Subscription needs from a listener list, whatever the store's state type.
class ListenerRegistry {
  public:
    virtual ~ListenerRegistry() = default;
    virtual void remove(std::uint64_t id) = 0;
};
}  // namespace detail

// Move-only handle of one listener. Resetting or destroying it unsubscribes the listener; it
// may outlive its store and may be reset from inside a notification.
class Subscription {
  public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::ListenerRegistry> registry, std::uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept
        : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            registry_ = std::move(other.registry_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~Subscription() { reset(); }

    void reset() {
        if (auto registry = registry_.lock()) {
            registry->remove(id_);
        }
        registry_.reset();
        id_ = 0;
    }
    bool active() const { return !registry_.expired(); }

  private:
    std::weak_ptr<detail::ListenerRegistry> registry_;
    std::uint64_t id_ = 0;
};

// Field values compared for field observers: by value, shared objects by identity (which is
// what == does for shared_ptr).
template <class V>
bool sameFieldValue(const V& a, const V& b) {
    return a == b;
}

// An observable record. The state is never changed in place: set() copies it, applies the
// change, makes the copy current, tells every subscriber (new, previous), then persists.
// Used on the UI thread only.
template <class State>
class Store {
  public:
    using Listener = std::function<void(const State& now, const State& previous)>;

    explicit Store(State initial = State{}) : state_(std::move(initial)) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store() = default;

    const State& state() const { return state_; }

    // Always notifies and persists, even when the change leaves every value as it was.
    void set(const std::function<void(State&)>& change) {
        State next = state_;
        change(next);
        State previous = std::exchange(state_, std::move(next));
        listeners_->notify(state_, previous);
        persist(state_);
    }

    // Sets one field, as set() does. The field alone decides V:
    // set(&SculptingState::chiselSize, 12) stores 12.0.
    template <class V>
    void set(V State::*field, std::type_identity_t<V> value) {
        set([&](State& state) { state.*field = std::move(value); });
    }

    [[nodiscard]] Subscription subscribe(Listener listener) {
        return listeners_->add(std::move(listener));
    }

    // Wakes the observer with the new value only when the field's value differs from the
    // previous state's.
    // The field alone decides V: observe(&SettingsState::language, [](const std::string&) {}).
    template <class V>
    [[nodiscard]] Subscription observe(
        V State::*field, std::type_identity_t<std::function<void(const V&)>> observer) {
        return subscribe(
            [field, observer = std::move(observer)](const State& now, const State& previous) {
                if (!sameFieldValue(now.*field, previous.*field)) {
                    observer(now.*field);
                }
            });
    }

  protected:
    // Called after the subscribers of every set have been told.
    virtual void persist(const State& /*state*/) {}

    // Replaces the state without notifying or persisting (rehydration, before anyone reads).
    void replaceState(State state) { state_ = std::move(state); }

  private:
    class Listeners : public detail::ListenerRegistry,
                      public std::enable_shared_from_this<Listeners> {
      public:
        Subscription add(Listener listener) {
            const auto id = ++lastId_;
            entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(listener), true}));
            return Subscription(this->weak_from_this(), id);
        }
        void remove(std::uint64_t id) override {
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if ((*it)->id == id) {
                    (*it)->active = false;
                    entries_.erase(it);
                    return;
                }
            }
        }
        void notify(const State& now, const State& previous) {
            // A snapshot, so that listeners may subscribe or unsubscribe while being told.
            const auto snapshot = entries_;
            for (const auto& entry : snapshot) {
                if (entry->active) {
                    entry->listener(now, previous);
                }
            }
        }

      private:
        struct Entry {
            std::uint64_t id;
            Listener listener;
            bool active;
        };
        std::vector<std::shared_ptr<Entry>> entries_;
        std::uint64_t lastId_ = 0;
    };

    State state_;
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

}  // namespace ridgemere
