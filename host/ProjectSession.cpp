/*
 * Saves the terrain document to project files, opens them, and keeps a recovery copy of unsaved
 * work. Disk work runs in jobs_, for writes on a snapshot taken beforehand; the function each job
 * delivers then updates the session's state. Two trackers run side by side, project_ for the
 * project file and recovery_ for the recovery copy, because each file can lag behind the document
 * by different chunks. The document counts as modified while its state id differs from
 * savedState_. Closing, and opening a file the user picks or drops, first go through
 * whenUnsavedWorkIsSettled().
 */
#include "host/ProjectSession.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QWidget>

#include <stdexcept>
#include <system_error>

#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/terrain/TerrainLayout.h"
#include "editor/ui/UiText.h"
#include "host/AppInfo.h"

namespace ridgemere {

namespace {

constexpr const char* kProjectSuffix = ".ridgemere";

// No default case, so a compiler can warn about a problem added later; WriteFailed and any value
// outside the list share the last return.
const char* problemKey(ProjectError::Problem problem) {
    using Problem = ProjectError::Problem;
    switch (problem) {
        case Problem::Unreadable:
            return "project.problems.unreadable";
        case Problem::NotADatabase:
            return "project.problems.notADatabase";
        case Problem::Damaged:
            return "project.problems.damaged";
        case Problem::OtherApplication:
            return "project.problems.otherApplication";
        case Problem::NewerVersion:
            return "project.problems.newerVersion";
        case Problem::BadTerrain:
            return "project.problems.badTerrain";
        case Problem::MissingChunk:
            return "project.problems.missingChunk";
        case Problem::BadChunk:
            return "project.problems.badChunk";
        case Problem::IndexOutOfRange:
            return "project.problems.indexOutOfRange";
        case Problem::NonFinite:
            return "project.problems.nonFinite";
        case Problem::WriteFailed:
            break;
    }
    return "project.problems.writeFailed";
}

std::filesystem::path toPath(const QString& file) {
    return std::filesystem::path(file.toStdU16String());
}

// Beside the recovery file: the project it was the unsaved work of, as UTF-8 text.
std::filesystem::path projectNoteFor(const std::filesystem::path& recoveryFile) {
    // concat adds no separator: work.db gives work.db.project in the same folder.
    return std::filesystem::path(recoveryFile).concat(".project");
}

void writeProjectNote(const std::filesystem::path& recoveryFile, const QString& project) {
    const auto note = projectNoteFor(recoveryFile);
    // Untitled work has no note. An older one must go, or the recovered work would be credited to
    // the earlier project.
    if (project.isEmpty()) {
        std::filesystem::remove(note);
        return;
    }
    QFile out(QString::fromStdU16String(note.u16string()));
    // QFile buffers its writes, so a full disk may show only at flush(). writeRecovery() catches
    // the exception and has the whole recovery file written again later.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(project.toUtf8()) < 0 ||
        !out.flush()) {
        throw std::runtime_error("could not write " + note.string() + ": " +
                                 out.errorString().toStdString());
    }
}

// The project a recovery file holds the unsaved work of; empty for an untitled one.
QString readProjectNote(const std::filesystem::path& recoveryFile) {
    QFile in(QString::fromStdU16String(projectNoteFor(recoveryFile).u16string()));
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A path, not a file's content: anything longer is no note of ours.
    constexpr qint64 kLongestPath = 1 << 16;
    return QString::fromUtf8(in.read(kLongestPath));
}

}  // namespace

ProjectSession::ProjectSession(QWidget& window, SettingsStore& settings, FolderStore& folders,
                               TerrainDocument& document, std::filesystem::path recoveryFile,
                               QObject* parent)
    : QObject(parent),
      window_(window),
      settings_(settings),
      folders_(folders),
      document_(document),
      recoveryFile_(std::move(recoveryFile)) {
    dialogs_.chooseFile = [this](bool forSaving, const QString& folder) {
        const QString filter = text("project.filter");
        QString file = forSaving ? QFileDialog::getSaveFileName(
                                       &window_, text("saveLoad.fields.saveAs"), folder, filter)
                                 : QFileDialog::getOpenFileName(
                                       &window_, text("saveLoad.fields.open"), folder, filter);
        // A name typed without the suffix gets it: hills becomes hills.ridgemere. A cancelled
        // dialog's empty name stays empty.
        if (forSaving && !file.isEmpty() && !file.endsWith(QLatin1String(kProjectSuffix))) {
            file += QLatin1String(kProjectSuffix);
        }
        return file;
    };
    dialogs_.askUnsaved = [this] {
        QMessageBox box(
            QMessageBox::Warning, text("project.unsaved.title"),
            text("project.unsaved.question")
                .arg(file_.isEmpty() ? text("project.untitled") : QFileInfo(file_).fileName()),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, &window_);
        box.button(QMessageBox::Save)->setText(text("project.buttons.save"));
        box.button(QMessageBox::Discard)->setText(text("project.buttons.discard"));
        box.button(QMessageBox::Cancel)->setText(text("project.buttons.cancel"));
        box.setDefaultButton(QMessageBox::Save);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    dialogs_.askRecovery = [this] {
        QMessageBox box(QMessageBox::Question, text("project.recovery.title"), recoveryQuestion(),
                        QMessageBox::Yes | QMessageBox::Discard, &window_);
        box.button(QMessageBox::Yes)->setText(text("project.buttons.restore"));
        box.button(QMessageBox::Discard)->setText(text("project.buttons.discard"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };

    recoveryTimer_.setInterval(kRecoveryIntervalMs);
    connect(&recoveryTimer_, &QTimer::timeout, this, &ProjectSession::writeRecovery);
    recoveryTimer_.start();
    // Neither file holds anything of this document yet, so both trackers start with all chunks to
    // write.
    project_.replaced(chunkCount());
    recovery_.replaced(chunkCount());
    savedState_ = document_.history().stateId();
    documentSubscription_ = document_.store().subscribe(
        [this](const DocumentState& now, const DocumentState& previous) {
            // The store also holds state that leaves the terrain alone, such as build progress;
            // only a new state id touches the trackers.
            if (now.stateId != previous.stateId) {
                changed(now.change);
            }
        });
    updateTitle();
    // The untitled name is the user's language's.
    languageSubscription_ =
        settings_.observe(&SettingsState::language, [this](const std::string&) { updateTitle(); });
}

ProjectSession::~ProjectSession() {
    // No more calls into this object from the document while the rest is torn down.
    documentSubscription_.reset();
    // A recovery write still running ends before its file is removed.
    jobs_.cancelAll();
    jobs_.waitUntilIdle();
    // A clean exit: whatever was unsaved, the user has been asked about it.
    removeRecovery();
}

QString ProjectSession::text(std::string_view key) const {
    return uiText(settings_, key);
}

std::size_t ProjectSession::chunkCount() const {
    try {
        // The member hides the free function of the same name, hence the namespace. Settings it
        // rejects count as 0 chunks rather than letting the exception leave the constructor or a
        // callback.
        return ridgemere::chunkCount(settings_.state().geometrySize,
                                     settings_.state().geometryGridSize);
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

// A replaced terrain leaves no old chunk valid in either file, so both are due in full; an edit
// only adds its own chunks.
void ProjectSession::changed(const DocumentChange& change) {
    if (change.kind == DocumentChange::Kind::Replaced) {
        project_.replaced(chunkCount());
        recovery_.replaced(chunkCount());
    } else {
        project_.edited(change.chunks);
        recovery_.edited(change.chunks);
    }
    updateTitle();
}

bool ProjectSession::modified() const {
    // Compares ids instead of keeping a flag, so undoing back to the saved state counts as
    // unmodified again if the history returns to that id.
    return document_.history().stateId() != savedState_;
}

QString ProjectSession::title() const {
    const QString product = QString::fromUtf8(kProductName);
    const bool unsaved = modified();
    // With unsaved edits hills.ridgemere shows as "hills.ridgemere* - " and the product name;
    // untouched untitled work shows the product name alone.
    if (file_.isEmpty() && !unsaved) {
        return product;
    }
    const QString name = file_.isEmpty() ? text("project.untitled") : QFileInfo(file_).fileName();
    return name + (unsaved ? QStringLiteral("*") : QString()) + QStringLiteral(" - ") + product;
}

QString ProjectSession::recoveryQuestion() const {
    const QString project = readProjectNote(recoveryFile_);
    const QString name =
        project.isEmpty() ? text("project.untitled") : QFileInfo(project).fileName();
    const QString when =
        QLocale(QString::fromStdString(settings_.state().language))
            .toString(
                QFileInfo(QString::fromStdU16String(recoveryFile_.u16string())).lastModified(),
                QLocale::ShortFormat);
    // One arg() call fills both places at once, so a project name that contains %2 is not filled
    // in again.
    return text("project.recovery.question").arg(name, when);
}

QString ProjectSession::chooseFile(bool forSaving) {
    const QString file =
        dialogs_.chooseFile(forSaving, QString::fromStdString(folders_.folder(FileKind::Project)));
    if (!file.isEmpty()) {
        folders_.rememberFile(FileKind::Project, file.toStdString());
    }
    return file;
}

void ProjectSession::updateTitle() {
    window_.setWindowTitle(title());
    emit titleChanged(title());
}

// A save or a recovery write under way holds its own snapshot, so undo need not wait.
void ProjectSession::undo() {
    document_.undo();
}

void ProjectSession::redo() {
    document_.redo();
}

void ProjectSession::save() {
    if (file_.isEmpty()) {
        saveAs();
    } else {
        startSave(file_, false, {});
    }
}

void ProjectSession::saveAs() {
    if (busy()) {
        return;
    }
    const QString file = chooseFile(true);
    if (!file.isEmpty()) {
        // Picking the file already open allows a partial update; another file does not hold the
        // unchanged chunks, so the plan is asked for all.
        startSave(file, file != file_, {});
    }
}

void ProjectSession::startSave(const QString& file, bool asNewFile, std::function<void()> then) {
    // A call while busy is dropped: then does not run and finished is not emitted.
    if (busy() || document_.busy()) {
        return;
    }
    // Plan, snapshot and state id are taken together, before the job starts, so they describe the
    // same moment whatever the user edits meanwhile.
    const SaveTracker::Plan plan = project_.plan(asNewFile);
    const ProjectSave snapshot = snapshotChunks(document_.shape(), document_.chunks(), plan.chunks);
    const std::uint64_t state = document_.history().stateId();
    saving_ = true;
    jobs_.start(
        "Failed to save the project", [this, file, plan, snapshot, state, then](JobContext& job) {
            std::optional<ProjectError> failure;
            try {
                if (plan.complete) {
                    writeProject(toPath(file), snapshot);
                } else {
                    updateProject(toPath(file), snapshot);
                }
            } catch (const ProjectError& error) {
                failure = error;
            }
            job.deliver([this, file, plan, state, then, failure] {
                // Cleared first: then may go on to startOpen(), which does nothing while busy().
                saving_ = false;
                // On failure file_, project_ and savedState_ keep their values and then is not
                // run, so an open waiting for this save does not replace the unsaved work.
                if (failure) {
                    logError(std::string("Failed to save the project: ") + failure->what());
                    emit notice(text("project.errors.save").arg(file, problemText(*failure)));
                    emit finished(false);
                    return;
                }
                file_ = file;
                project_.saved(plan);
                // The id from the snapshot, not the current one: if the save began at id 7 and an
                // edit has since made it 8, the document stays modified.
                savedState_ = state;
                removeRecovery();
                updateTitle();
                emit finished(true);
                if (then) {
                    then();
                }
            });
        });
}

QString ProjectSession::problemText(const ProjectError& error) const {
    return text(problemKey(error.problem()));
}

void ProjectSession::open() {
    if (busy()) {
        return;
    }
    // The file dialog appears only once the work is saved or given up; startOpen() checks busy()
    // again, as time may have passed.
    whenUnsavedWorkIsSettled([this] {
        const QString file = chooseFile(false);
        if (!file.isEmpty()) {
            startOpen(toPath(file), false);
        }
    });
}

void ProjectSession::openFile(const QString& file) {
    if (!busy()) {
        whenUnsavedWorkIsSettled([this, file] { startOpen(toPath(file), false); });
    }
}

void ProjectSession::startOpen(const std::filesystem::path& file, bool fromRecovery) {
    if (busy()) {
        return;
    }
    opening_ = true;
    jobs_.start("Failed to open the project", [this, file, fromRecovery](JobContext& job) {
        std::shared_ptr<LoadedProject> loaded;
        std::optional<ProjectError> failure;
        try {
            if (auto project = readProject(file)) {
                loaded = std::make_shared<LoadedProject>(std::move(*project));
            }
        } catch (const ProjectError& error) {
            failure = error;
        }
        // The work of a project that is gone becomes untitled work.
        QString project = fromRecovery ? readProjectNote(file) : QString();
        if (!QFileInfo(project).isFile()) {
            project.clear();
        }
        job.deliver([this, file, fromRecovery, loaded, failure, project] {
            opening_ = false;
            // Neither an error nor a project means the read ended without a result: the document
            // stays as it was and no notice is shown.
            if (failure || !loaded) {
                if (failure) {
                    logError(std::string("Failed to open the project: ") + failure->what());
                    emit notice(text("project.errors.open")
                                    .arg(QString::fromStdU16String(file.u16string()),
                                         problemText(*failure)));
                }
                emit finished(false);
                return;
            }
            // Comes before the lines below: the change it causes reaches changed(), which marks
            // all chunks as unsaved, and matchesFile() then takes that back for a file just read.
            document_.open(std::move(*loaded));
            // Recovered work leaves savedState_ and project_ alone, so it stays marked as unsaved.
            if (fromRecovery) {
                // The unsaved work of that project: a save writes it there, in full.
                file_ = project;
            } else {
                file_ = QString::fromStdU16String(file.u16string());
                project_.matchesFile();
                savedState_ = document_.history().stateId();
            }
            updateTitle();
            emit finished(true);
        });
    });
}

// Runs proceed at once if nothing is unsaved or the user discards it, and after a successful save
// if the user saves. On cancel, a cancelled file dialog or a failed save it is dropped.
void ProjectSession::whenUnsavedWorkIsSettled(std::function<void()> proceed) {
    if (!modified()) {
        proceed();
        return;
    }
    switch (dialogs_.askUnsaved()) {
        case QMessageBox::Save:
            if (file_.isEmpty()) {
                const QString file = chooseFile(true);
                if (!file.isEmpty()) {
                    // Untitled work has no file to update, so it is written whole.
                    startSave(file, true, std::move(proceed));
                }
            } else {
                startSave(file_, false, std::move(proceed));
            }
            return;
        case QMessageBox::Discard:
            proceed();
            return;
        default:
            return;
    }
}

bool ProjectSession::confirmClose() {
    if (!modified()) {
        return true;
    }
    bool closeNow = false;
    whenUnsavedWorkIsSettled([this, &closeNow] {
        if (saving_ || opening_) {
            return;
        }
        closeNow = true;
    });
    if (!closeNow && saving_) {
        // Closes once the save asked for has succeeded.
        connect(
            this, &ProjectSession::finished, &window_,
            [this](bool ok) {
                if (ok) {
                    // Asks confirmClose() again through the close guard: nothing is unsaved by
                    // then, unless an edit came in during the save, which raises the question
                    // anew.
                    window_.close();
                }
            },
            Qt::SingleShotConnection);
    }
    return closeNow;
}

void ProjectSession::writeRecovery() {
    // A tick passes without writing when there is no path, a write is still running, the document
    // is busy, nothing is unsaved, or no chunk is due. Edits wait in the tracker for a later tick.
    if (recoveryFile_.empty() || recoveryWriting_ || document_.busy() || !modified() ||
        !recovery_.pending()) {
        return;
    }
    const SaveTracker::Plan plan = recovery_.plan();
    const ProjectSave snapshot = snapshotChunks(document_.shape(), document_.chunks(), plan.chunks);
    recoveryWriting_ = true;
    jobs_.start("Failed to write the recovery file",
                [this, plan, snapshot, project = file_](JobContext& job) {
                    std::string failure;
                    try {
                        std::filesystem::create_directories(recoveryFile_.parent_path());
                        if (plan.complete) {
                            // The project changes only with the whole terrain (a save, an
                            // open), after which the recovery file is written anew.
                            writeProject(recoveryFile_, snapshot);
                            writeProjectNote(recoveryFile_, project);
                        } else {
                            updateProject(recoveryFile_, snapshot);
                        }
                    } catch (const std::exception& error) {
                        failure = error.what();
                    }
                    job.deliver([this, plan, failure] {
                        recoveryWriting_ = false;
                        if (!failure.empty()) {
                            logWarning("Failed to write the recovery file: " + failure);
                            // The file may be half written, so the next attempt writes it whole
                            // instead of updating it.
                            recovery_.replaced(chunkCount());
                            return;
                        }
                        recovery_.saved(plan);
                        if (!modified()) {
                            removeRecovery();  // saved while this was being written
                        }
                    });
                });
}

void ProjectSession::offerRecovery() {
    std::error_code error;
    // The destructor removes the file, so one found here was left by a run that did not end
    // cleanly. With the error code a failed check counts as no file.
    if (recoveryFile_.empty() || !std::filesystem::exists(recoveryFile_, error)) {
        return;
    }
    if (dialogs_.askRecovery()) {
        startOpen(recoveryFile_, true);
    } else {
        removeRecovery();
    }
}

void ProjectSession::removeRecovery() {
    if (recoveryFile_.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::remove(recoveryFile_, error);
    std::filesystem::remove(projectNoteFor(recoveryFile_), error);
    // With the file gone there is nothing to update, so the next recovery write must be a complete
    // one.
    recovery_.replaced(chunkCount());
}

}  // namespace ridgemere
