/*
 * Checks the document that ties the settings, the background build, the strokes and the history
 * together. A change of size or grid in the settings starts a build, whose chunks are published
 * through the store as they arrive, while strokes, undo, redo and opened projects are published as
 * changes of their own kind. The tests wait for a build with finish() and then compare surfaces,
 * state ids and the recorded publications.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using testing::surfaces;
using testing::waitUntil;

class TerrainDocumentTest : public ::testing::Test {
  protected:
    // The settings are written before the document exists, so its first build already has the
    // wanted shape. Publications are recorded from the moment of subscribing, and the function
    // returns only when the build is done.
    void open(double size, double grid) {
        stores.settings.set(&SettingsState::geometrySize, size);
        stores.settings.set(&SettingsState::geometryGridSize, grid);
        document = std::make_unique<TerrainDocument>(stores.settings);
        watched =
            document->store().subscribe([this](const DocumentState& now, const DocumentState&) {
                // The size is noted at once, next to the shared list, so that a later change to
                // the list itself would show as a difference.
                published.push_back({now.chunks, now.chunks->size(), now.change});
            });
        finish();
    }

    void finish() {
        ASSERT_TRUE(waitUntil([this] { return !document->building(); }));
    }

    // A stroke as the chisel makes one: steps between begin and end.
    void stroke(glm::dvec2 from, glm::dvec2 to) {
        // The chisel steps have to lie between the two calls, since a step is made from what
        // changed between them.
        document->beginStroke();
        testing::sculptLine(sculptor, document->chunks(), from, to, 8);
        document->endStroke();
    }

    struct Publication {
        std::shared_ptr<const ChunkList> list;
        std::size_t sizeThen;
        DocumentChange change;
    };

    // Declared before the document, which works on these settings, and therefore destroyed after
    // it.
    Stores stores{nullptr};
    Sculptor sculptor;
    std::unique_ptr<TerrainDocument> document;
    Subscription watched;
    std::vector<Publication> published;
};

TEST_F(TerrainDocumentTest, BuildsWithoutAnyViewAndNeverChangesAPublishedList) {
    // 768 cells a side make 6 chunks a side, enough for the build to be published in several
    // parts.
    stores.settings.set(&SettingsState::geometrySize, 768);
    stores.settings.set(&SettingsState::geometryGridSize, 1);  // 36 chunks
    document = std::make_unique<TerrainDocument>(stores.settings);
    std::vector<Publication> seen;
    const auto watch =
        document->store().subscribe([&](const DocumentState& now, const DocumentState&) {
            seen.push_back({now.chunks, now.chunks->size(), now.change});
        });
    finish();

    ASSERT_EQ(document->chunks().size(), 36u);
    EXPECT_EQ(document->state().build.text(), "36 / 36");
    EXPECT_EQ(document->buildCount(), 1u);
    ASSERT_FALSE(seen.empty());
    // The next chunk number expected. Over all Built changes the numbers have to run 0, 1, 2 and
    // so on without a gap or a repeat, whatever the size of the parts.
    std::size_t appended = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Every list still holds what it held when it was published.
        EXPECT_EQ(seen[i].list->size(), seen[i].sizeThen) << i;
        if (seen[i].change.kind == DocumentChange::Kind::Built) {
            for (std::size_t chunk : seen[i].change.chunks) {
                EXPECT_EQ(chunk, appended++);
            }
        }
    }
    EXPECT_EQ(appended, 36u);
    // The chunks of a synchronous build.
    EXPECT_EQ(surfaces(document->chunks()), surfaces(testing::flatTerrain(768, 1)));
}

TEST_F(TerrainDocumentTest, OnlyARealChangeOfSizeOrGridRebuildsAndEachIsAStep) {
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> change;
        bool rebuilds;
        std::size_t chunksAfter;
    };
    // The cases run one after another on the same document, each from the state the last one left.
    // The chunk counts follow from the cells: 768 / 4 is 192, or 2 chunks a side after rounding
    // up, 1024 / 4 is 256, again 2, and 1024 / 8 is 128, a single chunk.
    const Case cases[] = {
        {"same size", [](SettingsStore& s) { s.set(&SettingsState::geometrySize, 768); }, false, 4},
        {"another setting", [](SettingsStore& s) { s.set(&SettingsState::sunHeight, 10); }, false,
         4},
        {"new size, same layout",
         [](SettingsStore& s) { s.set(&SettingsState::geometrySize, 1024); }, true, 4},
        {"new grid", [](SettingsStore& s) { s.set(&SettingsState::geometryGridSize, 8); }, true, 1},
    };
    open(768, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holding the old list keeps its address from being used again, so comparing the pointers
        // below tells reliably whether a new list was published.
        const auto before = document->state().chunks;
        const auto steps = document->history().size();
        c.change(stores.settings);
        // Returns at once when the change started no build.
        finish();
        EXPECT_EQ(document->state().chunks == before, !c.rebuilds);
        EXPECT_EQ(document->history().size(), steps + (c.rebuilds ? 1 : 0));
        EXPECT_EQ(document->chunks().size(), c.chunksAfter);
    }
}

TEST_F(TerrainDocumentTest, UndoAndRedoTakeBackStrokesAndSizeChangesExactly) {
    open(768, 4);
    const auto flat = surfaces(document->chunks());
    const auto savedId = document->state().stateId;
    stroke({-200, -10}, {200, 10});  // across the chunk border
    ASSERT_EQ(document->history().size(), 1u);
    const auto sculpted = surfaces(document->chunks());
    // Makes sure the stroke had an effect, or the undo checks would prove nothing.
    ASSERT_NE(sculpted, flat);
    EXPECT_EQ(published.back().change.kind, DocumentChange::Kind::Stroke);
    EXPECT_EQ(published.back().change.chunks.size(), 4u);
    const auto sculptedId = document->state().stateId;
    EXPECT_NE(sculptedId, savedId);

    // 256 / 4 is 64 cells, so the four chunks give way to one and the sculpted surfaces live on
    // only in the history.
    stores.settings.set(&SettingsState::geometrySize, 256);
    finish();
    ASSERT_EQ(document->chunks().size(), 1u);

    ASSERT_TRUE(document->undo());  // the size change
    // An undone size change also writes the old size back to the settings, and this must neither
    // start a build nor record another step.
    EXPECT_EQ(stores.settings.state().geometrySize, 768);
    EXPECT_EQ(surfaces(document->chunks()), sculpted);
    EXPECT_EQ(published.back().change.kind, DocumentChange::Kind::Replaced);
    // The id belongs to the state and not to the moment, so coming back from the size change gives
    // the id the stroke had.
    EXPECT_EQ(document->state().stateId, sculptedId);
    ASSERT_TRUE(document->undo());  // the stroke
    EXPECT_EQ(surfaces(document->chunks()), flat);
    // The stroke's undo keeps the chunks and swaps their surfaces, while the size change before it
    // replaced the whole list.
    EXPECT_EQ(published.back().change.kind, DocumentChange::Kind::Surfaces);
    EXPECT_EQ(document->state().stateId, savedId);
    EXPECT_FALSE(document->undo());

    // Waits for the packing, so that the redo does not run on surfaces that are still live.
    document->finishPacking();  // redo from packed surfaces
    ASSERT_TRUE(document->redo());
    EXPECT_EQ(surfaces(document->chunks()), sculpted);
    ASSERT_TRUE(document->redo());
    EXPECT_EQ(document->chunks().size(), 1u);
    EXPECT_EQ(stores.settings.state().geometrySize, 256);
    EXPECT_EQ(document->buildCount(), 4u);  // the first, the resize, and the two adoptions
}

TEST_F(TerrainDocumentTest, UndoWaitsForAHeldStrokeAndABuild) {
    open(768, 4);
    stroke({0, 0}, {10, 0});
    document->beginStroke();
    // The history has a step to undo, so the refusal comes from the open stroke alone.
    EXPECT_FALSE(document->undo());
    document->endStroke();  // touched nothing: no step
    EXPECT_EQ(document->history().size(), 1u);
    stores.settings.set(&SettingsState::geometryGridSize, 1);
    // Makes sure the build is still running, since the two refusals below would otherwise test
    // nothing.
    ASSERT_TRUE(document->building());
    EXPECT_FALSE(document->undo());
    EXPECT_THROW(document->replaceSurfaces({}), std::logic_error);
    finish();
    // The same call works once the build is done, so the refusals were temporary.
    EXPECT_TRUE(document->undo());
}

TEST_F(TerrainDocumentTest, AnOpenedProjectAndAReplacementAreStepsOfTheirOwn) {
    open(768, 4);
    const auto flat = surfaces(document->chunks());
    // Put together in memory and sculpted before it is opened, so the document never sees this
    // stroke as an edit.
    LoadedProject project{{512, 8}, testing::flatTerrain(512, 8)};
    Sculptor other;
    testing::sculptLine(other, project.chunks, {0, 0}, {30, 0}, 4);
    const auto opened = surfaces(project.chunks);
    document->open(std::move(project));
    EXPECT_EQ(stores.settings.state().geometrySize, 512);
    EXPECT_EQ(surfaces(document->chunks()), opened);
    EXPECT_EQ(published.back().change.kind, DocumentChange::Kind::Replaced);
    // The project's chunks are taken over as they are, so no build has to run.
    EXPECT_FALSE(document->building());

    // A replacement that does not fit changes and records nothing.
    const auto steps = document->history().size();
    // 512 / 8 is 64 cells, a single chunk, so three surfaces cannot match. The refusal has to come
    // before anything is changed or recorded.
    EXPECT_THROW(document->replaceSurfaces(std::vector<ChunkSurface>(3)), std::invalid_argument);
    EXPECT_EQ(document->history().size(), steps);
    EXPECT_EQ(surfaces(document->chunks()), opened);

    // One undo leads back over the whole opening, settings included, to the terrain before it.
    ASSERT_TRUE(document->undo());
    EXPECT_EQ(stores.settings.state().geometrySize, 768);
    EXPECT_EQ(surfaces(document->chunks()), flat);
}

TEST_F(TerrainDocumentTest, ANewerChangeCancelsTheBuildBeforeIt) {
    open(512, 4);
    stores.settings.set(&SettingsState::geometrySize, 5120);
    stores.settings.set(&SettingsState::geometryGridSize,
                        1);  // 1600 chunks, cancelled by the next change
    // Forgets what was published up to now, so that the loop below sees only what follows the last
    // change.
    published.clear();
    stores.settings.set(&SettingsState::geometrySize, 512);
    finish();
    ASSERT_EQ(document->chunks().size(), 16u);  // 512 m at a 1 m grid
    for (const auto& p : published) {
        // A list with more than 16 chunks could only come from the larger layout.
        EXPECT_LE(p.list->size(), 16u) << "a chunk of the cancelled build was published";
    }
    EXPECT_EQ(document->state().build.text(), "16 / 16");
}

TEST_F(TerrainDocumentTest, ASizeTheLayoutRefusesLeavesAnEmptyTerrainAndSaysWhy) {
    testing::LogCapture log;
    open(512, 4);
    // The failure shows up in the build, not here: the document ends with no chunks and one logged
    // error, and the test goes on.
    stores.settings.set([](SettingsState& s) { s.geometrySize = 0; });
    finish();
    EXPECT_TRUE(document->chunks().empty());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("Failed to build the terrain"), std::string::npos);
    // A valid size after the failure builds again: 64 / 4 is 16 cells, one chunk.
    stores.settings.set(&SettingsState::geometrySize, 64);
    finish();
    EXPECT_EQ(document->chunks().size(), 1u);
}

}  // namespace
}  // namespace ridgemere
