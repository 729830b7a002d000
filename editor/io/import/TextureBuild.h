#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "editor/io/import/SceneBuildState.h"
#include "editor/scene/Material.h"

namespace ridgemere {

// Builds the textures that materials use. The pixels of an image are decoded once; the first
// texture made from it takes them, and each further texture on it (another sampler, or sRGB
// against linear) is a copy that counts against the pixel budget like the first, since every
// texture is also its own upload to the GPU. Textures that agree in image, sampler and colour
// space are one texture.
class TextureBuilder {
  public:
    explicit TextureBuilder(SceneBuildState& state) : state_(state) {}

    // The slot for a material's texture reference: the texture with its KHR_texture_transform.
    // An index of -1 gives an empty slot, as does a texture with no decodable image (warned).
    TextureSlot slot(int index, int texCoord, const tinygltf::ExtensionMap& extensions, bool srgb,
                     const std::string& what);

  private:
    std::shared_ptr<Texture> texture(int index, bool srgb, const std::string& what);
    std::shared_ptr<Texture> textureOfImage(int image, int sampler, bool srgb);
    void applySampler(Texture& texture, int sampler) const;

    SceneBuildState& state_;
    std::map<std::pair<int, bool>, std::shared_ptr<Texture>> textures_;
    std::map<std::tuple<int, int, bool>, std::shared_ptr<Texture>> made_;
    std::map<int, std::shared_ptr<const Texture>> firstOfImage_;
};

}  // namespace ridgemere
