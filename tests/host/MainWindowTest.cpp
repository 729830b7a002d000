/*
 * Pins down how the main window behaves around its content: its size, flags and icon, how it holds
 * and replaces a content widget, that it refuses dropped files, and that closing it ends the event
 * loop. Each test makes its own window on the stack. Those that depend on the shown window open it
 * and wait for its exposure first, because the window system shows it asynchronously. Without an
 * application object the tests are skipped.
 */
#include "host/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "host/Startup.h"

namespace ridgemere {
namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    // Runs once, before the first test's SetUp can skip, so it needs its own check for the
    // application.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() != nullptr) {
            applyApplicationIdentity();
        }
    }

    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            GTEST_SKIP()
                << "DISPLAY is not set; the window tests run under xvfb-run (scripts/test)";
        }
    }
};

TEST_F(MainWindowTest, OpensAsTheOneDecoratedResizableWindow) {
    MainWindow window;
    window.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Ridgemere");
    EXPECT_EQ(window.size(), QSize(1920, 1080));
    // The native window is checked too, as its size could differ from the widget's.
    EXPECT_EQ(window.windowHandle()->size(), QSize(1920, 1080));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);

    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(window.windowType(), Qt::Window) << "a tool or dialog window leaves the task bar";
    EXPECT_FALSE(flags & Qt::FramelessWindowHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & Qt::CustomizeWindowHint) << "would drop default title-bar buttons";
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.windowOpacity(), 1.0);
    EXPECT_TRUE(window.findChildren<QMenuBar*>().isEmpty());
    // Zero and QWIDGETSIZE_MAX are Qt's defaults and mean that no limit was set, so the user can
    // resize freely.
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    int visibleTopLevels = 0;
    // Qt also lists hidden top-level widgets here, so only the visible ones are counted.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        visibleTopLevels += widget->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visibleTopLevels, 1);
}

TEST_F(MainWindowTest, ContentFillsTheClientAreaWithoutImposingAMinimumSize) {
    MainWindow window;
    auto* wide = new QLabel("wide");
    // Larger than the window both ways, 4000 x 3000 against 1920 x 1080: if the content's minimum
    // were passed on, the window would grow and the size checks below would fail.
    wide->setMinimumSize(4000, 3000);
    window.setContent(wide);
    window.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(1920, 1080));
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));

    // A QPointer turns null when its widget is destroyed. No events run between the replacement
    // and the check, so the old content must be deleted at once; deleteLater() would fail here.
    QPointer<QWidget> replaced = wide;
    auto* content = new QWidget;
    window.setContent(content);
    EXPECT_TRUE(replaced.isNull()) << "the replaced content is deleted";
    EXPECT_EQ(window.content(), content);
    // Polled, because the new geometry may arrive only with a later event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->geometry() == window.rect(); }));
    window.resize(800, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return content->geometry() == window.rect(); }))
        << content->width() << " x " << content->height();

    // Null is a valid argument and leaves the window without content.
    window.setContent(nullptr);
    EXPECT_EQ(window.content(), nullptr);
}

TEST_F(MainWindowTest, IconIsTheSixteenPixelImageOfTheWindowsIconFile) {
    MainWindow window;
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    // Both images are converted to one format so that the comparison is of like pixels. At 4 bytes
    // each, 16 x 16 pixels take 1024 bytes.
    const QImage shown = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(shown.sizeInBytes(), 1024);

    QImageReader reader(RIDGEMERE_SOURCE_DIR "/host/icons/icon.ico");
    QImage expected;
    // Stops at the first 16 x 16 image, wherever it stands in the file, so the order of the sizes
    // does not matter.
    for (int i = 0; i < reader.imageCount() && expected.isNull(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        if (image.size() == QSize(16, 16)) {
            expected = image.convertToFormat(QImage::Format_RGBA8888);
        }
    }
    ASSERT_FALSE(expected.isNull()) << "icon.ico has no 16 x 16 image";
    EXPECT_EQ(shown, expected);
    // Two fully transparent images would also be equal, so a pixel near the middle must have some
    // opacity.
    EXPECT_GT(qAlpha(shown.pixel(8, 8)), 0) << "the mark is drawn, not transparent";
}

TEST_F(MainWindowTest, DroppedFilesAreRefusedAndTheContentStays) {
    MainWindow window;
    auto* content = new QLabel("editor");
    window.setContent(content);
    window.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QMimeData mime;
    // Only the URL travels with the drag; the test creates no such file.
    mime.setUrls({QUrl::fromLocalFile("/tmp/terrain.gltf")});
    const QPointF centre = QRectF(window.rect()).center();
    // Sent to the native window so Qt's own drop dispatch decides who may take it.
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &drop);
    EXPECT_FALSE(drop.isAccepted());

    // Being refused is not enough: the same widget must still be in place, visible and unchanged.
    EXPECT_EQ(window.content(), content);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(content->text(), "editor");
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheEventLoopWithExitCodeZero) {
    MainWindow window;
    window.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A stray timer must not hang the test if closing failed to end the loop.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Exit code 99 tells a timeout after 30 seconds from the 0 of a normal close.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(99); });
    watchdog.start(30000);
    // A zero-delay timer fires only once exec() is running, so the window closes inside the loop
    // that it has to end.
    QTimer::singleShot(0, &window, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace ridgemere
