/*
 * Mirrors the document's chunk list in the scene root. Each document change goes through follow(),
 * which compares the new list with shown_ and either adds the chunks named by the change or swaps
 * the whole list. The material and the visibility are kept here, so chunks that come later get
 * them too.
 */
#include "editor/viewport/content/TerrainMeshes.h"

#include <numeric>
#include <utility>

namespace ridgemere {

TerrainMeshes::TerrainMeshes(TerrainDocument& document, SceneGraphStore& sceneGraph, Built built)
    : document_(document), sceneGraph_(sceneGraph), built_(std::move(built)) {
    // Takes in the chunks that exist already; built_ may thus run before the owner holds this
    // object.
    follow(document_.state());
    subscription_ = document_.store().subscribe(
        [this](const DocumentState& now, const DocumentState&) { follow(now); });
}

TerrainMeshes::~TerrainMeshes() {
    // Ended first, so no document change can show chunks again during the removal.
    subscription_.reset();
    hideAll();
}

void TerrainMeshes::setMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    if (material_) {
        for (const auto& chunk : *shown_) {
            chunk->material = material_;
        }
    }
}

void TerrainMeshes::follow(const DocumentState& now) {
    if (now.chunks != shown_) {
        // With 4 chunks shown, a Built list of 6 that names 4 and 5 adds just those two.
        const bool appended =
            now.change.kind == DocumentChange::Kind::Built && now.chunks->size() >= shown_->size();
        if (appended) {
            show(*now.chunks, now.change.chunks);
        } else {
            hideAll();
            std::vector<std::size_t> every(now.chunks->size());
            std::iota(every.begin(), every.end(), std::size_t{0});
            show(*now.chunks, every);
        }
        shown_ = now.chunks;
    }
    // Stands outside the list comparison, so a build can be reported finished without a new list.
    if (built_ && !document_.building() && now.build.finished() && !now.chunks->empty() &&
        (now.change.kind == DocumentChange::Kind::Built ||
         now.change.kind == DocumentChange::Kind::Replaced)) {
        built_();
    }
}

void TerrainMeshes::show(const ChunkList& chunks, const std::vector<std::size_t>& which) {
    const auto& root = sceneGraph_.state().scene;
    for (const std::size_t i : which) {
        const auto& chunk = chunks[i];
        if (material_) {
            chunk->material = material_;
        }
        if (root && visible_) {
            root->add(chunk);
        }
    }
}

void TerrainMeshes::setVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    const auto& root = sceneGraph_.state().scene;
    for (const auto& chunk : *shown_) {
        if (!visible) {
            chunk->removeFromParent();
        } else if (root) {
            root->add(chunk);
        }
    }
}

void TerrainMeshes::hideAll() {
    for (const auto& chunk : *shown_) {
        chunk->removeFromParent();
    }
    // An empty list, not null: the other methods dereference shown_ unchecked.
    shown_ = std::make_shared<const ChunkList>();
}

}  // namespace ridgemere
