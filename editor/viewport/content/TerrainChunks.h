#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/base/JobRunner.h"
#include "editor/document/EditorStores.h"
#include "editor/scene/Material.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

struct TerrainBuildProgress {
    std::size_t built = 0;
    std::size_t total = 0;

    double fraction() const {
        return total == 0 ? 1.0 : static_cast<double>(built) / static_cast<double>(total);
    }
    bool finished() const { return built == total; }
    // "320 / 1600": numbers only, the same in every language.
    std::string text() const;
};

// Owns the terrain's chunk meshes. Building on construction and again on every change of
// geometrySize or geometryGridSize, it builds the flat chunks on a worker thread and takes
// them over on the UI thread in batches between frames, in creation order: each goes into the
// scene root with the current material and is appended to the one chunk list of the build,
// which the ChunkStore is given again after every chunk. A newer change cancels a build still
// running. The list, its order and its chunks are those of a synchronous buildTerrainChunks.
class TerrainChunks {
  public:
    struct Callbacks {
        // After each batch taken over, and once when a build starts (built = 0).
        std::function<void(const TerrainBuildProgress&)> progress;
        // The old chunks have left the scene: caches keyed by them must go.
        std::function<void()> released;
        // Every chunk of a build is in the list.
        std::function<void()> built;
        // A size or grid change is about to replace this terrain (of the previous size and
        // grid, finished or still being built): the last moment to keep what it holds.
        std::function<void(const ChunkList& old, double size, double grid)> replacing;
    };

    // chunksRef is the terrain group's reference to the current list; it must outlive this.
    TerrainChunks(SettingsStore& settings, ChunkStore& chunkStore, SceneGraphStore& sceneGraph,
                  std::shared_ptr<ChunkList>& chunksRef, Callbacks callbacks = {});
    ~TerrainChunks();
    TerrainChunks(const TerrainChunks&) = delete;
    TerrainChunks& operator=(const TerrainChunks&) = delete;

    // The material step: every chunk, and every chunk still to come, wears this one material.
    void setMaterial(std::shared_ptr<Material> material);
    const std::shared_ptr<Material>& material() const { return material_; }

    // Takes over a terrain built elsewhere (an undone size change, an opened project) in place
    // of the current one, and makes its size and grid the settings' without building anew.
    void adopt(ChunkList chunks, double size, double grid);

    bool building() const { return job_ != nullptr; }
    const TerrainBuildProgress& progress() const { return progress_; }
    // Builds started so far, the first one included.
    std::size_t buildCount() const { return buildCount_; }

    // How long one batch may keep the UI thread, so that frames keep coming.
    static constexpr double kBatchMilliseconds = 4.0;

  private:
    struct Job {
        JobHandle handle;
        std::mutex mutex;
        std::deque<std::shared_ptr<TerrainChunk>> ready;  // built, not yet taken over
        bool delivering = false;                          // a take-over is posted
        bool failed = false;
        std::string error;
    };

    void rebuild();
    void stopJob();
    // Takes the current chunks out of the scene and publishes an empty list.
    void releaseChunks();
    void takeOver(const std::shared_ptr<Job>& job);
    void finish();

    SettingsStore& settings_;
    ChunkStore& chunkStore_;
    SceneGraphStore& sceneGraph_;
    std::shared_ptr<ChunkList>& chunksRef_;
    Callbacks callbacks_;
    std::shared_ptr<Material> material_;
    TerrainBuildProgress progress_;
    std::size_t buildCount_ = 0;
    bool adopting_ = false;

    std::shared_ptr<Job> job_;
    Subscription sizeSubscription_;
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
