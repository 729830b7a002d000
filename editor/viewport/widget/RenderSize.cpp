/*
 * Turns logical sizes into whole device-pixel buffer sizes and an aspect ratio, giving usable
 * results for degenerate input too.
 */
#include "editor/viewport/widget/RenderSize.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ridgemere {

double clampPixelRatio(double devicePixelRatio) {
    if (!std::isfinite(devicePixelRatio)) {
        return 1.0;
    }
    return std::clamp(devicePixelRatio, 1.0, 2.0);
}

PixelSize drawingBufferSize(double logicalWidth, double logicalHeight, double pixelRatio) {
    auto side = [&](double logical) {
        const double pixels = std::floor(logical * pixelRatio);
        // Zero, negative and non-finite products become 0, which PixelSize::empty() reports; NaN
        // must not reach the integer cast below.
        if (!std::isfinite(pixels) || pixels <= 0.0) {
            return 0;
        }
        return static_cast<int>(std::min(pixels, double{std::numeric_limits<int>::max()}));
    };
    return {side(logicalWidth), side(logicalHeight)};
}

PixelSize renderBufferSize(double innerWidth, double innerHeight, double renderScale,
                           double devicePixelRatio) {
    // Scaling comes before the single rounding down: width 1001 at scale 0.5 and ratio 1.5 gives
    // floor(750.75) = 750.
    return drawingBufferSize(innerWidth * renderScale, innerHeight * renderScale,
                             clampPixelRatio(devicePixelRatio));
}

double displayAspect(double displayedWidth, double displayedHeight) {
    // Written as negations so that NaN, which fails every comparison, also yields 1.
    if (!(displayedHeight > 0.0) || !(displayedWidth > 0.0)) {
        return 1.0;
    }
    return displayedWidth / displayedHeight;
}

}  // namespace ridgemere
