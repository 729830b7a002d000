/*
 * Ties the chisel controls to the stores in both directions. A user's change goes from a control's
 * signal to a setter of the sculpting or brush store; a store change comes back through refresh(),
 * which rewrites the controls and titles from the stored state. The constructor builds the fields,
 * connects them, calls refresh() for the first texts and values, and subscribes last. The two
 * methods share the order of fields_, because refresh() addresses titles by index.
 */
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

GeometryPanel::GeometryPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);
    section_ = new PanelSection({}, "trowel", this);
    column()->addWidget(section_);

    effectSelect_ = new SelectControl;
    // The upper end depends on the geometry size setting, so refresh() sets these steps again; the
    // hardness and strength ranges are fixed here.
    sizeSlider_ = new SliderInput({1, chiselSizeMaximum(stores_.settings.state().geometrySize), 1});
    hardnessSlider_ = new SliderInput({0.1, 1, 0.1});
    strengthSlider_ = new SliderInput({0.1, 1, 0.1});
    for (auto*& box : axisBoxes_) {
        box = new CheckboxInput;
    }
    softEdgeBox_ = new CheckboxInput;
    // This order fixes the indices refresh() uses: 0 effect, 1 size, 2 hardness, 3 strength, 4 to
    // 6 the axes. The soft-edge field goes into the section after the hardness but not into
    // fields_, so it shifts none of them.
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

    // The lambdas below capture this reference by reference, which binds them to the store itself
    // and not to the local name. They stay valid after the constructor returns, for as long as the
    // store lives.
    SculptingStore& sculpting = stores_.sculpting;
    connect(effectSelect_, &SelectControl::chosen, this,
            [&sculpting](const QString& value) { sculpting.setChiselEffect(value.toStdString()); });
    connect(sizeSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.setChiselSize(value); });
    connect(hardnessSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.setChiselHardness(value); });
    connect(strengthSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.setChiselStrength(value); });
    connect(axisBoxes_[0], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.setXAxis(checked); });
    connect(axisBoxes_[1], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.setYAxis(checked); });
    connect(axisBoxes_[2], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.setZAxis(checked); });

    BrushStore& brush = stores_.brush;
    connect(softEdgeBox_, &CheckboxInput::toggled, this,
            [&brush](bool checked) { brush.setSoftEdge(checked); });

    // The effect is read when the command runs, not when the panel is built, so repeated presses
    // step on from whatever effect is current, including one picked in the select control.
    new HotkeyBinding(this, EditorCommand::CycleChiselEffect, [&sculpting] {
        sculpting.setChiselEffect(nextChiselEffect(sculpting.state().chiselEffect));
    });

    refresh();
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, stores_.sculpting, redraw);
    watchWholeStore(subscriptions_, stores_.brush, redraw);
    subscriptions_.push_back(stores_.settings.observe(&SettingsState::language,
                                                      [this](const std::string&) { refresh(); }));
    // A new geometry size changes the largest chisel size, so the slider's range has to be
    // computed again.
    subscriptions_.push_back(stores_.settings.observe(&SettingsState::geometrySize,
                                                      [this](const double&) { refresh(); }));
}

void GeometryPanel::refresh() {
    const SculptingState& sculpting = stores_.sculpting.state();
    header_->setText(textOf("toolbar.modifyTerrainGeometry"));
    section_->setTitle(textOf("geometry.headers.sculpting"));

    std::vector<SelectOption> effects;
    // The option's value stays the untranslated effect name, which is what the store receives
    // back; only the label is translated. An effect added to the list also needs a text under
    // "geometry.options.chiselEffect." plus its name.
    for (const std::string_view effect : selectableChiselEffects) {
        const std::string value(effect);
        effects.push_back({QString::fromStdString(value),
                           textOf("geometry.options.chiselEffect." + value), true});
    }
    effectSelect_->setOptions(effects, QString::fromStdString(sculpting.chiselEffect));

    // The steps come before the value so that the slider already has the current maximum when it
    // receives the size.
    sizeSlider_->setSteps({1, chiselSizeMaximum(stores_.settings.state().geometrySize), 1});
    sizeSlider_->setValue(sculpting.chiselSize);
    hardnessSlider_->setValue(sculpting.chiselHardness);
    strengthSlider_->setValue(sculpting.chiselStrength);
    axisBoxes_[0]->setChecked(sculpting.xAxis);
    axisBoxes_[1]->setChecked(sculpting.yAxis);
    axisBoxes_[2]->setChecked(sculpting.zAxis);
    softEdgeBox_->setChecked(stores_.brush.state().softEdge);

    // Titles show the stored values, which may lie between the sliders' steps.
    fields_[0]->setTitle(textOf("geometry.fields.chiselEffect"));
    fields_[1]->setTitle(labelOf("geometry.fields.chiselSize", sculpting.chiselSize, "m"));
    // Hardness and strength are stored as fractions, 0.1 to 1 on their sliders, and titled as
    // percentages: a stored 0.3 is passed on with the factor 100 and the unit "%".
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
