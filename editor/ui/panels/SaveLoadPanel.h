#pragma once

#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class ButtonInput;
class LabelledField;
class PageHeader;
class PanelSection;

// The Save/Load panel: one section with "Save project", "Save project as" and "Open project".
// It only asks; the host does the saving and opening.
class SaveLoadPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit SaveLoadPanel(Stores& stores, QWidget* parent = nullptr);

    PanelSection* section() const { return section_; }
    ButtonInput* saveButton() const { return save_; }
    ButtonInput* saveAsButton() const { return saveAs_; }
    ButtonInput* openButton() const { return open_; }
    // The fields' titles in order.
    QStringList fieldTitles() const;

  signals:
    void saveRequested();
    void saveAsRequested();
    void openRequested();

  private:
    void retranslate();
    ButtonInput* addButton(LabelledField*& field);

    PageHeader* header_;
    PanelSection* section_;
    LabelledField* saveField_ = nullptr;
    LabelledField* saveAsField_ = nullptr;
    LabelledField* openField_ = nullptr;
    ButtonInput* save_;
    ButtonInput* saveAs_;
    ButtonInput* open_;
    Subscription languageSubscription_;
};

}  // namespace ridgemere
