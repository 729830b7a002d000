/*
 * Three buttons in one section each pass their click on as a signal of the panel. The titles come
 * from retranslate(), which runs once at construction and again when the language changes; no
 * other setting is shown, so only that one is observed.
 */
#include "editor/ui/panels/SaveLoadPanel.h"

#include <QVBoxLayout>

#include "editor/ui/widgets/ButtonInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"

namespace ridgemere {

SaveLoadPanel::SaveLoadPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);
    section_ = new PanelSection({}, "floppy-disk", this);
    save_ = addButton(saveField_);
    saveAs_ = addButton(saveAsField_);
    open_ = addButton(openField_);
    column()->addWidget(section_);

    connect(save_, &ButtonInput::triggered, this, &SaveLoadPanel::saveRequested);
    connect(saveAs_, &ButtonInput::triggered, this, &SaveLoadPanel::saveAsRequested);
    connect(open_, &ButtonInput::triggered, this, &SaveLoadPanel::openRequested);

    retranslate();
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

// Hands back both parts: the field through the reference, for retranslate() to title, and the
// button as the result, for its connection. section_ must exist before the first call, and the
// order of the calls is the order in which the fields are added.
ButtonInput* SaveLoadPanel::addButton(LabelledField*& field) {
    auto* button = new ButtonInput;
    field = new LabelledField({}, button);
    section_->addWidget(field);
    return button;
}

QStringList SaveLoadPanel::fieldTitles() const {
    return {saveField_->title(), saveAsField_->title(), openField_->title()};
}

void SaveLoadPanel::retranslate() {
    header_->setText(textOf("toolbar.saveLoad"));
    section_->setTitle(textOf("saveLoad.headers.project"));
    saveField_->setTitle(textOf("saveLoad.fields.save"));
    saveAsField_->setTitle(textOf("saveLoad.fields.saveAs"));
    openField_->setTitle(textOf("saveLoad.fields.open"));
}

}  // namespace ridgemere
