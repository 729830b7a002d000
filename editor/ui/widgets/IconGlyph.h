#pragma once

#include <QWidget>

#include <string>

namespace ridgemere {

// The glyph of a named solid icon, 1 em high, in the inherited text colour.
class IconGlyph : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize)

  public:
    explicit IconGlyph(std::string iconName, QWidget* parent = nullptr);
    const std::string& iconName() const { return iconName_; }
    int pixelSize() const { return pixelSize_; }
    void setPixelSize(int px);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string iconName_;
    int pixelSize_ = 16;
};

}  // namespace ridgemere
