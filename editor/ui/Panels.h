#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

#include "editor/document/EditorStores.h"
#include "editor/io/heightmap/HeightmapFiles.h"

class QVBoxLayout;

namespace ridgemere {

class PageHeader;
class TextBlock;

// Base of the side panel's property panels: a column of a header and sections, 16 px apart.
// A panel keeps no state of its own: it shows the stores and calls their setters.
class PropertyPanel : public QWidget {
    Q_OBJECT

  public:
    PropertyPanel(Stores& stores, QWidget* parent);

  protected:
    QVBoxLayout* column() const { return column_; }
    // Texts of the TextBlock children in order.
    QStringList childTexts() const;
    // The text under a dotted key in the current language.
    QString textOf(std::string_view key) const;
    Stores& stores_;

  private:
    QVBoxLayout* column_;
};

// Placeholder for texture painting: a heading and literal paragraphs.
class TexturesPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit TexturesPanel(Stores& stores, QWidget* parent = nullptr);
    // Heading, then the literal texts in order.
    QStringList texts() const;

  private:
    void retranslate();
    TextBlock* heading_;
    Subscription languageSubscription_;
};

// Placeholder for entity placement.
class EntitiesPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit EntitiesPanel(Stores& stores, QWidget* parent = nullptr);
    QStringList texts() const;

  private:
    void retranslate();
    TextBlock* heading_;
    Subscription languageSubscription_;
};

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
