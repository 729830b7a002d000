/*
 * Runs the editor's stores against a real SQLite file in a scratch folder. A test may seed records
 * first, then starts the stores, changes them and reads the file back over a separate connection.
 * The default records are exact texts, so member order and number format count in comparisons.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/document/EditorStores.h"
#include "tests/state/StateTestSupport.h"

namespace ridgemere::testing {

inline const std::string defaultSettings =
    R"({"state":{"language":"en","renderScale":1,"toneMappingExposure":1.2,"skybox":true,)"
    R"("sunIntensity":1,"sunHeight":128,"ctrlToApply":false,"flatShading":false,)"
    R"("wireframe":false,"geometrySize":512,"geometryGridSize":4},"version":0})";
inline const std::string defaultBrush = R"({"state":{"softEdge":false},"version":0})";
inline const std::string defaultSculpting =
    R"({"state":{"chiselEffect":"rise","chiselSize":32,"chiselHardness":0.25,)"
    R"("chiselStrength":0.5,"xAxis":false,"yAxis":false,"zAxis":true},"version":0})";
inline const std::string defaultScene =
    R"({"state":{"materialType":"environment",)"
    R"("geometryMaterialImage":"/assets/6D3B1C_895638_502A0D_844C31-512px-CK0wnw5p.png"},)"
    R"("version":0})";

// The default settings record with one member's text replaced, e.g. withSetting(
// R"("language":"en")", R"("language":"fi")").
inline std::string withSetting(const std::string& from, const std::string& to) {
    std::string text = defaultSettings;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A text that is not found fails the test but leaves the record unchanged.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A real storage file in a temporary folder, laid out as in the user's data folder.
class StorageFixture : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return folder.path() / "ridgemere" / "storage.sqlite3"; }

    // Opens (or reopens, as a restart does) the storage and creates the six stores.
    void start() {
        // Torn down from the user to the used: the stores hold a pointer to the recorder, which
        // holds a reference to the storage.
        stores.reset();
        recorder.reset();
        storage.reset();
        storage = SqliteStorage::open(file());
        recorder = std::make_unique<RecordingStorage>(*storage);
        stores = std::make_unique<Stores>(recorder.get());
    }

    std::optional<std::string> stored(std::string_view key) {
        // The connection lasts for this one call, so it holds no lock afterwards.
        return RawDatabase(file()).value(key);
    }
    void store(std::string_view key, std::string_view value) {
        // SQLite creates a missing file but not its folders.
        std::filesystem::create_directories(file().parent_path());
        RawDatabase(file()).put(key, value);
    }

    // Declared first and so destroyed last, after the storage has closed its file.
    TemporaryFolder folder;
    std::unique_ptr<SqliteStorage> storage;
    std::unique_ptr<RecordingStorage> recorder;
    std::unique_ptr<Stores> stores;
};

}  // namespace ridgemere::testing
