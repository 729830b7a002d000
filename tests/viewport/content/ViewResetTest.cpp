/*
 * Sends real Qt key, mouse and wheel events to a window and checks that the reset key brings the
 * camera back to the starting view. SetUp() builds a whole geometry scene for one combination of
 * control mode, follow-up action and terrain size. The test then moves the camera away, resets it,
 * plays the follow-up and checks that the terrain centre stays in view, that the wheel still zooms
 * and that a second reset gives the exact position. Each event helper runs a frame after its
 * event, and ctrlHeld feeds the modifiers of all of them.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "editor/input/HotkeyBinding.h"
#include "editor/viewport/content/GeometryScene.h"
#include "tests/viewport/content/ContentTestSupport.h"

namespace ridgemere {
namespace {

// What the user does right after "r".
enum class Then { Nothing, Click, Hold, Drag, Ctrl };

// Edge length and cell size, in the units of the geometry settings.
struct Terrain {
    double size;
    double grid;
};

// Movement mode (ctrlToApply) × what follows "r" × terrain.
using ResetCase = std::tuple<bool, Then, Terrain>;

const char* thenName(Then then) {
    switch (then) {
        case Then::Nothing:
            return "Nothing";
        case Then::Click:
            return "Click";
        case Then::Hold:
            return "Hold";
        case Then::Drag:
            return "Drag";
        case Then::Ctrl:
            return "Ctrl";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}

// Real input events on the surface, as the window delivers them, through the editor's
// bindings: the scene's input tracker and orbit controls, and the reset key.
class ViewReset : public ::testing::TestWithParam<ResetCase> {
  protected:
    void SetUp() override {
        // The document is a member and already listens to these settings, so they are in place
        // before the scene is created and the wait below covers the build they start.
        stores.settings.set([&](SettingsState& s) {
            s.geometrySize = terrain().size;
            s.geometryGridSize = terrain().grid;
            s.ctrlToApply = ctrlToApply();
        });
        window.resize(480, 270);
        window.show();
        host = std::make_unique<testing::SlotHarness>(stores.sceneGraph.state().scene, &window);
        scene = std::make_unique<GeometryScene>(stores, document, host->slot, assetBytes);
        ASSERT_TRUE(testing::waitUntil(
            [this] { return scene->mounted() && !host->slot.waiting() && !document.building(); }));
        new HotkeyBinding(&window, EditorCommand::ResetCamera,
                          [this] { scene->camera()->reset(); });
        frames(2);
    }
    // The scene was built on the host's slot, so it has to go first.
    void TearDown() override {
        scene.reset();
        host.reset();
    }

    static bool ctrlToApply() { return std::get<0>(GetParam()); }
    static Then then() { return std::get<1>(GetParam()); }
    static Terrain terrain() { return std::get<2>(GetParam()); }
    CameraRig& rig() { return scene->camera()->rig(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            host->frame();
        }
    }
    Qt::KeyboardModifiers modifiers() const {
        return ctrlHeld ? Qt::ControlModifier : Qt::NoModifier;
    }
    // Each key event lives as long as the test: the hotkeys tell a press travelling up to the
    // parents from the next press by its address.
    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                 const QString& text = {}) {
        keys.push_back(std::make_unique<QKeyEvent>(type, key, modifiers, text));
        QApplication::sendEvent(&window, keys.back().get());
        host->frame();
    }
    void ctrl(bool down) {
        ctrlHeld = down;
        sendKey(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, modifiers());
    }
    // Ctrl held exactly when it gives move mode.
    void moveMode(bool on) { ctrl(on != ctrlToApply()); }
    // held is the button state after the event, as Qt reports it: a press includes its own button
    // and a release no longer does.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        if (type == QEvent::MouseMove) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the throttle
        }
        QMouseEvent e(type, at, window.mapToGlobal(at), button, held, modifiers());
        QApplication::sendEvent(&window, &e);
        host->frame();
    }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    // Starts at step 1 because the press already stands at from, and the last step lands exactly
    // on to. From (240, 135) to (330, 180) in 4 steps, the first move is at (262.5, 146.25).
    void drag(Qt::MouseButton button, QPointF from, QPointF to, int steps) {
        mouse(QEvent::MouseButtonPress, from, button, button);
        for (int i = 1; i <= steps; ++i) {
            // Qt gives a move no button of its own; the pressed one appears only among the held
            // buttons.
            mouse(QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::NoButton,
                  button);
        }
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    // A delta of 120 is one notch of an ordinary wheel, and a positive one zooms in.
    void wheel(int delta) {
        QWheelEvent e(kMiddle, window.mapToGlobal(kMiddle), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers(), Qt::NoScrollPhase, false);
        QApplication::sendEvent(&window, &e);
        host->frame();
    }
    // Carries the current modifiers, so where Ctrl is held to apply, the key arrives together with
    // Ctrl and must reset all the same.
    void pressR() { sendKey(QEvent::KeyPress, Qt::Key_R, modifiers(), QStringLiteral("r")); }

    // The camera's numbers are all finite and the terrain's centre is in front of it, inside
    // the picture.
    void expectCentreInView(const char* when) {
        // The asserts below return only from this function; the trace names the stage at which a
        // check failed.
        SCOPED_TRACE(when);
        const PerspectiveCamera& cam = *rig().camera();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(cam.position[i])) << "position " << i;
        }
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(std::isfinite(cam.quaternion[i])) << "orientation " << i;
        }
        // The terrain's centre is the world origin. A positive clip w means that it lies in front
        // of the camera, and x / w and y / w between -1 and 1 that it lies inside the picture.
        const glm::vec4 clip =
            cam.projectionMatrix() * cam.viewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_GT(clip.w, 0.0f);
        EXPECT_LT(std::abs(clip.x / clip.w), 1.0f);
        EXPECT_LT(std::abs(clip.y / clip.w), 1.0f);
    }

    // Half of the 480 × 270 window set in SetUp(), so these points must change along with that
    // size.
    static constexpr QPointF kMiddle{240, 135};
    static constexpr QPointF kLow{240, 190};  // on the ground in front of the target
    static constexpr QPointF kTop{240, 4};    // far beyond the terrain: sky

    Stores stores{nullptr};
    TerrainDocument document{stores.settings};
    QWidget window;
    std::unique_ptr<testing::SlotHarness> host;
    std::unique_ptr<GeometryScene> scene;
    bool ctrlHeld = false;
    std::vector<std::unique_ptr<QKeyEvent>> keys;
};

TEST_P(ViewReset, GivesTheSpecifiedViewWhateverFollowsAndTheViewStaysTheUsers) {
    hover(kLow);

    // Somewhere else first, with some of the glide still to come.
    moveMode(true);
    drag(Qt::LeftButton, kMiddle, {330, 180}, 4);
    wheel(120);
    wheel(120);
    frames(3);
    // Leaves Ctrl up if Ctrl means move, but presses it if Ctrl means apply. Either way the left
    // button works on the terrain afterwards and not on the camera.
    moveMode(false);
    hover(kLow);

    pressR();
    expectCentreInView("right after r");
    switch (then()) {
        case Then::Nothing:
            frames(30);
            break;
        case Then::Click:
            mouse(QEvent::MouseButtonPress, kLow, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, kLow, Qt::LeftButton, Qt::NoButton);
            // The pointer leaves for the sky only after the release, so this move must not act as
            // a drag.
            hover(kTop);
            break;
        case Then::Hold:
            mouse(QEvent::MouseButtonPress, kLow, Qt::LeftButton, Qt::LeftButton);
            // Thirty frames with the button down and the pointer still, so that anything that runs
            // on from frame to frame has time to disturb the view.
            frames(30);
            mouse(QEvent::MouseButtonRelease, kLow, Qt::LeftButton, Qt::NoButton);
            hover(kTop);
            break;
        case Then::Drag:
            // Six moves of 31 pixels, from y 190 up to y 4, taking the pointer off the ground with
            // the button still down.
            drag(Qt::LeftButton, kLow, kTop, 6);
            break;
        case Then::Ctrl:
            // Where Ctrl is held to apply it is already down, so this sends a second press; the
            // release below then leaves it up in both modes.
            ctrl(true);
            frames(30);
            ctrl(false);
            break;
    }
    frames(30);
    expectCentreInView("after what followed r");

    // The controls still answer: a wheel notch in move mode, with the pointer over the sky.
    hover(kTop);
    moveMode(true);
    const double before = rig().controls().distance();
    wheel(120);
    frames(2);
    EXPECT_LT(rig().controls().distance(), before);
    moveMode(false);

    // And "r" again gives exactly the view the terrain started with.
    pressR();
    expectCentreInView("after a second r");
    // The expected distance is that of the point (size / 2, 512, size / 2) from the origin, capped
    // at 10240. Size 64 gives about 514 and size 512 about 627; size 20480 would give about 14491
    // and is capped.
    const glm::dvec3 creation(terrain().size / 2.0, 512.0, terrain().size / 2.0);
    const double distance = std::min(glm::length(creation), 10240.0);
    // The factors form a unit vector (0.25 + 0.5 + 0.25 = 1), so the length stays equal to
    // distance. At the cap the position is about (5120, 7241, 5120).
    const glm::dvec3 expected =
        distance * glm::dvec3(0.5, std::sqrt(0.5), 0.5);  // 45° up, on the +X +Z diagonal
    const glm::dvec3 at(rig().camera()->position);
    // The tolerance grows with the distance: about 0.5 units at 514 and about 10 at the cap.
    EXPECT_NEAR(glm::length(at - expected), 0.0, 1e-3 * distance);
}

// 2 modes × 5 follow-ups × 3 terrains make 30 tests.
INSTANTIATE_TEST_SUITE_P(Cases, ViewReset,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Then::Nothing, Then::Click,
                                                              Then::Hold, Then::Drag, Then::Ctrl),
                                            ::testing::Values(Terrain{64, 1}, Terrain{512, 1},
                                                              Terrain{20480, 32})),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, as in HoldCtrlToApply_Click_512. The grid is not part
                             // of the name and the size loses its fraction, so two terrains with
                             // the same whole size would clash.
                             return std::string(std::get<0>(info.param) ? "HoldCtrlToApply_"
                                                                        : "HoldCtrlToMove_") +
                                    thenName(std::get<1>(info.param)) + "_" +
                                    std::to_string(static_cast<int>(std::get<2>(info.param).size));
                         });

}  // namespace
}  // namespace ridgemere
