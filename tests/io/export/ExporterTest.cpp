#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "editor/document/EditorStores.h"
#include "editor/terrain/TerrainChunk.h"
#include "host/bridge/InProcessBridge.h"
#include "tests/io/export/ExportFixtures.h"
#include "tests/io/support/QtTestSupport.h"

using namespace ridgemere;
using namespace ridgemere::testing;
using bridge::SaveDialogOptions;

namespace {

class FakeSaveDialog : public bridge::SaveDialogService {
  public:
    void showSaveDialog(const SaveDialogOptions& options, Done done) override {
        shown.push_back(options);
        done(answer);
    }
    std::vector<SaveDialogOptions> shown;
    std::optional<QString> answer;
};

std::string readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

class ExporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeSaveDialog>();
        dialog = fake.get();
        bridge = std::make_unique<bridge::InProcessBridge>(std::move(fake));
        parts = terrainParts(768, 4);
    }

    // Runs one export from the button's slot to its end.
    void runExport(Exporter& exporter) {
        QSignalSpy finished(&exporter, &Exporter::finished);
        exporter.exportTerrain();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; })) << "export did not end";
        bridge->host().waitForServices();
        QCoreApplication::processEvents();
        written = finished.at(0).at(0).toBool();
    }

    std::vector<std::shared_ptr<Mesh>> meshes() {
        std::vector<std::shared_ptr<Mesh>> out;
        for (const ExportPart& p : parts) {
            auto mesh = std::make_shared<Mesh>(std::make_shared<Geometry>(*p.geometry), nullptr);
            mesh->position = glm::vec3(p.origin);
            out.push_back(mesh);
        }
        return out;
    }

    QTemporaryDir dir;
    FakeSaveDialog* dialog = nullptr;
    std::unique_ptr<bridge::InProcessBridge> bridge;
    std::vector<ExportPart> parts;
    bool written = false;
};

TEST_F(ExporterTest, WritesTheEncodedTerrainToTheChosenPath) {
    const QString target = dir.filePath("terrain.gltf");
    dialog->answer = target;
    LogCapture log;
    Exporter exporter([this] { return parts; }, bridge->client());
    QSignalSpy progress(&exporter, &Exporter::progress);
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);

    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(target), exportTerrainText(parts));
    ASSERT_EQ(dialog->shown.size(), 1u);
    const SaveDialogOptions& shown = dialog->shown[0];
    ASSERT_EQ(shown.filters.size(), 1u);
    EXPECT_EQ(bridge::filterEntry(shown.filters[0]),
              "Graphics Library Transmission Format (*.gltf)");
    EXPECT_FALSE(shown.title);
    EXPECT_FALSE(shown.defaultPath);
    ASSERT_GT(progress.count(), 0);
    EXPECT_EQ(progress.last().at(0), progress.last().at(1));
    EXPECT_EQ(progress.last().at(1).toLongLong(), QFileInfo(target).size());
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(exporter.running(), 0);
}

TEST_F(ExporterTest, ExportsTheChunkStoresChunks) {
    const QString target = dir.filePath("store.gltf");
    dialog->answer = target;
    ChunkStore store;
    auto chunks = buildTerrainChunks(512, 4);
    ASSERT_TRUE(chunks);
    store.setChunks(std::make_shared<ChunkList>(std::move(*chunks)));
    Exporter exporter(store, bridge->client());
    runExport(exporter);
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(target), exportTerrainText(snapshotMeshes(*store.state().chunks)));
}

TEST_F(ExporterTest, TakesTheSnapshotWhenTheButtonIsPressed) {
    const QString target = dir.filePath("snapshot.gltf");
    dialog->answer = target;
    const auto live = meshes();
    Exporter exporter([&] { return snapshotMeshes(live); }, bridge->client());
    QSignalSpy finished(&exporter, &Exporter::finished);
    exporter.exportTerrain();
    // Sculpting after the press, while the export runs, does not reach the file.
    for (const auto& mesh : live) {
        for (std::size_t i = 2; i < mesh->geometry->attribute("position")->data.size(); i += 3) {
            mesh->geometry->attribute("position")->data[i] = 100.0f;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    const Json doc = Json::parse(readFile(target));
    EXPECT_EQ(doc["accessors"][0]["max"][2], 0);
}

TEST(SnapshotChunks, SharesTheSurfaceUntilTheChunkIsNextWritten) {
    auto chunks = buildTerrainChunks(768, 4, {}, {});
    ASSERT_TRUE(chunks.has_value());
    const auto parts = snapshotChunks(*chunks);
    ASSERT_EQ(parts.size(), chunks->size());
    EXPECT_EQ(parts[1].geometry, (*chunks)[1]->geometry);  // nothing copied at the press
    EXPECT_EQ(parts[1].origin, glm::dvec3((*chunks)[1]->position));

    // Sculpting after the press writes to a private copy; the snapshot keeps the flat surface.
    (*chunks)[1]->positions()[2] = 100.0f;
    EXPECT_NE(parts[1].geometry, (*chunks)[1]->geometry);
    EXPECT_EQ(parts[1].geometry->attribute("position")->data[2], 0.0f);
    EXPECT_EQ((*chunks)[1]->positions()[2], 100.0f);
    // A chunk no snapshot holds is written in place.
    const Geometry* own = (*chunks)[1]->geometry.get();
    (*chunks)[1]->positions()[5] = 1.0f;
    EXPECT_EQ((*chunks)[1]->geometry.get(), own);
}

TEST_F(ExporterTest, WithoutChunksNothingHappens) {
    LogCapture log;
    int sent = 0;
    bridge::BridgeClient counting([&](std::string, bridge::Attachment) { ++sent; });
    Exporter exporter([] { return std::vector<ExportPart>{}; }, counting);
    QSignalSpy started(&exporter, &Exporter::started);
    QSignalSpy finished(&exporter, &Exporter::finished);
    QSignalSpy failures(&exporter, &Exporter::failed);
    exporter.exportTerrain();
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ExporterTest, CancelledDialogWritesNothingAndReportsNothing) {
    dialog->answer = std::nullopt;
    LogCapture log;
    Exporter exporter([this] { return parts; }, bridge->client());
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);
    EXPECT_FALSE(written);
    EXPECT_EQ(dialog->shown.size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(log.lines().empty());
}

struct FailureCase {
    const char* name;
    std::function<std::vector<ExportPart>()> parts;
    std::string logLine;
    ExportFailure step;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ExporterFailureTest : public ExporterTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExporterFailureTest, FailureIsLoggedAndNoticedWithoutADialog) {
    dialog->answer = dir.filePath("never.gltf");
    LogCapture log;
    Exporter exporter(GetParam().parts, bridge->client());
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
                        b->setAttribute("uv", std::vector<float>(9, 0.0f), 3);
                        return std::vector<ExportPart>{{stripGeometry(3, {0, 1, 2}), {}}, {b, {}}};
                    },
                    "error: Failed to export the scene: geometry 1: attribute \"uv\" has 3 "
                    "components per vertex, geometry 0's has 2",
                    ExportFailure::Export},
        FailureCase{"encoding",
                    [] {
                        return std::vector<ExportPart>{{stripGeometry(3, {}), {}}};
                    },
                    "error: Failed to save the file: the terrain has no triangles",
                    ExportFailure::Save}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExporterTest, FailedWriteIsLoggedAndNoticedAndKeepsThePreviousFile) {
    // A folder stands where the file would go: the rename over it fails after the contents
    // were streamed.
    const QString target = dir.filePath("taken.gltf");
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.gltf/inside"));
    dialog->answer = target;
    LogCapture log;
    Exporter exporter([this] { return parts; }, bridge->client());
    QSignalSpy failures(&exporter, &Exporter::failed);
    runExport(exporter);
    EXPECT_FALSE(written);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("error: Failed to save the file: "));
    EXPECT_TRUE(log.lines()[0].ends_with(", path: " + target.toStdString())) << log.lines()[0];
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).value<ExportFailure>(), ExportFailure::Save);
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
