// The viewport drawing for real: needs an X display (scripts/test runs the suite under Xvfb).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "editor/scene/Mesh.h"
#include "editor/scene/Primitives.h"
#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/widget/Viewport.h"
#include "tests/viewport/widget/SurfaceFormat.h"

namespace ridgemere {
namespace {

// A flat colour filling the view through its own camera; nothing to wait for.
class FlatContent : public ViewportContent {
  public:
    void mount(ContentContext& context) override {
        auto material = std::make_shared<BasicMaterial>();
        material->color = glm::vec3(0.18f);
        plane = std::make_shared<Mesh>(makePlaneGeometry(1000, 1000), material);
        context.render().scene().add(plane);
        context.declare(plane);
        camera = std::make_shared<PerspectiveCamera>();
        camera->position = {0, 0, 10};
        restore = context.makeCurrent(camera);
        stop =
            context.onFrame([this](RenderContext&, double seconds) { times.push_back(seconds); });
    }
    void unmount(ContentContext&) override { plane->removeFromParent(); }

    std::shared_ptr<Mesh> plane;
    std::shared_ptr<PerspectiveCamera> camera;
    Restorer restore;
    Remover stop;
    std::vector<double> times;
};

// Answers a key as the editor's panels do: through a queued call that rebuilds and repaints it.
class AnsweringPanel : public QWidget {
  public:
    explicit AnsweringPanel(std::vector<std::string>& log) : log_(log) {
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void keyPressEvent(QKeyEvent*) override {
        answering_ = true;
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent*) override {
        if (std::exchange(answering_, false)) {
            log_.push_back("answer");
        }
    }

  private:
    std::vector<std::string>& log_;
    bool answering_ = false;
};

[[maybe_unused]] const bool kSurfaceFormat = testing::useViewportSurfaceFormat();

class ViewportGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display; scripts/test runs this under Xvfb";
        }
        window = std::make_unique<QWidget>();
        window->setStyleSheet("background: #0f1009;");
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        viewport = new Viewport();
        layout->addWidget(viewport, 1);
        auto* side = new QWidget();
        side->setFixedWidth(160);
        layout->addWidget(side);
        window->resize(640, 360);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->framesDrawn() >= 2; }, 20000))
            << viewport->unavailableReason().toStdString();
    }

    bool waitFrames(int count) {
        const auto target = viewport->framesDrawn() + static_cast<std::uint64_t>(count);
        return QTest::qWaitFor([&] { return viewport->framesDrawn() >= target; }, 20000);
    }

    std::unique_ptr<QWidget> window;
    Viewport* viewport = nullptr;
};

TEST_F(ViewportGlTest, DrawsWhileThePlaceholderTurnsAtTheRenderSize) {
    EXPECT_TRUE(viewport->unavailableReason().isEmpty());
    ASSERT_NE(viewport->renderer(), nullptr);
    EXPECT_EQ(viewport->renderContext().surface(), viewport->drawingSurface());
    EXPECT_GE(viewport->renderer()->samples(), 1);
    // The turning placeholder asks for every next frame.
    ASSERT_TRUE(waitFrames(3));
    // The buffer follows the window's inner size, not the viewport's.
    EXPECT_EQ(viewport->drawingBuffer(), (PixelSize{640, 360}));
    viewport->setRenderScale(0.5);
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(viewport->drawingBuffer(), (PixelSize{320, 180}));
    EXPECT_FLOAT_EQ(viewport->renderContext().camera()->aspect, 480.0f / 360.0f);
}

TEST_F(ViewportGlTest, PlaceholderShowsOverTheWindowBackground) {
    ASSERT_TRUE(waitFrames(2));
    const QImage image = viewport->grabFrame().convertToFormat(QImage::Format_ARGB32);
    // Nothing drawn here: the window background "#0f1009".
    EXPECT_EQ(image.pixel(2, 2), qRgba(0x0f, 0x10, 0x09, 255));
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qRed(centre), qGreen(centre));  // orange
    EXPECT_GT(qGreen(centre), qBlue(centre));
}

TEST_F(ViewportGlTest, ContentTakesOverAndExposureBrightens) {
    auto content = std::make_shared<FlatContent>();
    viewport->setContent(content);
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(viewport->renderContext().camera(), content->camera);
    ASSERT_GE(content->times.size(), 1u);
    EXPECT_GT(content->times.back(), 0.0);

    auto centreRed = [&] {
        const QImage image = viewport->grabFrame();
        return qRed(image.pixel(image.width() / 2, image.height() / 2));
    };
    viewport->setExposure(1.2);
    ASSERT_TRUE(waitFrames(1));
    const int dim = centreRed();
    viewport->setExposure(2.0);
    ASSERT_TRUE(waitFrames(1));
    const int bright = centreRed();
    EXPECT_NEAR(dim, 141, 2);     // 0.18 at exposure 1.2
    EXPECT_NEAR(bright, 177, 2);  // 0.18 at exposure 2
}

// The image shows on screen in a window of its own, and a widget handed to addOverlay shows
// above it, whether handed over before the viewport is first shown or after.
TEST_F(ViewportGlTest, OverlaysShowAboveTheImage) {
    auto screenPixel = [](const QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        return widget->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0);
    };
    auto addGreenOverlay = [](Viewport* owner) {
        auto* label = new QLabel(owner);
        label->setStyleSheet("background: #00ff00;");
        label->setGeometry(10, 10, 40, 40);
        owner->addOverlay(label);
        label->show();
        return label;
    };
    auto showsGreen = [&](const QLabel* label) {
        return QTest::qWaitFor(
            [&] { return screenPixel(label, QPoint(20, 20)) == qRgb(0, 255, 0); }, 5000);
    };
    auto showsOrange = [&](const Viewport* shown) {
        return QTest::qWaitFor(
            [&] {
                const QRgb centre = screenPixel(shown, shown->rect().center());
                return qRed(centre) > qGreen(centre) && qGreen(centre) > qBlue(centre);
            },
            5000);
    };
    EXPECT_TRUE(showsOrange(viewport));
    EXPECT_TRUE(showsGreen(addGreenOverlay(viewport)));

    QWidget second;
    auto* layout = new QHBoxLayout(&second);
    auto* early = new Viewport();
    layout->addWidget(early);
    const QLabel* before = addGreenOverlay(early);
    second.resize(320, 240);
    second.move(window->geometry().bottomLeft());
    second.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return early->framesDrawn() >= 2; }, 20000));
    EXPECT_TRUE(showsOrange(early));
    EXPECT_TRUE(showsGreen(before));
}

// Frames on demand: content at rest draws nothing; a pointer move over the surface, or any
// number of requests before the frame, draw exactly one; a plain repaint draws none.
TEST_F(ViewportGlTest, AtRestNothingIsDrawnUntilSomethingAsks) {
    auto content = std::make_shared<FlatContent>();
    viewport->setContent(content);
    ASSERT_TRUE(waitFrames(1));
    auto framesAfterQuiet = [&] {
        QTest::qWait(300);
        return viewport->framesDrawn();
    };
    // The display's pointer outlives each test program: put it elsewhere first, so that the
    // move below is a move wherever an earlier program left it. The terrain's content tracks
    // the pointer on the surface; so does this test.
    QWidget* surface = viewport->drawingSurface();
    surface->setMouseTracking(true);
    QTest::mouseMove(surface, QPoint(10, 10));
    const std::uint64_t rest = framesAfterQuiet();
    const std::size_t callbacksAtRest = content->times.size();
    EXPECT_EQ(framesAfterQuiet(), rest);

    QTest::mouseMove(surface, QPoint(100, 100));
    EXPECT_EQ(framesAfterQuiet(), rest + 1);

    viewport->requestFrame();
    viewport->requestFrame();
    viewport->renderContext().requestFrame();
    EXPECT_EQ(framesAfterQuiet(), rest + 2);

    // Exposed again: the last image is shown, no frame drawn.
    viewport->drawingWindow()->requestUpdate();
    EXPECT_EQ(framesAfterQuiet(), rest + 2);
    EXPECT_EQ(content->times.size(), callbacksAtRest + 2);  // the callbacks ran once a frame
}

// Input first: a key that arrives while frames are drawn back to back is answered on screen
// right after the frame in progress, before the next one starts.
TEST_F(ViewportGlTest, AKeyDuringAFrameIsAnsweredBeforeTheNextFrame) {
    std::vector<std::string> log;
    auto* panel = new AnsweringPanel(log);
    panel->setFixedWidth(80);
    window->layout()->addWidget(panel);
    panel->show();
    bool keyDue = false;
    Remover stop = viewport->onFrame([&](RenderContext& render, double) {
        render.requestFrame();
        log.push_back("frame");
        if (std::exchange(keyDue, false)) {
            log.push_back("key");
            QCoreApplication::postEvent(panel,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier));
        }
    });
    viewport->requestFrame();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(waitFrames(1));
        log.clear();
        keyDue = true;
        const auto answer = [&] { return std::find(log.begin(), log.end(), "answer"); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer() != log.end(); }, 20000));
        const auto key = std::find(log.begin(), log.end(), "key");
        EXPECT_EQ(std::count(key, answer(), "frame"), 0) << "round " << round;
    }
    stop();
}

}  // namespace
}  // namespace ridgemere
