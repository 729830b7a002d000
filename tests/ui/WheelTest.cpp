/*
 * Checks that turning the wheel over a panel's controls scrolls the panel and does not edit the
 * terrain or the settings by accident. Each parameterised case selects a panel, finds one control
 * in it, sends wheel turns through the window and compares the storage records from before and
 * after. Because the storage only ever appends, even a value that changes and then returns leaves
 * a trace. The last test exercises WheelGuard by itself, on plain Qt widgets without the editor.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>

#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/InformationPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"
#include "editor/ui/widgets/WheelGuard.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// Everything the panels' controls write, as the storage holds it.
std::string records(const RecordingStorage& storage) {
    // One "key=value" line per write, in the order written. A repeated write of the same value
    // makes the text longer, so comparing two results detects writes as well as changed values.
    std::string all;
    for (const auto& [key, value] : storage.writes) {
        all += key + "=" + value + "\n";
    }
    return all;
}

struct WheelCase {
    const char* name;
    const char* property;
    // A function and not a widget, because the control does not exist until the test has opened
    // the window and selected the panel.
    QWidget* (*control)(QWidget* panel);
};

// The cast gives null for any other panel and the result is used unchecked, so a case must name
// the panel its getter expects. This holds for the getters below as well.
QWidget* terrainSizeList(QWidget* p) {
    return qobject_cast<InformationPanel*>(p)->sizeSelect()->comboBox();
}
QWidget* gridSizeList(QWidget* p) {
    return qobject_cast<InformationPanel*>(p)->gridSelect()->comboBox();
}
// Returns the inner QSlider and not its wrapper; the focus test tells sliders from lists by
// casting this pointer.
QWidget* chiselSizeSlider(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->sizeSlider()->slider();
}
QWidget* chiselStrengthSlider(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->strengthSlider()->slider();
}
QWidget* chiselEffectList(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->effectSelect()->comboBox();
}
QWidget* sunHeightSlider(QWidget* p) {
    return qobject_cast<ScenePanel*>(p)->sunHeightSlider()->slider();
}
QWidget* languageList(QWidget* p) {
    return qobject_cast<SettingsPanel*>(p)->languageSelect()->comboBox();
}
QWidget* exposureSlider(QWidget* p) {
    return qobject_cast<SettingsPanel*>(p)->exposureSlider()->slider();
}

// A window short enough that every panel scrolls.
class WheelOverControls : public EditorFixture, public ::testing::WithParamInterface<WheelCase> {
  protected:
    void SetUp() override { open(1920, 200); }
};

TEST_P(WheelOverControls, ScrollsThePanelAndChangesNothing) {
    const WheelCase& c = GetParam();
    select(c.property);
    QWidget* control = c.control(sidePanel()->currentPanel());
    // The turn is aimed at the middle of the control, so the control has to be scrolled into view
    // first.
    sidePanel()->scrollArea()->ensureWidgetVisible(control);
    QScrollBar* scroll = sidePanel()->scrollArea()->verticalScrollBar();
    // With nothing to scroll, the checks on the scroll position would have no meaning.
    ASSERT_GT(scroll->maximum(), 0);
    QWidget* focused = QApplication::focusWidget();
    // Taken after the panel is selected, so that anything written by the selection is not blamed
    // on the wheel.
    const std::string before = records(storage);
    const int scrolled = scroll->value();
    // At the bottom a turn down could not move the bar, so the test turns up there. At value 0 of
    // a maximum of 300 it turns down and the value must rise; at 300 it turns up and the value
    // must fall.
    const bool down = scrolled < scroll->maximum();

    turnWheel(control, down ? 1 : -1);
    EXPECT_EQ(records(storage), before);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(scroll->value() > scrolled, down);
    // Needed beside the check above: when the turn is up, only this one demands that the bar
    // really moved.
    EXPECT_EQ(scroll->value() < scrolled, !down);
}

// With the keyboard focus a slider is the user's choice, and the wheel may change it; a list
// changes only through its open list, focused or not.
TEST_P(WheelOverControls, ChangesOnlyASliderThatHasTheFocus) {
    const WheelCase& c = GetParam();
    select(c.property);
    QWidget* control = c.control(sidePanel()->currentPanel());
    sidePanel()->scrollArea()->ensureWidgetVisible(control);
    control->setFocus(Qt::TabFocusReason);
    const std::string before = records(storage);
    // Up, down, up: a slider already at its maximum ignores the first turn but reacts to the
    // second, so a change is recorded from any starting value.
    turnWheel(control, -1);
    turnWheel(control, 1);
    turnWheel(control, -1);
    // Expects a difference for sliders and none for lists, so both kinds share one test.
    EXPECT_EQ(records(storage) != before, qobject_cast<QSlider*>(control) != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Controls, WheelOverControls,
                         ::testing::Values(WheelCase{"terrainSize", "information", terrainSizeList},
                                           WheelCase{"gridSize", "information", gridSizeList},
                                           WheelCase{"chiselSize", "geometry", chiselSizeSlider},
                                           WheelCase{"chiselStrength", "geometry",
                                                     chiselStrengthSlider},
                                           WheelCase{"chiselEffect", "geometry", chiselEffectList},
                                           WheelCase{"sunHeight", "scene", sunHeightSlider},
                                           WheelCase{"language", "settings", languageList},
                                           WheelCase{"exposure", "settings", exposureSlider}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sculpted terrain is lost when its size changes: seven turns over the size lists of a
// 512 m terrain used to leave a flat 1536 m one.
TEST_F(EditorFixture, TurnsOverTheSizeListsKeepTheTerrain) {
    select("information");
    auto* information = panel<InformationPanel>();
    for (int turn = 0; turn < 7; ++turn) {
        turnWheel(information->sizeSelect()->comboBox(), -1);
        turnWheel(information->gridSelect()->comboBox(), -1);
    }
    // Nothing was written to the storage beforehand, so these are the values a new editor starts
    // with.
    EXPECT_EQ(stores->settings.state().geometrySize, 512);
    EXPECT_EQ(stores->settings.state().geometryGridSize, 4);
    EXPECT_EQ(stores->sculpting.state().chiselSize, 32);
}

TEST(WheelGuard, CoversControlsAddedLaterButNotScrollBarsOrOtherAreas) {
    QWidget window;
    auto* area = new QWidget(&window);
    // Installed while the area is still empty, so the controls below have to be noticed as they
    // arrive.
    new WheelGuard(area);
    auto* spin = new QSpinBox(area);
    auto* list = new QComboBox(area);
    auto* outside = new QComboBox(&window);
    auto* bar = new QScrollBar(area);
    // Qt announces a child widget while its constructor is still running, before its final type
    // can be seen. Showing the window polishes the children, so the checks wait until after it.
    window.show();

    // StrongFocus accepts Tab and clicks but, unlike WheelFocus, not the wheel. The box outside
    // the area keeps WheelFocus, which shows how far the guard reaches.
    EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(outside->focusPolicy(), Qt::WheelFocus);
    // QScrollBar shares its base class QAbstractSlider with QSlider, yet it must not count as a
    // value control.
    EXPECT_EQ(WheelGuard::valueControlOf(bar), nullptr);
    // An editable list gets a line edit as a child, and that child lies under the pointer. It has
    // to be traced back to the list.
    list->setEditable(true);
    EXPECT_EQ(WheelGuard::valueControlOf(list->lineEdit()), list);
}

}  // namespace
}  // namespace ridgemere::testing
