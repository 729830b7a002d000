/*
 * Hands the new scene to the store through set().
 */
#include "editor/document/EditorStores.h"

namespace ridgemere {

void SceneGraphStore::setScene(std::shared_ptr<Scene> value) {
    set([&](SceneGraphState& s) { s.scene = std::move(value); });
}

}  // namespace ridgemere
