#include "editor/ui/panels/GeometryPanel.h"

#include <QVBoxLayout>

#include <initializer_list>
#include <string>

#include "editor/input/HotkeyBinding.h"
#include "editor/ui/PanelRules.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"

namespace ridgemere {

GeometryPanel::GeometryPanel(SettingsStore& settings, SculptingStore& sculpting, BrushStore& brush,
                             QWidget* parent)
    : PropertyPanel(settings, parent), sculpting_(sculpting), brush_(brush) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);
    section_ = new PanelSection({}, "trowel", this);
    column()->addWidget(section_);

    effectSelect_ = new SelectControl;
    sizeSlider_ = new SliderInput({1, chiselSizeMaximum(settings_.state().geometrySize), 1});
    hardnessSlider_ = new SliderInput({0.1, 1, 0.1});
    strengthSlider_ = new SliderInput({0.1, 1, 0.1});
    for (auto*& box : axisBoxes_) {
        box = new CheckboxInput;
    }
    softEdgeBox_ = new CheckboxInput;
    for (QWidget* control : std::initializer_list<QWidget*>{
             effectSelect_, sizeSlider_, hardnessSlider_, strengthSlider_, axisBoxes_[0],
             axisBoxes_[1], axisBoxes_[2]}) {
        fields_.push_back(new LabelledField({}, control));
        section_->addWidget(fields_.back());
        // Under the hardness, which it turns into the brush's fall-off.
        if (control == hardnessSlider_) {
            softEdgeField_ = new LabelledField({}, softEdgeBox_);
            section_->addWidget(softEdgeField_);
        }
    }

    connect(effectSelect_, &SelectControl::chosen, this, [&sculpting](const QString& value) {
        // Options are valued by their place in the list.
        const auto at = std::size_t(value.toInt());
        if (at < chiselEffects.size()) {
            sculpting.set(&SculptingState::chiselEffect, chiselEffects[at]);
        }
    });
    connect(sizeSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.set(&SculptingState::chiselSize, value); });
    connect(hardnessSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.set(&SculptingState::chiselHardness, value); });
    connect(strengthSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.set(&SculptingState::chiselStrength, value); });
    connect(axisBoxes_[0], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.set(&SculptingState::xAxis, checked); });
    connect(axisBoxes_[1], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.set(&SculptingState::yAxis, checked); });
    connect(axisBoxes_[2], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.set(&SculptingState::zAxis, checked); });

    connect(softEdgeBox_, &CheckboxInput::toggled, this,
            [&brush](bool checked) { brush.set(&BrushState::softEdge, checked); });

    new HotkeyBinding(this, EditorCommand::CycleChiselEffect, [&sculpting] {
        sculpting.set(&SculptingState::chiselEffect,
                      nextChiselEffect(sculpting.state().chiselEffect));
    });

    refresh();
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, sculpting_, redraw);
    watchWholeStore(subscriptions_, brush_, redraw);
    subscriptions_.push_back(
        settings_.observe(&SettingsState::language, [this](const std::string&) { refresh(); }));
    subscriptions_.push_back(
        settings_.observe(&SettingsState::geometrySize, [this](const double&) { refresh(); }));
}

void GeometryPanel::refresh() {
    const SculptingState& sculpting = sculpting_.state();
    header_->setText(textOf("toolbar.modifyTerrainGeometry"));
    section_->setTitle(textOf("geometry.headers.sculpting"));

    std::vector<SelectOption> effects;
    QString current;
    for (std::size_t i = 0; i < chiselEffects.size(); ++i) {
        effects.push_back(
            {QString::number(i), textOf(chiselEffectTextKey(chiselEffects[i])), true});
        if (chiselEffects[i] == sculpting.chiselEffect) {
            current = QString::number(i);
        }
    }
    effectSelect_->setOptions(effects, current);

    sizeSlider_->setSteps({1, chiselSizeMaximum(settings_.state().geometrySize), 1});
    sizeSlider_->setValue(sculpting.chiselSize);
    hardnessSlider_->setValue(sculpting.chiselHardness);
    strengthSlider_->setValue(sculpting.chiselStrength);
    axisBoxes_[0]->setChecked(sculpting.xAxis);
    axisBoxes_[1]->setChecked(sculpting.yAxis);
    axisBoxes_[2]->setChecked(sculpting.zAxis);
    softEdgeBox_->setChecked(brush_.state().softEdge);

    // Titles show the stored values, which may lie between the sliders' steps.
    fields_[0]->setTitle(textOf("geometry.fields.chiselEffect"));
    fields_[1]->setTitle(labelOf("geometry.fields.chiselSize", sculpting.chiselSize, "m"));
    fields_[2]->setTitle(labelOf("geometry.fields.chiselHardness",
                                 scaledForDisplay(sculpting.chiselHardness, 100), "%"));
    fields_[3]->setTitle(labelOf("geometry.fields.chiselStrength",
                                 scaledForDisplay(sculpting.chiselStrength, 100), "%"));
    fields_[4]->setTitle(textOf("geometry.fields.xAxis"));
    fields_[5]->setTitle(textOf("geometry.fields.yAxis"));
    fields_[6]->setTitle(textOf("geometry.fields.zAxis"));
    softEdgeField_->setTitle(textOf("geometry.fields.softEdge"));
}

}  // namespace ridgemere
