/*
 * Builds the editor's parts in dependency order and joins them with signals, callbacks and
 * hotkeys. The constructor makes the stores and document first, then the viewport, layout and
 * notice overlay, and only then runs the connect steps, since those hand the overlay to the tasks
 * they join up. Requests from the side panel, hotkeys or files dropped on the viewport go to the
 * exporter, importer, heightmap transfer or project session. Progress comes back through
 * showProgress(), except for heightmaps, which report straight to the overlay. Callbacks look up
 * members when they run, so some are set before content_ or project_ exists.
 */
#include "host/Editor.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>

#include <stdexcept>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"
#include "editor/document/ProjectFile.h"
#include "editor/document/RecoveryFile.h"
#include "editor/document/TerrainDocument.h"
#include "editor/input/HotkeyBinding.h"
#include "editor/io/export/Exporter.h"
#include "editor/io/heightmap/HeightmapTransfer.h"
#include "editor/io/import/ImportLanding.h"
#include "editor/io/import/ImportNotice.h"
#include "editor/io/import/Importer.h"
#include "editor/state/Texts.h"
#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "editor/ui/UiText.h"
#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/content/TerrainGroup.h"
#include "editor/viewport/widget/Viewport.h"
#include "host/MainWindow.h"
#include "host/NoticeOverlay.h"
#include "host/ProjectSession.h"
#include "host/QtTranslations.h"
#include "host/files/ChosenFiles.h"
#include "host/files/QtSaveDialog.h"

namespace ridgemere {

namespace {

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData* mime) {
    // Two dropped files, a web link or no data at all give the empty string, which eventFilter()
    // takes as nothing to open.
    if (mime == nullptr || mime->urls().size() != 1 || !mime->urls().front().isLocalFile()) {
        return {};
    }
    return mime->urls().front().toLocalFile();
}

// A project file, whatever its name: SQLite's header with the project's application id.
bool isProjectFile(const QString& path) {
    // The suffix alone decides here, without opening the file, so a damaged .ridgemere file still
    // reaches the project reader and its error notice rather than the importer.
    if (path.endsWith(QLatin1String(".ridgemere"), Qt::CaseInsensitive)) {
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The application id takes up bytes 68 to 71 of an SQLite header, so 72 bytes are enough to
    // decide. A shorter file cannot be a project.
    const QByteArray head = file.read(72);
    if (head.size() < 72 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        return false;
    }
    // char may be signed: without the step through quint8 a byte 0xF0 would widen to 0xFFFFFFF0
    // and spill over the other three when they are combined.
    const auto byte = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<quint8>(head[i]));
    };
    // SQLite stores the id with its highest byte first: bytes 01 02 03 04 make 0x01020304 on any
    // machine.
    const std::uint32_t id = byte(68) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71);
    return id == static_cast<std::uint32_t>(kProjectApplicationId);
}

}  // namespace

// Members initialise in the order the header declares them: stores_ is given storage_ as a plain
// pointer, and the document, translations and save dialog are built from stores_. Moving a
// declaration can break this.
Editor::Editor(MainWindow& window, std::unique_ptr<KeyValueStorage> storage)
    : storage_(std::move(storage)),
      stores_(std::make_unique<Stores>(storage_.get())),
      document_(std::make_unique<TerrainDocument>(stores_->settings)),
      qtTranslations_(std::make_unique<QtTranslations>(stores_->settings)),
      files_(std::make_unique<ChosenFiles>(std::make_unique<FolderKeepingSaveDialog>(
          std::make_unique<QtSaveDialog>(&window), stores_->folders, FileKind::GltfExport))),
      exporter_(std::make_unique<Exporter>(*document_, *files_, *files_)) {
    viewport_ = new Viewport(stores_->sceneGraph.state().scene);
    viewport_->bindSettings(stores_->settings);
    layout_ = new EditorLayout(*stores_, document_->store(), viewport_);
    // The layout passes to the window, which owns its content, so layout_ stays a plain pointer
    // that Editor never deletes.
    window.setContent(layout_);
    notices_ = new NoticeOverlay(viewport_);
    viewport_->addOverlay(notices_);
    viewport_->addOverlay(notices_->cancelButton());

    connectExport();
    connectImport();
    // Made after the import callbacks, which reach content_ through this when an import runs, but
    // before the steps below that connect to its signals.
    content_ = std::make_unique<GeometryScene>(*stores_, *document_, *viewport_, &assetBytes);
    connectHeightmaps();
    connectTerrainProgress();
    new HotkeyBinding(viewport_, EditorCommand::ResetCamera, [this] {
        if (SceneCamera* camera = content_->camera()) {
            camera->reset();
        }
    });
    connectImportedView();
    connectProject(window);
}

Editor::~Editor() {
    project_.reset();  // its last recovery write before anything it reads goes
}

void Editor::connectProject(MainWindow& window) {
    // The path stays empty without storage or when the lookup fails; ProjectSession then writes,
    // offers and removes no recovery file, while saving and opening work as usual.
    std::filesystem::path recovery;
    if (storage_) {  // without user storage there is no data folder to recover from either
        try {
            recovery = defaultRecoveryPath();
        } catch (const StorageError& error) {
            logWarning(std::string("No crash recovery: ") + error.what());
        }
    }
    project_ = std::make_unique<ProjectSession>(window, stores_->settings, stores_->folders,
                                                *document_, recovery);
    window.setCloseGuard([this] { return project_->confirmClose(); });
    connect(project_.get(), &ProjectSession::notice, notices_, &NoticeOverlay::showNotice);
    SidePanel* panel = layout_->sidePanel();
    connect(panel, &SidePanel::saveRequested, project_.get(), &ProjectSession::save);
    connect(panel, &SidePanel::saveAsRequested, project_.get(), &ProjectSession::saveAs);
    connect(panel, &SidePanel::openRequested, project_.get(), &ProjectSession::open);
    const std::pair<EditorCommand, void (ProjectSession::*)()> commands[] = {
        {EditorCommand::Undo, &ProjectSession::undo},
        {EditorCommand::Redo, &ProjectSession::redo},
        {EditorCommand::SaveProject, &ProjectSession::save},
        {EditorCommand::SaveProjectAs, &ProjectSession::saveAs},
        {EditorCommand::OpenProject, &ProjectSession::open},
    };
    for (const auto& [command, action] : commands) {
        // Undo and redo act on the terrain, so they alone must not run behind an imported scene;
        // saving and opening go ahead whatever is in view.
        const bool edits = command == EditorCommand::Undo || command == EditorCommand::Redo;
        // action is captured by an initialiser because C++17 lambdas cannot capture a structured
        // binding by name.
        new HotkeyBinding(viewport_, command, [this, action = action, edits] {
            if (edits && content_->showingImported()) {
                // The terrain the step would change is not in view: it comes back first, and
                // the next press edits it where the user sees it.
                content_->showTerrain();
                notices_->showNotice(
                    uiText(stores_->settings, "importExport.notices.terrainFirst"));
                return;
            }
            (project_.get()->*action)();
        });
    }
    // Offered once the terrain it would replace is there, outside the mount.
    connect(
        content_.get(), &GeometryScene::mountedChanged, project_.get(),
        [this] { QTimer::singleShot(0, project_.get(), [this] { project_->offerRecovery(); }); },
        Qt::SingleShotConnection);
}

void Editor::connectExport() {
    connect(layout_->sidePanel(), &SidePanel::exportRequested, exporter_.get(),
            &Exporter::exportTerrain);
    // The overlay pairs a cancel offer with a progress line by their text, so this must be the
    // same string that showProgress() produces for the exporting key.
    connect(exporter_.get(), &Exporter::started, notices_, [this] {
        notices_->offerCancel(uiText(stores_->settings, "importExport.progress.exporting"),
                              uiText(stores_->settings, "importExport.actions.cancel"),
                              [this] { exporter_->cancel(); });
    });
    // Quitting during an export discards its file rather than finishing it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, exporter_.get(),
            &Exporter::cancel);
    connect(exporter_.get(), &Exporter::failed, notices_, [this](ExportFailure step) {
        notices_->showNotice(uiText(stores_->settings, step == ExportFailure::Export
                                                           ? "importExport.notices.exportFailed"
                                                           : "importExport.notices.saveFailed"));
    });
    connect(exporter_.get(), &Exporter::progress, notices_, [this](qint64 done, qint64 total) {
        // 50 of 200 gives 0.25, shown as 25%. Without a known total the line stays at 0% instead
        // of dividing by zero.
        showProgress("importExport.progress.exporting",
                     total > 0 ? double(done) / double(total) : 0.0);
    });
    // finished ends the line whatever its bool says; a failure is reported by the failed signal
    // above.
    connect(exporter_.get(), &Exporter::finished, notices_,
            [this](bool) { showProgress("importExport.progress.exporting", 1.0); });
}

void Editor::connectImport() {
    Importer::Callbacks callbacks;
    callbacks.sceneReady = [this](std::shared_ptr<Group> scene) {
        content_->showImported(std::move(scene));
    };
    callbacks.progress = [this](double fraction) {
        showProgress("importExport.progress.importing", fraction);
    };
    callbacks.finished = [this](const std::string& fileName, const ImportResult& result) {
        // A failed import leaves the name and the offer alone: the scene of an earlier import may
        // still be in view.
        if (content_->showingImported() &&
            (result.status == ImportStatus::Imported || result.status == ImportStatus::NoScene)) {
            shownImport_ = QString::fromStdString(fileName);
            offerWayBack();
        }
        SceneCamera* camera = content_ ? content_->camera() : nullptr;
        landImportedScene(result, camera != nullptr ? &camera->rig() : nullptr,
                          viewport_->renderContext());
        // In the user's language; the reader logs the cause in full.
        const std::string notice =
            importNoticeText(stores_->settings.state().language, fileName, result);
        if (!notice.empty()) {
            notices_->showNotice(QString::fromStdString(notice));
        }
    };
    importer_ = std::make_unique<Importer>(std::move(callbacks));
    // Quitting during an import stops it at its next step instead of waiting for it to finish.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, viewport_,
            [this] { importer_->cancel(); });
    connect(layout_->sidePanel(), &SidePanel::importRequested, viewport_,
            [this](const QString& path) { startImport(path); });
    // The viewport is the drop target, but its drag events are handled in eventFilter() of this
    // object.
    viewport_->setAcceptDrops(true);
    viewport_->installEventFilter(this);
}

void Editor::connectImportedView() {
    connect(content_.get(), &GeometryScene::showingImportedChanged, notices_, [this](bool showing) {
        // Covers each way back to the terrain, be it button, Escape, undo or heightmap import: the
        // standing line goes when the view changes, not where the change was asked for.
        if (!showing) {
            notices_->withdrawAction();
        }
    });
    languageSubscription_ =
        stores_->settings.observe(&SettingsState::language, [this](const std::string&) {
            // The offer holds finished text, so a new language needs it made again; the overlay
            // replaces the old one.
            if (content_->showingImported()) {
                offerWayBack();
            }
        });
    new HotkeyBinding(viewport_, QStringLiteral("Escape"), [this] { content_->showTerrain(); });
    viewport_->addOverlay(notices_->actionButton());
}

void Editor::offerWayBack() {
    notices_->offerAction(uiText(stores_->settings, "importExport.notices.importShown")
                              .replace(QStringLiteral("{file}"), shownImport_),
                          uiText(stores_->settings, "importExport.actions.backToTerrain"),
                          [this] { content_->showTerrain(); });
}

void Editor::startImport(const QString& path) {
    importer_->start(path);
    // start() may leave nothing running, and a cancel offer made then would have no task to stop.
    if (importer_->running() > 0) {
        notices_->offerCancel(uiText(stores_->settings, "importExport.progress.importing"),
                              uiText(stores_->settings, "importExport.actions.cancel"),
                              [this] { importer_->cancel(); });
    }
}

void Editor::connectHeightmaps() {
    heightmaps_ =
        std::make_unique<HeightmapTransfer>(stores_->settings, stores_->heightmap, *document_);
    // An imported heightmap changes the terrain: never out of the user's sight.
    connect(layout_->sidePanel(), &SidePanel::heightmapImportChosen, content_.get(),
            [this] { content_->showTerrain(); });
    connect(layout_->sidePanel(), &SidePanel::heightmapExportChosen, heightmaps_.get(),
            &HeightmapTransfer::exportTerrain);
    // Connected after the showTerrain() link to the same signal: Qt calls slots in the order they
    // were connected, so the terrain is in view before the import changes it.
    connect(layout_->sidePanel(), &SidePanel::heightmapImportChosen, heightmaps_.get(),
            &HeightmapTransfer::importTerrain);
    connect(heightmaps_.get(), &HeightmapTransfer::notice, notices_, &NoticeOverlay::showNotice);
    connect(heightmaps_.get(), &HeightmapTransfer::progress, notices_,
            &NoticeOverlay::showProgress);
}

void Editor::connectTerrainProgress() {
    // A build that began before this connection gets its line now instead of at its next step.
    if (!document_->state().build.finished()) {
        showProgress("information.progress.buildingTerrain", document_->state().build.fraction());
    }
    buildProgress_ = document_->store().observe(
        &DocumentState::build, [this](const TerrainBuildProgress& progress) {
            showProgress("information.progress.buildingTerrain", progress.fraction());
        });
}

void Editor::showProgress(const std::string& key, double fraction) {
    const QString text = uiText(stores_->settings, key);
    QString& shown = progressTexts_[key];
    // After a change of language the line under the old text would never end.
    if (!shown.isEmpty() && shown != text) {
        notices_->showProgress(shown, 1.0);
    }
    // Forgetting the text at the end lets the next run of the task start without closing an old
    // line.
    shown = fraction >= 1.0 ? QString() : text;
    notices_->showProgress(text, fraction);
}

bool Editor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) {
        return false;
    }
    if (event->type() == QEvent::DragEnter) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Without a single local file the drag is left unaccepted but still consumed, so the
        // viewport's own handler never sees it.
        if (!droppedFile(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
        }
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = droppedFile(drop->mimeData());
        if (!path.isEmpty()) {
            drop->acceptProposedAction();
            if (isProjectFile(path)) {
                project_->openFile(path);  // asks first about unsaved work
            } else {
                startImport(path);
            }
        }
        return true;
    }
    return false;
}

}  // namespace ridgemere
