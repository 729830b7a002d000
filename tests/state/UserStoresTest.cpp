#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/document/EditorStores.h"
#include "tests/state/StateTestSupport.h"

namespace ridgemere {
namespace {

using testing::LogCapture;
using testing::RawDatabase;
using testing::RecordingStorage;
using testing::TemporaryFolder;

// The user's storage file; start() opens it and creates the stores, as a start of the editor.
class UserStores : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return folder.path() / "ridgemere" / "storage.sqlite3"; }
    void start() {
        stores.reset();
        recorder.reset();
        storage.reset();
        storage = SqliteStorage::open(file());
        recorder = std::make_unique<RecordingStorage>(*storage);
        stores = std::make_unique<Stores>(recorder.get());
    }
    std::optional<std::string> stored(std::string_view key) {
        return RawDatabase(file()).value(key);
    }
    void store(std::string_view key, std::string_view value) {
        std::filesystem::create_directories(file().parent_path());
        RawDatabase(file()).put(key, value);
    }

    TemporaryFolder folder;
    std::unique_ptr<SqliteStorage> storage;
    std::unique_ptr<RecordingStorage> recorder;
    std::unique_ptr<Stores> stores;
};

struct ChiselFitCase {
    const char* name;
    double chiselSize;
    double from;
    double to;
    double after;
};

// Any change of the terrain size (the size list, an opened project, an undo of a rebuild) keeps
// the chisel size the user set, unless it no longer fits the new terrain: then it is clamped,
// and written before the terrain size.
TEST_F(UserStores, TheChiselKeepsItsSizeThroughATerrainSizeChangeUnlessItNoLongerFits) {
    const ChiselFitCase cases[] = {
        {"larger terrain", 32, 512, 2560, 32},
        {"back to the default", 32, 2560, 512, 32},
        {"at the new maximum", 32, 512, 64, 32},
        {"above the new maximum", 256, 512, 64, 32},
        {"half the new terrain", 2560, 5120, 3072, 1536},
        {"smallest chisel", 1, 5120, 64, 1},
        {"largest chisel on the largest terrain", 2560, 5120, 153600, 2560},
    };
    for (const ChiselFitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path() / "ridgemere");
        start();
        stores->settings.set(&SettingsState::geometryGridSize, 32);
        stores->settings.set(&SettingsState::geometrySize, c.from);
        stores->sculpting.set(&SculptingState::chiselSize, c.chiselSize);
        recorder->writes.clear();

        stores->settings.set(&SettingsState::geometrySize, c.to);
        EXPECT_EQ(stores->sculpting.state().chiselSize, c.after);
        const std::vector<std::string> written =
            c.after == c.chiselSize ? std::vector<std::string>{"settings"}
                                    : std::vector<std::string>{"sculpting", "settings"};
        EXPECT_EQ(recorder->writes, written);
        start();
        EXPECT_EQ(stores->sculpting.state().chiselSize, c.after);
    }
    EXPECT_EQ(chiselSizeFitting(0.5, 512), 1);
}

// The heightmap height and the folder of each kind of file are the user's, kept across starts;
// nothing is written for them until the user changes one, and the export range is of one run.
TEST_F(UserStores, HeightmapHeightAndFileFoldersAreKeptAcrossStarts) {
    LogCapture log;
    start();
    EXPECT_EQ(stores->heightmap.state().heightmapHeight, 256);
    EXPECT_EQ(stores->folders.folder(FileKind::Project), "");
    EXPECT_EQ(stored("heightmap"), std::nullopt);
    EXPECT_EQ(stored("folders"), std::nullopt);

    const auto projects = folder.path() / "projects";
    const auto scenes = folder.path() / "scenes";
    std::filesystem::create_directories(projects);
    std::filesystem::create_directories(scenes);
    stores->heightmap.setHeightmapHeight(1999.6);
    recorder->writes.clear();
    stores->heightmap.setExportedRange(-1, 2);
    EXPECT_TRUE(recorder->writes.empty());
    stores->folders.rememberFile(FileKind::Project, (projects / "hills.ridgemere").string());
    stores->folders.rememberFile(FileKind::GltfImport, (scenes / "tree.glb").string());
    stores->folders.rememberFile(FileKind::GltfExport, "relative/terrain.gltf");  // not kept
    EXPECT_EQ(stored("heightmap"), R"({"state":{"heightmapHeight":2000},"version":0})");

    start();
    EXPECT_EQ(stores->heightmap.state().heightmapHeight, 2000);
    EXPECT_FALSE(stores->heightmap.state().hasExportedRange);
    EXPECT_EQ(stores->folders.folder(FileKind::Project), projects.string());
    EXPECT_EQ(stores->folders.folder(FileKind::GltfImport), scenes.string());
    EXPECT_EQ(stores->folders.folder(FileKind::GltfExport), "");
    EXPECT_EQ(stores->folders.folder(FileKind::Heightmap), "");
    // A folder that is gone opens nowhere in particular.
    std::filesystem::remove_all(scenes);
    EXPECT_EQ(stores->folders.folder(FileKind::GltfImport), "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

struct StoredCase {
    const char* name;
    const char* key;
    const char* text;
    double height;
    const char* projectFolder;
    std::size_t warnings;
};

// Stored values the editor cannot use fall back with a warning; the rest of the record stays.
TEST_F(UserStores, UnusableStoredValuesFallBack) {
    const StoredCase cases[] = {
        {"height above the range", "heightmap", R"({"state":{"heightmapHeight":99999}})", 5120, "",
         1},
        {"height between metres", "heightmap", R"({"state":{"heightmapHeight":12.7}})", 13, "", 0},
        {"height not a number", "heightmap", R"({"state":{"heightmapHeight":"high"}})", 256, "", 1},
        {"relative folder", "folders", R"({"state":{"project":"projects","heightmap":"/"}})", 256,
         "", 1},
        {"absolute folder", "folders", R"({"state":{"project":"/"}})", 256, "/", 0},
        {"not JSON", "folders", "{", 256, "", 1},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        stores.reset();
        std::filesystem::remove_all(folder.path() / "ridgemere");
        store(c.key, c.text);
        LogCapture log;
        start();
        EXPECT_EQ(stores->heightmap.state().heightmapHeight, c.height);
        EXPECT_EQ(stores->folders.folder(FileKind::Project), c.projectFolder);
        EXPECT_EQ(log.lines().size(), c.warnings) << log.joined();
        EXPECT_EQ(stored(c.key), c.text) << "nothing written until the user changes a value";
    }
}

}  // namespace
}  // namespace ridgemere
