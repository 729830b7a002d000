#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "editor/viewport/camera/CameraRig.h"
#include "editor/viewport/camera/InputTrackerEvents.h"
#include "editor/viewport/camera/OrbitControlsEvents.h"

namespace ridgemere {
namespace {

// A 300 × 100 window: the viewport's drawing surface on the left 200 px, a side panel with a
// text field on the right, as in the editor. Events go in through the window, as a user's do,
// so Qt's own mouse grab and focus rules decide who receives them.
class CameraEventsTest : public ::testing::Test {
  protected:
    CameraEventsTest() : rig(512.0) {
        window.resize(300, 100);
        viewport = new QWidget(&window);
        viewport->setGeometry(0, 0, 200, 100);
        viewport->setMouseTracking(true);
        viewport->setAttribute(Qt::WA_AcceptTouchEvents);
        side = new QLineEdit(&window);
        side->setGeometry(200, 0, 100, 100);
        // The editor opens no context menus; a menu's popup would take the next clicks.
        side->setContextMenuPolicy(Qt::NoContextMenu);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        rig.setViewportSize(viewport->width(), viewport->height());
        rig.update();
        orbitEvents = std::make_unique<OrbitControlsEvents>(rig.controls(), viewport);
        trackerEvents = std::make_unique<InputTrackerEvents>(
            tracker, &window, viewport, [this] { return QRectF(viewport->rect()); });
    }

    QWindow* handle() { return window.windowHandle(); }

    CameraRig rig;
    glm::vec2 pointer{-1.0f, -1.0f};
    ButtonRecord mainButton{0};
    ButtonRecord secondaryButton{2};
    KeyRecord control{"control"};
    InputTracker tracker{&pointer, {&mainButton, &secondaryButton}, {&control}};

    QWidget window;
    QWidget* viewport = nullptr;
    QLineEdit* side = nullptr;
    std::unique_ptr<OrbitControlsEvents> orbitEvents;
    std::unique_ptr<InputTrackerEvents> trackerEvents;
};

TEST_F(CameraEventsTest, DragStartedOverTheViewportFollowsThePointerOutOfIt) {
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::Rotate);
    QTest::mouseMove(handle(), QPoint(250, 50));  // over the side panel
    EXPECT_NEAR(rig.controls().pendingAzimuth(), 0.95 * (-2.0 * 3.14159265358979 * 150.0 / 100.0),
                1e-6);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(250, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::None);

    // A press over the side panel starts no drag.
    QTest::mousePress(handle(), Qt::RightButton, {}, QPoint(250, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::None);
    QTest::mouseRelease(handle(), Qt::RightButton, {}, QPoint(250, 50));

    // Ctrl turns the main button into a pan.
    QTest::mousePress(handle(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::Pan);
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 50));
}

TEST_F(CameraEventsTest, WheelTowardsTheScreenComesNearer) {
    const double distance = rig.controls().distance();
    QWheelEvent in(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(QCoreApplication::sendEvent(viewport, &in));
    EXPECT_NEAR(rig.controls().distance(), distance * 0.95, 1e-3);
    // A touchpad reports pixels only; one event is still one step.
    QWheelEvent out(QPointF(100, 50), QPointF(100, 50), QPoint(0, -3), QPoint(), Qt::NoButton,
                    Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(viewport, &out);
    EXPECT_NEAR(rig.controls().distance(), distance, 1e-3);
}

TEST_F(CameraEventsTest, PinchWithTwoFingersDollies) {
    QPointingDevice* screen = QTest::createTouchDevice();
    const double distance = rig.controls().distance();
    QTest::touchEvent(&window, screen).press(0, QPoint(50, 50)).press(1, QPoint(150, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::TouchDollyPan);
    QTest::touchEvent(&window, screen).move(0, QPoint(25, 50)).move(1, QPoint(175, 50));
    EXPECT_NEAR(rig.controls().distance(), distance / 1.5, 1e-3);
    QTest::touchEvent(&window, screen).release(0, QPoint(25, 50)).release(1, QPoint(175, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::None);
}

TEST_F(CameraEventsTest, DisabledControlsLeaveTouchesToThePointerTracking) {
    rig.controls().setEnabled(false);
    QPointingDevice* screen = QTest::createTouchDevice();
    QTest::touchEvent(&window, screen).press(0, QPoint(50, 50));
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::None);
    EXPECT_TRUE(mainButton.value);  // Qt's mouse events made from the touch
    QTest::touchEvent(&window, screen).release(0, QPoint(50, 50));
    EXPECT_FALSE(mainButton.value);
}

TEST_F(CameraEventsTest, PointerPositionComesOnlyFromMovesOverTheSurface) {
    QTest::mouseMove(handle(), QPoint(150, 25));
    EXPECT_EQ(pointer, glm::vec2(0.5f, 0.5f));
    QTest::qWait(5);
    QTest::mouseMove(handle(), QPoint(250, 75));  // over the side panel
    QTest::qWait(5);
    EXPECT_EQ(pointer, glm::vec2(0.5f, 0.5f));

    // Dragging out of the surface delivers moves to it (the grab), but they are outside it.
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(50, 75));
    QTest::qWait(5);
    QTest::mouseMove(handle(), QPoint(280, 90));
    QTest::qWait(5);
    EXPECT_EQ(pointer, glm::vec2(-0.5f, -0.5f));
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(280, 90));
}

TEST_F(CameraEventsTest, QuickMovesEndAtTheLastPosition) {
    QTest::mouseMove(handle(), QPoint(10, 10));
    QTest::mouseMove(handle(), QPoint(100, 50));
    QTest::mouseMove(handle(), QPoint(50, 75));
    // The last move may have been held back; the trailing timer applies it.
    QTRY_COMPARE_WITH_TIMEOUT(pointer, glm::vec2(-0.5f, -0.5f), 1000);
    EXPECT_FALSE(tracker.pointerHeld());
}

TEST_F(CameraEventsTest, ButtonsAndKeysCountAnywhereInTheWindow) {
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(250, 50));  // side panel
    EXPECT_TRUE(mainButton.value);
    QTest::mousePress(handle(), Qt::RightButton, Qt::NoModifier, QPoint(250, 50));
    EXPECT_TRUE(secondaryButton.value);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(250, 50));
    EXPECT_FALSE(mainButton.value);
    QTest::mouseRelease(handle(), Qt::RightButton, {}, QPoint(250, 50));
    EXPECT_FALSE(secondaryButton.value);

    // A double click's second press counts as a press.
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_TRUE(mainButton.value);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(100, 50));

    side->setFocus();
    QTest::keyPress(side, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(control.value);
    // Qt reports a held key's repeats as release and press pairs: it stays down.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, QString(), true);
    QCoreApplication::sendEvent(side, &repeat);
    EXPECT_TRUE(control.value);
    QTest::keyRelease(side, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(control.value);

    // Another window's keys are not ours.
    QWidget other;
    QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&other, &elsewhere);
    EXPECT_FALSE(control.value);
}

TEST_F(CameraEventsTest, KeysAndButtonsHeldWhenTheWindowLosesTheFocusAreReleased) {
    // Ctrl+O: the open dialog takes the focus and sees the releases, not this window.
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::keyPress(side, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(control.value && mainButton.value);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    EXPECT_FALSE(control.value);
    EXPECT_FALSE(mainButton.value);
}

TEST_F(CameraEventsTest, ListenersGoWithTheirOwners) {
    trackerEvents.reset();
    orbitEvents.reset();
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_FALSE(mainButton.value);
    EXPECT_EQ(rig.controls().drag(), OrbitControls::Drag::None);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(100, 50));
    QTest::keyPress(side, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(control.value);
}

}  // namespace
}  // namespace ridgemere
