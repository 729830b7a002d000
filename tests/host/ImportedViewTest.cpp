// An imported scene in the editor's window as the user meets it: the way back to the terrain,
// undo and redo while it shows, and files dropped on the window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <memory>
#include <vector>

#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/content/TerrainGroup.h"
#include "editor/viewport/widget/Viewport.h"
#include "host/ProjectSession.h"
#include "tests/host/EditorWindowFixture.h"
#include "tests/io/import/ImportTestSupport.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using testing::waitUntil;

// Starts each test with the terrain in view, a small glTF file on disk and the session's dialogs
// answered by the test, so that no modal question waits for a user.
class ImportedView : public testing::EditorWindowFixture {
  protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        // A skip or fatal failure in the base returns only from the base's SetUp. Without this
        // check the lines below would use an editor that was never made.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        test::writeBytes(folder.path() / "model.glb", test::gridGlb(4));
        ProjectSession::Dialogs dialogs;
        // Reads `chosen` when the dialog is asked for, so a test can set it after SetUp. The
        // arguments are ignored: one path answers every request.
        dialogs.chooseFile = [this](bool, const QString&) { return chosen; };
        dialogs.askUnsaved = [this] {
            ++questions;
            return QMessageBox::Discard;
        };
        dialogs.askRecovery = [] { return false; };
        editor->project().setDialogs(std::move(dialogs));
        settle();
    }

    GeometryScene& content() { return editor->content(); }
    Scene& root() { return *editor->stores().sceneGraph.state().scene; }
    // The children the root must have while the terrain shows: the content's own root, then the
    // chunks in list order. Comparing two such lists compares pointers, so it asks for the same
    // objects in the same order, not for equal ones.
    std::vector<std::shared_ptr<Object3D>> terrainView() {
        std::vector<std::shared_ptr<Object3D>> view{content().root()};
        const auto& chunks = content().terrain()->chunkList();
        view.insert(view.end(), chunks.begin(), chunks.end());
        return view;
    }
    // Waits until the terrain is mounted and neither the document nor the session is at work. Each
    // poll calls deliver() before it looks at busy(). A timeout is a fatal failure, but it returns
    // only from this helper and the calling test runs on.
    void settle() {
        ASSERT_TRUE(waitUntil([this] {
            editor->project().deliver();
            return content().mounted() && !editor->document().building() &&
                   !editor->project().busy();
        })) << "the terrain never came into view";
    }
    // Imports by a drop, as a user would, and returns once the model is in view and the button
    // that leads back is visible. The button is awaited separately because it need not show in the
    // same moment as the model.
    void importModel() {
        const auto path = QString::fromStdString((folder.path() / "model.glb").string());
        drop(path);
        ASSERT_TRUE(waitUntil([this] { return content().showingImported(); }))
            << "the model never landed; notices: " << notices().text().toStdString();
        ASSERT_TRUE(waitUntil([this] { return notices().actionButton()->isVisible(); }));
    }
    // Drops one local file on the middle of the viewport. sendEvent returns only after the event
    // is handled, so the local `mime`, to which both events merely point, lives long enough.
    void drop(const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        Viewport& viewport = editor->viewport();
        const QPointF at(viewport.width() / 2.0, viewport.height() / 2.0);
        // As the window system delivers a drop: the drag enters first.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&viewport, &enter);
        QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&viewport, &event);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&editor->viewport(), static_cast<Qt::Key>(key), modifiers);
    }

    test::TempDir folder;
    // The file dialog's answer; null until a test sets it.
    QString chosen;
    // How often the unsaved-work question was asked.
    int questions = 0;
};

// Leaves the imported scene twice, by the button and by Escape. Both times the root is compared
// with the list taken before the first import, so the very same terrain objects must return.
TEST_F(ImportedView, TheNoticesButtonAndEscapeBringTheTerrainBack) {
    const auto terrain = terrainView();
    importModel();
    EXPECT_EQ(root().children().size(), 1u);
    QPushButton* back = notices().actionButton();
    EXPECT_EQ(back->text(), "Takaisin maastoon");
    EXPECT_TRUE(
        notices().text().split('\n').contains("\u201dmodel.glb\u201d näkyy maaston paikalla."))
        << notices().text().toStdString();

    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_FALSE(content().showingImported());
    EXPECT_EQ(root().children(), terrain);
    EXPECT_FALSE(back->isVisible());
    // The overlay's text counts only if the overlay would show with its window.
    EXPECT_FALSE(notices().isVisibleTo(window.get()) && notices().text().contains("model.glb"))
        << notices().text().toStdString();

    importModel();
    key(Qt::Key_Escape);
    EXPECT_FALSE(content().showingImported());
    EXPECT_EQ(root().children(), terrain);
}

// The hidden terrain is never changed out of sight: the first press only brings it back.
TEST_F(ImportedView, UndoAndRedoBringTheTerrainBackBeforeTheyChangeIt) {
    editor->stores().settings.set(&SettingsState::geometrySize, 768);  // one step of the history
    settle();
    // Undo comes first so that redo has something to restore: the size goes from 768 to 512 and
    // back to 768. Each round takes the size then in force as its reference.
    for (const int chord : {int(Qt::Key_Z), int(Qt::Key_Y)}) {
        SCOPED_TRACE(chord);
        const double size = editor->stores().settings.state().geometrySize;
        importModel();
        key(chord, Qt::ControlModifier);
        EXPECT_FALSE(content().showingImported());
        EXPECT_EQ(editor->stores().settings.state().geometrySize, size) << "changed out of sight";
        expectNotice(
            "Maasto on taas näkyvissä: paina uudelleen kumotaksesi tai tehdäksesi uudelleen.");

        key(chord, Qt::ControlModifier);  // now on the terrain in view
        EXPECT_NE(editor->stores().settings.state().geometrySize, size);
        // The second press changed the terrain's size, so the next round's import waits for the
        // terrain to be at rest again.
        settle();
    }
}

// A project dropped on the window opens as a project, after the unsaved-work question, and
// shows its terrain in place of an imported scene.
TEST_F(ImportedView, ADroppedProjectOpensAsAProjectAndShowsItsTerrain) {
    // The project is saved at the initial size of 512 and the size is then changed to 768. Reading
    // 512 later therefore shows that the file's settings replaced the current ones.
    chosen = QString::fromStdString((folder.path() / "hills.ridgemere").string());
    editor->project().saveAs();
    settle();
    ASSERT_EQ(editor->project().file(), chosen);
    editor->stores().settings.set(&SettingsState::geometrySize, 768);  // unsaved work
    settle();

    importModel();
    drop(chosen);
    // The drop only starts the opening, so the session is polled until the saved size is back and
    // no work remains.
    ASSERT_TRUE(waitUntil([this] {
        editor->project().deliver();
        return editor->stores().settings.state().geometrySize == 512.0 && !editor->project().busy();
    })) << "the project never opened";
    // Neither saving nor importing the model may ask; the dropped project asks once.
    EXPECT_EQ(questions, 1);
    settle();
    EXPECT_FALSE(content().showingImported());
    // The list is taken afresh, since the opened project's chunks need not be the objects that
    // were there before.
    EXPECT_EQ(root().children(), terrainView());
    EXPECT_FALSE(notices().text().contains("Tuodaan")) << "imported as glTF";
}

}  // namespace
}  // namespace ridgemere
