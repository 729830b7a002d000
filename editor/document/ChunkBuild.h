#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/base/JobRunner.h"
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
    bool operator==(const TerrainBuildProgress&) const = default;
};

// Builds a flat terrain's chunks on a worker and hands them over on the thread that made it in
// batches (what was built since the last hand-over), in creation order: the chunks and their order
// are those of a synchronous buildTerrainChunks. A new start cancels a build still running; nothing
// of a cancelled build is handed over.
class ChunkBuild {
  public:
    struct Handlers {
        // The next chunks.
        std::function<void(std::vector<std::shared_ptr<TerrainChunk>>)> batch;
        // After the last batch.
        std::function<void()> finished;
        // After the chunks built before the failure have been handed over.
        std::function<void(const std::string& error)> failed;
    };

    explicit ChunkBuild(Handlers handlers) : handlers_(std::move(handlers)) {}
    ~ChunkBuild();
    ChunkBuild(const ChunkBuild&) = delete;
    ChunkBuild& operator=(const ChunkBuild&) = delete;

    // Starts building the terrain of that size and grid. Throws std::invalid_argument, starting
    // nothing, when they make no terrain.
    void start(double size, double grid);
    void cancel();
    bool running() const { return job_ != nullptr; }
    // Waits for the build and hands every chunk over now (tests, benchmarks).
    void finishNow();

  private:
    struct Job {
        JobHandle handle;
        std::mutex mutex;
        std::deque<std::shared_ptr<TerrainChunk>> ready;  // built, not yet handed over
        bool delivering = false;                          // a hand-over is posted
        bool failed = false;
        std::string error;
        std::size_t total = 0;       // read and written on the receiving thread only
        std::size_t handedOver = 0;  // likewise
    };

    void handOver(const std::shared_ptr<Job>& job);

    Handlers handlers_;
    std::shared_ptr<Job> job_;
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
