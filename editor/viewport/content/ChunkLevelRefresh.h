#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "editor/base/JobRunner.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

struct ChunkLevelBuild;  // the chunks of one surface and their levels

// Keeps the chunks' detail levels fitting their surfaces. Chunks whose levels no longer fit
// (after a stroke, an undo, a loaded project: any write of their positions) are drawn at those
// levels' outdated lists until they are built again. Chunks that share one surface share one
// build.
class ChunkLevelRefresh {
  public:
    // The stale chunks a frame builds itself at most: more than a default-size stroke writes
    // between two frames, so that such a stroke is drawn exactly as its surface is.
    static constexpr std::size_t kFrameBuilds = 16;

    // `delivered` is told on the UI thread when a build's levels have been taken over: the
    // picture changes, so it asks for a frame.
    explicit ChunkLevelRefresh(std::function<void()> delivered = {});
    ChunkLevelRefresh(const ChunkLevelRefresh&) = delete;
    ChunkLevelRefresh& operator=(const ChunkLevelRefresh&) = delete;

    // Starts building levels away from the UI thread for every chunk of the list whose levels
    // do not fit, unless a build is still running (its delivery asks for the frame that sees
    // what is left). Cheap when nothing is stale: call it as often as convenient. Returns
    // whether a build started.
    bool refresh(const ChunkList& chunks);
    // For a frame about to draw the chunks: builds the levels of the kFrameBuilds stale chunks
    // nearest `eye` (in the chunks' world) before returning and hands the rest to refresh(),
    // so that a frame never waits for many (a loaded project of 1,600 chunks, a stroke of the
    // largest chisel).
    void refreshForFrame(const ChunkList& chunks, const glm::vec3& eye);
    bool running() const { return *running_; }

    // Waits for the build under way and takes its levels over now.
    void finishNow();

  private:
    bool start(std::vector<ChunkLevelBuild> builds);

    std::function<void()> delivered_;
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
