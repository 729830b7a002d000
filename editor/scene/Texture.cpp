#include "editor/scene/Texture.h"

#include <cmath>

namespace ridgemere {

glm::mat3 UvTransform::matrix() const {
    // glTF order: translation * rotation * scale, on column vectors (u, v, 1).
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    const glm::mat3 t(1, 0, 0, 0, 1, 0, offset.x, offset.y, 1);
    const glm::mat3 r(c, -s, 0, s, c, 0, 0, 0, 1);
    const glm::mat3 sc(scale.x, 0, 0, 0, scale.y, 0, 0, 0, 1);
    return t * r * sc;
}

}  // namespace ridgemere
