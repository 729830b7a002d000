#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ridgemere {

class SqliteDatabase;

// A storage operation that failed; the message names the file and the cause.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Per-user key-value texts that outlive the program.
class KeyValueStorage {
  public:
    virtual ~KeyValueStorage() = default;
    // The text under the key, or nothing when there is none. Throws StorageError.
    virtual std::optional<std::string> read(std::string_view key) = 0;
    // Replaces the text under the key; durable once it returns. Throws StorageError.
    virtual void write(std::string_view key, std::string_view value) = 0;
};

// "<data dir>/ridgemere/storage.sqlite3": the data dir is $XDG_DATA_HOME (when absolute),
// else ~/.local/share; %LOCALAPPDATA% on Windows. Throws StorageError when there is no such
// folder to be found.
std::filesystem::path defaultStoragePath();

// SQLite file with the table kv(key TEXT PRIMARY KEY, value TEXT NOT NULL). Every write is its
// own fully synced transaction; several processes may use the same file at once.
class SqliteStorage : public KeyValueStorage {
  public:
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Creates the folder, the file and the table as needed. Throws StorageError when the file
    // cannot be opened or is not a usable database.
    static std::unique_ptr<SqliteStorage> open(
        const std::filesystem::path& file,
        std::chrono::milliseconds busyTimeout = defaultBusyTimeout);

    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    std::optional<std::string> read(std::string_view key) override;
    void write(std::string_view key, std::string_view value) override;

    const std::filesystem::path& file() const;

  private:
    explicit SqliteStorage(std::unique_ptr<SqliteDatabase> db);

    std::unique_ptr<SqliteDatabase> db_;
};

// Opens the user's storage at defaultStoragePath(); on failure logs an error with the cause and
// returns nullptr, so that the stores work in memory only.
std::unique_ptr<KeyValueStorage> openUserStorage();

}  // namespace ridgemere
