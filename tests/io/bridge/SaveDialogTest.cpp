/*
 * Runs the bridge's save dialog service against a real Qt file dialog. Most tests open the dialog
 * through the fixture's service, act on it as a user would, and wait for the callback to fill the
 * shared answer. The last test sends both the dialog request and the write through a bridge made
 * for the window, so the chosen path must pass from one call to the next. main() prepares a
 * private home and a display platform before the application starts.
 */
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "host/bridge/HostCalls.h"
#include "host/bridge/QtSaveDialogService.h"
#include "tests/io/support/QtTestSupport.h"

using namespace ridgemere::bridge;
using ridgemere::testing::waitUntil;

namespace {

// What a user types into the dialog's name field.
void typeFileName(QFileDialog* dialog, const QString& name) {
    // The lookup depends on Qt's widget dialog, whose name field has this object name. If it is
    // not found, the assertion ends only this helper and the test continues.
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
        // Handles pending events once before the search, so a dialog whose opening was queued can
        // appear. Without a dialog the search gives null, which the callers check.
        QCoreApplication::processEvents();
        return window.findChild<QFileDialog*>();
    }

    static SaveDialogOptions gltfOptions() {
        SaveDialogOptions options;
        // This one extension shows up twice in the dialog: as the pattern "*.gltf" in the filter
        // and as the default suffix "gltf".
        options.filters.push_back({"Graphics Library Transmission Format", {"gltf"}});
        return options;
    }

    // The window is declared before the service that holds its pointer, so it is destroyed after
    // it.
    QTemporaryDir folder;
    QWidget window;
    QtSaveDialogService service{&window};
    Answer answer;
};

TEST_F(SaveDialogTest, DialogIsWindowModalToTheMainWindowAndDoesNotBlock) {
    QFileDialog* dialog = open(gltfOptions());
    ASSERT_NE(dialog, nullptr);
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
    // accept() is protected in QFileDialog but public in QDialog. The call through the base is
    // still virtual, so the file dialog's own handling adds the suffix and "terrain" becomes
    // "terrain.gltf".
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
    // No name is typed here, so the file name in the answer can come only from defaultPath.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.path, folder.filePath("start.gltf"));
}

TEST_F(SaveDialogTest, ChosenPathFromTheRealDialogCanBeWrittenThroughTheBridge) {
    // The bridge is given the same window, so its dialog is found among the window's children too;
    // the fixture's own service stays idle in this test.
    auto bridge = makeWindowBridge(&window);
    std::optional<QString> chosen;
    bool settled = false;
    requestSavePath(
        bridge->client(), gltfOptions(),
        [&](std::optional<QString> p) {
            settled = true;
            // Moved out to the test's variable because the path is needed again for the write. On
            // an error only `settled` is set, so the wait ends and the comparison of `chosen`
            // fails.
            chosen = std::move(p);
        },
        [&](const QString&) { settled = true; });
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QFileDialog*>() != nullptr; }));
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    dialog->setDirectory(folder.path());
    typeFileName(dialog, "bridged");
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    ASSERT_EQ(chosen, folder.filePath("bridged.gltf"));

    bool written = false;
    Attachment contents;
    contents.bytes = QByteArray("{}");
    // Sends the write and reports through the callbacks. An error records a failure at once and
    // leaves `written` false, so the wait below fails as well.
    requestWriteFile(
        bridge->client(), *chosen, contents, [&] { written = true; },
        [&](const QString& e) { ADD_FAILURE() << e.toStdString(); });
    // The file may be read only after the success reply; the request alone does not show that the
    // bytes are on disk.
    ASSERT_TRUE(waitUntil([&] { return written; }));
    QFile file(*chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{}");
}

}  // namespace

int main(int argc, char** argv) {
    // The non-native dialog writes its settings under HOME: keep them out of the user's.
    QTemporaryDir home;
    // These variables must be set before QApplication is constructed, since Qt reads its platform
    // then. `home` is declared before the application, so the folder is deleted after it is gone.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    // Test discovery runs without the test's environment: no display is needed either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Applies only if the variable is unset or empty, so a platform chosen by the caller is
        // kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
