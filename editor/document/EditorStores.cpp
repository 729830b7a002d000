#include "editor/document/EditorStores.h"

namespace ridgemere {

void ChunkStore::setChunks(std::shared_ptr<ChunkList> value) {
    set([&](ChunkState& s) { s.chunks = std::move(value); });
}

void SceneGraphStore::setScene(std::shared_ptr<Scene> value) {
    set([&](SceneGraphState& s) { s.scene = std::move(value); });
}

}  // namespace ridgemere
