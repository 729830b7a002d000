#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QSizeF>

namespace ridgemere {

// The side panel's background tile: 222 × 148 px of seven gradient layers.
inline constexpr int kPatternTileWidth = 222;
inline constexpr int kPatternTileHeight = 148;

// The tile, opaque, at the given device pixel ratio.
QImage sidePanelPatternTile(qreal devicePixelRatio = 1.0);

// A linear gradient across a box the way a style sheet angle means it: 0° points up, angles
// turn clockwise, and the gradient line is just long enough for the box's corners to reach
// the first and last stop.
QLinearGradient boxLinearGradient(qreal angleDegrees, QSizeF box);

}  // namespace ridgemere
