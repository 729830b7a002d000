#include <fstream>

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "host/ProjectSession.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using testing::surfaces;
using testing::waitUntil;

// The session over a terrain document alone, with scripted answers instead of dialogs.
class ProjectSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startSession();
        settle();
    }
    // As at a start of the editor, over the same document.
    void startSession() {
        session = std::make_unique<ProjectSession>(window, stores.settings, stores.folders,
                                                   document, folder / "recovery.ridgemere");
        ProjectSession::Dialogs dialogs;
        dialogs.chooseFile = [this](bool forSaving, const QString& startFolder) {
            ++asked;
            startFolders.push_back(startFolder);
            return forSaving ? chosenForSaving : chosenForOpening;
        };
        dialogs.askUnsaved = [this] {
            ++questions;
            return answer;
        };
        dialogs.askRecovery = [this] { return restore; };
        session->setDialogs(std::move(dialogs));
        notices = std::make_unique<QSignalSpy>(session.get(), &ProjectSession::notice);
    }
    void TearDown() override { session.reset(); }

    void settle() {
        ASSERT_TRUE(waitUntil([this] {
            session->deliver();
            return !document.building() && !session->busy() && !session->writingRecovery();
        }));
    }
    // A stroke as the chisel makes one, the next one a little further along.
    void stroke() {
        const double x = 10.0 * strokes++;
        document.beginStroke();
        testing::sculptLine(sculptor, document.chunks(), {x, 0}, {x + 24, 0}, 8);
        document.endStroke();
    }
    const ChunkList& chunks() { return document.chunks(); }
    QString file(const char* name) { return QString::fromStdString((folder / name).string()); }

    testing::TemporaryFolder folder;
    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    Sculptor sculptor;
    int strokes = 0;
    QWidget window;
    std::unique_ptr<ProjectSession> session;
    std::unique_ptr<QSignalSpy> notices;
    QString chosenForSaving;
    QString chosenForOpening;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    bool restore = false;
    int asked = 0;
    QStringList startFolders;  // where each file dialog opened
    int questions = 0;
};

TEST_F(ProjectSessionTest, SavesAsksBeforeUnsavedWorkGoesAndOpensTheTerrainExactly) {
    EXPECT_EQ(window.windowTitle(), "Ridgemere");
    EXPECT_TRUE(session->confirmClose());  // nothing to lose: no question
    EXPECT_EQ(questions, 0);

    stroke();
    EXPECT_TRUE(session->modified());
    chosenForSaving = file("hills.ridgemere");
    session->save();  // the first save asks for a file
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window.windowTitle(), "hills.ridgemere - Ridgemere");
    const auto saved = surfaces(chunks());

    stroke();
    EXPECT_EQ(window.windowTitle(), "hills.ridgemere* - Ridgemere");
    answer = QMessageBox::Cancel;
    EXPECT_FALSE(session->confirmClose());
    EXPECT_EQ(questions, 1);
    answer = QMessageBox::Discard;
    EXPECT_TRUE(session->confirmClose());

    // Opening asks first; Cancel keeps everything, Discard opens the file as saved.
    const auto edited = surfaces(chunks());
    chosenForOpening = file("hills.ridgemere");
    answer = QMessageBox::Cancel;
    session->open();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(surfaces(chunks()), edited);
    answer = QMessageBox::Discard;
    session->open();
    settle();
    EXPECT_EQ(surfaces(chunks()), saved);
    EXPECT_EQ(window.windowTitle(), "hills.ridgemere - Ridgemere");

    // Opening is a step of its own: undo gives the edited terrain back.
    session->undo();
    EXPECT_EQ(surfaces(chunks()), edited);
    EXPECT_EQ(window.windowTitle(), "hills.ridgemere* - Ridgemere");
    EXPECT_EQ(notices->count(), 0);
}

TEST_F(ProjectSessionTest, SaveInTheQuestionSavesAndSavingAgainWritesTheChanges) {
    stroke();
    chosenForSaving = file("ridge.ridgemere");
    answer = QMessageBox::Save;
    EXPECT_FALSE(session->confirmClose());  // closes once saved
    settle();
    EXPECT_FALSE(session->modified());

    stroke();
    session->save();  // the changed chunks only, into the same file
    settle();
    EXPECT_EQ(asked, 1);
    const auto loaded = readProject((folder / "ridge.ridgemere"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(surfaces(loaded->chunks), surfaces(chunks()));
}

TEST_F(ProjectSessionTest, ABadFileGivesANoticeInTheUsersLanguageAndChangesNothing) {
    stroke();
    const auto before = surfaces(chunks());
    { std::ofstream(folder / "notes.ridgemere") << "not a project"; }
    stores.settings.set(&SettingsState::language, "fi");
    answer = QMessageBox::Discard;
    session->openFile(file("notes.ridgemere"));
    settle();
    ASSERT_EQ(notices->count(), 1);
    const QString text = (*notices)[0][0].toString();
    EXPECT_TRUE(text.contains("notes.ridgemere")) << text.toStdString();
    EXPECT_TRUE(text.contains("se ei ole projektitiedosto")) << text.toStdString();
    EXPECT_EQ(surfaces(chunks()), before);
    EXPECT_TRUE(session->modified());
}

TEST_F(ProjectSessionTest, TheRecoveryFileHoldsUnsavedWorkUntilASaveAndRestoresIt) {
    const auto recovery = folder / "recovery.ridgemere";
    session->writeRecovery();  // nothing unsaved: nothing written
    settle();
    EXPECT_FALSE(std::filesystem::exists(recovery));

    stroke();
    session->writeRecovery();
    settle();
    ASSERT_TRUE(std::filesystem::exists(recovery));
    stroke();
    session->writeRecovery();  // the changed chunks only
    settle();
    const auto unsaved = surfaces(chunks());
    auto loaded = readProject(recovery);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(surfaces(loaded->chunks), unsaved);

    // As at the next start: Restore gives back the terrain of the last write.
    session->undo();
    session->undo();
    restore = true;
    session->offerRecovery();
    settle();
    EXPECT_EQ(surfaces(chunks()), unsaved);
    EXPECT_TRUE(session->modified());

    chosenForSaving = file("kept.ridgemere");
    session->saveAs();
    settle();
    EXPECT_FALSE(std::filesystem::exists(recovery));
}

TEST_F(ProjectSessionTest, RestoredWorkBelongsToItsProjectAgain) {
    chosenForSaving = file("hills.ridgemere");
    stroke();
    session->save();
    settle();
    stroke();
    session->writeRecovery();
    settle();
    const auto unsaved = surfaces(chunks());

    // A crash: the recovery files outlive the session that wrote them.
    const auto recovery = folder / "recovery.ridgemere";
    const auto kept = folder / "kept";
    std::filesystem::create_directory(kept);
    for (const char* name : {"recovery.ridgemere", "recovery.ridgemere.project"}) {
        ASSERT_TRUE(std::filesystem::exists(folder / name)) << name;
        std::filesystem::copy_file(folder / name, kept / name);
    }
    session.reset();
    for (const char* name : {"recovery.ridgemere", "recovery.ridgemere.project"}) {
        std::filesystem::copy_file(kept / name, folder / name);
    }
    document.undo();  // the next start's terrain is not the one left
    ASSERT_NE(surfaces(chunks()), unsaved);
    startSession();
    restore = true;
    session->offerRecovery();
    settle();
    EXPECT_EQ(surfaces(chunks()), unsaved);
    EXPECT_EQ(window.windowTitle(), "hills.ridgemere* - Ridgemere");

    // Saving writes the whole terrain into that project, without asking where.
    session->save();
    settle();
    EXPECT_EQ(asked, 1);
    auto loaded = readProject(folder / "hills.ridgemere");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(surfaces(loaded->chunks), unsaved);
    EXPECT_FALSE(std::filesystem::exists(recovery));
    EXPECT_FALSE(std::filesystem::exists(folder / "recovery.ridgemere.project"));
}

// An untitled terrain shows its unsaved mark as a named one does, in the user's language.
TEST_F(ProjectSessionTest, AnUntitledTerrainShowsItsUnsavedMark) {
    EXPECT_EQ(window.windowTitle(), "Ridgemere");
    stroke();
    EXPECT_EQ(window.windowTitle(), "Untitled* - Ridgemere");
    stores.settings.set(&SettingsState::language, "fi");
    EXPECT_EQ(window.windowTitle(), "Nimetön* - Ridgemere");
    session->undo();
    EXPECT_EQ(window.windowTitle(), "Ridgemere");
}

// Saving and opening start where the last project was chosen, whichever of the two chose it.
TEST_F(ProjectSessionTest, FileDialogsOpenInTheFolderOfTheLastProject) {
    std::filesystem::create_directory(folder / "hills");
    std::filesystem::create_directory(folder / "valleys");
    chosenForSaving = file("hills/a.ridgemere");
    stroke();
    session->save();
    settle();
    chosenForOpening = file("valleys/b.ridgemere");  // not there: the open fails, the folder stays
    session->open();
    settle();
    chosenForSaving = file("hills/c.ridgemere");
    session->saveAs();
    settle();
    EXPECT_EQ(startFolders, QStringList({"", file("hills"), file("valleys")}));
    EXPECT_EQ(stores.folders.state().project, (folder / "hills").string());
}

// The question at the next start names the project whose work would come back.
TEST_F(ProjectSessionTest, TheRecoveryQuestionNamesTheProject) {
    const auto asks = [this](const char* words) {
        const QString question = session->recoveryQuestion();
        EXPECT_TRUE(question.contains(QString::fromUtf8(words))) << question.toStdString();
    };
    stroke();
    session->writeRecovery();
    settle();
    asks("the changes to Untitled. Restore the terrain as it was at ");
    stores.settings.set(&SettingsState::language, "fi");
    asks("kohteen Nimetön muutoksia.");
    stores.settings.set(&SettingsState::language, "en");

    chosenForSaving = file("hills.ridgemere");
    session->saveAs();
    settle();
    stroke();
    session->writeRecovery();
    settle();
    asks("the changes to hills.ridgemere. Restore");
}

}  // namespace
}  // namespace ridgemere
