/*
 * Declares a panel whose controls all edit the settings store, so a single watched store is enough
 * to keep it up to date.
 */
#pragma once

#include <vector>

#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class LabelledField;
class PageHeader;
class PanelSection;
class SelectControl;
class SliderInput;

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
    // Interface, movement and video, in that order; refresh() titles them by index.
    std::vector<PanelSection*> sections_;
    // Language, Ctrl mode, render scale and exposure, at 0 to 3. Sections hold the same fields, so
    // this list is a second way to reach them.
    std::vector<LabelledField*> fields_;
    SelectControl* languageSelect_;
    SliderInput* ctrlModeSlider_;
    SliderInput* renderScaleSlider_;
    SliderInput* exposureSlider_;
    // The callback captures this, so it must not outlive the panel.
    std::vector<Subscription> subscriptions_;
};

}  // namespace ridgemere
