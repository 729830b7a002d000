/*
 * Draws wrapped text on lines of a fixed height and reports its size to Qt's layouts. Size queries
 * and painting both go through layoutFor, which fills the shared layout_ and remembers the width
 * it was made for. Whatever else shapes the lines (text, font, line height, direction) must pass
 * through relayout, which drops that cache, asks for new geometry and a repaint, and then calls
 * the textLayoutChanged hook.
 */
#include "editor/ui/widgets/TextBlock.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <cmath>

#include "editor/ui/widgets/Look.h"
#include "editor/ui/widgets/TextBlockAccessible.h"

namespace ridgemere {

TextBlock::TextBlock(QString role, QString text, QWidget* parent)
    : QWidget(parent), role_(std::move(role)) {
    installTextBlockAccessibility();
    // The role is set before the style sheet polishes the widget, so its rule applies.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The textLayoutChanged call made from here runs the base version, as a derived class is not
    // constructed yet. Empty text equals the initial text_ and returns early.
    setText(text);
}

void TextBlock::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    relayout();
    // The accessible interface takes its name from text(), so a new text is a new name.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TextBlock::setLineHeight(qreal px) {
    if (px == lineHeight_) {
        return;
    }
    lineHeight_ = px;
    relayout();
}

void TextBlock::setFontPixelSize(qreal px) {
    if (px == fontPixelSize_) {
        return;
    }
    fontPixelSize_ = px;
    relayout();
}

QFont TextBlock::textFont() const {
    QFont f = font();
    // At 96 dpi, 13.5 px becomes 13.5 × 72 / 96 = 10.125 points.
    if (fontPixelSize_ > 0) {
        // QFont takes whole pixel sizes only; a point size carries the fraction.
        f.setPointSizeF(fontPixelSize_ * 72.0 / logicalDpiY());
    }
    // The style sheet's font rules replace the inherited rendering strategy; set it again.
    return withoutSynthesis(withEditorTextRendering(f));
}

qreal TextBlock::effectiveLineHeight() const {
    if (lineHeight_ > 0) {
        return lineHeight_;
    }
    return QFontMetricsF(textFont(), this).lineSpacing();
}

int TextBlock::layoutFor(qreal width) const {
    if (text_.isEmpty()) {
        return 0;
    }
    // The width is the only key. The line count is checked too, because margins wider than the
    // widget can ask for a width of -1, the very value that marks an empty cache.
    if (width == laidOutWidth_ && layout_.lineCount() > 0) {
        return layout_.lineCount();
    }
    QString shown = text_;
    // QTextLayout breaks lines at the Unicode line separator, not at a newline character.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_.clearLayout();
    layout_.setText(shown);
    layout_.setFont(textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    layout_.setTextOption(option);
    const qreal lineBox = effectiveLineHeight();
    layout_.beginLayout();
    int index = 0;
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 0));
        // Half the spare height above the glyphs, half below, as a text line box does.
        const qreal glyphs = line.ascent() + line.descent();
        // With a 20 px line box and 16 px of glyphs, the second line starts at 20 + 2 = 22. Glyphs
        // taller than the box give a negative offset, so they spill evenly above and below.
        line.setPosition(QPointF(0, index * lineBox + (lineBox - glyphs) / 2));
        ++index;
    }
    layout_.endLayout();
    laidOutWidth_ = width;
    return index;
}

void TextBlock::relayout() {
    laidOutWidth_ = -1;
    layout_.clearLayout();
    updateGeometry();
    update();
    textLayoutChanged();
}

int TextBlock::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int lines = layoutFor(width - m.left() - m.right());
    // Rounded up once for the whole block, not per line: three lines of 19.5 px take 59 px, not
    // 60.
    return int(std::ceil(lines * effectiveLineHeight())) + m.top() + m.bottom();
}

QSize TextBlock::sizeHint() const {
    const QMargins m = contentsMargins();
    const int natural = int(std::ceil(QFontMetricsF(textFont(), this).horizontalAdvance(text_)));
    const int width = natural + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int oneLine = text_.isEmpty() ? 0 : int(std::ceil(effectiveLineHeight()));
    // No text width is asked for, since the wrap mode can break inside a word.
    return {m.left() + m.right(), oneLine + m.top() + m.bottom()};
}

void TextBlock::changeEvent(QEvent* event) {
    // Font and style alter the glyph metrics, and the direction picks the alignment stored in
    // layout_, none of which the width key would notice.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        relayout();
    }
    QWidget::changeEvent(event);
}

QBrush TextBlock::textBrush() const {
    return palette().brush(QPalette::WindowText);
}

void TextBlock::drawText(QPainter& painter, const QBrush& brush) const {
    const QRect area = textRect();
    // Size queries may have left layout_ wrapped for some other width, so it is brought back to
    // the painted one first.
    layoutFor(area.width());
    painter.setPen(QPen(brush, 0));
    layout_.draw(&painter, area.topLeft());
}

void TextBlock::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawText(painter, textBrush());
}

TextBlock* paragraph(const QString& text, QWidget* parent) {
    return new TextBlock(QStringLiteral("p"), text, parent);
}

}  // namespace ridgemere
