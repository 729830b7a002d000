#pragma once

#include <map>
#include <memory>
#include <string>

#include <QObject>

#include "editor/document/EditorStores.h"
#include "editor/state/KeyValueStorage.h"

namespace ridgemere {

class EditorLayout;
class Importer;
class NoticeOverlay;
class ChosenFiles;
class Exporter;
class GeometryScene;
class HeightmapTransfer;
class MainWindow;
class ProjectSession;
class TerrainDocument;
class QtTranslations;
class Viewport;

// Everything the user works with, put together in the main window: the stores (restored from
// the user's storage before anything reads them), the layout with its viewport, and the export
// (with its save dialog and file writer) and import behind the Import/Export panel, glTF and
// heightmaps.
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
    GeometryScene& content() { return *content_; }
    TerrainDocument& document() { return *document_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void connectExport();
    void connectImport();
    // The way back from an imported scene: a button beside its standing notice, and Escape.
    void connectImportedView();
    void offerWayBack();
    // Starts importing the file and offers to cancel it from its progress notice.
    void startImport(const QString& path);
    void connectHeightmaps();
    void connectTerrainProgress();
    // Progress of the task named by a text key, in the current language.
    void showProgress(const std::string& key, double fraction);
    void connectProject(MainWindow& window);

    std::unique_ptr<KeyValueStorage> storage_;
    std::unique_ptr<Stores> stores_;
    std::unique_ptr<TerrainDocument> document_;
    std::unique_ptr<QtTranslations> qtTranslations_;
    std::unique_ptr<ChosenFiles> files_;
    std::unique_ptr<Exporter> exporter_;
    std::unique_ptr<Importer> importer_;
    std::unique_ptr<HeightmapTransfer> heightmaps_;
    Viewport* viewport_ = nullptr;
    EditorLayout* layout_ = nullptr;
    NoticeOverlay* notices_ = nullptr;
    std::unique_ptr<GeometryScene> content_;
    std::map<std::string, QString> progressTexts_;  // task key → the text its line shows
    Subscription buildProgress_;
    std::unique_ptr<ProjectSession> project_;
    QString shownImport_;  // the imported file in view, for its standing notice
    Subscription languageSubscription_;
};

}  // namespace ridgemere
