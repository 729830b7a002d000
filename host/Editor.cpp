#include "host/Editor.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <stdexcept>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"
#include "editor/document/RecoveryFile.h"
#include "editor/input/HotkeyBinding.h"
#include "editor/io/export/Exporter.h"
#include "editor/io/heightmap/HeightmapTransfer.h"
#include "editor/io/import/ImportLanding.h"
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
#include "host/files/ChosenFiles.h"
#include "host/files/QtSaveDialog.h"

namespace ridgemere {

namespace {

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData* mime) {
    if (mime == nullptr || mime->urls().size() != 1 || !mime->urls().front().isLocalFile()) {
        return {};
    }
    return mime->urls().front().toLocalFile();
}

// The notice text key for a finished import, or nullptr when there is nothing to tell.
const char* importNoticeKey(ImportStatus status) {
    switch (status) {
        case ImportStatus::NoScene:
            return "importExport.notices.importNoScene";
        case ImportStatus::Refused:
            return "importExport.notices.importRefused";
        case ImportStatus::Unreadable:
            return "importExport.notices.importUnreadable";
        case ImportStatus::Imported:
        case ImportStatus::Cancelled:
            break;
    }
    return nullptr;
}

}  // namespace

Editor::Editor(MainWindow& window, std::unique_ptr<KeyValueStorage> storage)
    : storage_(std::move(storage)),
      stores_(std::make_unique<Stores>(storage_.get())),
      files_(std::make_unique<ChosenFiles>(std::make_unique<FolderKeepingSaveDialog>(
          std::make_unique<QtSaveDialog>(&window), stores_->folders, FileKind::GltfExport))),
      exporter_(std::make_unique<Exporter>(stores_->chunks, *files_, *files_)) {
    viewport_ = new Viewport(stores_->sceneGraph.state().scene);
    viewport_->bindSettings(stores_->settings);
    layout_ = new EditorLayout(*stores_, viewport_);
    window.setContent(layout_);
    notices_ = new NoticeOverlay(viewport_);
    viewport_->addOverlay(notices_);
    viewport_->addOverlay(notices_->cancelButton());

    connectExport();
    connectImport();
    content_ = std::make_unique<GeometryScene>(*stores_, *viewport_, &assetBytes);
    connectHeightmaps();
    connectTerrainProgress();
    new HotkeyBinding(viewport_, EditorCommand::ResetCamera, [this] {
        if (SceneCamera* camera = content_->camera()) {
            camera->reset();
        }
    });
    connectProject(window);
}

Editor::~Editor() {
    project_.reset();  // before the content whose terrain it watches
}

void Editor::connectProject(MainWindow& window) {
    std::filesystem::path recovery;
    if (storage_) {  // without user storage there is no data folder to recover from either
        try {
            recovery = defaultRecoveryPath();
        } catch (const StorageError& error) {
            logWarning(std::string("No crash recovery: ") + error.what());
        }
    }
    project_ = std::make_unique<ProjectSession>(window, *stores_, *content_, recovery);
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
        new HotkeyBinding(viewport_, command,
                          [this, action = action] { (project_.get()->*action)(); });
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
        showProgress("importExport.progress.exporting",
                     total > 0 ? double(done) / double(total) : 0.0);
    });
    connect(exporter_.get(), &Exporter::finished, notices_,
            [this](bool) { showProgress("importExport.progress.exporting", 1.0); });
}

void Editor::connectImport() {
    Importer::Callbacks callbacks;
    callbacks.sceneReady = [this](std::shared_ptr<Group> scene) {
        replaceChildren(*stores_->sceneGraph.state().scene, std::move(scene));
    };
    callbacks.progress = [this](double fraction) {
        showProgress("importExport.progress.importing", fraction);
    };
    callbacks.finished = [this](const std::string& fileName, const ImportResult& result) {
        SceneCamera* camera = content_ ? content_->camera() : nullptr;
        landImportedScene(result, camera != nullptr ? &camera->rig() : nullptr,
                          viewport_->renderContext());
        // The notice is worded here, in the user's language; the reader logs the cause.
        if (const char* key = importNoticeKey(result.status)) {
            notices_->showNotice(
                uiText(stores_->settings, key)
                    .replace(QStringLiteral("{file}"), QString::fromStdString(fileName)));
        }
    };
    importer_ = std::make_unique<Importer>(std::move(callbacks));
    // Quitting during an import stops it at its next step instead of waiting for it to finish.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, viewport_,
            [this] { importer_->cancel(); });
    connect(layout_->sidePanel(), &SidePanel::importRequested, viewport_,
            [this](const QString& path) { startImport(path); });
    viewport_->setAcceptDrops(true);
    viewport_->installEventFilter(this);
}

void Editor::startImport(const QString& path) {
    importer_->start(path);
    if (importer_->running() > 0) {
        notices_->offerCancel(uiText(stores_->settings, "importExport.progress.importing"),
                              uiText(stores_->settings, "importExport.actions.cancel"),
                              [this] { importer_->cancel(); });
    }
}

void Editor::connectHeightmaps() {
    // An import is one step of the terrain's undo history, which also tells the project.
    heightmaps_ =
        std::make_unique<HeightmapTransfer>(*stores_, [this](std::vector<ChunkSurface> surfaces) {
            TerrainGroup* terrain = content_->terrain();
            if (terrain == nullptr) {
                throw std::logic_error("the terrain is not shown");
            }
            terrain->editing().replaceSurfaces(std::move(surfaces));
        });
    connect(layout_->sidePanel(), &SidePanel::heightmapExportChosen, heightmaps_.get(),
            &HeightmapTransfer::exportTerrain);
    connect(layout_->sidePanel(), &SidePanel::heightmapImportChosen, heightmaps_.get(),
            &HeightmapTransfer::importTerrain);
    connect(heightmaps_.get(), &HeightmapTransfer::notice, notices_, &NoticeOverlay::showNotice);
    connect(heightmaps_.get(), &HeightmapTransfer::progress, notices_,
            &NoticeOverlay::showProgress);
}

void Editor::connectTerrainProgress() {
    connect(content_.get(), &GeometryScene::terrainBuildProgress, notices_,
            [this](double fraction, const QString&) {
                showProgress("information.progress.buildingTerrain", fraction);
            });
}

void Editor::showProgress(const std::string& key, double fraction) {
    const QString text = uiText(stores_->settings, key);
    QString& shown = progressTexts_[key];
    // After a change of language the line under the old text would never end.
    if (!shown.isEmpty() && shown != text) {
        notices_->showProgress(shown, 1.0);
    }
    shown = fraction >= 1.0 ? QString() : text;
    notices_->showProgress(text, fraction);
}

bool Editor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_) {
        return false;
    }
    if (event->type() == QEvent::DragEnter) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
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
            startImport(path);
        }
        return true;
    }
    return false;
}

}  // namespace ridgemere
