#pragma once

#include <string_view>

#include <glm/glm.hpp>

namespace ridgemere {

// ACES filmic tone mapping of a linear colour at the given exposure; each component of the
// result is clamped to [0, 1] and still linear. The GLSL copy in colorOutputGlsl() computes
// the same numbers; this one lets tests check the GPU's pixels.
glm::vec3 acesFilmicToneMap(const glm::vec3& linear, float exposure);

// The sRGB transfer function: 12.92 × c up to 0.0031308, else 1.055 × c^(1/2.4) − 0.055.
glm::vec3 linearToSrgbEncode(const glm::vec3& linear);

// What every fragment shader writes for a linear colour: tone mapped, then sRGB encoded.
glm::vec3 toneMapToSrgb(const glm::vec3& linear, float exposure);

// GLSL 3.30 text shared by every fragment shader, built-in or custom. It declares
//   uniform float toneMappingExposure;
//   vec3 ridgemereToneMap(vec3 linearColor);      // acesFilmicToneMap
//   vec3 ridgemereLinearToSrgb(vec3 linearColor); // linearToSrgbEncode
//   vec4 ridgemereOutputColor(vec4 linearColor);  // both, alpha passed through
std::string_view colorOutputGlsl();

}  // namespace ridgemere
