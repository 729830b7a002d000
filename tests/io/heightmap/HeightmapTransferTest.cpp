/*
 * Runs HeightmapTransfer against a built terrain document and files on disk, and checks the
 * terrain, the undo history, the remembered export range and the notices afterwards. A test calls
 * build() first, since it creates the document and the transfer that everything else uses. Then
 * sculpt() sets heights without touching the history, run() starts a request and waits for its
 * finished signal, and heights() samples the terrain for comparison. Two observers set up in
 * build() collect the history's changes and the transfer's notices, which add up over all the
 * requests of a test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/io/heightmap/HeightmapTransfer.h"
#include "editor/io/heightmap/TerrainHeights.h"
#include "tests/document/DocumentTestSupport.h"
#include "tests/io/heightmap/HeightmapTestSupport.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;
using ridgemere::testing::waitUntil;

// The editor's side of a transfer: stores holding a built terrain with its undo history, and
// what the transfer said.
class HeightmapTransferTest : public ::testing::Test {
  protected:
    // A document of that size with an empty history, as at a start.
    void build(double size, double grid) {
        // Set before the document is constructed, as it takes its terrain's size from these
        // settings.
        stores.settings.set(&SettingsState::geometrySize, size);
        stores.settings.set(&SettingsState::geometryGridSize, grid);
        document = std::make_unique<TerrainDocument>(stores.settings);
        watch = document->store().subscribe(
            [this](const DocumentState& now, const DocumentState& previous) {
                // Store updates that leave the state id alone are skipped, so the list grows by
                // one for each recorded step, undo or redo.
                if (now.stateId != previous.stateId) {
                    changes.push_back(now.change);
                }
            });
        transfer =
            std::make_unique<HeightmapTransfer>(stores.settings, stores.heightmap, *document);
        QObject::connect(transfer.get(), &HeightmapTransfer::notice,
                         [this](const QString& t) { notices << t; });
        // The terrain is not ready when the constructor returns, and the chunks are needed by
        // sculpt() and heights(). A failed ASSERT here leaves build() only, not the test.
        ASSERT_TRUE(waitUntil([this] { return !document->building(); }));
        // Must come from the same size and grid as the document, because sculpt() and heights()
        // use it to match grid samples to chunks.
        layout = TerrainLayout::compute(size, grid);
    }

    const ChunkList& chunks() const { return document->chunks(); }

    // Reads the heights back from the chunks' current geometry, in chunk order, so it shows what
    // the terrain holds and not what was asked for.
    HeightGrid heights() const {
        std::vector<std::shared_ptr<const Geometry>> geometries;
        for (const auto& chunk : chunks()) {
            geometries.push_back(chunk->geometry);
        }
        return sampleTerrainHeights(layout, geometries);
    }

    // Gives the terrain these heights outside the undo history.
    void sculpt(const HeightGrid& grid) {
        // Tests count on the history staying empty here, so that an import's step is the only one
        // they find.
        swapChunkSurfaces(chunks(), buildChunkSurfaces(layout, grid));
    }

    // Runs the request and waits for the transfer to finish; gives whether it did its work.
    bool run(const std::function<void(HeightmapTransfer&)>& request) {
        std::optional<bool> done;
        // Connected before the request is made, so that a transfer which finishes at once is not
        // missed.
        QObject::connect(transfer.get(), &HeightmapTransfer::finished, [&](bool d) { done = d; });
        request(*transfer);
        EXPECT_TRUE(waitUntil([&] { return done.has_value(); })) << "no end within a minute";
        // The handler refers to the local variable done, so it must go before this function
        // returns; otherwise the next run() would also call it and write to a dead variable. The
        // null arguments drop every handler of this signal.
        transfer->disconnect(transfer.get(), &HeightmapTransfer::finished, nullptr, nullptr);
        // A timeout counts as not done, on top of the failure already reported.
        return done.value_or(false);
    }

    // Members are destroyed in reverse order, so the transfer goes before the document it refers
    // to, and the document before the stores.
    Stores stores{nullptr};
    std::unique_ptr<TerrainDocument> document;
    std::vector<DocumentChange> changes;  // those of the history
    Subscription watch;
    TerrainLayout layout;
    QTemporaryDir dir;
    std::unique_ptr<HeightmapTransfer> transfer;
    QStringList notices;
};

TEST_F(HeightmapTransferTest, ExrRoundTripIsBitwise) {
    build(768, 4);
    // 768 / 4 = 192 cells a side, hence 193 samples.
    const HeightGrid sculpted = hills(193, 193);
    sculpt(sculpted);
    const QString path = dir.filePath("terrain.exr");
    ASSERT_TRUE(run([&](auto& t) { t.exportTerrain(path, HeightmapFormat::Exr32); }));

    // Flattens the terrain first, so that the import cannot pass by leaving the old heights in
    // place.
    sculpt(gridOf(193, 193, [](int, int) { return 3.0f; }));
    ASSERT_TRUE(run([&](auto& t) { t.importTerrain(path, HeightmapFormat::Exr32); }));
    const HeightGrid back = heights();
    ASSERT_EQ(back.heights.size(), sculpted.heights.size());
    // Bytes are compared, so even the sign of a zero must survive the trip.
    EXPECT_EQ(std::memcmp(back.heights.data(), sculpted.heights.data(), back.heights.size() * 4),
              0);
    EXPECT_FALSE(stores.heightmap.state().hasExportedRange);  // metres need no range
    EXPECT_TRUE(notices.isEmpty()) << notices.join("\n").toStdString();
}

TEST_F(HeightmapTransferTest, ImportIsOneUndoStepOfTheChunksItChanged) {
    build(768, 4);
    sculpt(hills(193, 193));
    const QString path = dir.filePath("ridge.exr");
    // 97 samples over 193 make every second terrain sample fall on one of the file's: 96 * 2 =
    // 192. The heights run from -2.5 to 3.5, unlike the hills, so the import changes all four
    // chunks.
    writeHeightmapFile(path, HeightmapFormat::Exr32,
                       gridOf(97, 97, [](int i, int j) { return float(i * j % 7) - 2.5f; }));

    // A chunk written while the file is read: the step keeps it as written, not as it was when
    // the import began.
    std::vector<testing::SurfaceCopy> sculpted;
    // The lambda runs before run() starts waiting, so the edit lands between the start of the
    // import and its end. The copy is taken after the edit and is therefore the state that undo
    // must restore.
    ASSERT_TRUE(run([&](auto& t) {
        t.importTerrain(path, HeightmapFormat::Exr32);
        chunks()[2]->positions()[2] += 5.0f;
        sculpted = testing::surfaces(chunks());
    }));
    const auto imported = testing::surfaces(chunks());
    ASSERT_NE(imported, sculpted);
    ASSERT_EQ(document->history().size(), 1u);
    ASSERT_EQ(changes.size(), 1u);  // what the project's save tracker hears
    EXPECT_EQ(changes[0].kind, DocumentChange::Kind::Surfaces);
    EXPECT_EQ(changes[0].chunks, (std::vector<std::size_t>{0, 1, 2, 3}));

    ASSERT_TRUE(document->undo());
    EXPECT_EQ(testing::surfaces(chunks()), sculpted);
    ASSERT_TRUE(document->redo());
    EXPECT_EQ(testing::surfaces(chunks()), imported);
    // One for the import, one for the undo and one for the redo.
    EXPECT_EQ(changes.size(), 3u);

    // A file that cannot be read records nothing and leaves the redo step.
    ASSERT_TRUE(document->undo());
    const QString bad = dir.filePath("short.r16");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three bytes cannot be whole 16-bit samples, so the reader refuses the file.
    file.write("\x01\x02\x03", 3);
    file.close();
    EXPECT_FALSE(run([&](auto& t) { t.importTerrain(bad, HeightmapFormat::Raw16); }));
    // The fourth change is the undo just above; the failed import adds none.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_TRUE(document->history().canRedo());
    EXPECT_EQ(testing::surfaces(chunks()), sculpted);
}

TEST_F(HeightmapTransferTest, PngRoundTripIsWithinOneCodeAndTheThousandth) {
    build(768, 4);
    const HeightGrid sculpted = hills(193, 193);
    sculpt(sculpted);
    // No suffix: the chosen format's is added.
    ASSERT_TRUE(
        run([&](auto& t) { t.exportTerrain(dir.filePath("terrain"), HeightmapFormat::Png16); }));
    const HeightmapState& state = stores.heightmap.state();
    ASSERT_TRUE(state.hasExportedRange);
    // Iterators into the sculpted grid, used again for the tolerance below, so that grid has to
    // stay unchanged.
    const auto [low, high] = std::minmax_element(sculpted.heights.begin(), sculpted.heights.end());
    EXPECT_EQ(state.exportedLow, *low);
    EXPECT_EQ(state.exportedHigh, *high);

    sculpt(gridOf(193, 193, [](int, int) { return 0.0f; }));
    // The file's range counts, not the height field.
    stores.heightmap.setHeightmapHeight(1);
    // With the height field at 1, using it instead of the file's range would squeeze the hills
    // into 0 to 1 and fail the comparison below.
    ASSERT_TRUE(run(
        [&](auto& t) { t.importTerrain(dir.filePath("terrain.png"), HeightmapFormat::Png16); }));
    // The terrain is the import's now: the last export's range no longer tells of it.
    EXPECT_FALSE(stores.heightmap.state().hasExportedRange);
    const HeightGrid back = heights();
    // One code of the 16-bit range, plus half a thousandth for rounding to thousandths, plus a
    // little for float arithmetic.
    const double tolerance = (*high - *low) / 65535.0 + 0.0005 + 1e-5;
    for (std::size_t k = 0; k < back.heights.size(); ++k) {
        ASSERT_NEAR(back.heights[k], sculpted.heights[k], tolerance) << "sample " << k;
    }
}

// A RAW made here, with heights 1024 m apart: the sample in column i, row j ends at world
// X = −32 + 32 i, Z = −32 + 32 j, whatever the code's own idea of the layout.
TEST_F(HeightmapTransferTest, RawFixtureLandsWithXToTheRightAndZDown) {
    // 64 / 32 = 2 cells a side: 3 x 3 samples in a single chunk.
    build(64, 32);
    const unsigned char fixture[] = {
        0x00, 0x00, 0x33, 0x33, 0x66, 0x66,  // 0, 13107, 26214
        0x99, 0x99, 0xcc, 0xcc, 0xff, 0xff,  // 39321, 52428, 65535
        0xff, 0xff, 0x00, 0x00, 0x33, 0x33,  // 65535, 0, 13107
    };
    // Indexed by row, then column. With a height of 5120, code 13107 is a fifth of 65535 and gives
    // 1024.
    const double expected[3][3] = {{0, 1024, 2048}, {3072, 4096, 5120}, {5120, 0, 1024}};
    QFile file(dir.filePath("fixture.r16"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(fixture), sizeof fixture);
    file.close();
    // RAW carries no range, so this field alone sets the height of code 65535.
    stores.heightmap.setHeightmapHeight(5120);
    ASSERT_TRUE(run([&](auto& t) { t.importTerrain(file.fileName(), HeightmapFormat::Raw16); }));

    const TerrainChunk& chunk = *chunks().front();
    const glm::mat4 world = chunk.worldMatrix();
    const std::span<const float> p = chunk.positions();
    for (std::size_t v = 0; v < 9; ++v) {
        const glm::vec4 at = world * glm::vec4(p[v * 3], p[v * 3 + 1], p[v * 3 + 2], 1.0f);
        // The cell is worked out from the vertex's world position, so the test assumes nothing
        // about vertex order: X = 0 gives (0 + 32) / 32 = column 1.
        const int i = static_cast<int>(std::lround((at.x + 32.0) / 32.0));
        const int j = static_cast<int>(std::lround((at.z + 32.0) / 32.0));
        EXPECT_NEAR(at.y, expected[j][i], 1e-3) << "at X " << at.x << ", Z " << at.z;
    }
}

TEST_F(HeightmapTransferTest, BadFileChangesNothingAndNamesTheFileAndTheProblem) {
    build(768, 4);
    sculpt(hills(193, 193));
    const HeightGrid before = heights();
    // Holding these pointers also keeps the old objects alive, so a new geometry cannot turn up at
    // an old address and pass the identity check.
    std::vector<std::shared_ptr<Geometry>> geometries;
    for (const auto& chunk : chunks()) {
        geometries.push_back(chunk->geometry);
    }
    QFile file(dir.filePath("notes.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();
    EXPECT_FALSE(run([&](auto& t) { t.importTerrain(file.fileName(), HeightmapFormat::Png16); }));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].toStdString(),
              "Heightmap \u201cnotes.png\u201d was not imported: it is not a file of the chosen "
              "format.");
    EXPECT_EQ(heights().heights, before.heights);
    EXPECT_EQ(document->history().size(), 0u);
    for (std::size_t c = 0; c < chunks().size(); ++c) {
        // Compares the objects themselves: a refused import must not even swap in equal copies.
        EXPECT_EQ(chunks()[c]->geometry, geometries[c]) << "chunk " << c;
    }

    // An export that cannot be written says so, in the user's language.
    stores.settings.set(&SettingsState::language, "fi");
    EXPECT_FALSE(run([&](auto& t) {
        t.exportTerrain(dir.filePath("missing/folder/terrain.exr"), HeightmapFormat::Exr32);
    }));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1].toStdString(),
              "Korkeuskarttaa \u201dterrain.exr\u201d ei kirjoitettu: tiedostoa ei voitu "
              "kirjoittaa.");
}

TEST_F(HeightmapTransferTest, NonSquareImageIsStretchedWithANotice) {
    build(64, 32);
    // Each height is its column number, so the result shows directly which columns were sampled.
    HeightGrid wide = gridOf(5, 3, [](int i, int) { return static_cast<float>(i); });
    const QString path = dir.filePath("wide.exr");
    writeHeightmapFile(path, HeightmapFormat::Exr32, wide);
    ASSERT_TRUE(run([&](auto& t) { t.importTerrain(path, HeightmapFormat::Exr32); }));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("5 x 3")) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains("stretched")) << notices[0].toStdString();
    // Five columns onto three take every second one, 0, 2 and 4; the three rows map one to one.
    EXPECT_EQ(heights().heights, (std::vector<float>{0, 2, 4, 0, 2, 4, 0, 2, 4}));
}

}  // namespace
}  // namespace ridgemere
