#include "editor/ui/Toolbar.h"

#include <QHBoxLayout>
#include <QPainter>

#include <array>
#include <optional>

#include "editor/input/HotkeyBinding.h"
#include "editor/ui/UiText.h"
#include "editor/ui/widgets/Icons.h"

namespace ridgemere {

ToolbarButton::ToolbarButton(QString propertyValue, std::string iconName, QWidget* parent)
    : QAbstractButton(parent),
      propertyValue_(std::move(propertyValue)),
      iconName_(std::move(iconName)) {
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
    const char* property;
    const char* shownKey;  // the key the tooltip names
    bool enabled;
    std::optional<EditorCommand> command;
    bool leftGroup;
};

// Left to right. The disabled "browse" button is named by `toolbar.browse`, not by another
// button's text.
constexpr std::array<ButtonEntry, 9> kButtons{{
    {"file", "toolbar.information", "information", "1", true, EditorCommand::ShowInformationPanel,
     true},
    {"mountain-sun", "toolbar.modifyTerrainGeometry", "geometry", "2", true,
     EditorCommand::ShowGeometryPanel, true},
    {"paint-roller", "toolbar.modifyTerrainTextures", "textures", "3", false, std::nullopt, true},
    {"tree", "toolbar.modifyTerrainEntities", "entities", "4", false, std::nullopt, true},
    // Its tooltip promises "5", so the key selects it like the other enabled buttons.
    {"camera", "toolbar.scene", "scene", "5", true, EditorCommand::ShowScenePanel, false},
    {"floppy-disk", "toolbar.saveLoad", "saveLoad", "6", true, EditorCommand::ShowSaveLoadPanel,
     false},
    {"folder-tree", "toolbar.browse", "browse", "7", false, std::nullopt, false},
    {"box", "toolbar.importExport", "importExport", "8", true, EditorCommand::ShowImportExportPanel,
     false},
    {"gear", "toolbar.settings", "settings", "9", true, EditorCommand::ShowSettingsPanel, false},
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
        auto* button = new ToolbarButton(QString::fromLatin1(entry.property), entry.icon, this);
        button->setObjectName(QStringLiteral("toolbar-") + QString::fromLatin1(entry.property));
        button->setEnabled(entry.enabled);
        (entry.leftGroup ? left : right)->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // Focus leaves any side panel control, so that the number keys work again.
            button->setFocus(Qt::MouseFocusReason);
            panel_.setProperty(button->propertyValue().toStdString());
        });
        if (entry.command) {
            new HotkeyBinding(this, *entry.command, [this, property = std::string(entry.property)] {
                panel_.setProperty(property);
            });
        }
        buttons_.push_back(button);
    }
    left->addStretch(1);

    retranslate();
    showActive(panel_.state().property);
    languageSubscription_ = settings_.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
    propertySubscription_ = panel_.observe<std::string>(
        &PanelState::property, [this](const std::string& property) { showActive(property); });
}

Toolbar::~Toolbar() = default;

ToolbarButton* Toolbar::button(const QString& propertyValue) const {
    for (ToolbarButton* button : buttons_) {
        if (button->propertyValue() == propertyValue) {
            return button;
        }
    }
    return nullptr;
}

void Toolbar::retranslate() {
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        buttons_[i]->setName(uiText(settings_, kButtons[i].nameKey),
                             QString::fromLatin1(kButtons[i].shownKey));
    }
}

void Toolbar::showActive(const std::string& property) {
    for (ToolbarButton* button : buttons_) {
        button->setActive(button->propertyValue().toStdString() == property);
    }
}

}  // namespace ridgemere
