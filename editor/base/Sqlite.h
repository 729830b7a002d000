#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ridgemere {

// A failed SQLite call: the message is SQLite's own, the code its extended result code.
class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // The primary result code (SQLITE_CORRUPT, SQLITE_NOTADB, ...).
    int primaryCode() const { return code_ & 0xff; }

  private:
    int code_;
};

// One open database connection with extended result codes. Throws SqliteError.
class SqliteDatabase {
  public:
    // flags as sqlite3_open_v2's (SQLITE_OPEN_READONLY, ...).
    SqliteDatabase(const std::filesystem::path& file, int flags);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const std::filesystem::path& file() const { return file_; }
    sqlite3* handle() const { return db_; }

    void exec(const std::string& sql);
    // For what runs while another failure is already on its way (a ROLLBACK).
    void execIgnoringFailure(const char* sql) noexcept;
    // Waits this long for another connection's write instead of failing at once.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    [[noreturn]] void fail(int code) const;

  private:
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

// One prepared statement of a database that outlives it. Columns count from 0 and bound
// parameters from 1, as SQLite's. Throws SqliteError.
class SqliteStatement {
  public:
    SqliteStatement(SqliteDatabase& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int parameter, std::int64_t value);
    SqliteStatement& bind(int parameter, double value);
    // Copies the text.
    SqliteStatement& bind(int parameter, std::string_view text);
    // Does not copy: the bytes must stay until the statement is stepped or reset.
    SqliteStatement& bindBlob(int parameter, std::span<const std::byte> blob);

    // True while a row is there.
    bool step();
    // Ready to run again, with no parameters bound.
    void reset();

    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    std::int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    std::vector<std::byte> columnBlob(int column) const;

  private:
    void check(int resultCode) const;

    SqliteDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace ridgemere
