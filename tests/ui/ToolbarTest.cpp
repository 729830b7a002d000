/*
 * Checks the toolbar inside a complete editor window: its names in two languages, the placing of
 * its nine buttons, what clicks do, and the colours it reports and paints. The tests drive either
 * side and look at the other: a store change is judged by the button, a click by the panel store.
 * The fixture opens the window at 1920 by 1080, and the tests expect the geometry panel to be
 * selected at that point. The pixel positions and the expected active button rest on that start.
 */
#include "editor/input/HotkeyBinding.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// One expected pair of strings for one button in one language. The strings are UTF-8, and the
// tooltip is the accessible name followed by a digit in parentheses.
struct NameCase {
    const char* language;
    PanelId property;
    const char* tooltip;
    const char* accessibleName;
};

// EditorFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class ToolbarNames : public EditorFixture, public ::testing::WithParamInterface<NameCase> {};

// The language switches while the toolbar is on screen: names follow at once.
TEST_P(ToolbarNames, FollowTheLanguageAtOnce) {
    const NameCase& c = GetParam();
    // SetUp has already shown the window, so this is a change to a live toolbar. No events are
    // processed before the checks, so the button has to update within this call.
    stores->settings.set(&SettingsState::language, c.language);
    ToolbarButton* button = toolbar()->button(c.property);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
    EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.accessibleName));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ToolbarNames,
    ::testing::Values(NameCase{"en", PanelId::Information, "Information (1)", "Information"},
                      NameCase{"en", PanelId::Geometry, "Geometry (2)", "Geometry"},
                      NameCase{"en", PanelId::Textures, "Textures (3)", "Textures"},
                      NameCase{"en", PanelId::Entities, "Entities (4)", "Entities"},
                      NameCase{"en", PanelId::Scene, "Scene (5)", "Scene"},
                      NameCase{"en", PanelId::SaveLoad, "Save/Load (6)", "Save/Load"},
                      NameCase{"en", PanelId::Browse, "Browse (7)", "Browse"},
                      NameCase{"en", PanelId::ImportExport, "Import/Export (8)", "Import/Export"},
                      NameCase{"en", PanelId::Settings, "Settings (9)", "Settings"},
                      NameCase{"fi", PanelId::Information, "Tiedot (1)", "Tiedot"},
                      NameCase{"fi", PanelId::Geometry, "Geometria (2)", "Geometria"},
                      NameCase{"fi", PanelId::Scene, "Näkymä (5)", "Näkymä"},
                      NameCase{"fi", PanelId::ImportExport, "Tuo/Vie (8)", "Tuo/Vie"},
                      NameCase{"fi", PanelId::Settings, "Asetukset (9)", "Asetukset"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so the suffix uses
        // panelLabel and not the visible name: "Save/Load" would be rejected, while "en_saveLoad"
        // is fine. A repeated language and panel pair would give a duplicate test name.
        return std::string(info.param.language) + "_" + panelLabel(info.param.property);
    });

TEST_F(EditorFixture, ToolbarHoldsNineSquareButtonsInTwoGroupsAcrossTheTop) {
    const PanelId order[] = {PanelId::Information, PanelId::Geometry,     PanelId::Textures,
                             PanelId::Entities,    PanelId::Scene,        PanelId::SaveLoad,
                             PanelId::Browse,      PanelId::ImportExport, PanelId::Settings};
    // Fatal on a mismatch, because the loops below index nine buttons without checking again.
    ASSERT_EQ(toolbar()->buttons().size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(toolbar()->buttons()[i]->panel(), order[i]);
        EXPECT_EQ(toolbar()->buttons()[i]->size(), QSize(48, 48));
        EXPECT_EQ(toolbar()->buttons()[i]->y(), 0);
    }
    // The buttons take 48 px of the height; the 49th row, y = 48, is the bottom border whose
    // colour the drawing test samples.
    EXPECT_EQ(toolbar()->geometry(), QRect(0, 0, 1920, 49));
    // Left group at the left edge, right group at the right edge.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(toolbar()->buttons()[i]->x(), 48 * i);
    }
    for (int i = 4; i < 9; ++i) {
        // Counts back from the right edge: button 4 starts at 1920 - 48 * 5 = 1680, and button 8
        // at 1872, so it ends exactly at 1920.
        EXPECT_EQ(toolbar()->buttons()[i]->x(), 1920 - 48 * (9 - i));
    }
}

TEST_F(EditorFixture, DisabledButtonsIgnoreClicksAndEnabledOnesAlwaysSet) {
    // Counts notifications and not changes of value, so a set that stores the same panel again is
    // seen too.
    int sets = 0;
    auto counting = stores->panel.subscribe([&](const PanelState&, const PanelState&) { ++sets; });
    for (const PanelId disabled : {PanelId::Textures, PanelId::Entities, PanelId::Browse}) {
        ToolbarButton* button = toolbar()->button(disabled);
        EXPECT_FALSE(button->isEnabled()) << panelLabel(disabled);
        EXPECT_EQ(button->currentOpacity(), 0.25) << panelLabel(disabled);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(property(), PanelId::Geometry) << panelLabel(disabled);
        // A click on a disabled button must not take the keyboard focus either.
        EXPECT_NE(window->focusWidget(), button) << panelLabel(disabled);
    }
    EXPECT_EQ(sets, 0);

    // The active button again: the store is set, nothing visible changes.
    QWidget* shown = sidePanel()->currentPanel();
    // Geometry is already selected, so property() could not tell whether this click did anything.
    // The counter shows that the store was set, and the unchanged widget pointer shows that the
    // panel was not rebuilt.
    QTest::mouseClick(toolbar()->button(PanelId::Geometry), Qt::LeftButton);
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(sidePanel()->currentPanel(), shown);

    QTest::mouseClick(toolbar()->button(PanelId::Scene), Qt::LeftButton);
    EXPECT_EQ(property(), PanelId::Scene);
}

TEST_F(EditorFixture, ButtonColoursFollowTheirState) {
    const QColor normal("#bcd2b8");
    const QColor hover("#ffffff");
    const QColor active("#27ff00");
    ToolbarButton* geometry = toolbar()->button(PanelId::Geometry);
    ToolbarButton* information = toolbar()->button(PanelId::Information);
    ToolbarButton* textures = toolbar()->button(PanelId::Textures);
    // Wherever the platform put the pointer, start with it over no button.
    for (ToolbarButton* button : toolbar()->buttons()) {
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
    EXPECT_EQ(geometry->currentIconColor(), active);
    EXPECT_EQ(information->currentIconColor(), normal);
    EXPECT_EQ(textures->currentIconColor(), normal);
    EXPECT_EQ(information->currentOpacity(), 1.0);

    // One real pointer could not be over three buttons. Setting the flag on all three shows which
    // state wins: active and disabled both take precedence over hover.
    information->setAttribute(Qt::WA_UnderMouse, true);
    geometry->setAttribute(Qt::WA_UnderMouse, true);
    textures->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(information->currentIconColor(), hover);
    EXPECT_EQ(geometry->currentIconColor(), active);
    EXPECT_EQ(textures->currentIconColor(), normal);

    select(PanelId::Information);
    EXPECT_EQ(information->currentIconColor(), active);
    // Geometry is no longer active but still carries the under-mouse flag, so it falls back to the
    // hover colour and not to the normal one.
    EXPECT_EQ(geometry->currentIconColor(), hover);
    int activeCount = 0;
    for (ToolbarButton* button : toolbar()->buttons()) {
        // isActive() adds 0 or 1, so the sum is the number of active buttons.
        activeCount += button->isActive();
    }
    EXPECT_EQ(activeCount, 1);
}

TEST_F(EditorFixture, ToolbarButtonsDrawTheirGlyphInTheStateColour) {
    const QImage image = toolbar()->grab().toImage();
    // Counts exact matches only; a pixel blended with the background is not counted. QRect's
    // bottom() and right() are the last row and column inside the area, hence the <= in both
    // loops. The areas passed in are button geometries, which are relative to the toolbar like the
    // image itself.
    const auto countColour = [&](QRect area, QColor colour) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                count += QColor(image.pixel(x, y)) == colour;
            }
        }
        return count;
    };
    // Active geometry glyph in green, the information glyph in the normal colour.
    EXPECT_GT(countColour(toolbar()->button(PanelId::Geometry)->geometry(), QColor("#27ff00")), 20);
    // Scene is enabled but not selected, so its glyph has the normal colour and not a single
    // active pixel.
    EXPECT_GT(countColour(toolbar()->button(PanelId::Scene)->geometry(), QColor("#bcd2b8")), 20);
    EXPECT_EQ(countColour(toolbar()->button(PanelId::Scene)->geometry(), QColor("#27ff00")), 0);
    // Background and bottom border.
    EXPECT_EQ(QColor(image.pixel(960, 10)), QColor("#202020"));
    // x = 960 lies in the gap between the groups, which runs from 192 to 1680, so no button covers
    // either sample. Row 48 is the last of the 49.
    EXPECT_EQ(QColor(image.pixel(960, 48)), QColor("#3e3e3e"));
}

}  // namespace
}  // namespace ridgemere::testing
