#pragma once

#include "editor/io/heightmap/HeightmapFiles.h"
#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class PageHeader;
class PanelSection;
class LabelledField;
class FileChooserInput;
class ButtonInput;
class HeightmapSection;

// Import of a glTF file, export of the terrain, and the terrain's heightmap both ways. The panel
// only reports what the user asked for; the import and export are connected to its signals.
class ImportExportPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit ImportExportPanel(Stores& stores, QWidget* parent = nullptr);

    PageHeader* header() const { return header_; }
    PanelSection* importSection() const { return importSection_; }
    PanelSection* exportSection() const { return exportSection_; }
    FileChooserInput* importChooser() const { return importChooser_; }
    ButtonInput* exportButton() const { return exportButton_; }
    LabelledField* importField() const { return importField_; }
    LabelledField* exportField() const { return exportField_; }
    HeightmapSection* heightmapSection() const { return heightmapSection_; }

  signals:
    void importRequested(const QString& path);
    void exportRequested();
    void heightmapExportChosen(const QString& path, HeightmapFormat format);
    void heightmapImportChosen(const QString& path, HeightmapFormat format);

  private:
    void retranslate();

    PageHeader* header_;
    PanelSection* importSection_;
    PanelSection* exportSection_;
    LabelledField* importField_;
    LabelledField* exportField_;
    FileChooserInput* importChooser_;
    ButtonInput* exportButton_;
    HeightmapSection* heightmapSection_;
    Subscription languageSubscription_;
};

}  // namespace ridgemere
