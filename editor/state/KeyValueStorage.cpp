#include "editor/state/KeyValueStorage.h"

#include <cstdlib>
#include <system_error>

#include <sqlite3.h>

#include "editor/base/Log.h"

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

// Finalises a statement however the function leaves.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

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
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(utf8(file).c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // From here on the object owns the handle, also when opening failed.
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db, file));
    if (opened != SQLITE_OK) {
        storage->fail("cannot open the file");
    }
    sqlite3_extended_result_codes(db, 1);
    // Two editors on one file wait for each other's short writes instead of failing.
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    // WAL with FULL sync: a write that has returned survives a crash or power loss, at one
    // sync per write. This is also the first access, so a file that is no database fails here.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        storage->fail("cannot prepare the table kv");
    }
    return storage;
}

SqliteStorage::SqliteStorage(sqlite3* db, std::filesystem::path file)
    : db_(db), file_(std::move(file)) {}

SqliteStorage::~SqliteStorage() {
    sqlite3_close_v2(db_);
}

void SqliteStorage::fail(const std::string& what) const {
    const char* cause = db_ ? sqlite3_errmsg(db_) : "out of memory";
    throw StorageError("Storage " + utf8(file_) + ": " + what + ": " + cause);
}

std::optional<std::string> SqliteStorage::read(std::string_view key) {
    Statement statement;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &statement.handle,
                           nullptr) != SQLITE_OK ||
        sqlite3_bind_text(statement.handle, 1, key.data(), static_cast<int>(key.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail("cannot read \"" + std::string(key) + "\"");
    }
    switch (sqlite3_step(statement.handle)) {
        case SQLITE_ROW: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement.handle, 0));
            const int size = sqlite3_column_bytes(statement.handle, 0);
            return std::string(text ? text : "", static_cast<std::size_t>(size));
        }
        case SQLITE_DONE:
            return std::nullopt;
        default:
            fail("cannot read \"" + std::string(key) + "\"");
    }
}

void SqliteStorage::write(std::string_view key, std::string_view value) {
    Statement statement;
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1,
                           &statement.handle, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(statement.handle, 1, key.data(), static_cast<int>(key.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_text(statement.handle, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(statement.handle) != SQLITE_DONE) {
        fail("cannot write \"" + std::string(key) + "\"");
    }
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
