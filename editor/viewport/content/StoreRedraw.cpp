/*
 * Requests a frame whenever one of five stores changes, without looking at which field it was; the
 * lambdas hold the RenderContext by reference, so it must outlive the subscriptions kept in the
 * object.
 */
#include "editor/viewport/content/StoreRedraw.h"

namespace ridgemere {

namespace {

template <typename State>
Subscription redrawOnChange(Store<State>& store, RenderContext& render) {
    return store.subscribe([&render](const State&, const State&) { render.requestFrame(); });
}

}  // namespace

StoreRedraw::StoreRedraw(Stores& stores, DocumentStore& document, RenderContext& render) {
    subscriptions_.push_back(redrawOnChange(stores.settings, render));
    subscriptions_.push_back(redrawOnChange(stores.sculpting, render));
    subscriptions_.push_back(redrawOnChange(stores.scene, render));
    subscriptions_.push_back(redrawOnChange(document, render));
    subscriptions_.push_back(redrawOnChange(stores.sceneGraph, render));
}

}  // namespace ridgemere
