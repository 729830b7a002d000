/*
 * Exercises the zstd and SQLite wrappers, both on round trips and on how they report bad input.
 * The zstd tests pack a known byte pattern and unpack it into a buffer of a stated size, expecting
 * an exception when the frame does not fit. The SQLite tests work on a temporary file that the
 * fixture names and removes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "editor/base/Sqlite.h"
#include "editor/base/Zstd.h"

namespace ridgemere {
namespace {

// The pattern repeats every 251 bytes, so it compresses well. Since 251 is not a power of two,
// blocks shifted by such a size would not match.
std::vector<std::byte> countingBytes(std::size_t count) {
    std::vector<std::byte> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::byte>(i % 251);
    }
    return bytes;
}

TEST(Zstd, UnpacksWhatItPackedExactly) {
    const auto raw = countingBytes(100000);
    const auto packed = zstdPack(raw, 3);
    EXPECT_LT(packed.size(), raw.size());
    // The caller sizes the output before unpacking, so the original size has to be known
    // beforehand.
    std::vector<std::byte> out(raw.size());
    zstdUnpack(packed, out);
    EXPECT_EQ(out, raw);
}

TEST(Zstd, RefusesFramesThatDoNotFitTheirPlace) {
    const auto packed = zstdPack(countingBytes(4096), 3);
    // The first half keeps the frame's header, so this case fails on missing data and not on the
    // stated size.
    std::vector<std::byte> truncated(packed.begin(), packed.begin() + packed.size() / 2);
    std::vector<std::byte> damaged = packed;
    damaged[0] = std::byte{0};  // the frame's magic number
    const struct {
        const char* name;
        std::vector<std::byte> packed;
        std::size_t room;
        const char* says;
    } cases[] = {
        {"states another size", packed, 2048, "is 4096 bytes, not 2048"},
        {"cut short", truncated, 4096, "is not 4096 bytes"},
        {"not a frame", damaged, 4096, "is damaged"},
        {"empty", {}, 4096, "is damaged"},
    };
    for (const auto& c : cases) {
        std::vector<std::byte> out(c.room);
        try {
            zstdUnpack(c.packed, out);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

class SqliteTest : public testing::Test {
  protected:
    // The database objects are locals of the test body and are therefore closed before this runs.
    // Removing a file that does not exist is not an error.
    void TearDown() override { std::filesystem::remove(file_); }
    const std::filesystem::path file_ =
        std::filesystem::temp_directory_path() /
        ("ridgemere-sqlite-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
};

TEST_F(SqliteTest, BindsAndReadsBackEveryColumnType) {
    SqliteDatabase db(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB)");
    const std::vector<std::byte> blob = countingBytes(300);
    SqliteStatement insert(db, "INSERT INTO t VALUES (?, ?, ?, ?)");
    // 1 << 40 does not fit in 32 bits and the text holds a NUL, so truncation of either would
    // show. Parameters count from 1, columns below from 0.
    insert.bind(1, std::int64_t{1} << 40).bind(2, 2.5).bind(3, std::string_view("h\0i", 3));
    insert.bindBlob(4, blob).step();

    SqliteStatement select(db, "SELECT i, r, s, b FROM t");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt(0), std::int64_t{1} << 40);
    EXPECT_EQ(select.columnDouble(1), 2.5);
    EXPECT_EQ(select.columnText(2), std::string("h\0i", 3));
    EXPECT_EQ(select.columnType(3), SQLITE_BLOB);
    EXPECT_EQ(select.columnBlob(3), blob);
    EXPECT_FALSE(select.step());
}

TEST_F(SqliteTest, FailuresCarrySqlitesCodeAndCause) {
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // SQLite opens the file.
        std::ofstream(file_) << "this is no database, only text long enough to be read as a "
                                "header and refused by the library for what it is";
    }
    // SQLite reads the header only when it first needs the contents, so opening succeeds and the
    // error comes from the statement.
    SqliteDatabase db(file_, SQLITE_OPEN_READWRITE);
    try {
        SqliteStatement(db, "SELECT 1 FROM sqlite_schema").step();
        FAIL() << "read a text file as a database";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_NOTADB);
        EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos)
            << error.what();
    }
    // SQLite does not create folders, so here the constructor itself has to throw.
    EXPECT_THROW(
        SqliteDatabase(file_.parent_path() / "no-such-folder" / "x.db", SQLITE_OPEN_READWRITE),
        SqliteError);
}

}  // namespace
}  // namespace ridgemere
