/*
 * Picks which coarser index list can stand in for a mesh by projecting each level's geometric
 * error to pixels. screenScale supplies the scale that chooseDetailLevel multiplies errors by,
 * while fits tells whether the levels still describe the geometry.
 */
#include "editor/scene/DetailLevels.h"

#include <algorithm>
#include <cmath>

namespace ridgemere {

// An expired source locks to null, so a new geometry at a freed one's address does not pass for
// it.
bool DetailLevels::fits(const Geometry& geometry) const {
    const Attribute* positions = geometry.attribute("position");
    return positions != nullptr && positions->version == positionVersion &&
           source.lock().get() == &geometry;
}

ScreenScale screenScale(const glm::mat4& projection, int viewportHeight) {
    // Row 4 of a perspective projection turns view depth into w; an orthographic one has none.
    const bool perspective = projection[3][3] == 0.0f;
    // For a 90 degree view [1][1] is 1, so 1000 pixels of height give 500 pixels per unit at depth
    // 1.
    return {std::abs(static_cast<double>(projection[1][1])) * 0.5 * viewportHeight, perspective};
}

int chooseDetailLevel(const DetailLevels& levels, const ScreenScale& scale, double nearestDepth,
                      double maxPixels) {
    const std::size_t count = levels.indices ? levels.indices->levels.size() : 0;
    // Runs from coarsest to finest, so the first level that fits is the cheapest. At 500 pixels
    // per unit and depth 20 an error of 0.02 covers 0.5 pixels and fits a limit of 1; at depth 5
    // it covers 2 and does not.
    for (std::size_t i = std::min(count, levels.errors.size()); i-- > 0;) {
        const double error = levels.errors[i];
        if (error == 0.0) {
            return static_cast<int>(i);
        }
        if (!(error > 0.0)) {
            continue;  // NaN: a surface without a measure fits nowhere
        }
        const double pixels =
            scale.perspective
                ? (nearestDepth > 0.0 ? error * scale.pixelsPerUnit / nearestDepth : HUGE_VAL)
                : error * scale.pixelsPerUnit;
        if (pixels < maxPixels) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace ridgemere
