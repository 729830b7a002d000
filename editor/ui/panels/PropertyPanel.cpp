/*
 * Sets up the column that the panels fill, and sends their text lookups through the settings
 * store, which holds the language.
 */
#include "editor/ui/panels/PropertyPanel.h"

#include <QVBoxLayout>

#include "editor/ui/UiText.h"
#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {

PropertyPanel::PropertyPanel(Stores& stores, QWidget* parent) : QWidget(parent), stores_(stores) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
}

QString PropertyPanel::textOf(std::string_view key) const {
    return uiText(stores_.settings, key);
}

// Looks at direct children only, so a text block inside a section or another nested widget is left
// out.
QStringList PropertyPanel::childTexts() const {
    QStringList texts;
    for (auto* block : findChildren<TextBlock*>(Qt::FindDirectChildrenOnly)) {
        texts << block->text();
    }
    return texts;
}

QString PropertyPanel::labelOf(std::string_view key, double value, std::string_view unit) const {
    return uiLabel(stores_.settings, key, value, unit);
}

}  // namespace ridgemere
