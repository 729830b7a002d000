#pragma once

#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace ridgemere {

// A block of wrapped text on fixed-height lines, as the editor's headings, paragraphs and field
// titles are set (Qt's own labels cannot fix the line height). Font, colour and line height
// come from the style sheet; its `role` ("h1", "h2", "p", "label") picks the rule there.
// Text is drawn, never selectable.
class TextBlock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight)
    Q_PROPERTY(qreal fontPixelSize READ fontPixelSize WRITE setFontPixelSize)

  public:
    explicit TextBlock(QString role, QString text = {}, QWidget* parent = nullptr);

    QString role() const { return role_; }
    QString text() const { return text_; }
    void setText(const QString& text);

    // The control this text is the label of (a field's title labels its control), for screen
    // readers; nullptr for plain text.
    QWidget* buddy() const { return buddy_; }
    void setBuddy(QWidget* control) { buddy_ = control; }

    // Height of one line box in px; 0 uses the font's own line spacing.
    qreal lineHeight() const { return lineHeight_; }
    void setLineHeight(qreal px);
    // Font size in px, fractional sizes included (style sheets round font-size to whole px);
    // 0 keeps the widget font's size.
    qreal fontPixelSize() const { return fontPixelSize_; }
    void setFontPixelSize(qreal px);

    // The font the text is drawn with.
    QFont textFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The brush the glyphs are filled with; the palette's text colour by default.
    virtual QBrush textBrush() const;
    // Draws the text laid out for the current width at the content origin with `brush`.
    void drawText(QPainter& painter, const QBrush& brush) const;
    // Content rectangle: the widget without its contents margins.
    QRect textRect() const { return contentsRect(); }
    // Called whenever the text, its font or its line height changed.
    virtual void textLayoutChanged() {}

  private:
    qreal effectiveLineHeight() const;
    // Lays the text out for `width` into layout_ (cached by width) and returns the line count.
    int layoutFor(qreal width) const;
    void relayout();

    QString role_;
    QString text_;
    QPointer<QWidget> buddy_;
    qreal lineHeight_ = 0;
    qreal fontPixelSize_ = 0;
    mutable QTextLayout layout_;
    mutable qreal laidOutWidth_ = -1;
};

// A paragraph of body text.
TextBlock* paragraph(const QString& text, QWidget* parent = nullptr);

}  // namespace ridgemere
