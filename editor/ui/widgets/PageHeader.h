#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {

// A panel's title: level-1 text filled with a gradient from the glow colour at the bottom right
// to white at the top left of the whole header box, and a soft glow around the glyphs. The glow
// reaches far beyond the header, so the side panel paints it (paintGlow) beneath the content.
class PageHeader : public TextBlock {
    Q_OBJECT
    Q_PROPERTY(QColor gradientStart READ gradientStart WRITE setGradientStart)
    Q_PROPERTY(QColor gradientEnd READ gradientEnd WRITE setGradientEnd)
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor)
    Q_PROPERTY(qreal glowBlur READ glowBlur WRITE setGlowBlur)

  public:
    explicit PageHeader(const QString& text = {}, QWidget* parent = nullptr);

    QColor gradientStart() const { return gradientStart_; }
    void setGradientStart(const QColor& c);
    QColor gradientEnd() const { return gradientEnd_; }
    void setGradientEnd(const QColor& c);
    QColor glowColor() const { return glowColor_; }
    void setGlowColor(const QColor& c);
    // The glow's blur radius in px (twice the standard deviation of its Gaussian).
    qreal glowBlur() const { return glowBlur_; }
    void setGlowBlur(qreal px);

    // The glow image and where its top-left corner lies relative to the header's.
    QImage glowImage() const;
    QPoint glowOffset() const;
    // Paints the glow for a header whose top-left corner is at `headerOrigin`.
    void paintGlow(QPainter& painter, QPoint headerOrigin) const;

  signals:
    // The glow looks different (text, size or colour changed): whoever paints it repaints.
    void glowChanged();

  protected:
    QBrush textBrush() const override;
    void resizeEvent(QResizeEvent* event) override;
    void textLayoutChanged() override;

  private:
    void invalidateGlow();

    QColor gradientStart_{0x27, 0xff, 0x00};
    QColor gradientEnd_{0xff, 0xff, 0xff};
    QColor glowColor_{0x27, 0xff, 0x00};
    qreal glowBlur_ = 128;
    mutable QImage glow_;
};

}  // namespace ridgemere
