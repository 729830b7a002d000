#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "editor/io/import/SceneBuildState.h"
#include "editor/io/import/TextureBuild.h"
#include "editor/scene/Material.h"

namespace ridgemere {

// Builds glTF materials as the scene graph's materials: metallic-roughness as a standard
// material, KHR_materials_unlit as a basic one, the other material extensions approximated.
class MaterialBuilder {
  public:
    explicit MaterialBuilder(SceneBuildState& state) : state_(state), textures_(state) {}

    // Material index (-1: glTF's default material) for a primitive with or without vertex
    // colours and normals of its own; each combination is built once.
    std::shared_ptr<Material> material(int index, bool vertexColors, bool flat);

  private:
    std::shared_ptr<Material> build(int index);

    SceneBuildState& state_;
    TextureBuilder textures_;
    std::map<std::tuple<int, bool, bool>, std::shared_ptr<Material>> materials_;
};

}  // namespace ridgemere
