#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollArea>

#include <string>

#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/InformationPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/widgets/SelectControl.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

struct ListCase {
    const char* name;
    const char* property;  // the panel that shows the list
    SelectControl* (*list)(QWidget* panel);
    std::string (*value)(const Stores& stores);  // what the list sets
    // A digit of another panel, and that panel.
    Qt::Key digit;
    const char* digitText;
    const char* digitPanel;
    void (*prepare)(Stores& stores) = nullptr;
};

SelectControl* terrainSizeList(QWidget* p) {
    return qobject_cast<InformationPanel*>(p)->sizeSelect();
}
SelectControl* gridSizeList(QWidget* p) {
    return qobject_cast<InformationPanel*>(p)->gridSelect();
}
SelectControl* effectList(QWidget* p) {
    return qobject_cast<GeometryPanel*>(p)->effectSelect();
}
SelectControl* materialTypeList(QWidget* p) {
    return qobject_cast<ScenePanel*>(p)->materialTypeSelect();
}
SelectControl* matcapList(QWidget* p) {
    return qobject_cast<ScenePanel*>(p)->matcapSelect();
}
SelectControl* languageList(QWidget* p) {
    return qobject_cast<SettingsPanel*>(p)->languageSelect();
}

std::string terrainSize(const Stores& s) {
    return std::to_string(s.settings.state().geometrySize);
}
std::string gridSize(const Stores& s) {
    return std::to_string(s.settings.state().geometryGridSize);
}
std::string effect(const Stores& s) {
    return s.sculpting.state().chiselEffect;
}
std::string materialType(const Stores& s) {
    return s.scene.state().materialType;
}
std::string matcap(const Stores& s) {
    return s.scene.state().geometryMaterialImage;
}
std::string language(const Stores& s) {
    return s.settings.state().language;
}
void showMatcaps(Stores& s) {
    s.scene.setMaterialType("matcap");
}

// How the list is left before the input: just chosen from through its open list, or holding
// the keyboard while closed (reached with Tab, or left open and closed again).
enum class Start { AfterAChoice, FocusedAndClosed };

// What an input must still do while the list is there.
enum class Reaches { Nothing, ItsPanel, FlatShading, Wireframe };

struct Input {
    const char* name;
    Qt::Key key;  // Qt::Key_unknown: the list's digit
    const char* text;
    int wheelNotches;  // instead of a key
    Reaches reaches;
};

// Digits and letters that the closed list would take as the start of an entry ("2" for
// "256 x 256", "f" for "Flatten", "s" for "Suomi"), arrows and paging keys that would step
// through its entries, and the wheel.
const Input inputs[] = {
    {"digit", Qt::Key_unknown, "", 0, Reaches::ItsPanel},
    {"f", Qt::Key_F, "f", 0, Reaches::FlatShading},
    {"w", Qt::Key_W, "w", 0, Reaches::Wireframe},
    {"s", Qt::Key_S, "s", 0, Reaches::Nothing},
    {"down", Qt::Key_Down, "", 0, Reaches::Nothing},
    {"up", Qt::Key_Up, "", 0, Reaches::Nothing},
    {"pageDown", Qt::Key_PageDown, "", 0, Reaches::Nothing},
    {"end", Qt::Key_End, "", 0, Reaches::Nothing},
    {"home", Qt::Key_Home, "", 0, Reaches::Nothing},
    {"wheelDown", Qt::Key_unknown, "", 1, Reaches::Nothing},
    {"wheelUp", Qt::Key_unknown, "", -1, Reaches::Nothing},
};

class ListInputs : public EditorFixture,
                   public ::testing::WithParamInterface<std::tuple<ListCase, Start>> {
  protected:
    // Chooses the entry after the current one (the first after the last) from the open list,
    // with the arrow keys and Enter as a user does.
    void chooseFromTheOpenList(SelectControl* list, const ListCase& c) {
        QComboBox* box = list->comboBox();
        const std::string before = c.value(*stores);
        box->setFocus(Qt::MouseFocusReason);
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(view->isVisible());
        const int next = (box->currentIndex() + 1) % box->count();
        view->setCurrentIndex(box->model()->index(next, 0));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_NE(c.value(*stores), before) << "the open list changes the value";
        // As after a dialog: the layout has the keyboard, no list keeps it.
        EXPECT_EQ(window->focusWidget(), layout);
    }
};

// Whatever the list's state, a key or a wheel notch never changes its value, and a key of the
// editor does what it does anywhere.
TEST_P(ListInputs, NeverChangeTheValueAndKeysReachTheirShortcuts) {
    const auto& [c, start] = GetParam();
    if (c.prepare) {
        c.prepare(*stores);
    }
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        select(c.property);
        stores->settings.setFlatShading(false);
        stores->settings.setWireframe(false);
        SelectControl* list = c.list(sidePanel()->currentPanel());
        ASSERT_NE(list, nullptr);
        sidePanel()->scrollArea()->ensureWidgetVisible(list);
        if (start == Start::AfterAChoice) {
            chooseFromTheOpenList(list, c);
        } else {
            list->comboBox()->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(window->focusWidget(), list->comboBox());
        }
        const std::string value = c.value(*stores);

        if (input.wheelNotches != 0) {
            turnWheel(list->comboBox(), input.wheelNotches);
        } else if (input.key == Qt::Key_unknown) {
            pressKey(window.get(), c.digit, QString::fromLatin1(c.digitText));
        } else {
            pressKey(window.get(), input.key, QString::fromLatin1(input.text));
        }
        EXPECT_EQ(c.value(*stores), value);
        EXPECT_EQ(property(), input.reaches == Reaches::ItsPanel ? c.digitPanel : c.property);
        EXPECT_EQ(stores->settings.state().flatShading, input.reaches == Reaches::FlatShading);
        EXPECT_EQ(stores->settings.state().wireframe, input.reaches == Reaches::Wireframe);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListInputs,
    ::testing::Combine(::testing::Values(ListCase{"terrainSize", "information", terrainSizeList,
                                                  terrainSize, Qt::Key_2, "2", "geometry"},
                                         ListCase{"gridSize", "information", gridSizeList, gridSize,
                                                  Qt::Key_2, "2", "geometry"},
                                         ListCase{"chiselEffect", "geometry", effectList, effect,
                                                  Qt::Key_9, "9", "settings"},
                                         ListCase{"materialType", "scene", materialTypeList,
                                                  materialType, Qt::Key_2, "2", "geometry"},
                                         ListCase{"matcap", "scene", matcapList, matcap, Qt::Key_2,
                                                  "2", "geometry", showMatcaps},
                                         ListCase{"language", "settings", languageList, language,
                                                  Qt::Key_2, "2", "geometry"}),
                       ::testing::Values(Start::AfterAChoice, Start::FocusedAndClosed)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Start::AfterAChoice ? "_afterAChoice"
                                                               : "_focusedAndClosed");
    });

}  // namespace
}  // namespace ridgemere::testing
