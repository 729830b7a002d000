/*
 * Gives the storage tests a scratch folder, a direct SQLite connection and a storage wrapper that
 * notes what is written. The editor's storage and a raw connection can work on the same file, so a
 * test can seed records before a start and compare the file with the editor's memory afterwards.
 * Both sides must agree on the table kv, whose layout is spelled out again here. Cleanup is tied
 * to object lifetimes, so declare the folder before whatever opens files in it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "editor/state/KeyValueStorage.h"
#include "tests/support/LogCapture.h"

namespace ridgemere::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ridgemere-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the buffer must be writable and holds
        // the real folder name afterwards.
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // Owner rights are added back first, since a test may have taken them away and the folder
        // could then not be emptied. Errors go into a code because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Reads and writes the storage file directly, the way another tool would, independent of the
// editor's own storage class.
class RawDatabase {
  public:
    explicit RawDatabase(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + file.string());
        }
        // Waits up to 5 seconds for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string error = message ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + error);
        }
    }

    // Gives nullopt when the table has no row for the key. A missing table is an error instead: no
    // statement is prepared, the step yields neither a row nor the end, and the method throws.
    std::optional<std::string> value(std::string_view key) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::optional<std::string> result;
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            result = std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
        }
        // The step's code was saved above, so the statement can be released before the throw and
        // no path leaks it.
        sqlite3_finalize(statement);
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            throw std::runtime_error("cannot read " + std::string(key));
        }
        return result;
    }

    void put(std::string_view key, std::string_view value) {
        // Lets a test seed a file that the editor has not opened yet.
        exec("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1,
                           &statement, nullptr);
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        const int step = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) {
            throw std::runtime_error("cannot write " + std::string(key));
        }
    }

  private:
    sqlite3* db_ = nullptr;
};

// Passes everything on to a real storage and records the keys written, in order. A read or
// write can be made to fail as a full disk or a damaged file would.
class RecordingStorage : public KeyValueStorage {
  public:
    explicit RecordingStorage(KeyValueStorage& inner) : inner_(inner) {}

    std::optional<std::string> read(std::string_view key) override {
        if (failReads) {
            throw StorageError("disk I/O error");
        }
        return inner_.read(key);
    }
    void write(std::string_view key, std::string_view value) override {
        // Noted before the write is passed on, so a write that throws is listed too.
        writes.emplace_back(key);
        inner_.write(key, value);
    }

    bool failReads = false;
    std::vector<std::string> writes;

  private:
    // Not owned: the real storage must outlive this wrapper.
    KeyValueStorage& inner_;
};

}  // namespace ridgemere::testing
