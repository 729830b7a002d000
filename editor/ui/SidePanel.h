#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/io/heightmap/HeightmapFiles.h"

class QScrollArea;
class QVBoxLayout;

namespace ridgemere {

// The stores the side panel and its panels use; each panel gets only those it needs.
struct PanelStores {
    PanelStores(SettingsStore& settings, SculptingStore& sculpting, BrushStore& brush,
                SceneStore& scene, HeightmapStore& heightmap, FolderStore& folders,
                PanelStore& panel)
        : settings(settings),
          sculpting(sculpting),
          brush(brush),
          scene(scene),
          heightmap(heightmap),
          folders(folders),
          panel(panel) {}
    // Those of the editor's stores (implicit: the editor and its tests hand their Stores).
    PanelStores(Stores& stores)
        : PanelStores(stores.settings, stores.sculpting, stores.brush, stores.scene,
                      stores.heightmap, stores.folders, stores.panel) {}

    SettingsStore& settings;
    SculptingStore& sculpting;
    BrushStore& brush;
    SceneStore& scene;
    HeightmapStore& heightmap;
    FolderStore& folders;
    PanelStore& panel;
};

// The right-hand column: shows the panel of the selected property (one at a time, built anew
// from the stores each time it is shown), over a faint fixed background pattern, in a column
// that scrolls vertically. Owns the "f" and "w" shortcuts for its whole life.
class SidePanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal patternOpacity READ patternOpacity WRITE setPatternOpacity)

  public:
    // The Information panel shows the document's totals.
    SidePanel(PanelStores stores, DocumentStore& document, QWidget* parent = nullptr);
    ~SidePanel() override;

    // The panel on show; nullptr for a choice without one (Browse).
    QWidget* currentPanel() const { return panel_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

    // The width the panel takes in a window `windowWidth` px wide: 16 % of it, never less than
    // 384 px.
    static int widthFor(int windowWidth);

    qreal patternOpacity() const { return patternOpacity_; }
    void setPatternOpacity(qreal opacity);

  signals:
    // From the Import/Export panel while it is shown: the user chose a file to import, or
    // pressed the export button.
    void importRequested(const QString& path);
    void exportRequested();
    // From the Save/Load panel while it is shown.
    void saveRequested();
    void saveAsRequested();
    void openRequested();
    // From the Import/Export panel's Heightmap section: a file chosen for export or import.
    void heightmapExportChosen(const QString& path, HeightmapFormat format);
    void heightmapImportChosen(const QString& path, HeightmapFormat format);
    // A new panel (or none) is on show.
    void panelChanged(QWidget* panel);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void showPanel(PanelId panel);

    PanelStores stores_;
    DocumentStore& document_;
    QScrollArea* scrollArea_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QPointer<QWidget> panel_;
    QImage patternTile_;
    qreal patternOpacity_ = 0.04;
    Subscription panelSubscription_;
};

}  // namespace ridgemere
