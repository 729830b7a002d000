#include "editor/ui/widgets/PanelPattern.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace ridgemere {
namespace {

const QColor c1(0x7f, 0x72, 0x7b);
const QColor c2(0xd6, 0xb4, 0xc2);
const QColor c3(0xba, 0xa0, 0xab);

QColor clear(QColor c) {
    c.setAlpha(0);
    return c;
}

// The band sequence along a diagonal layer, each colour blending into the next across the
// half-percent gaps. The transparent middle fades from and to the neighbouring colours, so no
// dark fringe appears where it blends.
void setBands(QGradient& gradient) {
    gradient.setStops({
        {0.0, c1},
        {0.10, c1},
        {0.105, c2},
        {0.19, c2},
        {0.195, clear(c2)},
        {0.805, clear(c2)},
        {0.81, c2},
        {0.895, c2},
        {0.90, c3},
        {1.0, c3},
    });
}

// Paints one layer image repeated with the tile size from `offset` over the tile.
void paintRepeated(QPainter& tile, const QImage& layer, QPointF offset) {
    const qreal w = kPatternTileWidth;
    const qreal h = kPatternTileHeight;
    const qreal x0 = std::fmod(offset.x(), w);
    const qreal y0 = std::fmod(offset.y(), h);
    for (qreal x : {x0 - w, x0}) {
        for (qreal y : {y0 - h, y0}) {
            tile.drawImage(QPointF(x, y), layer);
        }
    }
}

QImage blankLayer(qreal dpr) {
    QImage image(int(std::ceil(kPatternTileWidth * dpr)), int(std::ceil(kPatternTileHeight * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

QImage diagonalLayer(qreal angle, qreal dpr) {
    QImage image = blankLayer(dpr);
    QPainter painter(&image);
    QLinearGradient gradient =
        boxLinearGradient(angle, QSizeF(kPatternTileWidth, kPatternTileHeight));
    setBands(gradient);
    painter.fillRect(QRectF(0, 0, kPatternTileWidth, kPatternTileHeight), gradient);
    return image;
}

// A conic gradient from −90° that is transparent for three quarters of the turn and `colour`
// for the last: with hard edges that is the quadrant below and left of its centre.
QImage quadrantLayer(const QColor& colour, qreal dpr) {
    QImage image = blankLayer(dpr);
    QPainter painter(&image);
    const QPointF centre(0.375 * kPatternTileWidth, 0.5 * kPatternTileHeight);
    painter.fillRect(QRectF(QPointF(0, centre.y()), QPointF(centre.x(), kPatternTileHeight)),
                     colour);
    return image;
}

QImage stripeLayer(qreal dpr) {
    QImage image = blankLayer(dpr);
    QPainter painter(&image);
    const qreal w = kPatternTileWidth;
    const qreal h = kPatternTileHeight;
    painter.fillRect(QRectF(0, 0, 0.38 * w, h), c3);
    painter.fillRect(QRectF(0.38 * w, 0, 0.12 * w, h), c1);
    painter.fillRect(QRectF(0.50 * w, 0, 0.12 * w, h), c3);
    painter.fillRect(QRectF(0.62 * w, 0, 0.38 * w, h), c1);
    return image;
}

}  // namespace

QLinearGradient boxLinearGradient(qreal angleDegrees, QSizeF box) {
    const qreal radians = angleDegrees * std::numbers::pi / 180.0;
    const QPointF direction(std::sin(radians), -std::cos(radians));
    const qreal length =
        std::abs(box.width() * std::sin(radians)) + std::abs(box.height() * std::cos(radians));
    const QPointF centre(box.width() / 2, box.height() / 2);
    return QLinearGradient(centre - direction * (length / 2), centre + direction * (length / 2));
}

QImage sidePanelPatternTile(qreal dpr) {
    QImage tile = blankLayer(dpr);
    QPainter painter(&tile);
    // Bottom layer first; the first listed layer ends on top.
    paintRepeated(painter, stripeLayer(dpr), {0, 0});
    paintRepeated(painter, quadrantLayer(c3, dpr), {111, 0});
    paintRepeated(painter, quadrantLayer(c1, dpr), {27.75, 0});
    const QImage at35 = diagonalLayer(35, dpr);
    paintRepeated(painter, at35, {111, 222});
    paintRepeated(painter, at35, {0, 0});
    const QImage at145 = diagonalLayer(145, dpr);
    paintRepeated(painter, at145, {111, 222});
    paintRepeated(painter, at145, {0, 0});
    return tile;
}

}  // namespace ridgemere
