#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace ridgemere {

enum class Wrap { Repeat, ClampToEdge, MirroredRepeat };
enum class Filter {
    Nearest,
    Linear,
    NearestMipmapNearest,
    LinearMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapLinear
};

// Texture coordinate transform (offset, rotation, scale) applied as in glTF's texture transform.
struct UvTransform {
    glm::vec2 offset{0.0f};
    float rotation = 0.0f;
    glm::vec2 scale{1.0f};
    int texCoord = 0;

    glm::mat3 matrix() const;
};

// An RGBA8 image on the CPU with its sampling state. Row 0 is the image's top row.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool srgb = false;  // decoded to linear when sampled
    Wrap wrapS = Wrap::Repeat;
    Wrap wrapT = Wrap::Repeat;
    Filter minFilter = Filter::LinearMipmapLinear;
    Filter magFilter = Filter::Linear;
    bool generateMipmaps = true;
    bool flipY = true;  // upload so that the top row is at v = 1
    std::uint32_t version = 1;
};

}  // namespace ridgemere
