/*
 * Checks the storage at its edges: files that cannot be opened, no storage at all, failing reads
 * and writes, two connections on one file, and the choice of the file's path. Failures are
 * provoked with real files and real locks, apart from the failing read, which the recorder
 * simulates. The tests then compare three things: the state in memory, the text in the file and
 * the logged lines. The path tests change environment variables of the whole process and put them
 * back at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "editor/document/EditorStores.h"
#include "tests/state/StorageFixture.h"

namespace ridgemere {
namespace {

using testing::defaultSculpting;
using testing::defaultSettings;
using testing::LogCapture;
using testing::RawDatabase;
using testing::RecordingStorage;
using testing::StorageFixture;
using testing::TemporaryFolder;
using testing::withSetting;

TEST(UnavailableStorage, OpeningFailsWithTheCause) {
    TemporaryFolder folder;
    const auto directory = folder.path() / "is-a-directory";
    std::filesystem::create_directories(directory);
    const auto notDatabase = folder.path() / "not-a-database";
    // 4096 bytes that do not begin with SQLite's file header, so SQLite rejects the content
    // although the file itself can be opened.
    const std::string garbage(4096, '\x5a');
    { std::ofstream(notDatabase, std::ios::binary) << garbage; }
    // The parent of this path is a regular file, so the folder for the storage can neither exist
    // nor be created.
    const auto blockedFolder = folder.path() / "file-in-the-way" / "storage.sqlite3";
    { std::ofstream(folder.path() / "file-in-the-way") << "x"; }

    for (const auto& path : {directory, notDatabase, blockedFolder}) {
        SCOPED_TRACE(path.string());
        try {
            SqliteStorage::open(path);
            // Reached only when open returns without throwing.
            ADD_FAILURE() << "opened";
        } catch (const StorageError& error) {
            // The message has to name the path, so that a user can tell which file is meant.
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                << error.what();
        }
    }
    // The file that is no database is left as it was.
    std::ifstream in(notDatabase, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST(UnavailableStorage, StoresWorkInMemoryAndWarnOnEverySet) {
    LogCapture log;
    // A null storage is allowed: the stores then live in memory alone. Creating them logs nothing;
    // the warnings come with the sets.
    Stores stores(nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});

    std::vector<double> told;
    const auto subscription = stores.settings.subscribe(
        [&](const SettingsState& now, const SettingsState&) { told.push_back(now.sunHeight); });
    stores.settings.set(&SettingsState::sunHeight, 200);
    stores.settings.set(&SettingsState::sunHeight, 200);
    stores.sculpting.set(&SculptingState::xAxis, true);
    stores.scene.set(&SceneState::materialType, MaterialType::Matcap);
    stores.panel.set(&PanelState::panel, PanelId::Scene);

    EXPECT_EQ(stores.settings.state().sunHeight, 200);
    // The second set repeats the value 200 and still tells the subscriber.
    EXPECT_EQ(told, (std::vector<double>{200, 200}));
    EXPECT_TRUE(stores.sculpting.state().xAxis);
    // Four sets of persisted stores give four warnings, the repeated one included. The panel is
    // not persisted, so its set adds none.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  R"(warning: Unable to update item "settings": the storage is currently )"
                  "unavailable",
                  R"(warning: Unable to update item "settings": the storage is currently )"
                  "unavailable",
                  R"(warning: Unable to update item "sculpting": the storage is currently )"
                  "unavailable",
                  R"(warning: Unable to update item "scene": the storage is currently )"
                  "unavailable",
              }));
}

TEST_F(StorageFixture, UnreadableRecordIsNeverOverwritten) {
    store("settings", withSetting(R"("language":"en")", R"("language":"fi")"));
    storage = SqliteStorage::open(file());
    // Built by hand instead of with start(), because failReads must be on before the stores are
    // created and read their records.
    recorder = std::make_unique<RecordingStorage>(*storage);
    recorder->failReads = true;
    LogCapture log;
    stores = std::make_unique<Stores>(recorder.get());
    stores->settings.set(&SettingsState::skybox, false);

    // Neither the start nor the later set may write here. The stores could not see what the file
    // holds, so writing defaults would destroy the user's record, here the one with "fi".
    EXPECT_EQ(recorder->writes, std::vector<std::string>{});
    EXPECT_EQ(stored("settings"), withSetting(R"("language":"en")", R"("language":"fi")"));
    // The change still counts in memory, though it never reaches the file.
    EXPECT_FALSE(stores->settings.state().skybox);
    ASSERT_GE(log.lines().size(), 3u);
    EXPECT_NE(log.lines()[0].find("error: disk I/O error; \"settings\" is kept in memory"),
              std::string::npos)
        << log.joined();
}

TEST_F(StorageFixture, FailedWriteKeepsTheChangeAndIsNotRetried) {
    std::filesystem::create_directories(file().parent_path());
    // A short busy timeout keeps the test quick: the set below gives up after about 50 ms instead
    // of waiting for the lock to end.
    storage = SqliteStorage::open(file(), std::chrono::milliseconds(50));
    recorder = std::make_unique<RecordingStorage>(*storage);
    stores = std::make_unique<Stores>(recorder.get());
    // Drops the default records written at the start, so that the list shows just the sets that
    // follow.
    recorder->writes.clear();

    LogCapture log;
    {
        // Another program holds the write lock for longer than the busy timeout.
        RawDatabase other(file());
        // Takes the lock at once, not at the first statement, so the set below is sure to meet it.
        other.exec("BEGIN EXCLUSIVE");
        stores->sculpting.set(&SculptingState::chiselSize, 64);
        EXPECT_EQ(stores->sculpting.state().chiselSize, 64);
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        EXPECT_EQ(log.lines()[0].rfind(R"(error: Failed to store "sculpting": Storage )", 0), 0u)
            << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("locked"), std::string::npos) << log.lines()[0];
        other.exec("COMMIT");
    }
    // One entry means one attempt. The recorder notes a key before passing the write on, so a
    // retry would show up as a second "sculpting", even if it failed as well.
    EXPECT_EQ(recorder->writes, std::vector<std::string>{"sculpting"});
    EXPECT_EQ(stored("sculpting"), defaultSculpting);

    // The next set writes the whole record, the earlier change included.
    stores->sculpting.set(&SculptingState::yAxis, true);
    // chiselSize is 64 here although this set touched just yAxis: the record is written from
    // memory, where the failed change was kept.
    EXPECT_EQ(stored("sculpting"),
              R"({"state":{"chiselEffect":"rise","chiselSize":64,"chiselHardness":0.25,)"
              R"("chiselStrength":0.5,"xAxis":false,"yAxis":true,"zAxis":true},"version":0})");
}

TEST_F(StorageFixture, TwoEditorsOnOneFileWaitForEachOther) {
    std::filesystem::create_directories(file().parent_path());
    auto first = SqliteStorage::open(file());
    auto second = SqliteStorage::open(file());
    RawDatabase other(file());
    // Claims the write lock right away, so the write below has to wait for the COMMIT.
    other.exec("BEGIN IMMEDIATE");
    // The connection is handed to this thread for the COMMIT; the main thread leaves it alone from
    // here on.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.exec("COMMIT");
    });
    // Blocked until the other transaction ends, well within the busy timeout.
    EXPECT_NO_THROW(second->write("settings", "second"));
    // Joined before the loop, so the other transaction is over and the thread no longer uses
    // locals of this test.
    release.join();
    // The connections take turns for 50 rounds, each writing its own key. Reading crosswise
    // afterwards shows that each sees the other's last write, number 49.
    for (int i = 0; i < 50; ++i) {
        first->write("settings", "first " + std::to_string(i));
        second->write("sculpting", "second " + std::to_string(i));
    }
    EXPECT_EQ(first->read("sculpting"), "second 49");
    EXPECT_EQ(second->read("settings"), "first 49");
    EXPECT_EQ(stored("settings"), "first 49");
}

TEST(StoragePath, FollowsTheUsersDataFolder) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"/data/user", "/home/u", "/data/user/ridgemere/storage.sqlite3"},
        {nullptr, "/home/u", "/home/u/.local/share/ridgemere/storage.sqlite3"},
        {"", "/home/u", "/home/u/.local/share/ridgemere/storage.sqlite3"},
        // A relative XDG_DATA_HOME is invalid and would depend on the working folder.
        {"relative/data", "/home/u", "/home/u/.local/share/ridgemere/storage.sqlite3"},
    };
    // Copies the value, since the pointer from getenv may become invalid once setenv changes the
    // variable. An unset variable gives nullopt, which stays distinct from an empty one.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto xdgBefore = saved("XDG_DATA_HOME");
    const auto homeBefore = saved("HOME");
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    };
    for (const auto& c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(defaultStoragePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // The environment belongs to the process, so later tests would otherwise see the values of the
    // last case.
    restore("XDG_DATA_HOME", xdgBefore);
    restore("HOME", homeBefore);
}

TEST(StoragePath, UserStorageIsCreatedUnderXdgDataHome) {
    TemporaryFolder folder;
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    {
        // The inner block closes the stores and the storage before the file is opened directly.
        // Creating the stores is enough to write the default records.
        auto storage = openUserStorage();
        ASSERT_NE(storage, nullptr);
        Stores stores(storage.get());
    }
    saved ? setenv("XDG_DATA_HOME", saved->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    RawDatabase raw(folder.path() / "ridgemere" / "storage.sqlite3");
    EXPECT_EQ(raw.value("settings"), defaultSettings);
}

}  // namespace
}  // namespace ridgemere
