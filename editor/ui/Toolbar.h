#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

#include "editor/document/EditorStores.h"

namespace ridgemere {

class HotkeyBinding;

// One square toolbar button showing a solid icon glyph. Colours and opacity per state come from
// the style sheet; a disabled button ignores clicks.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor normalColor READ normalColor WRITE setNormalColor)
    Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor)
    Q_PROPERTY(qreal disabledOpacity READ disabledOpacity WRITE setDisabledOpacity)
    Q_PROPERTY(int iconPixelSize READ iconPixelSize WRITE setIconPixelSize)
    Q_PROPERTY(int buttonSize READ buttonSize WRITE setButtonSize)

  public:
    // `panel` is the side panel this button shows.
    ToolbarButton(PanelId panel, std::string iconName, QWidget* parent = nullptr);

    PanelId panel() const { return panel_; }
    const std::string& iconName() const { return iconName_; }
    QString name() const { return name_; }
    QString hotkey() const { return hotkey_; }
    // Sets the tooltip "<name> (<hotkey>)" and the accessible name "<name>".
    void setName(const QString& name, const QString& hotkey);

    bool isActive() const { return active_; }
    void setActive(bool active);

    // What the button draws its glyph with now: the state's colour and opacity.
    QColor currentIconColor() const;
    qreal currentOpacity() const;

    QColor normalColor() const { return normalColor_; }
    void setNormalColor(const QColor& c) { normalColor_ = c, update(); }
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor& c) { hoverColor_ = c, update(); }
    QColor activeColor() const { return activeColor_; }
    void setActiveColor(const QColor& c) { activeColor_ = c, update(); }
    qreal disabledOpacity() const { return disabledOpacity_; }
    void setDisabledOpacity(qreal o) { disabledOpacity_ = o, update(); }
    int iconPixelSize() const { return iconPixelSize_; }
    void setIconPixelSize(int px) { iconPixelSize_ = px, update(); }
    int buttonSize() const { return buttonSize_; }
    void setButtonSize(int px);

    QSize sizeHint() const override { return {buttonSize_, buttonSize_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PanelId panel_;
    std::string iconName_;
    QString name_;
    QString hotkey_;
    bool active_ = false;
    QColor normalColor_{0xbc, 0xd2, 0xb8};
    QColor hoverColor_{0xff, 0xff, 0xff};
    QColor activeColor_{0x27, 0xff, 0x00};
    qreal disabledOpacity_ = 0.25;
    int iconPixelSize_ = 16;
    int buttonSize_ = 48;
};

// The row of nine buttons that choose the side panel's panel: four at the left edge, five at the
// right. It owns the number-key shortcuts for the life of the window.
class Toolbar : public QWidget {
    Q_OBJECT

  public:
    Toolbar(PanelStore& panel, SettingsStore& settings, QWidget* parent = nullptr);
    ~Toolbar() override;

    // Buttons in their left-to-right order.
    const std::vector<ToolbarButton*>& buttons() const { return buttons_; }
    ToolbarButton* button(PanelId panel) const;

  private:
    void retranslate();
    void showActive(PanelId panel);

    PanelStore& panel_;
    SettingsStore& settings_;
    std::vector<ToolbarButton*> buttons_;
    Subscription languageSubscription_;
    Subscription panelSubscription_;
};

}  // namespace ridgemere
