/*
 * Checks each panel's texts and its two-way link with the stores: input on a widget must land in a
 * store, and a store change must show up in the widgets. Tests on StoresFixture build a panel
 * directly on the stores and read it without opening the editor. Those on EditorFixture need the
 * whole window, for hotkeys, toolbar clicks, or signals that the side panel passes on. Where the
 * order or number of saved records matters, the recorded storage writes are cleared after setup
 * and then compared.
 */
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/ui/panels/EntitiesPanel.h"
#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/ImportExportPanel.h"
#include "editor/ui/panels/InformationPanel.h"
#include "editor/ui/panels/SaveLoadPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/panels/TexturesPanel.h"
#include "editor/ui/widgets/ButtonInput.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/FileChooserInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"
#include "tests/support/QtTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// Every text a panel shows, in screen order: headings, titles, paragraphs, and the current
// text of each visible list.
QStringList screenTexts(QWidget* panel) {
    QStringList texts;
    // findChildren() walks the object tree, so the order of the texts follows the way the widgets
    // are nested and added, not their coordinates.
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
        // Many of these panels are never shown, so isVisible() would be false throughout.
        // isVisibleTo() asks whether the widget would appear if the panel were shown.
        if (!widget->isVisibleTo(panel)) {
            continue;
        }
        if (auto* block = qobject_cast<TextBlock*>(widget)) {
            texts << block->text();
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            // Brackets mark the current entry of a list, so it can't be mistaken for a text block
            // with the same words.
            texts << "[" + list->currentText() + "]";
        }
    }
    return texts;
}

struct TitlesCase {
    const char* panel;
    const char* language;
    QStringList texts;
};

class DefaultTitles : public StoresFixture, public ::testing::WithParamInterface<TitlesCase> {};

TEST_P(DefaultTitles, ReadAsInTheTextTables) {
    const TitlesCase& c = GetParam();
    // The language is set before the panel is built, so this suite covers the texts of a new
    // panel; relabelling a live one is covered by other tests.
    stores.settings.set(&SettingsState::language, c.language);
    std::unique_ptr<QWidget> panel;
    // Copied into a std::string so that the comparisons below look at the characters rather than
    // at pointers.
    const std::string name = c.panel;
    if (name == "information") {
        panel = std::make_unique<InformationPanel>(stores.settings, stores.sculpting, terrain);
    } else if (name == "geometry") {
        panel = std::make_unique<GeometryPanel>(stores.settings, stores.sculpting, stores.brush);
    } else if (name == "scene") {
        panel = std::make_unique<ScenePanel>(stores.settings, stores.scene);
    } else {
        // Any other name ends up here, so a mistyped panel name in the table would be compared
        // with the settings texts.
        panel = std::make_unique<SettingsPanel>(stores.settings);
    }
    EXPECT_EQ(screenTexts(panel.get()), c.texts);
}

// Without a name generator the cases are numbered from 0, with English at the even numbers and
// Finnish at the odd ones. Information shows one chunk beside 0 vertices because the chunk count
// comes from the settings (512 / 4 = 128 cells), while the other totals need built meshes.
INSTANTIATE_TEST_SUITE_P(
    Panels, DefaultTitles,
    ::testing::Values(
        TitlesCase{"information",
                   "en",
                   {"Information", "Geometry", "Terrain size", "[512 x 512]",
                    "How wide and long the terrain is. You can think of the values in meters.",
                    "Terrain grid size", "[4 x 4]",
                    "Determines the size of a grid cell. Try to choose the largest acceptable "
                    "value to ensure performance.",
                    "Chunks: 1", "Vertices: 0", "Triangles: 0"}},
        TitlesCase{"information",
                   "fi",
                   {"Tiedot", "Geometria", "Maaston koko", "[512 x 512]",
                    "Kuinka leveä ja pitkä maasto on. Voit ajatella arvoja metreinä.",
                    "Geometrian tarkkuus", "[4 x 4]",
                    "Määrittää ruudukon solun koon. Pyri valitsemaan suurin hyväksyttävä arvo "
                    "suorituskyvyn takaamiseksi.",
                    "Lohkot (chunks): 1", "Pisteet (vertices): 0", "Kolmiot (triangles): 0"}},
        TitlesCase{"geometry",
                   "en",
                   {"Geometry", "Sculpting", "Chisel effect", "[Rise]", "Chisel size: 32m",
                    "Chisel hardness: 25%", "Soft edge", "Chisel strength: 50%", "Affect on x-axis",
                    "Affect on y-axis", "Affect on z-axis"}},
        TitlesCase{"geometry",
                   "fi",
                   {"Geometria", "Muotoilu", "Taltan vaikutus", "[Nosta]", "Taltan koko: 32m",
                    "Taltan kovuus: 25%", "Pehmeä reuna", "Taltan voimakkuus: 50%",
                    "Vaikuta x-akselilla", "Vaikuta y-akselilla", "Vaikuta z-akselilla"}},
        TitlesCase{"scene",
                   "en",
                   {"Scene", "Sky", "Skybox", "Sun intensity: 1x", "Sun height: 33%",
                    "Visualization", "Material", "[Reactive environment material]",
                    "Flat shading (Hotkey: f)", "Wireframe (Hotkey: w)"}},
        TitlesCase{"scene",
                   "fi",
                   {"Näkymä", "Taivas", "Taustataivas", "Auringon intensiteetti: 1x",
                    "Auringon korkeus: 33%", "Visualisointi", "Materiaali",
                    "[Reaktiivinen ympäristömateriaali]", "Tasainen varjostus (Pikanäppäin: f)",
                    "Geometriaverkko (Pikanäppäin: w)"}},
        TitlesCase{
            "settings",
            "en",
            {"Settings", "Interface", "Language", "[English]", "Movement", "Hold ctrl to move",
             "Video", "Resolution scaling: 100%", "Tone mapping exposure: 1.2"}},
        TitlesCase{
            "settings",
            "fi",
            {"Asetukset", "Käyttöliittymä", "Kieli", "[Suomi]", "Liike", "Paina ctrl liikkuaksesi",
             "Grafiikka", "Resoluution skaalaus: 100%", "Sävyn kartoituksen valotus: 1.2"}}));

// ---- Information ----

std::vector<double> optionValues(SelectControl* select) {
    std::vector<double> values;
    for (const SelectOption& option : select->options()) {
        values.push_back(option.value.toDouble());
        // Besides collecting the numbers, the helper checks that each label repeats its value, as
        // in "512 x 512".
        EXPECT_EQ(option.text, option.value + " x " + option.value);
    }
    return values;
}

TEST_F(StoresFixture, InformationListsOfferOnlyAllowedPairs) {
    InformationPanel panel(stores.settings, stores.sculpting, terrain);
    const std::pair<double, std::size_t> sizesPerGrid[] = {{1, 12}, {2, 14},  {4, 15},
                                                           {8, 16}, {16, 17}, {32, 19}};
    // 64 is offered with each of the grids, so no step of the loop below creates a pair the
    // terrain cannot have.
    stores.settings.set(&SettingsState::geometrySize, 64);
    for (const auto& [grid, count] : sizesPerGrid) {
        // The panel already exists, so its size list has to be refilled by the store change
        // itself.
        stores.settings.set(&SettingsState::geometryGridSize, grid);
        const auto sizes = optionValues(panel.sizeSelect());
        EXPECT_EQ(sizes.size(), count) << grid;
        EXPECT_LE(sizes.back() / grid, 5120) << grid;
    }
    const std::pair<double, std::vector<double>> gridsPerSize[] = {{512, {1, 2, 4, 8, 16, 32}},
                                                                   {8192, {2, 4, 8, 16, 32}},
                                                                   {20480, {4, 8, 16, 32}},
                                                                   {51200, {16, 32}},
                                                                   {153600, {32}}};
    // The grid is still 32 from the last step above, and 32 is allowed with each size in this
    // table.
    for (const auto& [size, grids] : gridsPerSize) {
        stores.settings.set(&SettingsState::geometrySize, size);
        EXPECT_EQ(optionValues(panel.gridSelect()), grids) << size;
        // Refilling the lists must not lose the selection: the size list still points at the
        // stored size.
        EXPECT_EQ(panel.sizeSelect()->currentValue().toDouble(), size);
    }
}

// One choice from the size list, with the chisel size before and after it and the record keys
// expected in storage, in the order they are written.
struct ChosenSizeCase {
    const char* name;
    double chiselSize;  // set by the user before the choice
    double from;
    double to;
    double chiselAfter;
    std::vector<std::string> writes;
};

class ChosenSizes : public StoresFixture, public ::testing::WithParamInterface<ChosenSizeCase> {};

// The chisel keeps the size the user set; only a size the new terrain cannot take is clamped,
// and then written before the terrain size, so that it suits the terrain from its first frame.
TEST_P(ChosenSizes, KeepTheChiselSizeUnlessTheNewTerrainCannotTakeIt) {
    const ChosenSizeCase& c = GetParam();
    // The coarsest grid makes the size list reach 153600, so each target size in the table can be
    // chosen.
    stores.settings.set(&SettingsState::geometryGridSize, 32);
    stores.settings.set(&SettingsState::geometrySize, c.from);
    stores.sculpting.set(&SculptingState::chiselSize, c.chiselSize);
    InformationPanel panel(stores.settings, stores.sculpting, terrain);
    // The setup above goes through the stores too, so its writes are dropped; just those caused by
    // the choice remain.
    storage.writes.clear();
    // Options are matched by their text value, so the number is written as plain digits without a
    // fraction.
    ASSERT_TRUE(panel.sizeSelect()->chooseValue(QString::number(c.to, 'f', 0)));
    EXPECT_EQ(stores.sculpting.state().chiselSize, c.chiselAfter);
    EXPECT_EQ(stores.settings.state().geometrySize, c.to);
    std::vector<std::string> written;
    for (const auto& [key, value] : storage.writes) {
        written.push_back(key);
    }
    // Order counts here: a clamped chisel must be saved under "sculpting" before the terrain goes
    // out under "settings".
    EXPECT_EQ(written, c.writes);
}

// The chisel limit is half the terrain, at most 2560. Going from 5120 to 3072 lowers it to 1536,
// so 2560 is clamped and two records are written. Going from 512 to 64 lowers it to 32, where a
// chisel of 32 just fits and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChosenSizes,
    ::testing::Values(
        ChosenSizeCase{"keptOnALargerTerrain", 32, 512, 2560, 32, {"settings"}},
        ChosenSizeCase{"keptBackOnTheDefault", 32, 2560, 512, 32, {"settings"}},
        ChosenSizeCase{"keptWhereTheOldRuleSetSixteen", 200, 512, 1024, 200, {"settings"}},
        ChosenSizeCase{"keptAtTheNewMaximum", 32, 512, 64, 32, {"settings"}},
        ChosenSizeCase{"clampedToTheSmallTerrain", 256, 512, 64, 32, {"sculpting", "settings"}},
        ChosenSizeCase{
            "clampedToHalfTheTerrain", 2560, 5120, 3072, 1536, {"sculpting", "settings"}},
        ChosenSizeCase{"largestKeptOnTheLargest", 2560, 5120, 153600, 2560, {"settings"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoresFixture, ChoosingTheSelectedSizeOrAGridLeavesTheChiselAlone) {
    stores.sculpting.set(&SculptingState::chiselSize, 200);
    InformationPanel panel(stores.settings, stores.sculpting, terrain);
    storage.writes.clear();
    // Choosing the entry that is already selected reports false and must not touch storage.
    EXPECT_FALSE(panel.sizeSelect()->chooseValue("512"));
    EXPECT_TRUE(storage.writes.empty());

    ASSERT_TRUE(panel.gridSelect()->chooseValue("1"));
    EXPECT_EQ(stores.settings.state().geometryGridSize, 1);
    EXPECT_EQ(stores.sculpting.state().chiselSize, 200);
    // The count is asserted before the first entry is read, since indexing an empty list would be
    // undefined.
    ASSERT_EQ(storage.writes.size(), 1u);
    EXPECT_EQ(storage.writes[0].first, "settings");
    // With grid 1 the size list now ends at 5120.
    EXPECT_EQ(optionValues(panel.sizeSelect()).back(), 5120);
}

// Terrain and grid size with the three total lines that the Information panel must show for them.
struct TotalsCase {
    double size;
    double grid;
    QStringList totals;
};

class Totals : public StoresFixture, public ::testing::WithParamInterface<TotalsCase> {};

// The chunk list holds one real chunk of the layout's shape as many times as the terrain has
// chunks; the totals count every entry.
TEST_P(Totals, SumTheChunkMeshesAndCountChunksFromTheSettings) {
    const TotalsCase& c = GetParam();
    stores.settings.set(&SettingsState::geometrySize, c.size);
    stores.settings.set(&SettingsState::geometryGridSize, c.grid);
    // With no chunks built yet the vertex total is 0, whatever size the settings hold.
    InformationPanel empty(stores.settings, stores.sculpting, terrain);
    EXPECT_EQ(empty.totals()[1], "Vertices: 0");

    const TerrainLayout layout = TerrainLayout::compute(c.size, c.grid);
    // The chunk gets its side from the layout, so its mesh has the vertex and triangle counts of a
    // real chunk on this terrain.
    auto chunk = std::make_shared<TerrainChunk>(
        makeTerrainGrid(layout.chunkSide, layout.cellsPerSide), nullptr, glm::dvec3(0));
    DocumentState state;
    // The list repeats one shared pointer, so even the terrain of 1600 chunks needs memory for a
    // single mesh.
    state.chunks = std::make_shared<const ChunkList>(layout.chunkCount, chunk);
    DocumentStore built(state);
    InformationPanel panel(stores.settings, stores.sculpting, built);
    EXPECT_EQ(panel.totals(), c.totals);
}

// A chunk of n cells a side has (n + 1) squared vertices and 2 * n squared triangles. For 768 / 4
// the 192 cells split into chunks of 96, so 4 * 97 * 97 = 37636 vertices and 4 * 2 * 96 * 96 =
// 73728 triangles. For 2560 / 8 the chunks have 106 cells, so 9 * 107 * 107 = 103041 vertices.
INSTANTIATE_TEST_SUITE_P(
    Terrains, Totals,
    ::testing::Values(TotalsCase{512, 4, {"Chunks: 1", "Vertices: 16641", "Triangles: 32768"}},
                      TotalsCase{768, 4, {"Chunks: 4", "Vertices: 37636", "Triangles: 73728"}},
                      TotalsCase{2560, 8, {"Chunks: 9", "Vertices: 103041", "Triangles: 202248"}},
                      TotalsCase{
                          5120, 1, {"Chunks: 1600", "Vertices: 26625600", "Triangles: 52428800"}}),
    [](const auto& info) {
        return "size" + std::to_string(int(info.param.size)) + "_grid" +
               std::to_string(int(info.param.grid));
    });

TEST_F(StoresFixture, TotalsFollowEveryChunkAsTheTerrainIsBuilt) {
    // 768 with the default grid of 4 gives four chunks, so the totals have several steps to pass
    // through.
    stores.settings.set(&SettingsState::geometrySize, 768);
    TerrainDocument document(stores.settings);
    InformationPanel panel(stores.settings, stores.sculpting, document.store());
    std::vector<QString> seen;
    // The test subscribes after the panel was built, and its callback reads the panel during the
    // same notification: the panel must have its new totals by then.
    const auto watch =
        document.store().subscribe([&](const DocumentState& now, const DocumentState&) {
            seen.push_back(panel.totals()[1]);
            // Each chunk here has 97 * 97 = 9409 vertices, so the total must match the chunks
            // present at each notification, not just the final state.
            EXPECT_EQ(seen.back(), QString("Vertices: %1").arg(9409 * now.chunks->size()));
        });
    ASSERT_TRUE(ridgemere::testing::waitUntil([&] { return !document.building(); }));
    // Reading the last entry of an empty list would be undefined, and an empty list would also
    // mean that no progress was seen.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "Vertices: 37636");
    // The language changes after the build has finished, so the panel must rewrite its lines with
    // the counts it already has.
    stores.settings.set(&SettingsState::language, "fi");
    EXPECT_EQ(panel.totals(), QStringList({"Lohkot (chunks): 4", "Pisteet (vertices): 37636",
                                           "Kolmiot (triangles): 73728"}));
}

// ---- Geometry ----

TEST_F(StoresFixture, GeometrySlidersShowTheNearestStepAndTheTitlesTheStoredValue) {
    GeometryPanel panel(stores.settings, stores.sculpting, stores.brush);
    // The stored 0.25 lies between two steps, so the slider shows 0.3 while the title keeps the
    // exact 25%.
    EXPECT_EQ(panel.hardnessSlider()->value(), 0.3);
    EXPECT_EQ(panel.fields()[2]->title(), "Chisel hardness: 25%");
    // Showing a rounded step must not write it back; the store changes when the user moves the
    // slider.
    EXPECT_EQ(stores.sculpting.state().chiselHardness, 0.25);

    // The inner slider counts whole steps from 0.1, so position 3 means 0.1 + 3 * 0.1 = 0.4, one
    // above the 0.3 shown so far.
    panel.hardnessSlider()->slider()->setValue(3);  // the user drags one step up
    EXPECT_EQ(stores.sculpting.state().chiselHardness, 0.4);
    EXPECT_EQ(panel.fields()[2]->title(), "Chisel hardness: 40%");

    panel.strengthSlider()->slider()->setValue(6);
    EXPECT_EQ(stores.sculpting.state().chiselStrength, 0.7);
    EXPECT_EQ(panel.fields()[3]->title(), "Chisel strength: 70%");

    QSlider* size = panel.sizeSlider()->slider();
    // The default terrain of 512 gives a limit of 512 / 2 = 256.
    EXPECT_EQ(panel.sizeSlider()->steps().max, 256);
    EXPECT_EQ(panel.sizeSlider()->value(), 32);
    size->setValue(size->maximum());
    EXPECT_EQ(stores.sculpting.state().chiselSize, 256);
    EXPECT_EQ(panel.fields()[1]->title(), "Chisel size: 256m");

    // A smaller terrain must shorten the range of the slider already on screen: 64 / 2 = 32.
    stores.settings.set(&SettingsState::geometrySize, 64);
    EXPECT_EQ(panel.sizeSlider()->steps().min, 1);
    EXPECT_EQ(panel.sizeSlider()->steps().max, 32);

    // One click on each box flips its axis. The mixed result below shows that each box is tied to
    // its own field: x and y end up on, z ends up off.
    for (int axis = 0; axis < 3; ++axis) {
        clickIndicator(panel.axisBox(axis)->checkBox());
    }
    EXPECT_TRUE(stores.sculpting.state().xAxis);
    EXPECT_TRUE(stores.sculpting.state().yAxis);
    EXPECT_FALSE(stores.sculpting.state().zAxis);
}

TEST_F(StoresFixture, GeometryEffectListOffersAllFiveEffects) {
    GeometryPanel panel(stores.settings, stores.sculpting, stores.brush);
    const auto options = panel.effectSelect()->options();
    // Asserted rather than expected, because the loop uses the same index in the five expected
    // texts.
    ASSERT_EQ(options.size(), 5u);
    const QStringList texts{"Rise", "Lower", "Ramp", "Smoothen (average)", "Flatten (median)"};
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].text, texts[int(i)]);
        EXPECT_TRUE(options[i].enabled);
    }
    // In list order: rise, lower, ramp, smoothen, flatten.
    const std::pair<int, ChiselEffect> choices[] = {
        {4, ChiselEffect::Flatten}, {3, ChiselEffect::Smoothen}, {2, ChiselEffect::Ramp}};
    // Each choice must reach the store as the matching effect, and the list must still show the
    // chosen entry afterwards.
    for (const auto& [index, effect] : choices) {
        EXPECT_TRUE(panel.effectSelect()->chooseIndex(index));
        EXPECT_EQ(stores.sculpting.state().chiselEffect, effect);
        EXPECT_EQ(panel.effectSelect()->comboBox()->currentIndex(), index);
    }
}

TEST_F(StoresFixture, SoftEdgeBoxSitsUnderTheHardnessAndKeepsItsOwnRecord) {
    GeometryPanel panel(stores.settings, stores.sculpting, stores.brush);
    const auto* layout = panel.section()->body()->layout();
    ASSERT_NE(layout, nullptr);
    // fields()[2] is the hardness field, so the soft edge field has to be the very next item in
    // the section.
    EXPECT_EQ(layout->indexOf(panel.softEdgeField()), layout->indexOf(panel.fields()[2]) + 1);
    EXPECT_EQ(panel.softEdgeField()->title(), "Soft edge");
    EXPECT_FALSE(panel.softEdgeBox()->isChecked());

    // The sculpting record is kept as text, so that a change to any of its saved values through
    // the soft edge box would be noticed.
    const std::string sculptingBefore = recordText(stores.sculpting.state());
    QTest::mouseClick(panel.softEdgeBox()->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(stores.brush.state().softEdge);
    EXPECT_EQ(recordText(stores.sculpting.state()), sculptingBefore);

    // The other direction: the box has to follow when the brush store changes without a click.
    stores.brush.set(&BrushState::softEdge, false);
    EXPECT_FALSE(panel.softEdgeBox()->isChecked());
    stores.settings.set(&SettingsState::language, "fi");
    EXPECT_EQ(panel.softEdgeField()->title(), QString::fromUtf8("Pehmeä reuna"));
}

TEST_F(EditorFixture, EKeyCyclesTheEffectOnlyWhileTheGeometryPanelIsShown) {
    auto* geometry = panel<GeometryPanel>();
    // The effect starts at Rise, so five presses pass through the other four and come back to it.
    const std::pair<ChiselEffect, QString> cycle[] = {
        {ChiselEffect::Lower, "Lower"},
        {ChiselEffect::Ramp, "Ramp"},
        {ChiselEffect::Smoothen, "Smoothen (average)"},
        {ChiselEffect::Flatten, "Flatten (median)"},
        {ChiselEffect::Rise, "Rise"},
    };
    for (const auto& [expected, shown] : cycle) {
        pressKey(window.get(), Qt::Key_E, "e");
        EXPECT_EQ(stores->sculpting.state().chiselEffect, expected);
        EXPECT_EQ(geometry->effectSelect()->comboBox()->currentText(), shown);
    }
    // With Shift held the key is not the hotkey, so the effect stays at Rise.
    pressKey(window.get(), Qt::Key_E, "E", Qt::ShiftModifier);
    EXPECT_EQ(stores->sculpting.state().chiselEffect, ChiselEffect::Rise);

    // While the size slider has the keyboard, the same key must not cycle the effect either.
    geometry->sizeSlider()->slider()->setFocus();
    pressKey(window.get(), Qt::Key_E, "e");
    EXPECT_EQ(stores->sculpting.state().chiselEffect, ChiselEffect::Rise);

    stores->sculpting.set(&SculptingState::chiselEffect, ChiselEffect::Smoothen);
    // Clicking the button of the panel already shown takes the keyboard away from the slider, so
    // the key works again and moves Smoothen on to Flatten.
    QTest::mouseClick(toolbar()->button(PanelId::Geometry), Qt::LeftButton);
    pressKey(window.get(), Qt::Key_E, "e");
    EXPECT_EQ(stores->sculpting.state().chiselEffect, ChiselEffect::Flatten);

    // With another panel up the key must be ignored, and Flatten stays.
    select(PanelId::Information);
    pressKey(window.get(), Qt::Key_E, "e");
    EXPECT_EQ(stores->sculpting.state().chiselEffect, ChiselEffect::Flatten);
}

// ---- Placeholders and Import/Export ----

TEST_F(StoresFixture, PlaceholderPanelsShowTheirLiteralTexts) {
    stores.settings.set(&SettingsState::language, "fi");
    TexturesPanel textures(stores.settings);
    EntitiesPanel entities(stores.settings);
    // Just the heading is translated. The other lines are fixed texts that read the same in
    // Finnish and English.
    EXPECT_EQ(textures.texts(),
              QStringList({"Tekstuurit", "pl Satellite texture",
                           "Pick and define the satellite texture that can be seen afar.",
                           "pl Materials", "Define the materials.", "pl Painting",
                           "Paint the close-up ground texture materials."}));
    EXPECT_EQ(entities.texts(),
              QStringList({"Entiteetit", "pl Paint Entities", "Place entities to the terrain."}));
    stores.settings.set(&SettingsState::language, "en");
    // Both panels already exist, so their headings must follow the language change.
    EXPECT_EQ(textures.texts().front(), "Textures");
    EXPECT_EQ(entities.texts().front(), "Entities");
}

TEST_F(EditorFixture, ImportExportPanelReportsThroughTheSidePanel) {
    select(PanelId::ImportExport);
    auto* importExport = panel<ImportExportPanel>();
    ASSERT_NE(importExport, nullptr);
    EXPECT_EQ(screenTexts(importExport),
              QStringList({"Import/Export", "Import", "Import file", "No file chosen", "Export",
                           "Export file", "Heightmap", "Heightmap height", "Export heightmap",
                           "Import heightmap"}));
    // The spies listen on the side panel rather than on the Import/Export panel, which checks the
    // forwarding too.
    QSignalSpy exports(sidePanel(), &SidePanel::exportRequested);
    QSignalSpy imports(sidePanel(), &SidePanel::importRequested);
    // Clicking the title of the export field must export just like its button, so the two clicks
    // give two signals.
    QTest::mouseClick(importExport->exportField()->titleBlock(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, 4));
    QTest::mouseClick(importExport->exportButton()->button(), Qt::LeftButton);
    EXPECT_EQ(exports.count(), 2);

    // The call returns while the dialog is open, which lets the test fetch the dialog and operate
    // it.
    importExport->importChooser()->openDialog();
    auto* dialog = qobject_cast<QFileDialog*>(importExport->importChooser()->dialog());
    ASSERT_NE(dialog, nullptr);
    QTemporaryFile file(QDir::tempPath() + "/scene-XXXXXX.gltf");
    // Opening the temporary file creates it on disk under a unique name, so the dialog has a real
    // file to select.
    ASSERT_TRUE(file.open());
    dialog->selectFile(file.fileName());
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_EQ(imports.count(), 1);
    EXPECT_EQ(imports[0][0].toString(), QFileInfo(file.fileName()).absoluteFilePath());

    stores->settings.set(&SettingsState::language, "fi");
    // The chosen file's name has replaced "No file chosen" and must survive the language change
    // while the texts around it are translated.
    EXPECT_EQ(screenTexts(importExport),
              QStringList({"Tuo/Vie", "Tuo", "Tuo tiedosto", QFileInfo(file.fileName()).fileName(),
                           "Vie", "Vie tiedosto", "Korkeuskartta", "Korkeuskartan korkeus",
                           "Vie korkeuskartta", "Tuo korkeuskartta"}));
}

// glTF files come first in the import dialog, which opens where the last imported scene was,
// in this panel and in the next one.
TEST_F(EditorFixture, GltfImportDialogOffersGltfFirstAndOpensInTheLastFolder) {
    // Two folders are needed, so that opening in the last one can be told from opening in some
    // fixed place.
    QTemporaryDir first;
    QTemporaryDir second;
    // Imports scene.glb from the given folder and returns the folder in which the dialog had
    // opened, before the new choice changes it.
    const auto importFrom = [this](const QTemporaryDir& folder) {
        // The chooser is looked up on each call, because the panel is rebuilt between two of them.
        FileChooserInput* chooser = panel<ImportExportPanel>()->importChooser();
        chooser->openDialog();
        auto* dialog = qobject_cast<QFileDialog*>(chooser->dialog());
        // ASSERT_NE returns without a value and can't be used in a lambda that returns a string,
        // so a missing dialog is handled by the checks below.
        EXPECT_NE(dialog, nullptr);
        const QString opened = dialog ? dialog->directory().absolutePath() : QString();
        if (dialog) {
            EXPECT_EQ(dialog->nameFilters(),
                      QStringList({"glTF 2.0 scenes (*.gltf *.glb)", "All files (*)"}));
            EXPECT_EQ(dialog->selectedNameFilter(), "glTF 2.0 scenes (*.gltf *.glb)");
            // An empty file is enough here, since the test looks at the folder and never at the
            // content.
            QFile file(folder.filePath("scene.glb"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            dialog->selectFile(file.fileName());
            static_cast<QDialog*>(dialog)->accept();
        }
        return opened;
    };
    select(PanelId::ImportExport);
    // The first result is ignored, because no import has yet set a folder to compare it with.
    importFrom(first);
    EXPECT_EQ(importFrom(second), QDir(first.path()).absolutePath());
    // Leaving and returning builds a new Import/Export panel, so the folder has to be remembered
    // outside the panel, in the folders store.
    select(PanelId::Geometry);
    select(PanelId::ImportExport);
    EXPECT_EQ(importFrom(first), QDir(second.path()).absolutePath());
    EXPECT_EQ(stores->folders.state().gltfImport, QDir(first.path()).absolutePath().toStdString());
}

TEST_F(EditorFixture, KeySixShowsTheSaveLoadPanelWhoseButtonsReportThroughTheSidePanel) {
    pressKey(window.get(), Qt::Key_6, "6");
    auto* saveLoad = panel<SaveLoadPanel>();
    ASSERT_NE(saveLoad, nullptr);
    EXPECT_EQ(screenTexts(saveLoad), QStringList({"Save/Load", "Project", "Save project",
                                                  "Save project as", "Open project"}));
    // One spy for each signal: a count of 1 on all three shows that no button triggers another's
    // request or fires twice.
    QSignalSpy saves(sidePanel(), &SidePanel::saveRequested);
    QSignalSpy savesAs(sidePanel(), &SidePanel::saveAsRequested);
    QSignalSpy opens(sidePanel(), &SidePanel::openRequested);
    QTest::mouseClick(saveLoad->saveButton()->button(), Qt::LeftButton);
    QTest::mouseClick(saveLoad->saveAsButton()->button(), Qt::LeftButton);
    QTest::mouseClick(saveLoad->openButton()->button(), Qt::LeftButton);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(savesAs.count(), 1);
    EXPECT_EQ(opens.count(), 1);

    // The panel on screen must relabel its heading, section title and buttons in place, without
    // being selected again.
    stores->settings.set(&SettingsState::language, "fi");
    EXPECT_EQ(screenTexts(saveLoad), QStringList({"Tallenna/Lataa", "Projekti", "Tallenna projekti",
                                                  "Tallenna projekti nimellä", "Avaa projekti"}));
}

}  // namespace
}  // namespace ridgemere::testing
