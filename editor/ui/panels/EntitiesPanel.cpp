/*
 * Builds a column of fixed texts under one translated heading. The constructor fills the heading
 * through retranslate() and then subscribes to the language, so a later language change rewrites
 * the heading alone; the second heading and the paragraph are literals and stay as they are.
 */
#include "editor/ui/panels/EntitiesPanel.h"

#include <QVBoxLayout>

#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {

QStringList EntitiesPanel::texts() const {
    return childTexts();
}

EntitiesPanel::EntitiesPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    heading_ = new TextBlock(QStringLiteral("h1"), {}, this);
    column()->addWidget(heading_);
    column()->addWidget(
        new TextBlock(QStringLiteral("h2"), QStringLiteral("pl Paint Entities"), this));
    column()->addWidget(paragraph(QStringLiteral("Place entities to the terrain."), this));
    retranslate();
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

void EntitiesPanel::retranslate() {
    heading_->setText(textOf("toolbar.modifyTerrainEntities"));
}

}  // namespace ridgemere
