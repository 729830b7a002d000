#pragma once

#include <optional>
#include <string_view>

#include <glm/glm.hpp>

namespace ridgemere {

float srgbToLinear(float c);
float linearToSrgb(float c);

// "#rrggbb" (sRGB) to a linear colour; nullopt for anything else.
std::optional<glm::vec3> parseHexColor(std::string_view hex);
// As parseHexColor, for literals the program itself supplies.
glm::vec3 hexColor(std::string_view hex);

}  // namespace ridgemere
