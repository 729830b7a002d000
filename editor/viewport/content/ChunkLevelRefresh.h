#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "editor/base/JobRunner.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

struct ChunkLevelBuild;  // the chunks of one surface and their levels

// Keeps the chunks' detail levels fitting their surfaces. Chunks whose levels no longer fit
// (after a stroke, an undo, a loaded project: any write of their positions) are drawn in full
// until they are built again, since levels of another surface would draw what is not there.
// A surface that comes back while alive (an undo or redo swaps the same geometry in again)
// takes back the levels it had at once. Chunks that share one surface share one build.
class ChunkLevelRefresh {
  public:
    // The stale chunks a frame builds itself at least: more than a default-size stroke writes
    // between two frames, so that such a stroke is drawn exactly as its surface is.
    static constexpr std::size_t kFrameBuilds = 16;
    // The stale chunks a frame leaves to the worker at most, drawn in full meanwhile: beyond
    // that a frame draws longer than building their levels takes (a chunk of 128 × 128 cells
    // is 32,768 triangles), so the frame builds the rest itself, on every core.
    static constexpr std::size_t kFullChunks = 48;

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
    // For a frame about to draw the chunks: builds the levels of the stale chunks nearest `eye`
    // (in the chunks' world) before returning, at least kFrameBuilds and all but kFullChunks of
    // them, and hands the rest to refresh(). After a write of every chunk (a loaded project of
    // 1,600 chunks, a stroke of the largest chisel) the frame so waits for their levels, which
    // costs far less than drawing them in full.
    void refreshForFrame(const ChunkList& chunks, const glm::vec3& eye);
    bool running() const { return *running_; }

    // Waits for the build under way and takes its levels over now.
    void finishNow();

  private:
    bool start(std::vector<ChunkLevelBuild> builds);
    // Gives stale chunks the levels their surface had when last built, where those still fit,
    // and remembers the levels of every chunk whose levels fit.
    void recall(const ChunkList& chunks);
    void remember(const std::shared_ptr<const DetailLevels>& levels);

    std::function<void()> delivered_;
    // Levels built, by the surface they were built from (held weakly by the levels), while
    // that surface lives.
    std::unordered_map<const Geometry*, std::shared_ptr<const DetailLevels>> built_;
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
