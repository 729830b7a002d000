#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/document/EditHistory.h"
#include "editor/scene/Geometry.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// A project is one SQLite file used as an application file format:
//   PRAGMA application_id = kProjectApplicationId, PRAGMA user_version = kProjectFormatVersion
//   terrain(id = 1, size REAL, grid REAL)
//   chunk(idx INTEGER PRIMARY KEY, positions BLOB, normals BLOB, indices BLOB)
// with one row per chunk of the layout, each array as zstd-compressed little-endian values
// (32-bit floats, 16-bit indices). The layout follows from size and grid, so every array's
// length is known before it is unpacked; a frame that states another length is refused.
inline constexpr int kProjectApplicationId = 0x52646D72;  // "Rdmr"
inline constexpr int kProjectFormatVersion = 1;

// Why a project file could not be used. detail() is English for the log; problem() lets the
// user interface word it in the user's language.
class ProjectError : public std::runtime_error {
  public:
    enum class Problem {
        Unreadable,        // cannot be opened or read at all
        NotADatabase,      // not an SQLite file
        Damaged,           // an SQLite file whose structure is broken (truncated, overwritten)
        OtherApplication,  // an SQLite file of some other program
        NewerVersion,      // written by a newer editor
        BadTerrain,        // size and grid missing or not a terrain the editor can build
        MissingChunk,      // a chunk of the layout is not there
        BadChunk,          // an array of the wrong length, truncated or damaged
        IndexOutOfRange,   // an index names no vertex of its chunk
        NonFinite,         // a position or normal is NaN or infinite
        WriteFailed,       // saving failed; the previous file is unchanged
    };

    ProjectError(Problem problem, std::filesystem::path file, const std::string& detail);
    Problem problem() const { return problem_; }
    const std::filesystem::path& file() const { return file_; }
    const std::string& detail() const { return detail_; }

  private:
    Problem problem_;
    std::filesystem::path file_;
    std::string detail_;
};

struct ChunkSurfaceRef {
    std::size_t chunk = 0;
    std::shared_ptr<const Geometry> geometry;  // a snapshot: the chunk copies before writing
};

// What a save writes. Taken on the UI thread, written on any.
struct ProjectSave {
    TerrainShape shape;
    std::vector<ChunkSurfaceRef> chunks;
};

// The surfaces of the listed chunks, as snapshots (see TerrainChunk).
ProjectSave snapshotChunks(TerrainShape shape, const ChunkList& chunks,
                           const std::vector<std::size_t>& which);

// Writes a whole project (every chunk of the layout must be in `save`) into a new file beside
// `file`, then puts it in its place, so the previous file stays whole until the new one is.
// Throws ProjectError (WriteFailed).
void writeProject(const std::filesystem::path& file, const ProjectSave& save);

// Rewrites the chunks in `save` of an existing project of the same shape, in one transaction:
// a failure or a power loss leaves the file as it was. Throws ProjectError: WriteFailed, or
// BadTerrain when the file holds another shape.
void updateProject(const std::filesystem::path& file, const ProjectSave& save);

struct LoadedProject {
    TerrainShape shape;
    ChunkList chunks;  // built and surfaced, not yet in any scene
};

// Reads a project into a new terrain. Nothing is allocated from a size the file states before
// it is checked against the layout. Throws ProjectError. Returns nothing when cancel turns true.
std::optional<LoadedProject> readProject(const std::filesystem::path& file,
                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace ridgemere
