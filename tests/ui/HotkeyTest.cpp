/*
 * Sends key presses to an editor window and checks which binding runs, when a focused control
 * keeps the keys to itself and how the focus comes back. Table-driven suites cover the toolbar
 * digits, focused form controls, file dialogs and Ctrl chords; some rows carry function pointers,
 * so that a widget is looked up once its panel is shown. Single tests cover repeats, a binding's
 * lifetime and other windows. Results are read from the stores or from what the tests' own
 * callbacks record. Those callbacks refer to locals, so tests that add bindings delete the owner
 * before they end.
 */
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <tuple>

#include "editor/input/HotkeyBinding.h"
#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/HeightmapSection.h"
#include "editor/ui/panels/ImportExportPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/FileChooserInput.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/SliderInput.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    const char* text;
    Qt::KeyboardModifiers modifiers;
    const char* property;  // after the key, starting from "browse" (no panel)
};

class ToolbarKeys : public EditorFixture, public ::testing::WithParamInterface<KeyCase> {};

// "browse" has no panel, so it serves as the neutral start: a case that expects "browse" expects
// the key to do nothing.
TEST_P(ToolbarKeys, SelectThePropertyOfTheirExactKeyValue) {
    const KeyCase& c = GetParam();
    select("browse");
    pressKey(window.get(), c.key, QString::fromUtf8(c.text), c.modifiers);
    EXPECT_EQ(property(), c.property);
}

// ctrlOne carries no text and must still select its panel, so the key code has to count where the
// text is missing. With Shift the key arrives as "!", which is expected to select nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, ToolbarKeys,
    ::testing::Values(KeyCase{"one", Qt::Key_1, "1", Qt::NoModifier, "information"},
                      KeyCase{"keypadOne", Qt::Key_1, "1", Qt::KeypadModifier, "information"},
                      KeyCase{"ctrlOne", Qt::Key_1, "", Qt::ControlModifier, "information"},
                      KeyCase{"shiftOneIsExclamation", Qt::Key_Exclam, "!", Qt::ShiftModifier,
                              "browse"},
                      KeyCase{"two", Qt::Key_2, "2", Qt::NoModifier, "geometry"},
                      KeyCase{"three", Qt::Key_3, "3", Qt::NoModifier, "browse"},
                      KeyCase{"four", Qt::Key_4, "4", Qt::NoModifier, "browse"},
                      KeyCase{"five", Qt::Key_5, "5", Qt::NoModifier, "scene"},
                      KeyCase{"six", Qt::Key_6, "6", Qt::NoModifier, "saveLoad"},
                      KeyCase{"seven", Qt::Key_7, "7", Qt::NoModifier, "browse"},
                      KeyCase{"eight", Qt::Key_8, "8", Qt::NoModifier, "importExport"},
                      KeyCase{"nine", Qt::Key_9, "9", Qt::NoModifier, "settings"},
                      KeyCase{"keypadNine", Qt::Key_9, "9", Qt::KeypadModifier, "settings"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorFixture, NineAgainSetsThePropertyButKeepsTheSettingsPanel) {
    pressKey(window.get(), Qt::Key_9, "9");
    QWidget* shown = sidePanel()->currentPanel();
    ASSERT_NE(qobject_cast<SettingsPanel*>(shown), nullptr);
    int sets = 0;
    // Counts each time the state is set, not changes of the property: the second "9" must run it
    // once though "settings" is already selected.
    auto counting = stores->panel.subscribe([&](const PanelState&, const PanelState&) { ++sets; });
    pressKey(window.get(), Qt::Key_9, "9");
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(property(), "settings");
    EXPECT_EQ(sidePanel()->currentPanel(), shown);
}

struct FocusCase {
    const char* name;
    const char* property;
    // A function, because the control is looked up after the test has selected the property; it is
    // given the panel then shown.
    QWidget* (*control)(QWidget* panel);
};

// The casts in these functions rely on the shown panel matching the property of the case that
// names them.
QWidget* chiselSizeSlider(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->sizeSlider()->slider();
}
QWidget* xAxisCheckbox(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->axisBox(0)->checkBox();
}
QWidget* importChooser(QWidget* p) {
    return qobject_cast<ImportExportPanel*>(p)->importChooser()->button();
}
QWidget* exportButton(QWidget* p) {
    return qobject_cast<ImportExportPanel*>(p)->exportButton()->button();
}
QWidget* flatShadingCheckbox(QWidget* p) {
    return qobject_cast<ScenePanel*>(p)->flatShadingBox()->checkBox();
}

// Where the user presses to be done with a control: each of these takes the focus from it.
struct ElsewhereCase {
    const char* name;
    // The property names the panel on show; only the toolbar target needs it.
    QWidget* (*target)(EditorLayout& layout, const char* property);
};

// Takes the button of the panel already shown, so the press moves the focus without asking for
// another panel.
QWidget* toolbarButtonOfThePanel(EditorLayout& layout, const char* property) {
    return layout.toolbar()->button(QString::fromLatin1(property));
}
QWidget* viewportArea(EditorLayout& layout, const char*) {
    return layout.viewport();
}
QWidget* panelBackground(EditorLayout& layout, const char*) {
    // The page header: text on the panel's background, no control.
    return layout.sidePanel()->currentPanel()->findChild<PageHeader*>();
}

class FocusedControls : public EditorFixture,
                        public ::testing::WithParamInterface<std::tuple<FocusCase, ElsewhereCase>> {
};

// While a form control has the focus, keys are the control's (a closed list keeps none, see
// ListInputTest); a press on a toolbar button, in
// the viewport or on the panel's background takes the focus and every hotkey works again.
TEST_P(FocusedControls, BlockHotkeysUntilAPressElsewhere) {
    const auto& [c, elsewhere] = GetParam();
    select(c.property);
    QWidget* control = c.control(sidePanel()->currentPanel());
    // Focused directly, because a click would also act on the control: the file chooser, for one,
    // would open its dialog.
    control->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(window->focusWidget(), control);

    // Were the focus elsewhere, these three would select "information" and switch on flat shading
    // and wireframe, as the second half of the test shows.
    pressKey(window.get(), Qt::Key_1, "1");
    pressKey(window.get(), Qt::Key_F, "f");
    pressKey(window.get(), Qt::Key_W, "w");
    EXPECT_EQ(property(), c.property);
    EXPECT_FALSE(stores->settings.state().flatShading);
    EXPECT_FALSE(stores->settings.state().wireframe);

    QWidget* target = elsewhere.target(*layout, c.property);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_NE(window->focusWidget(), control);
    EXPECT_FALSE(HotkeyBinding::isHotkeyBlocking(QApplication::focusWidget()));
    pressKey(window.get(), Qt::Key_F, "f");
    pressKey(window.get(), Qt::Key_W, "w");
    // Comes last because it leaves the panel that holds the control, while F and W are to be tried
    // with that panel still shown.
    pressKey(window.get(), Qt::Key_1, "1");
    EXPECT_TRUE(stores->settings.state().flatShading);
    EXPECT_TRUE(stores->settings.state().wireframe);
    EXPECT_EQ(property(), "information");
    // The arrow keys no longer move the control either.
    const SculptingState sculpting = stores->sculpting.state();
    pressKey(window.get(), Qt::Key_Right, {});
    EXPECT_EQ(stores->sculpting.state().chiselSize, sculpting.chiselSize);
    EXPECT_EQ(stores->sculpting.state().chiselEffect, sculpting.chiselEffect);
}

// Five controls times three places to press make 15 tests, with names such as
// slider_toolbarButton.
INSTANTIATE_TEST_SUITE_P(
    Controls, FocusedControls,
    ::testing::Combine(::testing::Values(FocusCase{"slider", "geometry", chiselSizeSlider},
                                         FocusCase{"checkbox", "geometry", xAxisCheckbox},
                                         FocusCase{"fileChooser", "importExport", importChooser},
                                         FocusCase{"exportButton", "importExport", exportButton},
                                         FocusCase{"sceneCheckbox", "scene", flatShadingCheckbox}),
                       ::testing::Values(ElsewhereCase{"toolbarButton", toolbarButtonOfThePanel},
                                         ElsewhereCase{"viewport", viewportArea},
                                         ElsewhereCase{"panelBackground", panelBackground})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Pairs the button to click with the way to reach the dialog it opens; the dialog is looked up
// after the click.
struct DialogCase {
    const char* name;
    QPushButton* (*button)(ImportExportPanel& panel);
    QDialog* (*dialog)(ImportExportPanel& panel);
};

QPushButton* importButton(ImportExportPanel& p) {
    return p.importChooser()->button();
}
QDialog* importDialog(ImportExportPanel& p) {
    return qobject_cast<QDialog*>(p.importChooser()->dialog());
}
QPushButton* heightmapExportButton(ImportExportPanel& p) {
    return p.heightmapSection()->exportButton()->button();
}
QPushButton* heightmapImportButton(ImportExportPanel& p) {
    return p.heightmapSection()->importButton()->button();
}
QDialog* heightmapDialog(ImportExportPanel& p) {
    return p.heightmapSection()->dialog();
}

class DialogsFromPanels : public EditorFixture, public ::testing::WithParamInterface<DialogCase> {};

// When a file dialog opened from a panel's button closes, the keyboard is the layout's again.
TEST_P(DialogsFromPanels, GiveTheKeyboardBackWhenTheyClose) {
    const DialogCase& c = GetParam();
    select("importExport");
    auto* importExport = panel<ImportExportPanel>();
    QTest::mouseClick(c.button(*importExport), Qt::LeftButton);
    QDialog* dialog = c.dialog(*importExport);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // Lets events posted by the closing run before the focus is looked at.
    QCoreApplication::processEvents();
    // The layout itself, not the button that was clicked: a form control with the focus would keep
    // the "1" below to itself.
    EXPECT_EQ(window->focusWidget(), layout);
    pressKey(window.get(), Qt::Key_1, "1");
    EXPECT_EQ(property(), "information");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, DialogsFromPanels,
    ::testing::Values(DialogCase{"gltfImport", importButton, importDialog},
                      DialogCase{"heightmapExport", heightmapExportButton, heightmapDialog},
                      DialogCase{"heightmapImport", heightmapImportButton, heightmapDialog}),
    [](const auto& info) { return std::string(info.param.name); });

// The same for a dialog that the editor opens on a panel's request, as the export's save dialog.
TEST_F(EditorFixture, ADialogOpenedOnAPanelsRequestGivesTheKeyboardBack) {
    select("importExport");
    // Null until the slot has run, and null again once WA_DeleteOnClose has had the dialog
    // deleted.
    QPointer<QFileDialog> dialog;
    const auto connection = QObject::connect(sidePanel(), &SidePanel::exportRequested, [&] {
        dialog = new QFileDialog(window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, where exec() would hold the test inside the slot.
        dialog->open();
    });
    QTest::mouseClick(panel<ImportExportPanel>()->exportButton()->button(), Qt::LeftButton);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->focusWidget(), layout);
    pressKey(window.get(), Qt::Key_1, "1");
    EXPECT_EQ(property(), "information");
    // The lambda refers to the local dialog pointer, and the side panel belongs to the fixture and
    // outlives this body, so the connection has to be cut here.
    QObject::disconnect(connection);
}

// At start the layout holds the focus, so no toolbar button is pressed by Space.
TEST(StartFocus, NoControlHasTheFocusAtStart) {
    // The storage, the stores and the terrain are declared before the window, so they are
    // destroyed after it and the layout inside it.
    RecordingStorage storage;
    Stores stores(&storage);
    DocumentStore terrain;
    QWidget window;
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* layout = new EditorLayout(stores, terrain, new QWidget);
    fill->addWidget(layout);
    window.resize(1920, 1080);
    window.show();
    window.activateWindow();
    // Waits for active, not just exposed, because QApplication::focusWidget() is null while no
    // window of the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(QApplication::focusWidget(), layout);
    pressKey(&window, Qt::Key_Space, " ");
    // "geometry" is the property at start; Space would press a focused toolbar button and could
    // change it.
    EXPECT_EQ(stores.panel.state().property, "geometry");
    pressKey(&window, Qt::Key_1, "1");
    EXPECT_EQ(stores.panel.state().property, "information");
    window.close();
    // Clears objects left to deleteLater() while the stores and the terrain still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(EditorFixture, FlatShadingKeyTogglesOnAnyPanelAndTheScenePanelShowsIt) {
    select("information");
    pressKey(window.get(), Qt::Key_F, "f");
    EXPECT_TRUE(stores->settings.state().flatShading);
    pressKey(window.get(), Qt::Key_F, "f");
    EXPECT_FALSE(stores->settings.state().flatShading);

    select("scene");
    auto* scene = panel<ScenePanel>();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->flatShadingBox()->isChecked());
    pressKey(window.get(), Qt::Key_F, "f");
    // The box itself was not touched: it follows the store that the key changed.
    EXPECT_TRUE(scene->flatShadingBox()->isChecked());
    pressKey(window.get(), Qt::Key_W, "w");
    EXPECT_TRUE(scene->wireframeBox()->isChecked());
    // "F" (Shift or Caps Lock) is another key.
    pressKey(window.get(), Qt::Key_F, "F", Qt::ShiftModifier);
    // Still on from the "f" above; a toggle here would have turned it off.
    EXPECT_TRUE(stores->settings.state().flatShading);
}

TEST_F(EditorFixture, EveryAutoRepeatOfAHeldKeyRunsOnce) {
    // Focus on a toolbar button: the press travels from the button up to the window, and must
    // still count once.
    toolbar()->button("geometry")->setFocus();
    int changes = 0;
    auto counting =
        stores->settings.observe(&SettingsState::wireframe, [&](const bool&) { ++changes; });
    pressKey(window.get(), Qt::Key_W, "w");
    pressKey(window.get(), Qt::Key_W, "w", Qt::NoModifier, true);
    pressKey(window.get(), Qt::Key_W, "w", Qt::NoModifier, true);
    // From off to on, off and on again makes three changes. If a press were handled twice on its
    // way up, there would be six, and wireframe would end up off.
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(stores->settings.state().wireframe);
}

TEST_F(EditorFixture, BindingsAreIndependentAndLastAsLongAsTheirOwnerIsShown) {
    auto* owner = new QWidget(layout);
    owner->show();
    int first = 0;
    int second = 0;
    // Not kept in a variable: the binding goes with its owner, as the end of the test checks.
    new HotkeyBinding(owner, "x", [&] { ++first; });
    auto* both = new HotkeyBinding(owner, QStringList{"x", "y"}, [&] { ++second; });

    pressKey(window.get(), Qt::Key_X, "x");
    pressKey(window.get(), Qt::Key_Y, "y");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    // Disabling concerns this binding alone; the other one on "x" still runs.
    both->setDisabled(true);
    pressKey(window.get(), Qt::Key_X, "x");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);

    owner->hide();
    pressKey(window.get(), Qt::Key_X, "x");
    EXPECT_EQ(first, 2);

    // Shown again before the delete, so that the silence after it comes from the deletion and not
    // from hiding.
    owner->show();
    delete owner;
    pressKey(window.get(), Qt::Key_X, "x");
    EXPECT_EQ(first, 2);
}

struct ChordCase {
    const char* name;
    Qt::Key key;
    const char* text;  // what the platform reports with Ctrl held: often a control character
    Qt::KeyboardModifiers modifiers;
    const char* fired;  // the bindings that ran, in binding order
};

class Chords : public EditorFixture, public ::testing::WithParamInterface<ChordCase> {};

// Undo and redo from the shortcut table beside plain "z" and "e" keys: a chord goes to its
// own binding only; a plain key with Ctrl still works where no chord claims it.
TEST_P(Chords, GoToTheirOwnBindingsOnly) {
    const ChordCase& c = GetParam();
    auto* owner = new QWidget(layout);
    owner->show();
    // Collects a letter from each callback that runs, so two bindings firing for one press would
    // show up, for example as "Uz".
    QString fired;
    new HotkeyBinding(owner, EditorCommand::Undo, [&] { fired += "U"; });
    new HotkeyBinding(owner, EditorCommand::Redo, [&] { fired += "R"; });
    new HotkeyBinding(owner, "z", [&] { fired += "z"; });
    new HotkeyBinding(owner, "e", [&] { fired += "e"; });
    pressKey(window.get(), c.key, QString::fromUtf8(c.text), c.modifiers);
    EXPECT_EQ(fired, QString::fromUtf8(c.fired));
    // The layout belongs to the fixture and outlives the local string, to which the callbacks hold
    // a reference.
    delete owner;
}

// \x1a and \x19 are the control characters of Ctrl+Z and Ctrl+Y, 26 and 25 after the letters'
// places in the alphabet. Ctrl+Alt+Z is no chord and falls through to plain "z", while Shift+Z
// arrives as "Z" and matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, Chords,
    ::testing::Values(
        ChordCase{"ctrlZUndoes", Qt::Key_Z, "\x1a", Qt::ControlModifier, "U"},
        ChordCase{"ctrlZWithoutText", Qt::Key_Z, "", Qt::ControlModifier, "U"},
        ChordCase{"ctrlShiftZRedoes", Qt::Key_Z, "", Qt::ControlModifier | Qt::ShiftModifier, "R"},
        ChordCase{"ctrlYRedoes", Qt::Key_Y, "\x19", Qt::ControlModifier, "R"},
        ChordCase{"plainZ", Qt::Key_Z, "z", Qt::NoModifier, "z"},
        ChordCase{"plainY", Qt::Key_Y, "y", Qt::NoModifier, ""},
        ChordCase{"shiftZIsAnotherKey", Qt::Key_Z, "Z", Qt::ShiftModifier, ""},
        ChordCase{"ctrlAltZIsNoChord", Qt::Key_Z, "", Qt::ControlModifier | Qt::AltModifier, "z"},
        ChordCase{"ctrlEIsStillE", Qt::Key_E, "", Qt::ControlModifier, "e"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorFixture, AChordIsLeftAloneWhileAFormControlHasTheFocus) {
    auto* owner = new QWidget(layout);
    auto* field = new QLineEdit(owner);
    owner->show();
    int undos = 0;
    new HotkeyBinding(owner, EditorCommand::Undo, [&] { ++undos; });
    field->setFocus();
    QCoreApplication::processEvents();
    // Sent to the field itself, since a line edit has its own undo on Ctrl+Z; the owner's binding
    // must not run as well.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 0);
    delete owner;
}

TEST_F(EditorFixture, KeysInAnotherWindowDoNotReachTheEditorsBindings) {
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    pressKey(&other, Qt::Key_1, "1");
    // "geometry" is the start value; in the editor's own window the "1" would have made it
    // "information".
    EXPECT_EQ(property(), "geometry");
}

TEST(HotkeyBlocking, FormControlsBlockAndPlainButtonsDoNot) {
    QWidget host;
    // These children live on the stack like their parent. Declared after the host, they are
    // destroyed first and detach from it, so the host does not delete them itself.
    QSlider slider(&host);
    QCheckBox checkBox(&host);
    QComboBox comboBox(&host);
    // lineEdit() is null unless the list is editable.
    comboBox.setEditable(true);
    QPushButton plain(&host);
    QPushButton marked(&host);
    // The mark is what sets this button apart from the plain one, which is of the same class.
    HotkeyBinding::markAsInputControl(&marked);

    EXPECT_TRUE(HotkeyBinding::isHotkeyBlocking(&slider));
    EXPECT_TRUE(HotkeyBinding::isHotkeyBlocking(&checkBox));
    EXPECT_TRUE(HotkeyBinding::isHotkeyBlocking(&comboBox));
    // The editable list's own text entry, inside the list.
    EXPECT_TRUE(HotkeyBinding::isHotkeyBlocking(comboBox.lineEdit()));
    EXPECT_TRUE(HotkeyBinding::isHotkeyBlocking(&marked));
    EXPECT_FALSE(HotkeyBinding::isHotkeyBlocking(&plain));
    EXPECT_FALSE(HotkeyBinding::isHotkeyBlocking(&host));
}

}  // namespace
}  // namespace ridgemere::testing
