#pragma once

#include <QString>
#include <QWidget>

#include <string>

class QVBoxLayout;

namespace ridgemere {

class IconGlyph;
class TextBlock;

// A framed section of a panel: a header row with a level-2 title and an icon, then a body of
// fields in a column.
class PanelSection : public QWidget {
    Q_OBJECT

  public:
    PanelSection(const QString& title, std::string iconName, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    TextBlock* titleBlock() const { return title_; }
    IconGlyph* icon() const { return icon_; }
    // Appends a child to the body.
    void addWidget(QWidget* widget);
    QWidget* body() const { return body_; }

  private:
    TextBlock* title_;
    IconGlyph* icon_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

}  // namespace ridgemere
