/*
 * Converts single channels between sRGB and linear light, and reads hex colours into linear ones.
 * hexColor builds on parseHexColor, which decodes each channel and passes it through srgbToLinear.
 */
#include "editor/scene/Color.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace ridgemere {

float srgbToLinear(float c) {
    // The factors are 1/12.92, 1/1.055 and 0.055/1.055, so the curve needs no division.
    return c < 0.04045f ? c * 0.0773993808f : std::pow(c * 0.9478672986f + 0.0521327014f, 2.4f);
}

float linearToSrgb(float c) {
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

std::optional<glm::vec3> parseHexColor(std::string_view hex) {
    // With the length fixed at 7, each two-character substr below stays within the text.
    if (hex.size() != 7 || hex[0] != '#') {
        return std::nullopt;
    }
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (char ch : hex.substr(1 + i * 2, 2)) {
            int digit;
            if (ch >= '0' && ch <= '9') {
                digit = ch - '0';
            } else if (ch >= 'a' && ch <= 'f') {
                digit = ch - 'a' + 10;
            } else if (ch >= 'A' && ch <= 'F') {
                digit = ch - 'A' + 10;
            } else {
                return std::nullopt;
            }
            // The first digit is the high one: "80" gives 8 * 16 + 0 = 128, then 128/255 = 0.502,
            // about 0.216 linear.
            value = value * 16 + digit;
        }
        out[i] = srgbToLinear(static_cast<float>(value) / 255.0f);
    }
    return out;
}

glm::vec3 hexColor(std::string_view hex) {
    if (auto c = parseHexColor(hex)) {
        return *c;
    }
    // Malformed text is an error here; use parseHexColor where it is an expected case.
    throw std::invalid_argument("not a colour of the form #rrggbb: " + std::string(hex));
}

}  // namespace ridgemere
