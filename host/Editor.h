#pragma once

#include <memory>

#include <QObject>

#include "editor/document/EditorStores.h"
#include "editor/state/KeyValueStorage.h"

namespace ridgemere {

class EditorLayout;
class Importer;
class NoticeOverlay;
class Exporter;
class GeometryScene;
class MainWindow;
class ProjectSession;
class Viewport;
namespace bridge {
class InProcessBridge;
}

// Everything the user works with, put together in the main window: the stores (restored from
// the user's storage before anything reads them), the layout with its viewport, the host
// bridge and the export and import behind the Import/Export panel.
class Editor : public QObject {
    Q_OBJECT

  public:
    // storage may be nullptr: the settings then live in memory for this run.
    Editor(MainWindow& window, std::unique_ptr<KeyValueStorage> storage);
    ~Editor() override;

    Stores& stores() { return *stores_; }
    EditorLayout& layout() { return *layout_; }
    Viewport& viewport() { return *viewport_; }
    ProjectSession& project() { return *project_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectExport();
    void connectImport();
    void connectTerrainProgress();
    void connectProject(MainWindow& window);

    std::unique_ptr<KeyValueStorage> storage_;
    std::unique_ptr<Stores> stores_;
    std::unique_ptr<bridge::InProcessBridge> bridge_;
    std::unique_ptr<Exporter> exporter_;
    std::unique_ptr<Importer> importer_;
    Viewport* viewport_ = nullptr;
    EditorLayout* layout_ = nullptr;
    NoticeOverlay* notices_ = nullptr;
    std::unique_ptr<GeometryScene> content_;
    std::unique_ptr<ProjectSession> project_;
};

}  // namespace ridgemere
