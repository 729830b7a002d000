/*
 * A heading stands over three fixed pairs of title and paragraph. Only the heading is looked up by
 * key, so retranslate() touches it alone, at construction and on each language change.
 */
#include "editor/ui/panels/TexturesPanel.h"

#include <QVBoxLayout>

#include <utility>

#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {

QStringList TexturesPanel::texts() const {
    return childTexts();
}

TexturesPanel::TexturesPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    heading_ = new TextBlock(QStringLiteral("h1"), {}, this);
    column()->addWidget(heading_);
    const std::pair<const char*, const char*> parts[] = {
        {"pl Satellite texture", "Pick and define the satellite texture that can be seen afar."},
        {"pl Materials", "Define the materials."},
        {"pl Painting", "Paint the close-up ground texture materials."},
    };
    // The blocks get the panel itself as parent, which lets childTexts() find them among its
    // direct children. They are created in reading order because texts() returns them in that
    // order.
    for (const auto& [title, body] : parts) {
        column()->addWidget(new TextBlock(QStringLiteral("h2"), QString::fromUtf8(title), this));
        column()->addWidget(paragraph(QString::fromUtf8(body), this));
    }
    retranslate();
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

void TexturesPanel::retranslate() {
    heading_->setText(textOf("toolbar.modifyTerrainTextures"));
}

}  // namespace ridgemere
