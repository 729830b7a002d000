/*
 * Language, Ctrl mode, render scale and exposure are edited here, all of them kept in the settings
 * store. A control calls its setter, the store's change runs refresh(), and refresh() writes the
 * values and titles back. Fields and sections are reached by index, so their order in the
 * constructor and in refresh() must agree.
 */
#include "editor/ui/panels/SettingsPanel.h"

#include <QVBoxLayout>

#include <array>
#include <initializer_list>
#include <utility>

#include "editor/ui/UiText.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"

namespace ridgemere {

SettingsPanel::SettingsPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    languageSelect_ = new SelectControl;
    // A slider used as a switch: position 1 turns ctrlToApply on, and any other position turns it
    // off.
    ctrlModeSlider_ = new SliderInput({0, 1, 1});
    renderScaleSlider_ = new SliderInput({0.25, 2, 0.25});
    exposureSlider_ = new SliderInput({0.1, 2, 0.1});
    for (QWidget* control : std::initializer_list<QWidget*>{languageSelect_, ctrlModeSlider_,
                                                            renderScaleSlider_, exposureSlider_}) {
        fields_.push_back(new LabelledField({}, control));
    }
    // Groups the fields by index: language alone, Ctrl mode alone, then render scale and exposure
    // together. The fields must therefore be made before this table, which copies their pointers.
    const std::array<std::pair<const char*, std::vector<LabelledField*>>, 3> sections{{
        {"desktop", {fields_[0]}},
        {"up-down-left-right", {fields_[1]}},
        {"video", {fields_[2], fields_[3]}},
    }};
    for (const auto& [icon, fields] : sections) {
        auto* section = new PanelSection({}, icon, this);
        for (LabelledField* field : fields) {
            section->addWidget(field);
        }
        column()->addWidget(section);
        // Stored in table order, so that 0, 1 and 2 are the interface, movement and video sections
        // that refresh() titles.
        sections_.push_back(section);
    }

    SettingsStore& settings = stores_.settings;
    connect(languageSelect_, &SelectControl::chosen, this,
            [&settings](const QString& id) { settings.setLanguage(id.toStdString()); });
    connect(ctrlModeSlider_, &SliderInput::valueChanged, this,
            [&settings](double position) { settings.setCtrlToApply(position == 1); });
    connect(renderScaleSlider_, &SliderInput::valueChanged, this,
            [&settings](double value) { settings.setRenderScale(value); });
    connect(exposureSlider_, &SliderInput::valueChanged, this,
            [&settings](double value) { settings.setToneMappingExposure(value); });

    // Runs after both lists are complete, since it reads sections_ up to index 2 and fields_ up to
    // index 3.
    refresh();
    watchWholeStore(subscriptions_, stores_.settings, [this] { refresh(); });
}

void SettingsPanel::refresh() {
    const SettingsState& settings = stores_.settings.state();
    header_->setText(textOf("toolbar.settings"));
    sections_[0]->setTitle(textOf("settings.headers.interface"));
    sections_[1]->setTitle(textOf("settings.headers.movement"));
    sections_[2]->setTitle(textOf("settings.headers.video"));

    std::vector<SelectOption> languages;
    // The languages offered are the text tables themselves, so a new table appears here without a
    // change to the panel. The table's id is the option's value, the same id that setLanguage()
    // receives, and its name is the label.
    for (const TextTable* table : textTables()) {
        languages.push_back(
            {QString::fromUtf8(table->id().data(), qsizetype(table->id().size())),
             QString::fromUtf8(table->name().data(), qsizetype(table->name().size())), true});
    }
    languageSelect_->setOptions(languages, QString::fromStdString(settings.language));
    ctrlModeSlider_->setValue(settings.ctrlToApply ? 1 : 0);
    renderScaleSlider_->setValue(settings.renderScale);
    exposureSlider_->setValue(settings.toneMappingExposure);

    fields_[0]->setTitle(textOf("settings.fields.language"));
    // The title names the mode in force, so it changes as the slider moves between its two
    // positions.
    fields_[1]->setTitle(textOf(settings.ctrlToApply ? "settings.fields.ctrlToApply"
                                                     : "settings.fields.ctrlToMove"));
    // The slider works in factors and the title in percent: a scale of 0.75 is shown as 75 with
    // the unit "%".
    fields_[2]->setTitle(
        labelOf("settings.fields.renderScale", scaledForDisplay(settings.renderScale, 100), "%"));
    fields_[3]->setTitle(
        labelOf("settings.fields.toneMappingExposure", settings.toneMappingExposure, {}));
}

}  // namespace ridgemere
