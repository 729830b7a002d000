/*
 * Exercises the save dialog with a real Qt file dialog instead of a fake. The fixture shows a
 * window, asks the service for a dialog and then finds that dialog among the window's children, so
 * a test can type a name and accept or reject as a user would. The answer comes back through a
 * callback that fills shared fixture state, so tests wait for it before they look at the path. The
 * last test goes through ChosenFiles and also writes to the chosen path.
 */
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "host/files/ChosenFiles.h"
#include "host/files/QtSaveDialog.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using testing::waitUntil;

// What a user types into the dialog's name field.
void typeFileName(QFileDialog* dialog, const QString& name) {
    // "fileNameEdit" is the object name inside Qt's own widget dialog; a native platform dialog
    // has no such child. The assertion below leaves only this helper, so the calling test goes on
    // after a failure.
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

struct Answer {
    bool done = false;
    std::optional<QString> path;
};

class SaveDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window.setObjectName("main");
        window.resize(640, 480);
        window.show();
    }

    // Opens the dialog through the service; it must come back at once, with the dialog open.
    QFileDialog* open(const SaveDialogOptions& options) {
        service.showSaveDialog(options, [this](std::optional<QString> p) {
            answer.done = true;
            answer.path = std::move(p);
        });
        QCoreApplication::processEvents();
        return window.findChild<QFileDialog*>();
    }

    static SaveDialogOptions gltfOptions() {
        SaveDialogOptions options;
        options.filters.push_back({"Graphics Library Transmission Format", {"gltf"}});
        return options;
    }

    // Members are destroyed in reverse order, so the service goes before the window whose pointer
    // it was given.
    QTemporaryDir folder;
    QWidget window;
    QtSaveDialog service{&window};
    Answer answer;
};

TEST_F(SaveDialogTest, DialogIsWindowModalToTheMainWindowAndDoesNotBlock) {
    QFileDialog* dialog = open(gltfOptions());
    ASSERT_NE(dialog, nullptr);
    // Checked before reject(), because an answer already present here would mean that the call had
    // waited for the dialog or skipped it.
    EXPECT_FALSE(answer.done);  // open() returned while the dialog is up
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Graphics Library Transmission Format (*.gltf)"});
    EXPECT_EQ(dialog->defaultSuffix(), "gltf");
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return answer.done; }));
    EXPECT_FALSE(answer.path);
}

TEST_F(SaveDialogTest, TypedNameWithoutExtensionGetsTheFirstExtension) {
    QFileDialog* dialog = open(gltfOptions());
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder.path());
    typeFileName(dialog, "terrain");
    // QFileDialog declares accept() protected, while QDialog has it as a public slot. The cast
    // makes the call legal, and virtual dispatch still runs the file dialog's own version, which
    // completes the name.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.path, folder.filePath("terrain.gltf"));
}

TEST_F(SaveDialogTest, TitleAndDefaultPathAreUsed) {
    SaveDialogOptions options = gltfOptions();
    options.title = "Export the terrain";
    options.defaultPath = folder.filePath("start.gltf");
    QFileDialog* dialog = open(options);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Export the terrain");
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.path, folder.filePath("start.gltf"));
}

TEST_F(SaveDialogTest, ChosenPathFromTheRealDialogCanBeWritten) {
    ChosenFiles files(std::make_unique<QtSaveDialog>(&window));
    std::optional<QString> chosen;
    bool settled = false;
    files.showSaveDialog(gltfOptions(), [&](std::optional<QString> p) {
        settled = true;
        chosen = std::move(p);
    });
    // This test does not use open(), so it waits for the dialog itself; the pointer fetched next
    // is then not null.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QFileDialog*>() != nullptr; }));
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    dialog->setDirectory(folder.path());
    typeFileName(dialog, "chosen");
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    ASSERT_EQ(chosen, folder.filePath("chosen.gltf"));

    // The sink takes a pointer and a length, here the 2 bytes of "{}". The file is read straight
    // afterwards, with no wait between.
    files.write(*chosen, [](const FileWriter::Sink& sink) { sink("{}", 2); });
    QFile file(*chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{}");
}

}  // namespace
}  // namespace ridgemere
