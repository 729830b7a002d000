#pragma once

#include <functional>
#include <memory>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/scene/Material.h"

namespace ridgemere {

// Shows the document's chunks: puts them into the scene root as they come, in list order after
// what the root holds, takes those of a replaced list out, and gives every one the terrain's
// material. Takes its chunks out of the scene when it goes.
class TerrainMeshes {
  public:
    // Told once the chunks of a finished build or of an adopted list are all in the scene.
    using Built = std::function<void()>;

    TerrainMeshes(TerrainDocument& document, SceneGraphStore& sceneGraph, Built built = {});
    ~TerrainMeshes();
    TerrainMeshes(const TerrainMeshes&) = delete;
    TerrainMeshes& operator=(const TerrainMeshes&) = delete;

    // Every chunk, and every chunk still to come, wears this one material.
    void setMaterial(std::shared_ptr<Material> material);
    const std::shared_ptr<Material>& material() const { return material_; }
    // Takes the chunks out of the scene, or puts them back, while the list goes on being
    // followed (an imported scene shows in the terrain's place).
    void setVisible(bool visible);

  private:
    void follow(const DocumentState& now);
    void show(const ChunkList& chunks, const std::vector<std::size_t>& which);
    void hideAll();

    TerrainDocument& document_;
    SceneGraphStore& sceneGraph_;
    Built built_;
    std::shared_ptr<Material> material_;
    bool visible_ = true;
    std::shared_ptr<const ChunkList> shown_ = std::make_shared<const ChunkList>();
    Subscription subscription_;
};

}  // namespace ridgemere
