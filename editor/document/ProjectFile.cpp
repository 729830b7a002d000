/*
 * Saves terrain chunks to an SQLite file and loads them back, each array of a chunk being a zstd
 * frame of its own. Writing goes from snapshotChunks() through packChunks(), which compresses in
 * parallel, to writeChunks() on one connection. Reading checks identity and shape first, and the
 * layout computed from that shape then fixes the length of every array. The blobs are fetched one
 * row after another and only then unpacked in parallel. guarded() and openDatabase() turn SQLite
 * failures into ProjectError.
 */
#include "editor/document/ProjectFile.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "editor/base/Parallel.h"
#include "editor/base/Sqlite.h"
#include "editor/base/Zstd.h"
#include "editor/document/PackedSurface.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

using Problem = ProjectError::Problem;

// The base class is initialised before the members, so the message still reads `file` before file_
// takes it by move.
ProjectError::ProjectError(Problem problem, std::filesystem::path file, const std::string& detail)
    : std::runtime_error("\"" + file.string() + "\": " + detail),
      problem_(problem),
      file_(std::move(file)),
      detail_(detail) {}

namespace {

// The problem an SQLite result code stands for; `otherwise` for the rest.
Problem problemOf(int resultCode, Problem otherwise) {
    // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
    // or 3 * 256 + 11, and masks to 11, SQLITE_CORRUPT.
    switch (resultCode & 0xff) {
        case SQLITE_NOTADB:
            return Problem::NotADatabase;
        case SQLITE_CORRUPT:
            return Problem::Damaged;
        default:
            return otherwise;
    }
}

// Little-endian arrays are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr int kBlobCompressionLevel = 3;

// Runs database calls, telling a failure as the problem its result code names, else `failure`.
template <typename Call>
auto guarded(const std::filesystem::path& file, Problem failure, Call&& call) {
    // Only SqliteError is translated. A ProjectError thrown inside the call passes through with
    // its own problem, which readShape() and readProject() rely on.
    try {
        return call();
    } catch (const SqliteError& error) {
        throw ProjectError(problemOf(error.code(), failure), file, error.what());
    }
}

// Unlike guarded(), this does not consult the result code: whatever stops the opening is told as
// `failure`.
SqliteDatabase openDatabase(const std::filesystem::path& file, int flags, Problem failure) {
    try {
        return SqliteDatabase(file, flags);
    } catch (const SqliteError& error) {
        throw ProjectError(failure, file, std::string("cannot be opened: ") + error.what());
    }
}

// ---- writing -------------------------------------------------------------------------------

struct PackedChunk {
    // Serves both directions: packChunks() fills it for writing, readProject() fills it from the
    // stored blobs.
    std::size_t chunk = 0;
    std::vector<std::byte> positions, normals, indices;
};

template <typename T>
std::vector<std::byte> packArray(const std::vector<T>& values) {
    try {
        return zstdPack(std::as_bytes(std::span(values)), kBlobCompressionLevel);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("a chunk ") + error.what());
    }
}

// Each run of the body writes only its own element of the presized `packed`, so the threads need
// no lock. Every geometry must have "position" and "normal" attributes and 16-bit indices, since
// both lookups are dereferenced directly.
std::vector<PackedChunk> packChunks(const ProjectSave& save) {
    std::vector<PackedChunk> packed(save.chunks.size());
    parallelFor(save.chunks.size(), [&](std::size_t i, int) {
        const Geometry& geometry = *save.chunks[i].geometry;
        packed[i].chunk = save.chunks[i].chunk;
        packed[i].positions = packArray(geometry.attribute("position")->data);
        packed[i].normals = packArray(geometry.attribute("normal")->data);
        packed[i].indices = packArray(geometry.index.u16);
    });
    return packed;
}

// Neither begins nor commits, so the caller must have a transaction open for the rows to land
// together. As idx is the primary key, OR REPLACE lets the same statement fill a new file and
// overwrite the rows of an existing one.
void writeChunks(SqliteDatabase& db, const std::vector<PackedChunk>& chunks) {
    guarded(db.file(), Problem::WriteFailed, [&] {
        SqliteStatement insert(db,
                               "INSERT OR REPLACE INTO chunk(idx, positions, normals, indices) "
                               "VALUES (?, ?, ?, ?)");
        for (const PackedChunk& chunk : chunks) {
            insert.bind(1, static_cast<std::int64_t>(chunk.chunk))
                .bindBlob(2, chunk.positions)
                .bindBlob(3, chunk.normals)
                .bindBlob(4, chunk.indices)
                .step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            insert.reset();
        }
    });
}

std::string pragmaText(const char* name, int value) {
    return std::string("PRAGMA ") + name + " = " + std::to_string(value) + ";";
}

// ---- reading -------------------------------------------------------------------------------

std::int64_t pragmaValue(SqliteDatabase& db, const char* sql) {
    return guarded(db.file(), Problem::Unreadable, [&] {
        SqliteStatement statement(db, sql);
        return statement.step() ? statement.columnInt(0) : 0;
    });
}

TerrainShape readShape(SqliteDatabase& db) {
    // Looking in the schema first gives a missing table its own message; preparing the SELECT
    // below would otherwise fail with a bare SQL error.
    if (pragmaValue(db,
                    "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = "
                    "'terrain'") == 0) {
        throw ProjectError(Problem::BadTerrain, db.file(), "has no terrain table");
    }
    return guarded(db.file(), Problem::BadTerrain, [&]() -> TerrainShape {
        SqliteStatement statement(db, "SELECT size, grid FROM terrain WHERE id = 1");
        if (!statement.step()) {
            throw ProjectError(Problem::BadTerrain, db.file(), "has no terrain size and grid");
        }
        // SQLite silently converts text or NULL when asked for a double, so the stored type is
        // checked first. An integer passes too, as a column without REAL affinity may hold 512
        // that way.
        for (int column = 0; column < 2; ++column) {
            const int type = statement.columnType(column);
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
                throw ProjectError(Problem::BadTerrain, db.file(),
                                   "terrain size or grid is no number");
            }
        }
        return {statement.columnDouble(0), statement.columnDouble(1)};
    });
}

// Turns a shape that compute() refuses into BadTerrain, so that readProject() stops before it
// sizes anything by it.
TerrainLayout checkedLayout(const std::filesystem::path& file, TerrainShape shape) {
    try {
        return TerrainLayout::compute(shape.size, shape.grid);
    } catch (const std::invalid_argument& error) {
        throw ProjectError(Problem::BadTerrain, file, error.what());
    }
}

// Unpacks one array whose length the layout gives into memory sized by the layout.
template <typename T>
void unpackArray(const std::filesystem::path& file, std::size_t chunk, const char* what,
                 const std::vector<std::byte>& packed, std::vector<T>& out) {
    try {
        // `out` already has the length the layout gives, and the frame must fill it exactly: 4
        // vertices make 12 floats, so 48 bytes.
        zstdUnpack(packed, std::as_writable_bytes(std::span(out)));
    } catch (const std::invalid_argument& error) {
        throw ProjectError(Problem::BadChunk, file,
                           "chunk " + std::to_string(chunk) + " " + what + " " + error.what());
    }
}

// A frame of the right length can still hold any bit pattern, NaN and infinity included, so
// unpacking alone does not prove the values usable.
void checkFinite(const std::filesystem::path& file, std::size_t chunk, const char* what,
                 const std::vector<float>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            throw ProjectError(Problem::NonFinite, file,
                               "chunk " + std::to_string(chunk) + " " + what + " value " +
                                   std::to_string(i) + " is not a finite number");
        }
    }
}

std::vector<std::byte> columnBlob(const SqliteDatabase& db, const SqliteStatement& statement,
                                  int column, std::size_t chunk) {
    // The column's declared type proves nothing, as SQLite also stores text or numbers in a BLOB
    // column.
    if (statement.columnType(column) != SQLITE_BLOB) {
        throw ProjectError(Problem::BadChunk, db.file(),
                           "chunk " + std::to_string(chunk) + " holds no data");
    }
    return statement.columnBlob(column);
}

// Every check runs before setSurface(), so a chunk with bad data keeps the surface it was built
// with. The arrays are local and the chunk is the caller's own, which lets readProject() run this
// for several chunks at once.
void surfaceChunk(const std::filesystem::path& file, const TerrainLayout& layout,
                  const PackedChunk& packed, TerrainChunk& chunk) {
    std::vector<float> positions(layout.vertexCount() * 3);
    std::vector<float> normals(layout.vertexCount() * 3);
    std::vector<std::uint16_t> indices(layout.triangleCount() * 3);
    unpackArray(file, packed.chunk, "positions", packed.positions, positions);
    unpackArray(file, packed.chunk, "normals", packed.normals, normals);
    unpackArray(file, packed.chunk, "indices", packed.indices, indices);
    checkFinite(file, packed.chunk, "position", positions);
    checkFinite(file, packed.chunk, "normal", normals);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // With 4 vertices the indices 0 to 3 pass and 4 is refused, as it would point past the end
        // of the vertex arrays.
        if (indices[i] >= layout.vertexCount()) {
            throw ProjectError(Problem::IndexOutOfRange, file,
                               "chunk " + std::to_string(packed.chunk) + " index " +
                                   std::to_string(i) + " names vertex " +
                                   std::to_string(indices[i]) + " of " +
                                   std::to_string(layout.vertexCount()));
        }
    }
    setSurface(chunk, std::move(positions), std::move(normals), std::move(indices));
}

void checkIdentity(SqliteDatabase& db) {
    // This is the first query on an opened project, so a file that is no database typically fails
    // here, as NotADatabase. The application id is compared before the version because another
    // program may use user_version for numbers of its own.
    if (pragmaValue(db, "PRAGMA application_id") != kProjectApplicationId) {
        throw ProjectError(Problem::OtherApplication, db.file(),
                           "is a database of another program, not a project");
    }
    const int version = pragmaValue(db, "PRAGMA user_version");
    if (version > kProjectFormatVersion) {
        throw ProjectError(Problem::NewerVersion, db.file(),
                           "has format version " + std::to_string(version) +
                               "; this editor reads up to " +
                               std::to_string(kProjectFormatVersion));
    }
    // SQLite reports 0 when user_version was never set.
    if (version < 1) {
        throw ProjectError(Problem::OtherApplication, db.file(), "has no format version");
    }
}

}  // namespace

ProjectSave snapshotChunks(TerrainShape shape, const ChunkList& chunks,
                           const std::vector<std::size_t>& which) {
    ProjectSave save;
    save.shape = shape;
    save.chunks.reserve(which.size());
    // The order of `which` is kept. A chunk listed twice is also written twice, the later row
    // replacing the earlier.
    for (std::size_t index : which) {
        save.chunks.push_back({index, chunks.at(index)->geometry});
    }
    return save;
}

void writeProject(const std::filesystem::path& file, const ProjectSave& save) {
    // Staying in the same folder keeps the rename within one file system, where it can replace the
    // old file in one step.
    const std::filesystem::path temporary = file.string() + ".saving";
    std::error_code ignored;
    // A leftover of an interrupted save would already hold the tables and make CREATE TABLE fail.
    std::filesystem::remove(temporary, ignored);
    try {
        const std::vector<PackedChunk> packed = packChunks(save);
        {
            // The inner scope closes the database before the rename, since Windows does not let a
            // file be renamed while SQLite has it open.
            SqliteDatabase db = openDatabase(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                             Problem::WriteFailed);
            guarded(temporary, Problem::WriteFailed, [&] {
                // The transaction begun here stays open until the COMMIT after writeChunks(),
                // which spares a disk sync for each row. The CHECK on id limits the terrain table
                // to a single row.
                db.exec(pragmaText("application_id", kProjectApplicationId) +
                        pragmaText("user_version", kProjectFormatVersion) +
                        "BEGIN;"
                        "CREATE TABLE terrain(id INTEGER PRIMARY KEY CHECK (id = 1),"
                        " size REAL NOT NULL, grid REAL NOT NULL);"
                        "CREATE TABLE chunk(idx INTEGER PRIMARY KEY, positions BLOB NOT NULL,"
                        " normals BLOB NOT NULL, indices BLOB NOT NULL);");
                SqliteStatement(db, "INSERT INTO terrain(id, size, grid) VALUES (1, ?, ?)")
                    .bind(1, save.shape.size)
                    .bind(2, save.shape.grid)
                    .step();
            });
            writeChunks(db, packed);
            guarded(temporary, Problem::WriteFailed, [&] { db.exec("COMMIT;"); });
        }
        std::filesystem::rename(temporary, file);
    } catch (const ProjectError& error) {
        // Unwinding has closed the database by now, so the temporary file can go. The error is
        // thrown anew because it may name that file, while the caller knows only `file`.
        std::filesystem::remove(temporary, ignored);
        throw ProjectError(Problem::WriteFailed, file, error.detail());
    } catch (const std::exception& error) {
        std::filesystem::remove(temporary, ignored);
        throw ProjectError(Problem::WriteFailed, file, error.what());
    }
}

void updateProject(const std::filesystem::path& file, const ProjectSave& save) {
    if (!std::filesystem::exists(file)) {
        throw ProjectError(Problem::WriteFailed, file, "no longer exists");
    }
    // Packing comes before BEGIN IMMEDIATE, so the write lock is not held during the compression.
    const std::vector<PackedChunk> packed = packChunks(save);
    SqliteDatabase db = openDatabase(file, SQLITE_OPEN_READWRITE, Problem::WriteFailed);
    // Waits up to five seconds for a lock held by another connection before giving up.
    db.setBusyTimeout(std::chrono::milliseconds(5000));
    checkIdentity(db);
    // IMMEDIATE takes the write lock at once, so no other connection can change the shape between
    // the check below and the chunk writes.
    guarded(file, Problem::WriteFailed, [&] { db.exec("BEGIN IMMEDIATE;"); });
    try {
        if (readShape(db) != save.shape) {
            throw ProjectError(Problem::BadTerrain, file, "holds a terrain of another size");
        }
        writeChunks(db, packed);
        guarded(file, Problem::WriteFailed, [&] { db.exec("COMMIT;"); });
    } catch (...) {
        // After some errors SQLite has already rolled back and this statement fails; that must not
        // hide the error being rethrown.
        db.execIgnoringFailure("ROLLBACK;");
        throw;
    }
}

std::optional<LoadedProject> readProject(const std::filesystem::path& file,
                                         const std::atomic<bool>* cancel) {
    std::error_code error;
    // With an error_code this returns false instead of throwing, so a missing path and a folder
    // both end as Unreadable.
    if (!std::filesystem::is_regular_file(file, error)) {
        throw ProjectError(Problem::Unreadable, file, "is not a file");
    }
    SqliteDatabase db = openDatabase(file, SQLITE_OPEN_READONLY, Problem::Unreadable);
    checkIdentity(db);
    const TerrainShape shape = readShape(db);
    const TerrainLayout layout = checkedLayout(file, shape);
    const auto chunkCount = static_cast<std::int64_t>(layout.chunkCount);

    std::vector<PackedChunk> packed(layout.chunkCount);
    guarded(file, Problem::BadChunk, [&] {
        // Together with the lookups below, this makes the rows match the layout exactly: of 16
        // chunks, an idx of -1 or 16 is refused here, and a gap at 7 is found as a missing chunk.
        SqliteStatement outside(db, "SELECT count(*) FROM chunk WHERE idx < 0 OR idx >= ?");
        if (outside.bind(1, chunkCount).step() && outside.columnInt(0) != 0) {
            throw ProjectError(
                Problem::BadChunk, file,
                "holds chunks outside its layout of " + std::to_string(layout.chunkCount));
        }
        SqliteStatement select(db, "SELECT positions, normals, indices FROM chunk WHERE idx = ?");
        for (std::size_t i = 0; i < layout.chunkCount; ++i) {
            if (!select.bind(1, static_cast<std::int64_t>(i)).step()) {
                throw ProjectError(Problem::MissingChunk, file,
                                   "lacks chunk " + std::to_string(i) + " of " +
                                       std::to_string(layout.chunkCount));
            }
            packed[i] = {i, columnBlob(db, select, 0, i), columnBlob(db, select, 1, i),
                         columnBlob(db, select, 2, i)};
            select.reset();
        }
    });

    // Built only after every row was found, so an incomplete file fails before this work starts.
    auto chunks = buildTerrainChunks(shape.size, shape.grid, {}, cancel);
    if (!chunks) {
        return std::nullopt;
    }
    parallelFor(packed.size(), [&](std::size_t i, int) {
        // The loop is not left early on a cancel; the remaining chunks are skipped and the check
        // below drops the partly surfaced terrain. The flag must therefore stay true once set.
        if (cancel == nullptr || !cancel->load()) {
            surfaceChunk(file, layout, packed[i], *(*chunks)[i]);
        }
    });
    if (cancel != nullptr && cancel->load()) {
        return std::nullopt;
    }
    return LoadedProject{shape, std::move(*chunks)};
}

}  // namespace ridgemere
