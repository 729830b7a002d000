#pragma once

#include <vector>

#include "editor/state/Store.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {

// Asks for a frame on every change of the stores it is given: those whose state the picture
// shows.
class StoreRedraw {
  public:
    template <class... States>
    explicit StoreRedraw(RenderContext& render, Store<States>&... stores) {
        (subscriptions_.push_back(
             stores.subscribe([&render](const States&, const States&) { render.requestFrame(); })),
         ...);
    }

  private:
    std::vector<Subscription> subscriptions_;
};

}  // namespace ridgemere
