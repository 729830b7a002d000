/*
 * Runs the editor window through the shared UI fixture and checks what ends up on screen: widget
 * geometry, scrolling, panel switching, relabelling, fonts, padding and pixel colours. A test
 * changes the window size, a store or the selected panel, then reads the widgets back through the
 * side panel and toolbar. Switching panels destroys the old panel, so panel pointers have to be
 * fetched again after select(). Tests that measure wrapped text, scrolling or pixels process
 * pending events first, so that layout has settled before they look.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <cmath>
#include <cstdlib>

#include "editor/ui/panels/EntitiesPanel.h"
#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/ImportExportPanel.h"
#include "editor/ui/panels/InformationPanel.h"
#include "editor/ui/panels/PropertyPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/panels/TexturesPanel.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/FileChooserInput.h"
#include "editor/ui/widgets/Icons.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/Look.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"
#include "editor/ui/widgets/TextBlock.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// Expected side panel width for a window width. 16% of 3200 is 512, while 16% of 1920 is about
// 307, which the minimum raises to 384.
struct WidthCase {
    int windowWidth;
    int panelWidth;
};

// EditorFixture takes no parameter of its own, so WithParamInterface is mixed in to supply the
// width pair through GetParam().
class PanelWidths : public EditorFixture, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PanelWidths, PanelTakesSixteenPercentButNeverLessThan384) {
    const auto [windowWidth, panelWidth] = GetParam();
    open(windowWidth, 1080);
    // The panel is flush with the right edge and begins under the 49 px toolbar. At 3200 px it
    // starts at x 2688, and the viewport gets the 2688 px to its left, so the two meet without a
    // gap or overlap.
    EXPECT_EQ(sidePanel()->geometry(), QRect(windowWidth - panelWidth, 49, panelWidth, 1080 - 49));
    EXPECT_EQ(viewport->geometry(), QRect(0, 49, windowWidth - panelWidth, 1080 - 49));
    EXPECT_EQ(toolbar()->geometry(), QRect(0, 0, windowWidth, 49));
}

// 2400 is the crossover, where 16% is exactly 384; 2500 gives 400 just above it, and 1000 lies far
// below.
INSTANTIATE_TEST_SUITE_P(Windows, PanelWidths,
                         ::testing::Values(WidthCase{1920, 384}, WidthCase{3200, 512},
                                           WidthCase{2500, 400}, WidthCase{2400, 384},
                                           WidthCase{1000, 384}),
                         [](const auto& info) {
                             // The name is built from the window width alone, so two cases with
                             // the same width would clash.
                             return "width" + std::to_string(info.param.windowWidth);
                         });

TEST_F(EditorFixture, PanelNeverShrinksInAWindowNarrowerThanIt) {
    // The window is 84 px narrower than the panel. The viewport must then shrink to width 0 while
    // the panel keeps its 384 px.
    open(300, 200);
    EXPECT_EQ(sidePanel()->width(), 384);
    EXPECT_EQ(viewport->width(), 0);
    EXPECT_EQ(toolbar()->height(), 49);
    EXPECT_EQ(sidePanel()->height(), 200 - 49);
}

TEST_F(EditorFixture, TallPanelScrollsWhileToolbarAndPatternStay) {
    open(1920, 420);
    auto* scroll = sidePanel()->scrollArea();
    QScrollBar* bar = scroll->verticalScrollBar();
    // Without anything to scroll, the position checks below would pass while proving nothing, so
    // the test stops here.
    ASSERT_GT(bar->maximum(), 0) << "the Geometry panel is taller than 371 px";
    const QRect toolbarBefore = toolbar()->geometry();
    const QRect panelBefore = sidePanel()->geometry();
    // The position is taken in side panel coordinates, because within the scrolled content the
    // panel's own position need not change.
    const QPoint contentBefore = sidePanel()->currentPanel()->mapTo(sidePanel(), QPoint());
    // A strip of the panel's left padding, away from the header's glow: pattern only.
    const QRect strip(3, 300, 4, 60);
    const QImage before = sidePanel()->grab(strip).toImage();

    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();

    EXPECT_EQ(toolbar()->geometry(), toolbarBefore);
    EXPECT_EQ(sidePanel()->geometry(), panelBefore);
    // The content must move up by exactly the scrolled distance, here the bar's whole range.
    EXPECT_EQ(sidePanel()->currentPanel()->mapTo(sidePanel(), QPoint()).y(),
              contentBefore.y() - bar->maximum());
    // Equal pixels mean that the background pattern stays still and does not travel with the
    // content.
    EXPECT_EQ(sidePanel()->grab(strip).toImage(), before);
}

TEST_F(EditorFixture, SwitchingPanelsKeepsOneAndDiscardsTheRest) {
    // QPointer becomes null when the widget is destroyed, which lets the last check tell a rebuilt
    // Geometry panel from a kept one.
    QPointer<QWidget> geometry = sidePanel()->currentPanel();
    ASSERT_NE(qobject_cast<GeometryPanel*>(geometry), nullptr);
    // Each toolbar property with the class it must show; a null class means that no panel is
    // shown. Geometry comes last so that the panel the editor started with is requested again
    // after its first instance has gone.
    const std::pair<const char*, const char*> table[] = {
        {"information", "ridgemere::InformationPanel"},
        {"textures", "ridgemere::TexturesPanel"},
        {"entities", "ridgemere::EntitiesPanel"},
        {"importExport", "ridgemere::ImportExportPanel"},
        {"settings", "ridgemere::SettingsPanel"},
        {"scene", "ridgemere::ScenePanel"},
        {"saveLoad", "ridgemere::SaveLoadPanel"},
        {"browse", nullptr},
        {"geometry", "ridgemere::GeometryPanel"},
    };
    for (const auto& [property, className] : table) {
        select(property);
        QWidget* shown = sidePanel()->currentPanel();
        if (className) {
            ASSERT_NE(shown, nullptr) << property;
            EXPECT_STREQ(shown->metaObject()->className(), className);
            EXPECT_TRUE(shown->isVisible());
        } else {
            EXPECT_EQ(shown, nullptr) << property;
        }
        // A panel released with deleteLater() would still be a child of the side panel here, so
        // deferred deletions are delivered by hand before the children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(sidePanel()->findChildren<PropertyPanel*>().size(), className ? 1u : 0u);
    }
    // The first Geometry panel is gone; a new one was built.
    EXPECT_TRUE(geometry.isNull());
}

TEST_F(EditorFixture, NewPanelShowsTheStoresAsTheyAreNow) {
    // One value changes while the Geometry panel is shown and the other while Information has
    // replaced it. The new panel must pick up both when it is built.
    stores->sculpting.setChiselSize(77);
    select("information");
    stores->sculpting.setZAxis(false);
    select("geometry");
    auto* geometry = panel<GeometryPanel>();
    EXPECT_EQ(geometry->fields()[1]->title(), "Chisel size: 77m");
    EXPECT_FALSE(geometry->axisBox(2)->isChecked());
}

// Records what reaches a widget.
class EventRecorder : public QObject {
  public:
    // Used as an event filter on the target widget. The mouse cast is reached only after the type
    // check has confirmed a button press.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu) {
            ++contextMenus;
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            ++rightPresses;
        }
        // Returning false lets the event go on to the widget, so recording does not alter what is
        // tested.
        return false;
    }
    int contextMenus = 0;
    int rightPresses = 0;
};

TEST_F(EditorFixture, RightClicksOpenNoMenuButStillReachTheViewport) {
    open(1920, 420);  // short, so the side panel has a scroll bar with a menu of its own
    std::vector<QWidget*> targets{viewport,
                                  toolbar(),
                                  toolbar()->button("scene"),
                                  sidePanel(),
                                  sidePanel()->scrollArea()->verticalScrollBar(),
                                  panel<GeometryPanel>()->sizeSlider()->slider()};
    for (QWidget* target : targets) {
        // A fresh recorder for each target starts both counts at zero.
        EventRecorder recorder;
        target->installEventFilter(&recorder);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2),
                               target->mapToGlobal(QPoint(2, 2)));
        // The menu event is sent straight to the target, so a count of 0 below means it was
        // consumed before the target's own filters ran. Filters on the application object run
        // earlier than those on a widget.
        QApplication::sendEvent(target, &menu);
        QTest::mousePress(target, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseRelease(target, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_EQ(recorder.contextMenus, 0) << target->metaObject()->className();
        // The press must still arrive, and exactly once. The release is not counted.
        EXPECT_EQ(recorder.rightPresses, 1) << target->metaObject()->className();
        target->removeEventFilter(&recorder);
    }
}

TEST_F(EditorFixture, NewLanguageRelabelsThePanelOnScreenAtOnce) {
    // The pointer is taken before the language changes and used afterwards, without processing
    // events in between: the same widgets must be relabelled within the store's change.
    auto* geometry = panel<GeometryPanel>();
    stores->settings.setLanguage("fi");
    EXPECT_EQ(geometry->header()->text(), "Geometria");
    EXPECT_EQ(geometry->section()->title(), "Muotoilu");
    EXPECT_EQ(geometry->fields()[1]->title(), "Taltan koko: 32m");
    EXPECT_EQ(geometry->effectSelect()->comboBox()->currentText(), "Nosta");
}

// Expected font and colour of one text block. The block is given as a function that finds it,
// since no widget exists yet when the parameter list is written.
struct LookCase {
    const char* what;
    TextBlock* (*find)(SidePanel*, Toolbar*);
    qreal pixelSize;
    qreal lineHeight;
    int weight;
    const char* colour;
};

// This and the two finders below cast the current panel to GeometryPanel, so they work only while
// that panel is shown, as it is when the editor opens.
TextBlock* pageHeader(SidePanel* s, Toolbar*) {
    return qobject_cast<GeometryPanel*>(s->currentPanel())->header();
}
TextBlock* sectionTitle(SidePanel* s, Toolbar*) {
    return qobject_cast<GeometryPanel*>(s->currentPanel())->section()->titleBlock();
}
TextBlock* fieldTitle(SidePanel* s, Toolbar*) {
    return qobject_cast<GeometryPanel*>(s->currentPanel())->fields()[0]->titleBlock();
}

class TextLook : public EditorFixture, public ::testing::WithParamInterface<LookCase> {};

TEST_P(TextLook, ComesFromTheStyleSheet) {
    const LookCase& c = GetParam();
    TextBlock* block = c.find(sidePanel(), toolbar());
    EXPECT_DOUBLE_EQ(block->fontPixelSize(), c.pixelSize);
    EXPECT_DOUBLE_EQ(block->lineHeight(), c.lineHeight);
    EXPECT_EQ(block->textFont().weight(), c.weight);
    EXPECT_EQ(block->palette().color(QPalette::WindowText), QColor(c.colour));
    // On a string list, startsWith() and contains() compare whole entries: the first family must
    // be exactly Inter, with sans-serif somewhere in the list as a fallback.
    EXPECT_TRUE(block->textFont().families().startsWith("Inter"));
    EXPECT_TRUE(block->textFont().families().contains("sans-serif"));
}

// In each case the line height is 1.5 times the pixel size: 28.8 gives 43.2, 19.2 gives 28.8 and
// 16 gives 24.
INSTANTIATE_TEST_SUITE_P(
    Blocks, TextLook,
    ::testing::Values(LookCase{"h1", pageHeader, 28.8, 43.2, QFont::Normal, "#bcd2b8"},
                      LookCase{"h2", sectionTitle, 19.2, 28.8, QFont::Normal, "#ffffff"},
                      LookCase{"label", fieldTitle, 16, 24, QFont::DemiBold, "#bcd2b8"}),
    [](const auto& info) { return std::string(info.param.what); });

// Greyscale antialiasing everywhere in the editor: texts, controls and icons.
TEST_F(EditorFixture, TextIsAntialiasedInGreyscale) {
    select("importExport");
    auto* importExport = panel<ImportExportPanel>();
    // The fonts come from four different places: a header, a field title, a real push button and
    // the icon font. Setting the strategy in just one of them would not satisfy the loop.
    const QFont fonts[] = {importExport->header()->textFont(),
                           importExport->importField()->titleBlock()->textFont(),
                           importExport->importChooser()->button()->font(), iconFont(16)};
    for (const QFont& font : fonts) {
        // The style strategy is a set of bit flags, so each flag is tested on its own and others
        // may be set beside it.
        EXPECT_TRUE(font.styleStrategy() & QFont::NoSubpixelAntialias)
            << font.toString().toStdString();
        EXPECT_TRUE(font.styleStrategy() & QFont::PreferAntialias) << font.toString().toStdString();
        EXPECT_FALSE(font.styleStrategy() & QFont::NoAntialias);
    }
}

// A plain test can share the name TextLook with the parameterised suite, because that one is
// registered under the prefix Blocks.
TEST(TextLook, NoBoldOrItalicIsSynthesised) {
    struct Case {
        const char* family;
        int weight;
        bool italic;
        int drawnWeight;
        bool drawnItalic;
    };
    // A weight or slant that the family has no face for must fall back to a real face. The math
    // font turns DemiBold italic into upright Normal, while the serif font keeps both.
    const Case cases[] = {
        {"DejaVu Math TeX Gyre", QFont::DemiBold, true, QFont::Normal, false},  // Regular only
        {"DejaVu Math TeX Gyre", QFont::Normal, false, QFont::Normal, false},
        {"DejaVu Serif", QFont::DemiBold, true, QFont::DemiBold, true},  // has both faces
    };
    for (const Case& c : cases) {
        QFont font(c.family);
        font.setWeight(QFont::Weight(c.weight));
        font.setItalic(c.italic);
        // If the family is not installed, Qt substitutes another one, and the drawn weight would
        // say nothing about this case.
        ASSERT_EQ(QFontInfo(font).family(), c.family);
        const QFont drawn = withoutSynthesis(font);
        EXPECT_EQ(drawn.weight(), c.drawnWeight) << c.family;
        EXPECT_EQ(drawn.italic(), c.drawnItalic) << c.family;
    }
}

// The checkbox and the file chooser have the 8 px padding of their own that the other
// controls have: each is 16 px wider and taller than the same control without padding.
TEST_F(EditorFixture, CheckboxAndFileChooserHaveTheirOwnPadding) {
    QCheckBox bareBox;
    bareBox.setStyleSheet("QCheckBox { padding: 0px; }");
    QCheckBox* box = panel<GeometryPanel>()->axisBox(0)->checkBox();
    // 8 px on the left and right make 16 in width, and 8 px above and below make 16 in height.
    EXPECT_EQ(box->sizeHint() - bareBox.sizeHint(), QSize(16, 16));

    select("importExport");
    QPushButton* chooser = panel<ImportExportPanel>()->importChooser()->button();
    // The reference button takes the same text, since the size hint depends on it; the difference
    // is then the padding alone.
    QPushButton bareButton(chooser->text());
    bareButton.setStyleSheet("QPushButton { padding: 0px; }");
    EXPECT_EQ(chooser->sizeHint() - bareButton.sizeHint(), QSize(16, 16));
}

// Paragraphs wrap in the narrow panel; the sections grow to hold them and squeeze no control.
TEST_F(EditorFixture, WrappedTextsGetTheirFullHeightAndControlsTheirOwn) {
    stores->settings.setLanguage("fi");
    select("information");
    QCoreApplication::processEvents();
    auto* information = panel<InformationPanel>();
    ASSERT_NE(information, nullptr);
    int wrapped = 0;
    // A block given less height than its text needs at its actual width would cut off lines, so
    // each height is compared with heightForWidth().
    for (TextBlock* block : information->findChildren<TextBlock*>()) {
        EXPECT_EQ(block->height(), block->heightForWidth(block->width()))
            << block->text().toStdString();
        // The comparison adds 1 for a block taller than one line. Rounding up keeps a single line
        // out of the count: at a line height of 28.8, a block 29 px high is not wrapped.
        wrapped += block->height() > int(std::ceil(block->lineHeight()));
    }
    EXPECT_GE(wrapped, 2);  // both descriptions take more than one line
    for (SelectControl* select : {information->sizeSelect(), information->gridSelect()}) {
        EXPECT_GE(select->comboBox()->height(), select->comboBox()->sizeHint().height());
    }
    // The header sits right above the section, 16 px apart, with no space handed out between.
    EXPECT_EQ(information->section()->y() - information->header()->geometry().bottom() - 1, 16);
}

TEST_F(EditorFixture, FieldTitleSits8PxAboveItsControl) {
    LabelledField* field = panel<GeometryPanel>()->fields()[1];
    EXPECT_EQ(field->titleSpacing(), 8);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With a title at y 0
    // and 24 px high, bottom() is 23, and a control at y 32 gives 32 - 23 - 1 = 8.
    EXPECT_EQ(field->control()->y() - field->titleBlock()->geometry().bottom() - 1, 8);
    EXPECT_EQ(field->titleBlock()->height(), 24);
}

// Compares the screen with the look's colours; with RIDGEMERE_UI_SCREENSHOT set, the grab is
// saved there for a person to look at.
TEST_F(EditorFixture, ScreenShowsTheEditorColours) {
    QCoreApplication::processEvents();
    const QImage image = layout->grab().toImage();
    if (const char* path = std::getenv("RIDGEMERE_UI_SCREENSHOT")) {
        image.save(QString::fromLocal8Bit(path));
    }
    // The pixel positions below assume one image pixel per logical pixel. A scaled screen would
    // give a larger grab, and they would hit other places.
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(QColor(image.pixel(700, 20)), QColor("#202020"));    // toolbar
    EXPECT_EQ(QColor(image.pixel(700, 48)), QColor("#3e3e3e"));    // its bottom border
    EXPECT_EQ(QColor(image.pixel(700, 500)), QColor("#0f1009"));   // behind an empty viewport
    // 1536 is 1920 - 384, the first column of the side panel.
    EXPECT_EQ(QColor(image.pixel(1536, 700)), QColor("#3e3e3e"));  // side panel's left border
    // The panel's own background under the faint pattern: near #181818, never equal to it
    // everywhere.
    bool patterned = false;
    for (int y = 1040; y < 1080; ++y) {
        for (int x = 1540; x < 1548; ++x) {
            const QColor c(image.pixel(x, y));
            // 0x18 is 24, so each channel may lie between 16 and 32.
            EXPECT_NEAR(c.red(), 0x18, 8);
            EXPECT_NEAR(c.green(), 0x18, 8);
            EXPECT_NEAR(c.blue(), 0x18, 8);
            // One pixel that differs from the plain background is enough to show that the pattern
            // was drawn.
            patterned |= c != QColor("#181818");
        }
    }
    EXPECT_TRUE(patterned);
}

}  // namespace
}  // namespace ridgemere::testing
