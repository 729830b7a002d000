#pragma once

#include <memory>

#include "editor/base/JobRunner.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// Keeps the chunks' detail levels fitting their surfaces. Chunks whose levels no longer fit
// (after a stroke, or any other write of their positions) are drawn in full until new levels,
// built here away from the UI thread, are taken over between frames. Chunks that share one
// surface share one build.
class ChunkLevelRefresh {
  public:
    ChunkLevelRefresh() = default;
    ChunkLevelRefresh(const ChunkLevelRefresh&) = delete;
    ChunkLevelRefresh& operator=(const ChunkLevelRefresh&) = delete;

    // Starts building levels for every chunk of the list whose levels do not fit, unless a
    // build is still running (its end lets the next call see what is left). Cheap when nothing
    // is stale: call it as often as convenient. Returns whether a build started.
    bool refresh(const ChunkList& chunks);
    bool running() const { return *running_; }

    // For tests and benchmarks: waits for the build and takes its levels over now.
    void finishNow();

  private:
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
