#pragma once

#include <vector>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {

// Asks for a frame on every change of a store that the picture shows: the settings, the
// sculpting store (the chisel's look), the scene store (sky and sun), the document and the
// scene graph. The panel store is left out: switching a panel draws no frame.
class StoreRedraw {
  public:
    StoreRedraw(Stores& stores, DocumentStore& document, RenderContext& render);

  private:
    std::vector<Subscription> subscriptions_;
};

}  // namespace ridgemere
