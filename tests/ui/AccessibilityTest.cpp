/*
 * Checks what assistive tools are told about the editor's panels. Each parameter case sets the
 * language, opens a panel through its property, finds one field in it and then compares three
 * views of the name: the control's own property, its accessibility interface, and the title label
 * that points to it. The remaining tests change a value and the language while a panel is open,
 * and read the heading and file chooser.
 */
#include <QAccessible>
#include <QPushButton>
#include <QSlider>

#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/ImportExportPanel.h"
#include "editor/ui/panels/InformationPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/widgets/FileChooserInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/SliderInput.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// The field is given as a function, not a pointer, because the panel exists only once the test has
// opened it.
struct NameCase {
    const char* name;
    const char* property;
    const char* language;
    LabelledField* (*field)(QWidget* panel);
    const char* accessibleName;  // what a screen reader reads, before the role
    QAccessible::Role role;
};

// These accessors pick fields by their place in the panel, so reordering a panel's fields means
// changing the numbers here. The cast gives null for a panel of another type and is used at once,
// so a case must pair each accessor with the property that opens its panel.
LabelledField* chiselSize(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->fields()[1];
}
LabelledField* chiselEffect(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->fields()[0];
}
LabelledField* xAxis(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->fields()[4];
}
LabelledField* terrainSize(QWidget* p) {
    return qobject_cast<InformationPanel*>(p)->sizeField();
}
LabelledField* importFile(QWidget* p) {
    return qobject_cast<ImportExportPanel*>(p)->importField();
}
LabelledField* exportFile(QWidget* p) {
    return qobject_cast<ImportExportPanel*>(p)->exportField();
}
LabelledField* language(QWidget* p) {
    return qobject_cast<SettingsPanel*>(p)->fields()[0];
}
LabelledField* sunHeight(QWidget* p) {
    return qobject_cast<ScenePanel*>(p)->fields()[2];
}
LabelledField* flatShading(QWidget* p) {
    return qobject_cast<ScenePanel*>(p)->fields()[5];
}

// Adds only the parameter interface, since the fixture already brings the test base class;
// TestWithParam would bring in a second one.
class AccessibleNames : public EditorFixture, public ::testing::WithParamInterface<NameCase> {};

// The field's title names its control, and the title is the control's label.
TEST_P(AccessibleNames, AreTheFieldTitles) {
    const NameCase& c = GetParam();
    stores->settings.setLanguage(c.language);
    select(c.property);
    LabelledField* field = c.field(sidePanel()->currentPanel());
    QWidget* control = field->innerControl();

    // The name set on the widget is checked on every platform; what the interface makes of it
    // comes separately below.
    EXPECT_EQ(control->accessibleName(), QString::fromUtf8(c.accessibleName));
    QAccessibleInterface* controlInterface = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(controlInterface, nullptr);
    EXPECT_EQ(controlInterface->role(), c.role);
#ifdef Q_OS_UNIX
    // Qt names a list on Unix by its entry; readers there find the title through the relation.
    const bool namedByEntry = c.role == QAccessible::ComboBox;
#else
    const bool namedByEntry = false;
#endif
    if (!namedByEntry) {
        EXPECT_EQ(controlInterface->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));
    }

    // The buddy is what Qt turns into the label relation checked below, and it is the way a reader
    // gets from a control to its title.
    EXPECT_EQ(field->titleBlock()->buddy(), control);
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(field->titleBlock());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::StaticText);
    EXPECT_EQ(title->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));
    const auto labelled = title->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    // Comparing pointers works because Qt keeps one interface for each object and returns it again
    // when asked.
    EXPECT_EQ(labelled[0].first, controlInterface);
}

// No case sets a value, so 32m and 33% are what the fixture's editor starts with; changed defaults
// would have to be changed here too. The last argument names each test after its case, so those
// names must be unique and made of letters and digits, hence chiselSizeFi for the second language.
INSTANTIATE_TEST_SUITE_P(
    Fields, AccessibleNames,
    ::testing::Values(
        NameCase{"chiselSize", "geometry", "en", chiselSize, "Chisel size: 32m",
                 QAccessible::Slider},
        NameCase{"chiselSizeFi", "geometry", "fi", chiselSize, "Taltan koko: 32m",
                 QAccessible::Slider},
        NameCase{"chiselEffect", "geometry", "en", chiselEffect, "Chisel effect",
                 QAccessible::ComboBox},
        NameCase{"xAxis", "geometry", "fi", xAxis, "Vaikuta x-akselilla", QAccessible::CheckBox},
        NameCase{"terrainSize", "information", "en", terrainSize, "Terrain size",
                 QAccessible::ComboBox},
        NameCase{"importFile", "importExport", "en", importFile, "Import file",
                 QAccessible::Button},
        NameCase{"exportFile", "importExport", "fi", exportFile, "Vie tiedosto",
                 QAccessible::Button},
        NameCase{"language", "settings", "fi", language, "Kieli", QAccessible::ComboBox},
        NameCase{"sunHeight", "scene", "en", sunHeight, "Sun height: 33%", QAccessible::Slider},
        NameCase{"flatShading", "scene", "en", flatShading, "Flat shading (Hotkey: f)",
                 QAccessible::CheckBox}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorFixture, AccessibleNameFollowsTheValueAndTheLanguage) {
    select("geometry");
    auto* geometry = panel<GeometryPanel>();
    QSlider* slider = geometry->sizeSlider()->slider();
    // The key press goes to the window, which passes it to whatever has focus; without this the
    // slider would not move.
    slider->setFocus(Qt::TabFocusReason);
    pressKey(window.get(), Qt::Key_Right, {});
    // One press is one step, 32 to 33, and it has to arrive in the store as well as in the name.
    EXPECT_EQ(stores->sculpting.state().chiselSize, 33);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Name),
              "Chisel size: 33m");
    // The panel stays open during the change, so its texts must be translated in place while the
    // value of 33 is kept.
    stores->settings.setLanguage("fi");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Name),
              "Taltan koko: 33m");
}

TEST_F(EditorFixture, HeadingsAndChooserTextsAreReadable) {
    select("importExport");
    auto* importExport = panel<ImportExportPanel>();
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(importExport->header());
    EXPECT_EQ(header->role(), QAccessible::Heading);
    EXPECT_EQ(header->text(QAccessible::Name), "Import/Export");
    // The chooser's button is named by the field; the chosen file (none yet) describes it.
    QAccessibleInterface* chooser =
        QAccessible::queryAccessibleInterface(importExport->importChooser()->button());
    // Name and description are kept apart so that the field's title is not replaced by the state
    // of the choice.
    EXPECT_EQ(chooser->text(QAccessible::Name), "Import file");
    EXPECT_EQ(chooser->text(QAccessible::Description), "No file chosen");
}

}  // namespace
}  // namespace ridgemere::testing
