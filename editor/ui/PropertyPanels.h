#pragma once

#include <vector>

#include "editor/document/TerrainDocument.h"
#include "editor/ui/Panels.h"

namespace ridgemere {

class InfoBox;
class SelectControl;
class SliderInput;
class CheckboxInput;
class HotkeyBinding;

// The terrain's size and grid size, and its chunk, vertex and triangle totals.
class InformationPanel : public PropertyPanel {
    Q_OBJECT

  public:
    InformationPanel(Stores& stores, DocumentStore& document, QWidget* parent = nullptr);

    PageHeader* header() const { return header_; }
    PanelSection* section() const { return section_; }
    SelectControl* sizeSelect() const { return sizeSelect_; }
    SelectControl* gridSelect() const { return gridSelect_; }
    LabelledField* sizeField() const { return sizeField_; }
    LabelledField* gridField() const { return gridField_; }
    // The three totals lines: chunks, vertices, triangles.
    QStringList totals() const;

  private:
    void refresh();
    void chooseSize(double size);

    DocumentStore& document_;
    PageHeader* header_;
    PanelSection* section_;
    LabelledField* sizeField_;
    LabelledField* gridField_;
    SelectControl* sizeSelect_;
    SelectControl* gridSelect_;
    TextBlock* sizeDescription_;
    TextBlock* gridDescription_;
    TextBlock* chunksLine_;
    TextBlock* verticesLine_;
    TextBlock* trianglesLine_;
    std::vector<Subscription> subscriptions_;
};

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

// Sky, sun and how the terrain is drawn.
class ScenePanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit ScenePanel(Stores& stores, QWidget* parent = nullptr);

    PageHeader* header() const { return header_; }
    PanelSection* skySection() const { return skySection_; }
    PanelSection* visualizationSection() const { return visualizationSection_; }
    CheckboxInput* skyboxBox() const { return skyboxBox_; }
    SliderInput* sunIntensitySlider() const { return sunIntensitySlider_; }
    SliderInput* sunHeightSlider() const { return sunHeightSlider_; }
    SelectControl* materialTypeSelect() const { return materialTypeSelect_; }
    SelectControl* matcapSelect() const { return matcapSelect_; }
    LabelledField* matcapField() const { return matcapField_; }
    CheckboxInput* flatShadingBox() const { return flatShadingBox_; }
    CheckboxInput* wireframeBox() const { return wireframeBox_; }
    // Every field in order, the matcap field included.
    const std::vector<LabelledField*>& fields() const { return fields_; }

  private:
    void refresh();

    PageHeader* header_;
    PanelSection* skySection_;
    PanelSection* visualizationSection_;
    std::vector<LabelledField*> fields_;
    CheckboxInput* skyboxBox_;
    SliderInput* sunIntensitySlider_;
    SliderInput* sunHeightSlider_;
    SelectControl* materialTypeSelect_;
    LabelledField* matcapField_;
    SelectControl* matcapSelect_;
    CheckboxInput* flatShadingBox_;
    CheckboxInput* wireframeBox_;
    std::vector<Subscription> subscriptions_;
};

// Language, Ctrl mode, render scale and exposure.
class SettingsPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit SettingsPanel(Stores& stores, QWidget* parent = nullptr);

    PageHeader* header() const { return header_; }
    const std::vector<PanelSection*>& sections() const { return sections_; }
    const std::vector<LabelledField*>& fields() const { return fields_; }
    SelectControl* languageSelect() const { return languageSelect_; }
    SliderInput* ctrlModeSlider() const { return ctrlModeSlider_; }
    SliderInput* renderScaleSlider() const { return renderScaleSlider_; }
    SliderInput* exposureSlider() const { return exposureSlider_; }

  private:
    void refresh();

    PageHeader* header_;
    std::vector<PanelSection*> sections_;
    std::vector<LabelledField*> fields_;
    SelectControl* languageSelect_;
    SliderInput* ctrlModeSlider_;
    SliderInput* renderScaleSlider_;
    SliderInput* exposureSlider_;
    std::vector<Subscription> subscriptions_;
};

// Matcap images in menu order: display name and served path.
struct MatcapImage {
    const char* name;
    std::string_view path;
};
const std::vector<MatcapImage>& matcapImages();

}  // namespace ridgemere
