/*
 * Declares a panel that reads the settings and the terrain document and writes only through store
 * setters. Its widget pointers are set once in the constructor, and refresh() fills them again
 * after a store change.
 */
#pragma once

#include <QStringList>

#include <vector>

#include "editor/document/TerrainDocument.h"
#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class InfoBox;
class LabelledField;
class PageHeader;
class PanelSection;
class SelectControl;
class TextBlock;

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
    // Rewrites everything shown, whatever changed, so one callback serves all the watched stores.
    void refresh();
    void chooseSize(double size);

    // Held by reference, so the document store must outlive the panel.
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
    // The callbacks behind these capture a bare this pointer, so they must not run once the panel
    // is gone.
    std::vector<Subscription> subscriptions_;
};

}  // namespace ridgemere
