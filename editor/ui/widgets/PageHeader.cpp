/*
 * Fills a title with a gradient and produces a blurred, coloured image of its text for others to
 * paint behind it. The glow is built on demand: glowImage draws the text into an alpha mask, blurs
 * it with three box blurs in each direction and tints the result. It is kept in glow_ until
 * invalidateGlow drops it, and a cache shared by all headers saves the work for equal ones.
 * Changes to the text layout, size, glow colour or blur go through invalidateGlow, while the
 * gradient colours only need a repaint.
 */
#include "editor/ui/widgets/PageHeader.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/ui/widgets/PanelPattern.h"

namespace ridgemere {
namespace {

// Box widths approximating a Gaussian of standard deviation sigma by three box blurs.
std::vector<int> gaussianBoxes(double sigma, int passes) {
    // The ideal width is seldom a whole odd number, so the passes mix the two nearest odd widths
    // to match the variance. For sigma 64 and 3 passes the ideal is about 128.004, so lower is 127
    // and upper 129; the ideal count of 1.5 rounds to 2, giving 127, 127, 129. Sigma 0 gives 1, 1,
    // 1, which changes nothing.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    // An odd box has a middle pixel, so the blur does not shift the image by half a pixel.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double idealLowerCount =
        (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(idealLowerCount));
    std::vector<int> boxes;
    for (int i = 0; i < passes; ++i) {
        boxes.push_back(i < lowerCount ? lower : upper);
    }
    return boxes;
}

// One box blur along rows (stride 1) or columns (stride = width); outside is empty.
void boxBlur(std::vector<float>& data, int width, int height, int box, bool alongRows) {
    const int radius = (box - 1) / 2;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int stride = alongRows ? 1 : width;
    // With running sums each pixel costs one subtraction, however wide the box is. They also hold
    // the line's old values, so the result can be written back in place.
    std::vector<double> prefix(length + 1);
    for (int line = 0; line < lines; ++line) {
        float* first = data.data() + (alongRows ? line * width : line);
        prefix[0] = 0;
        for (int i = 0; i < length; ++i) {
            prefix[i + 1] = prefix[i] + first[i * stride];
        }
        for (int i = 0; i < length; ++i) {
            const int lo = std::max(0, i - radius);
            const int hi = std::min(length, i + radius + 1);
            // The divisor stays the full box even where the range is cut at an edge, so the glow
            // fades out there. With box 3, the first pixel is the sum of two values divided by 3.
            first[i * stride] = float((prefix[hi] - prefix[lo]) / box);
        }
    }
}

}  // namespace

PageHeader::PageHeader(const QString& text, QWidget* parent)
    : TextBlock(QStringLiteral("h1"), text, parent) {
    setContentsMargins(16, 16, 16, 0);
}

void PageHeader::setGradientStart(const QColor& c) {
    gradientStart_ = c;
    update();
}

void PageHeader::setGradientEnd(const QColor& c) {
    gradientEnd_ = c;
    update();
}

void PageHeader::setGlowColor(const QColor& c) {
    glowColor_ = c;
    invalidateGlow();
}

void PageHeader::setGlowBlur(qreal px) {
    glowBlur_ = px;
    invalidateGlow();
}

QBrush PageHeader::textBrush() const {
    // −45° over the whole box: from the bottom-right corner to the top-left one.
    QLinearGradient gradient = boxLinearGradient(-45, QSizeF(size()));
    gradient.setColorAt(0, gradientStart_);
    gradient.setColorAt(1, gradientEnd_);
    return gradient;
}

void PageHeader::resizeEvent(QResizeEvent* event) {
    TextBlock::resizeEvent(event);
    invalidateGlow();
}

void PageHeader::textLayoutChanged() {
    invalidateGlow();
}

void PageHeader::invalidateGlow() {
    // The old image goes before the signal, so a listener that asks for the glow at once gets a
    // new one.
    glow_ = QImage();
    update();
    emit glowChanged();
}

QPoint PageHeader::glowOffset() const {
    // For the default blur of 128, sigma is 64 and the margin 192 px on each side.
    const int margin = int(std::ceil(1.5 * glowBlur_));  // three standard deviations
    return {-margin, -margin};
}

QImage PageHeader::glowImage() const {
    // With no area or no text there is nothing to draw; glow_ is then returned as it is, and
    // paintGlow skips a null image.
    if (!glow_.isNull() || width() <= 0 || height() <= 0 || text().isEmpty()) {
        return glow_;
    }
    // Every panel switch makes a new header with the same look; blurring it again would cost
    // the switch several milliseconds on a slow machine.
    static QCache<QString, QImage> made(8 * 1024 * 1024);  // pixels
    const QRect area = contentsRect();
    // Holds what the glow is made from. The gradient colours are left out because the mask is
    // drawn in plain black.
    const QString key = QStringLiteral("%1|%2,%3,%4,%5|%6x%7|%8|%9|%10")
                            .arg(text())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())
                            .arg(width())
                            .arg(height())
                            .arg(font().key())
                            .arg(glowColor_.rgba())
                            .arg(glowBlur_);
    if (const QImage* known = made.object(key)) {
        glow_ = *known;
        return glow_;
    }
    const int margin = -glowOffset().x();
    const int w = width() + 2 * margin;
    const int h = height() + 2 * margin;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(margin, margin);
        // Only the alpha of the drawn text is kept, so any opaque brush would give the same mask.
        drawText(painter, QBrush(Qt::black));
    }
    std::vector<float> alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            alpha[std::size_t(y) * w + x] = line[x] / 255.0f;
        }
    }
    // The blur radius is twice the standard deviation, hence the half.
    for (int box : gaussianBoxes(glowBlur_ / 2, 3)) {
        boxBlur(alpha, w, h, box, true);
        boxBlur(alpha, w, h, box, false);
    }
    QImage glow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a =
                std::clamp(alpha[std::size_t(y) * w + x], 0.0f, 1.0f) * float(glowColor_.alphaF());
            // The format is premultiplied, so each channel is scaled by the alpha too; adding 0.5
            // rounds to nearest. A channel of 255 at alpha 0.5 gives 128, equal to the alpha byte,
            // so no channel exceeds it.
            line[x] = qRgba(int(glowColor_.red() * a + 0.5f), int(glowColor_.green() * a + 0.5f),
                            int(glowColor_.blue() * a + 0.5f), int(255 * a + 0.5f));
        }
    }
    glow_ = glow;
    // The cost is the pixel count. A 400 × 60 header makes a 784 × 444 image of 348,096 pixels, so
    // about 24 of these fit. QCache deletes an image that is over its limit at once, so glow_
    // holds its own reference.
    made.insert(key, new QImage(glow), glow.width() * glow.height());
    return glow_;
}

void PageHeader::paintGlow(QPainter& painter, QPoint headerOrigin) const {
    const QImage glow = glowImage();
    if (!glow.isNull()) {
        painter.drawImage(headerOrigin + glowOffset(), glow);
    }
}

}  // namespace ridgemere
