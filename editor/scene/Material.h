#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <glm/glm.hpp>

#include "editor/scene/Texture.h"

namespace ridgemere {

enum class Side { Front, Back, Double };
enum class BlendMode { Opaque, Mask, Blend };

// State common to every material. Colours are linear (convert hex text with hexColor).
class Material {
  public:
    virtual ~Material() = default;

    std::string name;
    bool transparent = false;
    float opacity = 1.0f;
    float alphaTest = 0.0f;  // MASK cutoff; 0 disables the test
    bool depthTest = true;
    bool depthWrite = true;
    Side side = Side::Front;
    bool flatShading = false;
    bool wireframe = false;
    bool vertexColors = false;
    std::uint32_t version = 0;  // bump after changing fields that select a shader variant

    void needsUpdate() { ++version; }
};

struct TextureSlot {
    std::shared_ptr<Texture> texture;
    UvTransform transform;
    explicit operator bool() const { return texture != nullptr; }
};

// glTF 2.0 metallic-roughness material.
class StandardMaterial : public Material {
  public:
    glm::vec3 color{1.0f};
    float metalness = 0.0f;
    float roughness = 1.0f;
    glm::vec3 emissive{0.0f};
    float emissiveIntensity = 1.0f;
    float normalScale = 1.0f;
    float occlusionStrength = 1.0f;
    TextureSlot map;                // base colour, sRGB
    TextureSlot metalRoughnessMap;  // G roughness, B metalness
    TextureSlot normalMap;          // tangent space
    TextureSlot occlusionMap;       // R
    TextureSlot emissiveMap;        // sRGB
};

// Unlit colour, optionally multiplied by a texture.
class BasicMaterial : public Material {
  public:
    glm::vec3 color{1.0f};
    TextureSlot map;
};

using UniformValue = std::variant<float, int, glm::vec2, glm::vec3, glm::vec4, glm::mat3, glm::mat4,
                                  std::shared_ptr<Texture>>;

// A material with its own GLSL 3.30 sources. The renderer supplies the standard uniforms and
// the tone-mapping function; see the renderer for the names it provides.
class ShaderMaterial : public Material {
  public:
    std::string programKey;  // identifies the program across instances
    std::string vertexShader;
    std::string fragmentShader;
    std::map<std::string, UniformValue> uniforms;
};

}  // namespace ridgemere
