#include "editor/document/ProjectFile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <sqlite3.h>
#include <zstd.h>

#include "editor/base/Parallel.h"
#include "editor/document/PackedSurface.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

using Problem = ProjectError::Problem;

ProjectError::ProjectError(Problem problem, std::filesystem::path file, const std::string& detail)
    : std::runtime_error("\"" + file.string() + "\": " + detail),
      problem_(problem),
      file_(std::move(file)),
      detail_(detail) {}

namespace {

// The problem an SQLite result code stands for; `otherwise` for the rest.
Problem problemOf(int resultCode, Problem otherwise) {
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

class Database {
  public:
    Database(const std::filesystem::path& file, int flags, Problem failure) : file_(file) {
        if (sqlite3_open_v2(file.string().c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw ProjectError(failure, file, "cannot be opened: " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    const std::filesystem::path& file() const { return file_; }

    void exec(const char* sql, Problem failure) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw ProjectError(failure, file_, message);
        }
    }

  private:
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

class Statement {
  public:
    Statement(Database& db, const char* sql, Problem failure) : db_(db), failure_(failure) {
        if (const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
            rc != SQLITE_OK) {
            throw ProjectError(problemOf(rc, failure), db.file(), sqlite3_errmsg(db.handle()));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    // True while a row is there.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw ProjectError(problemOf(rc, failure_), db_.file(), sqlite3_errmsg(db_.handle()));
        }
        return false;
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

  private:
    Database& db_;
    Problem failure_;
    sqlite3_stmt* stmt_ = nullptr;
};

// ---- writing -------------------------------------------------------------------------------

struct PackedChunk {
    std::size_t chunk = 0;
    std::vector<std::byte> positions, normals, indices;
};

template <typename T>
std::vector<std::byte> packArray(const std::vector<T>& values) {
    const std::size_t size = values.size() * sizeof(T);
    std::vector<std::byte> packed(ZSTD_compressBound(size));
    const std::size_t written =
        ZSTD_compress(packed.data(), packed.size(), values.data(), size, kBlobCompressionLevel);
    if (ZSTD_isError(written)) {
        throw std::runtime_error(std::string("cannot compress a chunk: ") +
                                 ZSTD_getErrorName(written));
    }
    packed.resize(written);
    return packed;
}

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

void bindBlob(Statement& statement, int column, const std::vector<std::byte>& blob) {
    sqlite3_bind_blob64(statement.handle(), column, blob.data(), blob.size(), SQLITE_STATIC);
}

void writeChunks(Database& db, const std::vector<PackedChunk>& chunks) {
    Statement insert(db,
                     "INSERT OR REPLACE INTO chunk(idx, positions, normals, indices) "
                     "VALUES (?, ?, ?, ?)",
                     Problem::WriteFailed);
    for (const PackedChunk& chunk : chunks) {
        sqlite3_bind_int64(insert.handle(), 1, static_cast<sqlite3_int64>(chunk.chunk));
        bindBlob(insert, 2, chunk.positions);
        bindBlob(insert, 3, chunk.normals);
        bindBlob(insert, 4, chunk.indices);
        insert.step();
        insert.reset();
    }
}

std::string pragmaText(const char* name, int value) {
    return std::string("PRAGMA ") + name + " = " + std::to_string(value) + ";";
}

// ---- reading -------------------------------------------------------------------------------

int pragmaValue(Database& db, const char* sql) {
    Statement statement(db, sql, Problem::Unreadable);
    return statement.step() ? sqlite3_column_int(statement.handle(), 0) : 0;
}

TerrainShape readShape(Database& db) {
    if (pragmaValue(db,
                    "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = "
                    "'terrain'") == 0) {
        throw ProjectError(Problem::BadTerrain, db.file(), "has no terrain table");
    }
    Statement statement(db, "SELECT size, grid FROM terrain WHERE id = 1", Problem::BadTerrain);
    if (!statement.step()) {
        throw ProjectError(Problem::BadTerrain, db.file(), "has no terrain size and grid");
    }
    for (int column = 0; column < 2; ++column) {
        const int type = sqlite3_column_type(statement.handle(), column);
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
            throw ProjectError(Problem::BadTerrain, db.file(), "terrain size or grid is no number");
        }
    }
    return {sqlite3_column_double(statement.handle(), 0),
            sqlite3_column_double(statement.handle(), 1)};
}

TerrainLayout checkedLayout(const std::filesystem::path& file, TerrainShape shape) {
    try {
        return TerrainLayout::compute(shape.size, shape.grid);
    } catch (const std::invalid_argument& error) {
        throw ProjectError(Problem::BadTerrain, file, error.what());
    }
}

// Unpacks one array whose length the layout gives into memory sized by the layout. A frame
// may leave its size unstated (streamed); one that states another size is refused unread.
template <typename T>
void unpackArray(const std::filesystem::path& file, std::size_t chunk, const char* what,
                 const std::vector<std::byte>& packed, std::vector<T>& out) {
    const std::size_t expected = out.size() * sizeof(T);
    const std::string name = "chunk " + std::to_string(chunk) + " " + what;
    const unsigned long long stated = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR) {
        throw ProjectError(Problem::BadChunk, file, name + " is damaged");
    }
    if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != expected) {
        throw ProjectError(
            Problem::BadChunk, file,
            name + " is " + std::to_string(stated) + " bytes, not " + std::to_string(expected));
    }
    const std::size_t size = ZSTD_decompress(out.data(), expected, packed.data(), packed.size());
    if (ZSTD_isError(size) || size != expected) {
        throw ProjectError(Problem::BadChunk, file,
                           name + " is not " + std::to_string(expected) + " bytes: " +
                               (ZSTD_isError(size) ? ZSTD_getErrorName(size) : "cut short"));
    }
}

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

std::vector<std::byte> columnBlob(Database& db, Statement& statement, int column,
                                  std::size_t chunk) {
    if (sqlite3_column_type(statement.handle(), column) != SQLITE_BLOB) {
        throw ProjectError(Problem::BadChunk, db.file(),
                           "chunk " + std::to_string(chunk) + " holds no data");
    }
    const auto* data =
        static_cast<const std::byte*>(sqlite3_column_blob(statement.handle(), column));
    const int size = sqlite3_column_bytes(statement.handle(), column);
    return {data, data + size};
}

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

void checkIdentity(Database& db) {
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
    for (std::size_t index : which) {
        save.chunks.push_back({index, chunks.at(index)->geometry});
    }
    return save;
}

void writeProject(const std::filesystem::path& file, const ProjectSave& save) {
    const std::filesystem::path temporary = file.string() + ".saving";
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    try {
        const std::vector<PackedChunk> packed = packChunks(save);
        {
            Database db(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        Problem::WriteFailed);
            db.exec((pragmaText("application_id", kProjectApplicationId) +
                     pragmaText("user_version", kProjectFormatVersion) +
                     "BEGIN;"
                     "CREATE TABLE terrain(id INTEGER PRIMARY KEY CHECK (id = 1),"
                     " size REAL NOT NULL, grid REAL NOT NULL);"
                     "CREATE TABLE chunk(idx INTEGER PRIMARY KEY, positions BLOB NOT NULL,"
                     " normals BLOB NOT NULL, indices BLOB NOT NULL);")
                        .c_str(),
                    Problem::WriteFailed);
            Statement shape(db, "INSERT INTO terrain(id, size, grid) VALUES (1, ?, ?)",
                            Problem::WriteFailed);
            sqlite3_bind_double(shape.handle(), 1, save.shape.size);
            sqlite3_bind_double(shape.handle(), 2, save.shape.grid);
            shape.step();
            writeChunks(db, packed);
            db.exec("COMMIT;", Problem::WriteFailed);
        }
        std::filesystem::rename(temporary, file);
    } catch (const ProjectError& error) {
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
    const std::vector<PackedChunk> packed = packChunks(save);
    Database db(file, SQLITE_OPEN_READWRITE, Problem::WriteFailed);
    sqlite3_busy_timeout(db.handle(), 5000);
    checkIdentity(db);
    db.exec("BEGIN IMMEDIATE;", Problem::WriteFailed);
    try {
        if (readShape(db) != save.shape) {
            throw ProjectError(Problem::BadTerrain, file, "holds a terrain of another size");
        }
        writeChunks(db, packed);
        db.exec("COMMIT;", Problem::WriteFailed);
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<LoadedProject> readProject(const std::filesystem::path& file,
                                         const std::atomic<bool>* cancel) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        throw ProjectError(Problem::Unreadable, file, "is not a file");
    }
    Database db(file, SQLITE_OPEN_READONLY, Problem::Unreadable);
    checkIdentity(db);
    const TerrainShape shape = readShape(db);
    const TerrainLayout layout = checkedLayout(file, shape);

    Statement outside(db, "SELECT count(*) FROM chunk WHERE idx < 0 OR idx >= ?",
                      Problem::BadChunk);
    sqlite3_bind_int64(outside.handle(), 1, static_cast<sqlite3_int64>(layout.chunkCount));
    if (outside.step() && sqlite3_column_int64(outside.handle(), 0) != 0) {
        throw ProjectError(
            Problem::BadChunk, file,
            "holds chunks outside its layout of " + std::to_string(layout.chunkCount));
    }

    std::vector<PackedChunk> packed(layout.chunkCount);
    Statement select(db, "SELECT positions, normals, indices FROM chunk WHERE idx = ?",
                     Problem::BadChunk);
    for (std::size_t i = 0; i < layout.chunkCount; ++i) {
        sqlite3_bind_int64(select.handle(), 1, static_cast<sqlite3_int64>(i));
        if (!select.step()) {
            throw ProjectError(
                Problem::MissingChunk, file,
                "lacks chunk " + std::to_string(i) + " of " + std::to_string(layout.chunkCount));
        }
        packed[i] = {i, columnBlob(db, select, 0, i), columnBlob(db, select, 1, i),
                     columnBlob(db, select, 2, i)};
        select.reset();
    }

    auto chunks = buildTerrainChunks(shape.size, shape.grid, {}, cancel);
    if (!chunks) {
        return std::nullopt;
    }
    parallelFor(packed.size(), [&](std::size_t i, int) {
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
