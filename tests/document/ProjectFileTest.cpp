/*
 * Checks that a project file gives back the saved terrain exactly, that a failed save leaves the
 * earlier file usable, and that a spoiled file is refused with the right problem. Saving goes from
 * chunks through snapshotChunks() to writeProject() for a whole file or updateProject() for chosen
 * chunks, and readProject() builds new chunks from the result. The refusal tests begin with a
 * valid project and change it directly through SQLite, Zstandard or the file system, so that each
 * case has one known defect.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <zstd.h>

#include <fstream>
#include <functional>
#include <limits>
#include <numeric>

#include "editor/document/ProjectFile.h"
#include "tests/document/DocumentTestSupport.h"

namespace ridgemere {
namespace {

using testing::flatTerrain;
using testing::sculptLine;
using testing::surfaces;
using testing::TemporaryFolder;
using Problem = ProjectError::Problem;

constexpr TerrainShape kShape{1024.0, 4.0};  // 2 × 2 chunks

// The chunk list for a complete save: 0, 1, 2 and 3 for the terrain used here.
std::vector<std::size_t> allChunks(const ChunkList& chunks) {
    std::vector<std::size_t> all(chunks.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

ChunkList sculptedTerrain() {
    ChunkList chunks = flatTerrain(kShape.size, kShape.grid);
    Sculptor sculptor;
    // Passes through the origin, where the four chunks meet, so the terrain is not just flat
    // ground.
    sculptLine(sculptor, chunks, {-50.0, -50.0}, {50.0, 50.0}, 10);
    return chunks;
}

// A failed ASSERT leaves only this function, not the test that called it, although the test is
// still marked as failed.
void execute(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied because SQLite's own buffer is freed next. The check waits until the
    // database is closed, so a failing statement does not leave it open.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Replaces one array of chunk 0 with the given values, packed as the editor packs them.
template <typename T>
void replaceArray(const std::filesystem::path& file, const char* column, std::vector<T> values) {
    // The bound is the largest size the packed data can reach, so compression cannot run out of
    // room. The resize afterwards cuts the buffer to the bytes really written.
    std::vector<char> packed(ZSTD_compressBound(values.size() * sizeof(T)));
    packed.resize(
        ZSTD_compress(packed.data(), packed.size(), values.data(), values.size() * sizeof(T), 1));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // A column name cannot be bound as a parameter, so it goes into the text, while the array
    // itself is bound.
    const std::string sql = std::string("UPDATE chunk SET ") + column + " = ? WHERE idx = 0";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the statement does not
    // depend on the buffer.
    sqlite3_bind_blob(stmt, 1, packed.data(), int(packed.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(ProjectFile, GivesBackTheSavedTerrainExactly) {
    TemporaryFolder folder;
    const auto file = folder / "hills.ridgemere";
    const ChunkList chunks = sculptedTerrain();
    writeProject(file, snapshotChunks(kShape, chunks, allChunks(chunks)));
    // The file is written under this name first and must not be left behind once the save is done.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));

    const auto loaded = readProject(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->shape, kShape);
    EXPECT_EQ(surfaces(loaded->chunks), surfaces(chunks));
}

TEST(ProjectFile, AnUpdateRewritesOnlyTheChunksItIsGiven) {
    TemporaryFolder folder;
    const auto file = folder / "hills.ridgemere";
    ChunkList chunks = flatTerrain(kShape.size, kShape.grid);
    writeProject(file, snapshotChunks(kShape, chunks, allChunks(chunks)));

    Sculptor sculptor;
    sculptLine(sculptor, chunks, {-300.0, -300.0}, {-250.0, -300.0}, 5);  // chunk 0 only
    sculptLine(sculptor, chunks, {300.0, 300.0}, {250.0, 300.0}, 5);      // chunk 3 only
    // Chunk 3 has changed too, but is left out of the snapshot on purpose.
    updateProject(file, snapshotChunks(kShape, chunks, {0}));

    const auto loaded = readProject(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(surfaces(loaded->chunks)[0], surfaces(chunks)[0]);
    // The file still has the flat chunk 3 of the first save, which shows that the update wrote
    // nothing beyond its list.
    EXPECT_EQ(surfaces(loaded->chunks)[3], surfaces(flatTerrain(kShape.size, kShape.grid))[3]);
}

TEST(ProjectFile, AFailedSaveLeavesThePreviousFileWhole) {
    TemporaryFolder folder;
    const auto file = folder / "hills.ridgemere";
    const ChunkList chunks = sculptedTerrain();
    writeProject(file, snapshotChunks(kShape, chunks, allChunks(chunks)));

    // Another shape cannot be written into it chunk by chunk.
    const ChunkList other = flatTerrain(512.0, 4.0);
    try {
        // The file holds a terrain of 1024 and the snapshot one of 512, so chunk 0 would cover
        // different ground in each.
        updateProject(file, snapshotChunks({512.0, 4.0}, other, {0}));
        FAIL() << "no error";
    } catch (const ProjectError& error) {
        EXPECT_EQ(error.problem(), Problem::BadTerrain);
    }
    // A folder cannot be replaced by a file.
    std::filesystem::create_directory(folder / "taken.ridgemere");
    // An empty folder could still be removed to make way for the file, but one with something in
    // it cannot.
    std::filesystem::create_directory(folder / "taken.ridgemere" / "inside");
    EXPECT_THROW(
        writeProject(folder / "taken.ridgemere", snapshotChunks(kShape, chunks, allChunks(chunks))),
        ProjectError);
    // A failed save has to clean up its partly written file as well.
    EXPECT_FALSE(std::filesystem::exists(folder / "taken.ridgemere.saving"));

    const auto loaded = readProject(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(surfaces(loaded->chunks), surfaces(chunks));
}

TEST(ProjectFile, AFileWrittenByAnotherToolFromTheFormatAloneReads) {
    // The fuzzer's seed, made by tests/document/tools/make_seed.py.
    const auto loaded =
        readProject(std::filesystem::path(RIDGEMERE_TEST_DATA_DIR) / "seed.ridgemere");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->shape, (TerrainShape{2.0, 1.0}));
    // 2 / 1 is two cells a side, so the whole terrain is one chunk of 3 × 3 vertices.
    EXPECT_EQ(surfaces(loaded->chunks), surfaces(flatTerrain(2.0, 1.0)));
}

struct BadFile {
    // Used as the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;  // applied to a valid project
    Problem problem;
};

// Runs once for each BadFile in the list at the end.
class BadProjectFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadProjectFile, IsRefusedNamingTheFileAndTheProblem) {
    TemporaryFolder folder;
    const auto file = folder / "bad.ridgemere";
    const ChunkList chunks = flatTerrain(kShape.size, kShape.grid);
    // The project is complete and valid up to here, so a refusal can only come from what spoil()
    // does.
    writeProject(file, snapshotChunks(kShape, chunks, allChunks(chunks)));
    GetParam().spoil(file);
    try {
        readProject(file);
        FAIL() << "read without an error";
    } catch (const ProjectError& error) {
        // Beyond the kind of problem, the error has to carry the path and a detail, and its
        // message has to name the file, so that it can be shown to the user as it is.
        EXPECT_EQ(error.problem(), GetParam().problem) << error.what();
        EXPECT_EQ(error.file(), file);
        EXPECT_NE(std::string(error.what()).find("bad.ridgemere"), std::string::npos);
        EXPECT_FALSE(error.detail().empty());
    }
}

void overwrite(const std::filesystem::path& file, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // anything reads the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void truncateTo(const std::filesystem::path& file, std::uintmax_t size) {
    std::filesystem::resize_file(file, size);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// A chunk of 128 cells a side has 129 vertices a side, 16,641 in all, which still fits 16-bit
// indices.
const std::size_t kVertices = 129 * 129;
// Two triangles of three indices for each cell.
const std::size_t kIndices = 128 * 128 * 6;

// The cases go from the file as a whole, through the terrain row, to the chunks and their arrays.
// Some depend on the 1024 by 4 shape: a grid of 2048 exceeds the size, 0.001 asks for about a
// million cells a side, and 8 makes one chunk where the file has four. ShortArray unpacks without
// trouble but has one float for each vertex instead of three.
INSTANTIATE_TEST_SUITE_P(
    Files, BadProjectFile,
    ::testing::Values(
        BadFile{"TextFile", [](auto& f) { overwrite(f, "solid terrain\nfacet normal 0 0 1\n"); },
                Problem::NotADatabase},
        BadFile{"Missing", [](auto& f) { std::filesystem::remove(f); }, Problem::Unreadable},
        BadFile{"TruncatedDatabase", [](auto& f) { truncateTo(f, 5000); }, Problem::Damaged},
        BadFile{"OtherApplication",
                [](auto& f) {
                    // SQLite takes an empty file as an empty database, so the next statement makes
                    // a sound database with nothing of a project in it.
                    overwrite(f, "");
                    execute(f, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);");
                },
                Problem::OtherApplication},
        BadFile{"NewerVersion", [](auto& f) { execute(f, "PRAGMA user_version = 2;"); },
                Problem::NewerVersion},
        BadFile{"NoTerrainRow", [](auto& f) { execute(f, "DELETE FROM terrain;"); },
                Problem::BadTerrain},
        BadFile{"GridLargerThanTerrain",
                [](auto& f) { execute(f, "UPDATE terrain SET grid = 2048;"); },
                Problem::BadTerrain},
        BadFile{"TooManyCells", [](auto& f) { execute(f, "UPDATE terrain SET grid = 0.001;"); },
                Problem::BadTerrain},
        BadFile{"SizeAsText", [](auto& f) { execute(f, "UPDATE terrain SET size = 'big';"); },
                Problem::BadTerrain},
        BadFile{"MissingChunk", [](auto& f) { execute(f, "DELETE FROM chunk WHERE idx = 2;"); },
                Problem::MissingChunk},
        BadFile{"ChunkOutsideLayout",
                [](auto& f) {
                    // The layout has chunks 0 to 3, so 4 is the first number outside it. The
                    // arrays are copied from a valid chunk, which leaves the number as the only
                    // fault.
                    execute(f,
                            "INSERT INTO chunk SELECT 4, positions, normals, indices FROM "
                            "chunk WHERE idx = 0;");
                },
                Problem::BadChunk},
        BadFile{"ChunksOfAnotherLayout",
                [](auto& f) { execute(f, "UPDATE terrain SET grid = 8;"); }, Problem::BadChunk},
        BadFile{"TruncatedArray",
                [](auto& f) {
                    // Takes the last 4 bytes off the packed data, so the frame can no longer be
                    // unpacked completely.
                    execute(f,
                            "UPDATE chunk SET normals = substr(normals, 1, length(normals) - "
                            "4) WHERE idx = 1;");
                },
                Problem::BadChunk},
        BadFile{"ShortArray",
                [](auto& f) { replaceArray(f, "positions", std::vector<float>(kVertices)); },
                Problem::BadChunk},
        BadFile{"HugeStatedSize",
                [](auto& f) {
                    // A frame header that claims 4 GiB: refused before anything is allocated.
                    execute(f,
                            "UPDATE chunk SET indices = x'28B52FFD8400000000010000' WHERE idx "
                            "= 0;");
                },
                Problem::BadChunk},
        BadFile{"ArrayAsText", [](auto& f) { execute(f, "UPDATE chunk SET indices = 'x';"); },
                Problem::BadChunk},
        BadFile{"IndexOutOfRange",
                [](auto& f) {
                    // Zero is a valid index and the count is right, so only the entry changed
                    // below can be refused.
                    std::vector<std::uint16_t> indices(kIndices, 0);
                    // The last vertex is 16,640, so 16,641 is the smallest index that is out of
                    // range.
                    indices[7] = std::uint16_t(kVertices);
                    replaceArray(f, "indices", indices);
                },
                Problem::IndexOutOfRange},
        BadFile{"NaNPosition",
                [](auto& f) {
                    std::vector<float> positions(kVertices * 3, 1.0f);
                    // Entry 100 is the second coordinate of vertex 33, well inside the array, so a
                    // check of the first vertex alone would miss it.
                    positions[100] = kNaN;
                    replaceArray(f, "positions", positions);
                },
                Problem::NonFinite},
        BadFile{"InfiniteNormal",
                [](auto& f) {
                    std::vector<float> normals(kVertices * 3, 0.0f);
                    // The third component of the first normal. Normals have to be checked for
                    // finite values just as positions are.
                    normals[2] = std::numeric_limits<float>::infinity();
                    replaceArray(f, "normals", normals);
                },
                Problem::NonFinite}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ridgemere
