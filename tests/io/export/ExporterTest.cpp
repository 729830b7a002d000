/*
 * Drives Exporter from the button's slot to its finished signal and checks the file on disk, the
 * signals and the log lines. The fixture supplies a fake dialog whose answer is set beforehand,
 * and a ChosenFiles that serves both as the chooser and as the writer. Signal spies have to be
 * attached before the export starts, and the tests then wait on the event loop, since the writing
 * happens on another thread. Further tests cover when the snapshot is taken, failures at the
 * merge, encoding and writing steps, and cancelling with a half-written file held at a gate.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/terrain/TerrainChunk.h"
#include "host/files/ChosenFiles.h"
#include "tests/io/export/ExportFixtures.h"
#include "tests/io/export/FakeSaveDialog.h"
#include "tests/support/QtTestSupport.h"

using namespace ridgemere;
using namespace ridgemere::testing;

namespace {

// A file that cannot be opened reads as "<missing>", so that a comparison with the expected text
// fails visibly and is not mistaken for an empty file.
std::string readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

// Passes the first block of a file to the real writer, then holds the writing thread until the
// test lets it go.
class GatedWriter : public FileWriter {
  public:
    // Keeps a reference, so the inner writer has to outlive this one.
    explicit GatedWriter(FileWriter& inner) : inner_(inner) {}

    void write(const QString& path, const Producer& produce) override {
        inner_.write(path, [&](const Sink& sink) {
            produce([&](const char* data, std::size_t size) {
                // The count is tested before it is raised: the first block sees 0 and passes, the
                // second sees 1 and waits here, later ones pass. The text must therefore span at
                // least two blocks, and since the count is not reset, the gate closes once per
                // object.
                if (blocks_++ == 1) {
                    held = true;
                    while (!released) {
                        std::this_thread::yield();
                    }
                }
                sink(data, size);
            });
        });
    }

    // Set by the writing thread and polled by the test, while released goes the other way; both
    // are atomic because two threads touch them without a lock.
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};

  private:
    FileWriter& inner_;
    int blocks_ = 0;
};

// Gives each test a temporary folder, a fake dialog and the parts of a terrain of size 768 with
// grid 4, which is four chunks. ChosenFiles owns the dialog, so the raw pointer is valid for as
// long as files lives.
class ExporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeSaveDialog>();
        // Taken before the move, after which fake is empty.
        dialog = fake.get();
        files = std::make_unique<ChosenFiles>(std::move(fake));
        parts = terrainParts(768, 4);
    }

    std::unique_ptr<Exporter> makeExporter(Exporter::Snapshot snapshot) {
        return std::make_unique<Exporter>(std::move(snapshot), *files, *files);
    }

    // Runs one export from the button's slot to its end.
    void runExport(Exporter& exporter) {
        // Attached before the slot runs, or a signal emitted during the call would be missed.
        QSignalSpy finished(&exporter, &Exporter::finished);
        exporter.exportTerrain();
        // A failed assertion leaves this helper but not the calling test, which then goes on with
        // written still false.
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; })) << "export did not end";
        // Delivers signals that are still queued, so the callers can check their spies as soon as
        // this returns.
        QCoreApplication::processEvents();
        written = finished.at(0).at(0).toBool();
    }

    QTemporaryDir dir;
    FakeSaveDialog* dialog = nullptr;
    std::unique_ptr<ChosenFiles> files;
    std::vector<ExportPart> parts;
    bool written = false;
};

TEST_F(ExporterTest, WritesTheEncodedTerrainToTheChosenPath) {
    const QString target = dir.filePath("terrain.gltf");
    dialog->answer = target;
    LogCapture log;
    Exporter exporter([this] { return parts; }, *files, *files);
    QSignalSpy progress(&exporter, &Exporter::progress);
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);

    EXPECT_TRUE(written);
    // The expected text is encoded here from the same parts, so the file must match it byte for
    // byte.
    EXPECT_EQ(readFile(target), exportTerrainText(parts));
    ASSERT_EQ(dialog->shown.size(), 1u);
    const SaveDialogOptions& shown = dialog->shown[0];
    ASSERT_EQ(shown.filters.size(), 1u);
    EXPECT_EQ(filterEntry(shown.filters[0]), "Graphics Library Transmission Format (*.gltf)");
    EXPECT_FALSE(shown.title);
    EXPECT_FALSE(shown.defaultPath);
    ASSERT_GT(progress.count(), 0);
    // The last report has done equal to total, and the next line ties that total to the size of
    // the file on disk.
    EXPECT_EQ(progress.last().at(0), progress.last().at(1));
    EXPECT_EQ(progress.last().at(1).toLongLong(), QFileInfo(target).size());
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(exporter.running(), 0);
}

TEST_F(ExporterTest, ExportsTheDocumentsChunks) {
    const QString target = dir.filePath("document.gltf");
    dialog->answer = target;
    Stores stores(nullptr);
    // Set before the document is created, so that its first build already uses this size.
    stores.settings.set(&SettingsState::geometrySize, 768);
    TerrainDocument document(stores.settings);
    // The chunks are built in the background, and the export below needs them finished.
    ASSERT_TRUE(ridgemere::testing::waitUntil([&] { return !document.building(); }));
    Exporter exporter(document, *files, *files);
    runExport(exporter);
    EXPECT_TRUE(written);
    // Nothing edits the document after the export, so a snapshot taken now still describes what
    // was exported.
    EXPECT_EQ(readFile(target), exportTerrainText(snapshotChunks(document.chunks())));
}

TEST_F(ExporterTest, TakesTheSnapshotWhenTheButtonIsPressed) {
    const QString target = dir.filePath("snapshot.gltf");
    dialog->answer = target;
    auto live = buildTerrainChunks(768, 4);
    ASSERT_TRUE(live);
    Exporter exporter([&] { return snapshotChunks(*live); }, *files, *files);
    QSignalSpy finished(&exporter, &Exporter::finished);
    exporter.exportTerrain();
    // Sculpting after the press, while the export runs, does not reach the file.
    for (const auto& chunk : *live) {
        const std::span<float> positions = chunk->positions();
        // Starts at 2 and steps by 3 to reach the z value of every vertex, which is the height in
        // the chunk's own frame.
        for (std::size_t i = 2; i < positions.size(); i += 3) {
            positions[i] = 100.0f;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    const Json doc = Json::parse(readFile(target));
    // The third bound of the positions is the height: 0 for the flat snapshot, 100 if the edits
    // above had leaked in.
    EXPECT_EQ(doc["accessors"][0]["max"][2], 0);
}

TEST(SnapshotChunks, SharesTheSurfaceUntilTheChunkIsNextWritten) {
    auto chunks = buildTerrainChunks(768, 4, {}, {});
    ASSERT_TRUE(chunks.has_value());
    const auto parts = snapshotChunks(*chunks);
    ASSERT_EQ(parts.size(), chunks->size());
    // Compares pointers and not contents: the snapshot and the chunk hold the same Geometry
    // object.
    EXPECT_EQ(parts[1].geometry, (*chunks)[1]->geometry);  // nothing copied at the press
    EXPECT_EQ(parts[1].origin, glm::dvec3((*chunks)[1]->position));

    // Sculpting after the press writes to a private copy; the snapshot keeps the flat surface.
    (*chunks)[1]->positions()[2] = 100.0f;
    // Asking for positions() while the snapshot still held the geometry made the chunk switch to
    // an object of its own.
    EXPECT_NE(parts[1].geometry, (*chunks)[1]->geometry);
    EXPECT_EQ(parts[1].geometry->attribute("position")->data[2], 0.0f);
    EXPECT_EQ((*chunks)[1]->positions()[2], 100.0f);
    // A chunk no snapshot holds is written in place.
    const Geometry* own = (*chunks)[1]->geometry.get();
    (*chunks)[1]->positions()[5] = 1.0f;
    // The chunk became the sole owner at the first write, so a second write must not copy again;
    // an unchanged address shows it.
    EXPECT_EQ((*chunks)[1]->geometry.get(), own);
}

// An empty snapshot ends the export before the dialog opens and before started is emitted. There
// is no finished signal to wait for, so the test cannot use runExport and just drains the event
// queue.
TEST_F(ExporterTest, WithoutChunksNothingHappens) {
    LogCapture log;
    Exporter exporter([] { return std::vector<ExportPart>{}; }, *files, *files);
    QSignalSpy started(&exporter, &Exporter::started);
    QSignalSpy finished(&exporter, &Exporter::finished);
    QSignalSpy failures(&exporter, &Exporter::failed);
    exporter.exportTerrain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->shown.empty());
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
}

// Cancelling still emits finished, with false, which is what lets runExport return. It counts as
// neither a failure nor something to log.
TEST_F(ExporterTest, CancelledDialogWritesNothingAndReportsNothing) {
    dialog->answer = std::nullopt;
    LogCapture log;
    Exporter exporter([this] { return parts; }, *files, *files);
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);
    EXPECT_FALSE(written);
    EXPECT_EQ(dialog->shown.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
}

// One way an export can fail before the dialog, with the full log line and the step that the
// failed signal must carry.
struct FailureCase {
    const char* name;
    std::function<std::vector<ExportPart>()> parts;
    std::string logLine;
    ExportFailure step;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ExporterFailureTest : public ExporterTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Both the merge and the encoding are tried before a path is asked for. The dialog has an answer
// ready, so an export that got that far would open it and be caught by the check on shown.
TEST_P(ExporterFailureTest, FailureIsLoggedAndNoticedWithoutADialog) {
    dialog->answer = dir.filePath("never.gltf");
    LogCapture log;
    Exporter exporter(GetParam().parts, *files, *files);
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);
    EXPECT_FALSE(written);
    EXPECT_TRUE(dialog->shown.empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{GetParam().logLine});
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).value<ExportFailure>(), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExporterFailureTest,
    ::testing::Values(
        FailureCase{"merge",
                    [] {
                        auto b = stripGeometry(3, {0, 1, 2});
                        // Nine values at 3 components still describe three vertices, so the
                        // component count is the sole mismatch.
                        b->setAttribute("uv", std::vector<float>(9, 0.0f), 3);
                        return std::vector<ExportPart>{{stripGeometry(3, {0, 1, 2}), {}}, {b, {}}};
                    },
                    "error: Failed to export the scene: geometry 1: attribute \"uv\" has 3 "
                    "components per vertex, geometry 0's has 2",
                    ExportFailure::Export},
        FailureCase{"encoding",
                    [] {
                        // An empty index list merges without complaint and is refused by the
                        // encoder, hence the Save step and not Export.
                        return std::vector<ExportPart>{{stripGeometry(3, {}), {}}};
                    },
                    "error: Failed to save the file: the terrain has no triangles",
                    ExportFailure::Save}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExporterTest, FailedWriteIsLoggedAndNoticedAndKeepsThePreviousFile) {
    // A folder stands where the file would go: the rename over it fails after the contents
    // were streamed.
    const QString target = dir.filePath("taken.gltf");
    // The inner folder makes taken.gltf a non-empty directory, which a rename cannot replace.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.gltf/inside"));
    dialog->answer = target;
    LogCapture log;
    Exporter exporter([this] { return parts; }, *files, *files);
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);
    EXPECT_FALSE(written);
    ASSERT_EQ(log.lines().size(), 1u);
    // The middle of the line is the system's own error text, which varies, so the two ends are
    // checked separately.
    EXPECT_TRUE(log.lines()[0].starts_with("error: Failed to save the file: "));
    EXPECT_TRUE(log.lines()[0].ends_with(", path: " + target.toStdString())) << log.lines()[0];
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).value<ExportFailure>(), ExportFailure::Save);
    EXPECT_TRUE(QFileInfo(target).isDir());
    // Lists plain files alone: the folder in the way is not counted, but a temporary file left
    // behind would be.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

// Cancelled from the notice, or by closing the editor, while the file is being written: the
// temporary file goes, the earlier file stays as it was, and nothing is reported as a failure.
class ExporterCancelTest : public ExporterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExporterCancelTest, DiscardsTheFileBeingWrittenAndKeepsTheEarlierOne) {
    const bool byClosing = GetParam();
    const QString target = dir.filePath("terrain.gltf");
    {
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    dialog->answer = target;
    // Declared before the exporter so that it is destroyed after it; the exporter's thread runs
    // through this object.
    GatedWriter gated(*files);
    LogCapture log;
    auto exporter = std::make_unique<Exporter>([this] { return parts; }, *files, gated);
    QSignalSpy finished(exporter.get(), &Exporter::finished);
    QSignalSpy failures(exporter.get(), &Exporter::failed);
    exporter->exportTerrain();
    // Once the gate holds, the first block has gone to the real writer and the second has not, so
    // the cancel lands in the middle of a file.
    ASSERT_TRUE(waitUntil([&] { return gated.held.load(); }));

    if (byClosing) {
        // The destructor cancels and waits for the writing thread, which the gate still holds.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gated.released = true;
        });
        // Blocks this thread until the helper opens the gate, which is why the release has to come
        // from another thread.
        exporter.reset();
        release.join();
    } else {
        exporter->cancel();
        // cancel() reports the end at once, without waiting for the writing thread, which is still
        // held at the gate until the release below.
        EXPECT_EQ(exporter->running(), 0);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        gated.released = true;
    }
    // In the cancel branch the thread tidies up after the release, so the folder is polled until
    // the earlier file is the only one in it.
    ASSERT_TRUE(waitUntil([&] {
        return QDir(dir.path()).entryList(QDir::Files) == QStringList{"terrain.gltf"};
    })) << "the temporary file is left";
    // Gives a late failure signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(target), "earlier export");
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, ExporterCancelTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ByClosing" : "ByCancel");
});

}  // namespace
