#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include "editor/base/JobRunner.h"
#include "editor/document/ProjectFile.h"
#include "editor/document/SaveTracker.h"
#include "editor/state/Store.h"

namespace ridgemere {

class FolderStore;
class SettingsStore;
class TerrainDocument;
struct DocumentChange;

// The project behind the terrain: its file, whether the terrain has unsaved changes, saving
// (only the chunks that changed since the last save), opening, the question before unsaved
// work goes, the window title, and the recovery file written while changes are unsaved.
// Files are read and written off the UI thread.
class ProjectSession : public QObject {
    Q_OBJECT

  public:
    // Asks the user; replaceable so that tests need no modal dialogs.
    struct Dialogs {
        // A file to save to (forSaving) or to open, starting in `folder` (none: the platform's
        // choice); empty when cancelled.
        std::function<QString(bool forSaving, const QString& folder)> chooseFile;
        // Save, Discard or Cancel before unsaved work goes.
        std::function<QMessageBox::StandardButton()> askUnsaved;
        // Restore (true) or Discard (false) the recovery file found at start.
        std::function<bool()> askRecovery;
    };

    static constexpr int kRecoveryIntervalMs = 60'000;

    // recoveryFile may be empty (no recovery). The stores and the document must outlive the
    // session: the settings for the language, the folders for where the dialogs open.
    ProjectSession(QWidget& window, SettingsStore& settings, FolderStore& folders,
                   TerrainDocument& document, std::filesystem::path recoveryFile,
                   QObject* parent = nullptr);
    ~ProjectSession() override;

    void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

    void undo();
    void redo();
    void save();
    void saveAs();
    void open();
    // Opens this file, after the unsaved-work question.
    void openFile(const QString& file);
    // Asks before unsaved work goes; true when the window may close now. A Save answer saves
    // first and closes the window once the save has succeeded.
    bool confirmClose();

    bool modified() const;
    bool busy() const { return saving_ || opening_; }
    bool writingRecovery() const { return recoveryWriting_; }
    const QString& file() const { return file_; }
    // "NAME - Ridgemere", NAME followed by "*" while there are unsaved changes; NAME is the
    // untitled name while no file is open, and the title is "Ridgemere" until the first change.
    QString title() const;
    // The question before restoring the recovery file: which project's work, as of when.
    QString recoveryQuestion() const;

    // Writes the recovery file now if there are unsaved changes it lacks (the timer's work).
    void writeRecovery();
    // Offers to restore a recovery file left by a run that did not end cleanly.
    void offerRecovery();
    // Runs what finished file work has delivered (tests pump these).
    void deliver() { jobs_.deliverNow(); }

  signals:
    void titleChanged(const QString& title);
    void notice(const QString& text);
    // A save or an open ended, successfully or not.
    void finished(bool ok);

  private:
    void changed(const DocumentChange& change);
    std::size_t chunkCount() const;
    void startSave(const QString& file, bool asNewFile, std::function<void()> then);
    void startOpen(const std::filesystem::path& file, bool fromRecovery);
    // Runs `proceed` unless the user cancels; saves first when asked to.
    void whenUnsavedWorkIsSettled(std::function<void()> proceed);
    void removeRecovery();
    void updateTitle();
    // Asks for a project file in the folder last used for projects, and remembers its folder.
    QString chooseFile(bool forSaving);
    QString text(std::string_view key) const;
    QString problemText(const ProjectError& error) const;

    QWidget& window_;
    SettingsStore& settings_;
    FolderStore& folders_;
    TerrainDocument& document_;
    std::filesystem::path recoveryFile_;
    Dialogs dialogs_;
    QString file_;
    std::uint64_t savedState_ = 0;
    SaveTracker project_;
    SaveTracker recovery_;
    bool saving_ = false;
    bool opening_ = false;
    bool recoveryWriting_ = false;
    QTimer recoveryTimer_;
    Subscription languageSubscription_;
    Subscription documentSubscription_;
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
