/*
 * Draws an icon as one centred piece of text, with measuring and painting both using iconFont and
 * iconText at the same pixel size.
 */
#include "editor/ui/widgets/IconGlyph.h"

#include <QPainter>

#include <cmath>

#include "editor/ui/widgets/Icons.h"

namespace ridgemere {

IconGlyph::IconGlyph(std::string iconName, QWidget* parent)
    : QWidget(parent), iconName_(std::move(iconName)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconGlyph::setPixelSize(int px) {
    pixelSize_ = px;
    // The hint follows the pixel size and the fixed policy holds the widget to it, so the layout
    // must ask again.
    updateGeometry();
    update();
}

QSize IconGlyph::sizeHint() const {
    const QFontMetricsF metrics(iconFont(pixelSize_));
    return {int(std::ceil(metrics.horizontalAdvance(iconText(iconName_)))), pixelSize_};
}

void IconGlyph::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(iconFont(pixelSize_));
    painter.drawText(rect(), Qt::AlignCenter, iconText(iconName_));
}

}  // namespace ridgemere
