/*
 * Builds flat terrains, sculpts them along a line, copies their surfaces and provides disposable
 * folders for the document tests. A test usually takes a copy with surfaces(), changes the chunks
 * through sculptLine(), and compares a later copy with the first. The copies own their data, so
 * they stay as they were while the chunks are edited, undone or replaced.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/Object3D.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere::testing {

// Every chunk's surface, copied, for bitwise comparison.
struct SurfaceCopy {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    // Element by element with no tolerance, so a surface that is only nearly restored counts as
    // different.
    bool operator==(const SurfaceCopy&) const = default;
};

inline std::vector<SurfaceCopy> surfaces(const ChunkList& chunks) {
    std::vector<SurfaceCopy> copies;
    for (const auto& chunk : chunks) {
        // A const list of pointers still hands out mutable chunks, so as_const is needed to pick
        // the const accessors.
        const auto p = std::as_const(*chunk).positions();
        const auto n = std::as_const(*chunk).normals();
        const auto i = chunk->indices();
        copies.push_back({{p.begin(), p.end()}, {n.begin(), n.end()}, {i.begin(), i.end()}});
    }
    return copies;
}

inline ChunkList flatTerrain(double size, double grid) {
    return *buildTerrainChunks(size, grid);
}

// Sculpt steps along a line in the world XZ plane, as a dragged chisel makes them.
inline void sculptLine(Sculptor& sculptor, const ChunkList& chunks, glm::dvec2 from, glm::dvec2 to,
                       int steps, const std::string& effect = "rise", double size = 32.0) {
    SculptSettings settings;
    settings.chiselEffect = effect;
    settings.chiselSize = size;
    for (int s = 0; s < steps; ++s) {
        // Both ends are included: 5 steps give 0, 0.25, 0.5, 0.75 and 1. A single step stays at
        // `from`, which also avoids a division by zero.
        const double t = steps > 1 ? double(s) / (steps - 1) : 0.0;
        const glm::dvec2 at = from + (to - from) * t;
        // The line's second coordinate becomes world Z. The last point travels with the chisel,
        // 100 above it and 50 further along Z.
        sculptor.applyChisel({at.x, 0.0, at.y}, settings, {at.x, 100.0, at.y + 50.0}, &chunks);
    }
}

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        // The process id keeps test programs that run at once apart, and the counter keeps folders
        // within one program apart.
        path_ = std::filesystem::temp_directory_path() /
                ("ridgemere-document-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::filesystem::path path_;
};

}  // namespace ridgemere::testing
