/*
 * Turns linear colour into displayable sRGB twice over, once as C++ functions and once as GLSL
 * text that holds the same constants. Colour passes through exposure scaling, an input matrix, a
 * fitted curve, an output matrix, a clamp and then the sRGB curve. The two copies share no code,
 * so a changed constant must be changed in both.
 */
#include "editor/viewport/render/ToneMapping.h"

#include <cmath>

namespace ridgemere {

namespace {
// Rows as written; glm stores columns, so these are built transposed.
const glm::mat3 kAcesInput = glm::transpose(glm::mat3(0.59719f, 0.35458f, 0.04823f,  //
                                                      0.07600f, 0.90834f, 0.01566f,  //
                                                      0.02840f, 0.13383f, 0.83777f));
const glm::mat3 kAcesOutput = glm::transpose(glm::mat3(1.60475f, -0.53108f, -0.07367f,  //
                                                       -0.10208f, 1.10813f, -0.00605f,  //
                                                       -0.00327f, -0.07276f, 1.07602f));

// Black maps to about -0.0004 and large inputs approach 1 / 0.983729, about 1.017, so the result
// can leave [0, 1] at both ends.
float rrtAndOdtFit(float v) {
    const float a = v * (v + 0.0245786f) - 0.000090537f;
    const float b = v * (0.983729f * v + 0.4329510f) + 0.238081f;
    return a / b;
}
}  // namespace

glm::vec3 acesFilmicToneMap(const glm::vec3& linear, float exposure) {
    // An exposure of 0.6 leaves the colour unscaled; 1.0 multiplies it by about 1.67.
    glm::vec3 c = linear * (exposure / 0.6f);
    c = kAcesInput * c;
    c = glm::vec3(rrtAndOdtFit(c.x), rrtAndOdtFit(c.y), rrtAndOdtFit(c.z));
    c = kAcesOutput * c;
    // Needed after the matrix too, whose negative terms can push a saturated colour below zero.
    return glm::clamp(c, 0.0f, 1.0f);
}

glm::vec3 linearToSrgbEncode(const glm::vec3& linear) {
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) {
        const float c = linear[i];
        // Negative input takes the linear branch, so pow gets no negative base. For c = 0.5 the
        // other branch gives about 0.735.
        out[i] = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    }
    return out;
}

glm::vec3 toneMapToSrgb(const glm::vec3& linear, float exposure) {
    return linearToSrgbEncode(acesFilmicToneMap(linear, exposure));
}

// The view refers to a string literal, so it stays valid for the whole run. The text has no
// #version line; that must come before it.
std::string_view colorOutputGlsl() {
    return R"glsl(
uniform float toneMappingExposure;

vec3 ridgemereRrtAndOdtFit(vec3 v) {
    vec3 a = v * (v + 0.0245786) - 0.000090537;
    vec3 b = v * (0.983729 * v + 0.4329510) + 0.238081;
    return a / b;
}

vec3 ridgemereToneMap(vec3 color) {
    // Column-major: each vec3 below is one column of the matrix.
    const mat3 acesInput = mat3(vec3(0.59719, 0.07600, 0.02840),
                                vec3(0.35458, 0.90834, 0.13383),
                                vec3(0.04823, 0.01566, 0.83777));
    const mat3 acesOutput = mat3(vec3(1.60475, -0.10208, -0.00327),
                                 vec3(-0.53108, 1.10813, -0.07276),
                                 vec3(-0.07367, -0.00605, 1.07602));
    color *= toneMappingExposure / 0.6;
    color = acesInput * color;
    color = ridgemereRrtAndOdtFit(color);
    color = acesOutput * color;
    return clamp(color, 0.0, 1.0);
}

vec3 ridgemereLinearToSrgb(vec3 color) {
    vec3 low = color * 12.92;
    vec3 high = 1.055 * pow(color, vec3(1.0 / 2.4)) - 0.055;
    return mix(high, low, vec3(lessThanEqual(color, vec3(0.0031308))));
}

vec4 ridgemereOutputColor(vec4 color) {
    return vec4(ridgemereLinearToSrgb(ridgemereToneMap(color.rgb)), color.a);
}
)glsl";
}

}  // namespace ridgemere
