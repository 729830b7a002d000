#include "editor/state/KeyValueStorage.h"

#include <cstdlib>
#include <system_error>

#include <sqlite3.h>

#include "editor/base/Log.h"
#include "editor/base/Sqlite.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace ridgemere {
namespace {

std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path userDataFolder() {
#ifdef _WIN32
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) {
        return std::filesystem::path(local);
    }
    throw StorageError("No per-user data folder: %LOCALAPPDATA% is not set");
#else
    // Relative values are invalid by the XDG rules and would depend on the working folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        std::filesystem::path path(xdg);
        if (path.is_absolute()) {
            return path;
        }
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* entry = getpwuid(getuid())) {
            home = entry->pw_dir;
        }
    }
    if (!home || !*home) {
        throw StorageError("No per-user data folder: neither XDG_DATA_HOME nor HOME is set");
    }
    return std::filesystem::path(home) / ".local" / "share";
#endif
}

// Runs a database call, naming the file, what was done and SQLite's cause when it fails.
template <typename Call>
auto guarded(const std::filesystem::path& file, const std::string& what, Call&& call) {
    try {
        return call();
    } catch (const SqliteError& failure) {
        throw StorageError("Storage " + utf8(file) + ": " + what + ": " + failure.what());
    }
}

}  // namespace

std::filesystem::path defaultStoragePath() {
    return userDataFolder() / "ridgemere" / "storage.sqlite3";
}

std::unique_ptr<SqliteStorage> SqliteStorage::open(const std::filesystem::path& file,
                                                   std::chrono::milliseconds busyTimeout) {
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            throw StorageError("Cannot create the folder of the storage " + utf8(file) + ": " +
                               error.message());
        }
    }
    std::unique_ptr<SqliteDatabase> db;
    try {
        db = std::make_unique<SqliteDatabase>(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } catch (const SqliteError& failure) {
        throw StorageError("Storage " + utf8(file) + ": cannot open the file: " + failure.what());
    }
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage(std::move(db)));
    // Two editors on one file wait for each other's short writes instead of failing.
    storage->db_->setBusyTimeout(busyTimeout);
    // WAL with FULL sync: a write that has returned survives a crash or power loss, at one
    // sync per write. This is also the first access, so a file that is no database fails here.
    guarded(file, "cannot prepare the table kv", [&] {
        storage->db_->exec(
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);");
    });
    return storage;
}

SqliteStorage::SqliteStorage(std::unique_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

SqliteStorage::~SqliteStorage() = default;

const std::filesystem::path& SqliteStorage::file() const {
    return db_->file();
}

std::optional<std::string> SqliteStorage::read(std::string_view key) {
    return guarded(file(), "cannot read \"" + std::string(key) + "\"",
                   [&]() -> std::optional<std::string> {
                       SqliteStatement statement(*db_, "SELECT value FROM kv WHERE key = ?1");
                       if (!statement.bind(1, key).step()) {
                           return std::nullopt;
                       }
                       return statement.columnText(0);
                   });
}

void SqliteStorage::write(std::string_view key, std::string_view value) {
    guarded(file(), "cannot write \"" + std::string(key) + "\"", [&] {
        SqliteStatement statement(*db_, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)");
        statement.bind(1, key).bind(2, value).step();
    });
}

std::unique_ptr<KeyValueStorage> openUserStorage() {
    try {
        return SqliteStorage::open(defaultStoragePath());
    } catch (const StorageError& error) {
        logError(std::string(error.what()) + "; settings are kept in memory for this run only");
        return nullptr;
    }
}

}  // namespace ridgemere
