#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "editor/ui/EditorLayout.h"
#include "editor/ui/SidePanel.h"
#include "host/Editor.h"
#include "host/MainWindow.h"
#include "host/NoticeOverlay.h"

namespace ridgemere {
namespace {

// The whole editor in its window, speaking Finnish, with its settings in memory.
class EditorTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QApplication::instance() == nullptr) {
            GTEST_SKIP() << "DISPLAY is not set; the editor tests run under xvfb-run";
        }
        window = std::make_unique<MainWindow>();
        editor = std::make_unique<Editor>(*window, nullptr);
        editor->stores().settings.setLanguage("fi");
        window->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        editor.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits for a line of the notices to read `expected` (progress may show beside it).
    void expectNotice(const QString& expected) {
        auto* notices = window->findChild<NoticeOverlay*>();
        ASSERT_NE(notices, nullptr);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return notices->text().split('\n').contains(expected); }, 10000))
            << "shown: \"" << notices->text().toStdString() << "\"";
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Editor> editor;
};

// The notice says in the user's words what failed; the reader's cause goes to the log only.
TEST_F(EditorTexts, ImportFailuresAreNoticedInTheUsersLanguage) {
    struct Case {
        const char* file;
        const char* contents;  // nullptr: no such file
        const char* notice;
    };
    const Case cases[] = {
        {"puuttuva.gltf", nullptr, "Tiedostoa \u201dpuuttuva.gltf\u201d ei voitu lukea."},
        {"outo.gltf", "{\"asset\":{\"version\":\"1.0\"}}",
         "\u201douto.gltf\u201d ei ole glTF 2.0 -näkymä, jonka voisi näyttää."},
        {"tyhja.gltf", "{\"asset\":{\"version\":\"2.0\"}}",
         "Tiedostossa \u201dtyhja.gltf\u201d ei ole näkymää, joten näytettävää ei ole."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        if (c.contents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        emit editor->layout().sidePanel()->importRequested(path);
        expectNotice(QString::fromUtf8(c.notice));
    }
}

}  // namespace
}  // namespace ridgemere
