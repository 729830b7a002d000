#pragma once

// Private to the renderer: GLSL sources of the built-in programs.

#include <string_view>

namespace ridgemere::shaders {

// Attribute locations shared by every program, so that one vertex array per geometry serves
// them all. instanceMatrix takes four locations.
enum AttributeLocation : unsigned {
    kPosition = 0,
    kNormal = 1,
    kUv = 2,
    kUv1 = 3,
    kColor = 4,
    kTangent = 5,
    kInstanceMatrix = 8,
};

// The location of a standard attribute ("position", "normal", "uv", "uv1", "color",
// "tangent"), or -1 for any other name.
int standardAttributeLocation(std::string_view name);

inline constexpr int kMaxDirectionalLights = 4;
inline constexpr int kMaxPointLights = 8;
inline constexpr int kMaxSpotLights = 4;
inline constexpr int kMaxShadowMaps = 2;

// Declarations that open every vertex shader (built-in and custom) after the defines.
std::string_view vertexPrelude();
// Declarations that open every fragment shader after the defines: the shared uniforms, the
// colour output functions and the output fragColor.
std::string_view fragmentPrelude();

std::string_view meshVertex();
std::string_view meshFragment();
std::string_view depthVertex();
std::string_view depthFragment();
std::string_view presentVertex();
std::string_view presentFragment();

}  // namespace ridgemere::shaders
