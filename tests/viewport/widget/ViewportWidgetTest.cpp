// Widget behaviour that needs no OpenGL: runs on the offscreen platform, which has none.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/document/EditorStores.h"
#include "editor/viewport/widget/Viewport.h"
#include "tests/viewport/widget/SurfaceFormat.h"

namespace ridgemere {
namespace {

// Set during static initialisation, because the default format has to be in place before the
// application object is built; the value itself is never read.
[[maybe_unused]] const bool kSurfaceFormat = testing::useViewportSurfaceFormat();

using ViewportWidgetTest = ::testing::Test;

TEST_F(ViewportWidgetTest, WithoutOpenGLItSaysWhyInItsPlace) {
    QWidget window;
    window.resize(480, 320);
    auto* viewport = new Viewport(nullptr, &window);
    viewport->setGeometry(0, 40, 400, 280);
    window.show();
    // The reason may appear only once the shown window has processed events, so this polls for up
    // to five seconds instead of checking straight after show().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewport->unavailableReason().isEmpty(); }, 5000));
    EXPECT_TRUE(viewport->unavailableReason().contains("offscreen"));
    auto* message = viewport->findChild<QLabel*>("viewportUnavailable");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains("OpenGL 3.3"));
    // Geometry is relative to the label's parent and rect() starts at 0,0, so the message must
    // fill 400 by 280 from the corner; the viewport's own offset of 40 plays no part.
    EXPECT_EQ(message->geometry(), viewport->rect());
    EXPECT_EQ(viewport->renderer(), nullptr);
    EXPECT_EQ(viewport->drawingSurface(), nullptr);
    EXPECT_EQ(viewport->framesDrawn(), 0u);

    // In the user's language, and in the new one after a change.
    Stores stores(nullptr);
    // The stores are declared after the window, so they are destroyed first and the viewport
    // outlives the settings it is bound to.
    viewport->bindSettings(stores.settings);
    stores.settings.set(&SettingsState::language, "fi");
    // No events are processed after set(), so the label found earlier must be retranslated in
    // place before set() returns.
    EXPECT_TRUE(message->text().startsWith("3D-näkymä tarvitsee OpenGL 3.3"))
        << message->text().toStdString();
    EXPECT_TRUE(message->text().contains("offscreen"));
    stores.settings.set(&SettingsState::language, "en");
    EXPECT_TRUE(message->text().startsWith("The 3D view needs OpenGL 3.3"));

    // The rest of the window keeps working around it.
    viewport->resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(message->geometry(), viewport->rect());
}

TEST_F(ViewportWidgetTest, FollowsTheSettingsStore) {
    SettingsStore settings(nullptr);
    // Set before binding, so the check below passes only if bindSettings reads the current value
    // as well as later changes.
    settings.set(&SettingsState::renderScale, 0.5);
    auto viewport = std::make_unique<Viewport>();
    viewport->bindSettings(settings);
    EXPECT_EQ(viewport->renderScale(), 0.5);  // taken at once
    EXPECT_EQ(viewport->exposure(), 1.2);
    settings.set(&SettingsState::toneMappingExposure, 2);
    settings.set(&SettingsState::renderScale, 1.5);
    EXPECT_EQ(viewport->exposure(), 2.0);
    EXPECT_EQ(viewport->renderScale(), 1.5);
    // The store outlives the viewport here, so the binding must end with it; a leftover callback
    // would reach a destroyed object on the next set().
    viewport.reset();
    settings.set(&SettingsState::toneMappingExposure, 1);  // no viewport left to tell
}

TEST_F(ViewportWidgetTest, MeasuresItselfAndGivesTheCameraItsShape) {
    QWidget window;
    window.resize(800, 500);
    auto* viewport = new Viewport(nullptr, &window);
    viewport->setGeometry(0, 50, 600, 450);
    window.show();
    QApplication::processEvents();
    const ViewportRect rect = viewport->renderContext().size();
    EXPECT_EQ(rect.width, 600);
    EXPECT_EQ(rect.height, 450);
    EXPECT_EQ(rect.top, 50);
    EXPECT_FLOAT_EQ(viewport->renderContext().camera()->aspect, 600.0f / 450.0f);

    auto camera = std::make_shared<PerspectiveCamera>();
    // While this camera is current, resizes must reach it: 300 by 450 gives an aspect of about
    // 0.667. Calling back() then returns to the standby camera.
    Restorer back = viewport->makeCameraCurrent(camera);
    viewport->resize(300, 450);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(camera->aspect, 300.0f / 450.0f);
    back();
    EXPECT_EQ(viewport->renderContext().camera(), viewport->renderContext().standbyCamera());
}

}  // namespace
}  // namespace ridgemere
