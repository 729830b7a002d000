/*
 * Declares the panel for sky, sun and terrain drawing, and the table of matcap images that fills
 * one of its selects. The controls are kept as named members, while their titled fields sit in one
 * ordered list that the constructor fills and refresh() reads by index.
 */
#pragma once

#include <string_view>
#include <vector>

#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class CheckboxInput;
class LabelledField;
class PageHeader;
class PanelSection;
class SelectControl;
class SliderInput;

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
    // Skybox, sun intensity and sun height are 0 to 2; material type, matcap image, flat shading
    // and wireframe are 3 to 6. A field put in the middle shifts the later ones, so the indexes in
    // the constructor and refresh() must move with it.
    std::vector<LabelledField*> fields_;
    CheckboxInput* skyboxBox_;
    SliderInput* sunIntensitySlider_;
    SliderInput* sunHeightSlider_;
    SelectControl* materialTypeSelect_;
    // The same object as fields_[4], visible only while the material type is "matcap".
    LabelledField* matcapField_;
    SelectControl* matcapSelect_;
    CheckboxInput* flatShadingBox_;
    CheckboxInput* wireframeBox_;
    std::vector<Subscription> subscriptions_;
};

// Matcap images in menu order: display name and served path.
struct MatcapImage {
    const char* name;
    // A view that owns nothing: the text behind it must last as long as the table, which is
    // static.
    std::string_view path;
};
const std::vector<MatcapImage>& matcapImages();

}  // namespace ridgemere
