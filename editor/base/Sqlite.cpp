/*
 * Wraps SQLite's C calls so that handles are released by destructors and failures become
 * SqliteError. A statement is prepared on a connection, then bound, stepped and read by column;
 * reset readies it for another round. Statement failures go through the connection's fail, which
 * reads the message SQLite keeps for the latest call, so no other call on that connection may come
 * in between.
 */
#include "editor/base/Sqlite.h"

#include <sqlite3.h>

namespace ridgemere {

namespace {

std::string utf8(const std::filesystem::path& path) {
    // SQLite expects UTF-8 file names on every platform, and u8string gives that whatever the
    // native encoding; its char8_t text is then copied into plain chars.
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, int flags) : file_(file) {
    const int opened = sqlite3_open_v2(utf8(file).c_str(), &db_, flags, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite usually leaves a handle even when opening fails, and the message belongs to it,
        // so it is copied before the close. The close must happen here: the destructor does not
        // run when a constructor throws.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(opened, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

void SqliteDatabase::fail(int code) const {
    throw SqliteError(code, sqlite3_errmsg(db_));
}

void SqliteDatabase::exec(const std::string& sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        // The error text is SQLite's allocation, so it is copied first and then released with
        // sqlite3_free, which accepts null.
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

void SqliteDatabase::execIgnoringFailure(const char* sql) noexcept {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void SqliteDatabase::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, const char* sql) : db_(db) {
    // Only the first statement in sql is compiled. On failure SQLite leaves stmt_ null, so
    // throwing from here leaks nothing.
    check(sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::check(int resultCode) const {
    if (resultCode != SQLITE_OK) {
        db_.fail(resultCode);
    }
}

SqliteStatement& SqliteStatement::bind(int parameter, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, parameter, static_cast<sqlite3_int64>(value)));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int parameter, double value) {
    check(sqlite3_bind_double(stmt_, parameter, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int parameter, std::string_view text) {
    check(sqlite3_bind_text64(stmt_, parameter, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int parameter, std::span<const std::byte> blob) {
    check(sqlite3_bind_blob64(stmt_, parameter, blob.data(), blob.size(), SQLITE_STATIC));
    return *this;
}

bool SqliteStatement::step() {
    // Success here is SQLITE_ROW or SQLITE_DONE, never SQLITE_OK, so check() cannot be used.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        db_.fail(rc);
    }
    return false;
}

void SqliteStatement::reset() {
    // The result is ignored because sqlite3_reset repeats the last step's error, already thrown by
    // step(). Resetting alone would keep the old bindings.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnType(int column) const {
    return sqlite3_column_type(stmt_, column);
}

std::int64_t SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::columnDouble(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string SqliteStatement::columnText(int column) const {
    // The text is fetched before its size, since fetching may convert the value and change its
    // byte count. SQL NULL comes back as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return std::string(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

std::vector<std::byte> SqliteStatement::columnBlob(int column) const {
    const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // SQLite returns null for a zero-length blob as well as for NULL; columnType tells them apart.
    return data != nullptr ? std::vector<std::byte>(data, data + size) : std::vector<std::byte>{};
}

}  // namespace ridgemere
