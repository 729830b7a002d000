#include "editor/ui/Toolbar.h"

#include <QHBoxLayout>
#include <QPainter>

#include <array>

#include "editor/input/HotkeyBinding.h"
#include "editor/ui/UiText.h"
#include "editor/ui/widgets/Icons.h"

namespace ridgemere {

ToolbarButton::ToolbarButton(PanelId panel, std::string iconName, QWidget* parent)
    : QAbstractButton(parent), panel_(panel), iconName_(std::move(iconName)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFixedSize(buttonSize_, buttonSize_);
}

void ToolbarButton::setName(const QString& name, const QString& hotkey) {
    name_ = name;
    hotkey_ = hotkey;
    setToolTip(QStringLiteral("%1 (%2)").arg(name, hotkey));
    setAccessibleName(name);
}

void ToolbarButton::setActive(bool active) {
    if (active != active_) {
        active_ = active;
        update();
    }
}

void ToolbarButton::setButtonSize(int px) {
    buttonSize_ = px;
    setFixedSize(px, px);
}

QColor ToolbarButton::currentIconColor() const {
    if (!isEnabled()) {
        return normalColor_;
    }
    if (active_) {
        return activeColor_;
    }
    return underMouse() ? hoverColor_ : normalColor_;
}

qreal ToolbarButton::currentOpacity() const {
    return isEnabled() ? 1.0 : disabledOpacity_;
}

void ToolbarButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(currentOpacity());
    painter.setPen(currentIconColor());
    painter.setFont(iconFont(iconPixelSize_));
    painter.drawText(rect(), Qt::AlignCenter, iconText(iconName_));
}

namespace {

struct ButtonEntry {
    const char* icon;
    const char* nameKey;
    PanelId panel;
    const char* objectName;
    bool enabled;  // a disabled button's key does nothing either
    bool leftGroup;
};

// Left to right. The disabled "browse" button is named by `toolbar.browse`, not by another
// button's text. The scene button's tooltip promises "5", so the key selects it like the other
// enabled buttons.
constexpr std::array<ButtonEntry, 9> kButtons{{
    {"file", "toolbar.information", PanelId::Information, "toolbar-information", true, true},
    {"mountain-sun", "toolbar.modifyTerrainGeometry", PanelId::Geometry, "toolbar-geometry", true,
     true},
    {"paint-roller", "toolbar.modifyTerrainTextures", PanelId::Textures, "toolbar-textures", false,
     true},
    {"tree", "toolbar.modifyTerrainEntities", PanelId::Entities, "toolbar-entities", false, true},
    {"camera", "toolbar.scene", PanelId::Scene, "toolbar-scene", true, false},
    {"floppy-disk", "toolbar.saveLoad", PanelId::SaveLoad, "toolbar-saveLoad", true, false},
    {"folder-tree", "toolbar.browse", PanelId::Browse, "toolbar-browse", false, false},
    {"box", "toolbar.importExport", PanelId::ImportExport, "toolbar-importExport", true, false},
    {"gear", "toolbar.settings", PanelId::Settings, "toolbar-settings", true, false},
}};
}  // namespace

Toolbar::Toolbar(PanelStore& panel, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), panel_(panel), settings_(settings) {
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    // The bottom pixel is the style sheet's border.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    auto* left = new QHBoxLayout;
    auto* right = new QHBoxLayout;
    for (auto* group : {left, right}) {
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(0);
    }
    row->addLayout(left, 1);
    row->addLayout(right, 0);

    for (const ButtonEntry& entry : kButtons) {
        auto* button = new ToolbarButton(entry.panel, entry.icon, this);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setEnabled(entry.enabled);
        (entry.leftGroup ? left : right)->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // Focus leaves any side panel control, so that the number keys work again.
            button->setFocus(Qt::MouseFocusReason);
            panel_.set(&PanelState::panel, button->panel());
        });
        if (entry.enabled) {
            new HotkeyBinding(this, entry.panel, [this, panel = entry.panel] {
                panel_.set(&PanelState::panel, panel);
            });
        }
        buttons_.push_back(button);
    }
    left->addStretch(1);

    retranslate();
    showActive(panel_.state().panel);
    languageSubscription_ = settings_.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
    panelSubscription_ =
        panel_.observe(&PanelState::panel, [this](PanelId panel) { showActive(panel); });
}

Toolbar::~Toolbar() = default;

ToolbarButton* Toolbar::button(PanelId panel) const {
    for (ToolbarButton* button : buttons_) {
        if (button->panel() == panel) {
            return button;
        }
    }
    return nullptr;
}

void Toolbar::retranslate() {
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const std::string_view key = panelKey(kButtons[i].panel);
        buttons_[i]->setName(uiText(settings_, kButtons[i].nameKey),
                             QString::fromLatin1(key.data(), qsizetype(key.size())));
    }
}

void Toolbar::showActive(PanelId panel) {
    for (ToolbarButton* button : buttons_) {
        button->setActive(button->panel() == panel);
    }
}

}  // namespace ridgemere
