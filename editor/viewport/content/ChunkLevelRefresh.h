#pragma once

#include <memory>

#include "editor/base/JobRunner.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// Keeps the chunks' detail levels fitting their surfaces. Chunks whose levels no longer fit
// (after a stroke, an undo, a loaded project: any write of their positions) would be drawn in
// full. Chunks that share one surface share one build.
class ChunkLevelRefresh {
  public:
    ChunkLevelRefresh() = default;
    ChunkLevelRefresh(const ChunkLevelRefresh&) = delete;
    ChunkLevelRefresh& operator=(const ChunkLevelRefresh&) = delete;

    // Starts building levels for every chunk of the list whose levels do not fit, unless a
    // build is still running (its end lets the next call see what is left). Cheap when nothing
    // is stale: call it as often as convenient. Returns whether a build started.
    bool refresh(const ChunkList& chunks);
    // The same, done before returning: for a frame about to draw the chunks. Building a chunk's
    // levels costs a small part of drawing it in full once on a software rasteriser, so a frame
    // is never slower for waiting (a loaded project of 1,600 chunks: about a second on two cores,
    // where its full drawing takes most of a minute).
    void refreshNow(const ChunkList& chunks);
    bool running() const { return *running_; }

    // Waits for the build under way and takes its levels over now.
    void finishNow();

  private:
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
