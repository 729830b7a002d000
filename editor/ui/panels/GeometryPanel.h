#pragma once

#include <vector>

#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class CheckboxInput;
class LabelledField;
class PageHeader;
class PanelSection;
class SelectControl;
class SliderInput;

// The chisel: effect, size, hardness, strength and the axes it moves vertices along. While it
// is shown, "e" switches to the next effect.
class GeometryPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit GeometryPanel(Stores& stores, QWidget* parent = nullptr);

    PageHeader* header() const { return header_; }
    PanelSection* section() const { return section_; }
    // Fields in order: effect, size, hardness, strength, x, y and z axis.
    const std::vector<LabelledField*>& fields() const { return fields_; }
    SelectControl* effectSelect() const { return effectSelect_; }
    SliderInput* sizeSlider() const { return sizeSlider_; }
    SliderInput* hardnessSlider() const { return hardnessSlider_; }
    SliderInput* strengthSlider() const { return strengthSlider_; }
    CheckboxInput* axisBox(int axis) const { return axisBoxes_[axis]; }
    // Shown under the hardness field, apart from fields().
    LabelledField* softEdgeField() const { return softEdgeField_; }
    CheckboxInput* softEdgeBox() const { return softEdgeBox_; }

  private:
    void refresh();

    PageHeader* header_;
    PanelSection* section_;
    std::vector<LabelledField*> fields_;
    SelectControl* effectSelect_;
    SliderInput* sizeSlider_;
    SliderInput* hardnessSlider_;
    SliderInput* strengthSlider_;
    CheckboxInput* axisBoxes_[3];
    LabelledField* softEdgeField_ = nullptr;
    CheckboxInput* softEdgeBox_ = nullptr;
    std::vector<Subscription> subscriptions_;
};

}  // namespace ridgemere
