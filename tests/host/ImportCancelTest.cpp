// Cancelling a glTF import in the editor's window as a user does: from the Cancel button of its
// progress notice, and by closing the window while it runs.
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <vector>

#include "editor/scene/Mesh.h"
#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/content/TerrainGroup.h"
#include "editor/viewport/widget/Viewport.h"
#include "tests/host/EditorWindowFixture.h"
#include "tests/io/import/ImportTestSupport.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using testing::waitUntil;

// Large enough that its import is still running when its Cancel button shows.
constexpr int kLongGridCells = 1000;
// Small enough to land at once, but a mesh the long one cannot be taken for.
constexpr int kShortGridCells = 20;

class ImportCancel : public testing::EditorWindowFixture {
  protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        test::writeBytes(folder.path() / "long.glb", test::gridGlb(kLongGridCells));
        test::writeBytes(folder.path() / "short.glb", test::gridGlb(kShortGridCells));
        // The root holds the terrain's chunks once they are all built.
        ASSERT_TRUE(waitUntil([this] {
            return editor->content().mounted() && !editor->document().building();
        })) << "the terrain never came into view";
        terrainView = root().children();
        // At rest first: the terrain's frames go on for a while after its build (its levels
        // arrive), and an import started under one could run its course before the window
        // shows its progress.
        const Viewport& viewport = editor->viewport();
        ASSERT_TRUE(waitUntil([&] {
            const std::uint64_t before = viewport.framesDrawn();
            QTest::qWait(300);
            return before > 0 && viewport.framesDrawn() == before;
        })) << "the window never came to rest";
    }

    Scene& root() { return *editor->stores().sceneGraph.state().scene; }
    bool terrainInView() { return root().children() == terrainView; }
    // Shown, or to be shown once the window is: the line stays after the window closes.
    bool importProgressShown() {
        return notices().isVisibleTo(window.get()) &&
               notices().text().contains(
                   QRegularExpression("^Tuodaan \\d+%$", QRegularExpression::MultilineOption));
    }

    void import(const char* name) {
        emit editor->layout().sidePanel()->importRequested(
            QString::fromStdString((folder.path() / name).string()));
    }

    // Starts the long import and waits for the Cancel button beside its progress.
    QPushButton* startLongImport() {
        import("long.glb");
        QPushButton* cancel = notices().cancelButton();
        if (!waitUntil([&] { return cancel->isVisible(); })) {
            ADD_FAILURE() << "no Cancel button; notices: " << notices().text().toStdString();
            return nullptr;
        }
        return cancel;
    }

    // The vertices of the one mesh an imported grid brings, or 0 when the root shows other
    // than one imported scene.
    std::size_t importedGridVertices() {
        if (root().children().size() != 1 || terrainInView()) {
            return 0;
        }
        const auto meshes = test::findAll<Mesh>(*root().children().front());
        return meshes.size() == 1 ? meshes.front()->geometry->vertexCount() : 0;
    }

    test::TempDir folder;
    std::vector<std::shared_ptr<Object3D>> terrainView;
};

constexpr std::size_t gridVertices(int cells) {
    return static_cast<std::size_t>(cells + 1) * static_cast<std::size_t>(cells + 1);
}

TEST_F(ImportCancel, CancelFromTheNoticeKeepsTheTerrainAndTheNextImportLands) {
    QPushButton* cancel = startLongImport();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Peruuta");
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(importProgressShown()) << "shown: " << notices().text().toStdString();
    EXPECT_TRUE(terrainInView());

    // The next import waits on the worker for the cancelled one, so a result of that one that
    // got through would land first.
    import("short.glb");
    std::vector<std::size_t> landed;  // the vertices of each grid seen in the root, in turn
    ASSERT_TRUE(waitUntil([&] {
        const std::size_t vertices = importedGridVertices();
        if (vertices != 0 && (landed.empty() || landed.back() != vertices)) {
            landed.push_back(vertices);
        }
        return vertices == gridVertices(kShortGridCells);
    })) << "the next import never landed";
    EXPECT_EQ(landed, std::vector{gridVertices(kShortGridCells)});
    EXPECT_FALSE(importProgressShown()) << "shown: " << notices().text().toStdString();
}

// As at the end of a session: the last window closes and the application's event loop ends.
TEST_F(ImportCancel, ClosingTheWindowDuringAnImportQuitsWithoutLandingIt) {
    ASSERT_NE(startLongImport(), nullptr);
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    QTimer stuck;  // ends the loop if closing the window does not
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    stuck.start(60000);
    QApplication::exec();
    EXPECT_TRUE(stuck.isActive()) << "closing the window did not end the application";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(importProgressShown()) << "quitting did not cancel the import";
    EXPECT_TRUE(terrainInView());

    editor.reset();  // waits for the import's worker, which quitting stopped
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace ridgemere
