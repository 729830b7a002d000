#include "editor/viewport/content/ChunkLevelRefresh.h"

#include <atomic>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/base/Log.h"
#include "editor/base/Parallel.h"
#include "editor/terrain/ChunkLevels.h"

namespace ridgemere {

namespace {

bool stale(const TerrainChunk& chunk) {
    return chunk.geometry && (!chunk.detailLevels || !chunk.detailLevels->fits(*chunk.geometry));
}

// A surface whose levels cannot be built gets none, so that it is drawn in full and not tried
// again until it changes.
std::shared_ptr<const DetailLevels> levelsOrNone(const std::shared_ptr<const Geometry>& surface) {
    try {
        return buildChunkLevels(surface);
    } catch (const std::exception& error) {
        logWarning(std::string("A terrain chunk is drawn in full: ") + error.what());
        auto none = std::make_shared<DetailLevels>();
        none->source = surface;
        const Attribute* positions = surface->attribute("position");
        none->positionVersion = positions != nullptr ? positions->version : 0;
        return none;
    }
}

struct Build {
    std::shared_ptr<const Geometry> surface;  // a snapshot: costs nothing unless written
    std::vector<std::weak_ptr<TerrainChunk>> chunks;
    std::shared_ptr<const DetailLevels> levels;
};
using Builds = std::vector<Build>;

// One build per surface whose chunks' levels do not fit it.
Builds staleSurfaces(const ChunkList& chunks) {
    Builds builds;
    std::unordered_map<const Geometry*, std::size_t> bySurface;
    for (const auto& chunk : chunks) {
        if (!chunk || !stale(*chunk)) {
            continue;
        }
        const auto [it, added] = bySurface.emplace(chunk->geometry.get(), builds.size());
        if (added) {
            builds.push_back({chunk->geometry, {}, nullptr});
        }
        builds[it->second].chunks.push_back(chunk);
    }
    return builds;
}

void buildAll(Builds& builds, const std::atomic<bool>& cancel) {
    parallelFor(builds.size(), [&](std::size_t i, int) {
        if (!cancel.load(std::memory_order_relaxed)) {
            builds[i].levels = levelsOrNone(builds[i].surface);
        }
    });
}

void adopt(const Builds& builds) {
    for (const Build& build : builds) {
        for (const auto& weak : build.chunks) {
            const auto chunk = weak.lock();
            // A chunk written meanwhile waits for the next refresh.
            if (chunk && build.levels && chunk->geometry && build.levels->fits(*chunk->geometry)) {
                chunk->detailLevels = build.levels;
            }
        }
    }
}

}  // namespace

bool ChunkLevelRefresh::refresh(const ChunkList& chunks) {
    if (*running_) {
        return false;
    }
    auto builds = std::make_shared<Builds>(staleSurfaces(chunks));
    if (builds->empty()) {
        return false;
    }
    *running_ = true;
    const std::string what = "Failed to build the terrain's detail levels";
    jobs_.start(
        what,
        [builds, running = running_](JobContext& job) {
            buildAll(*builds, job.cancelFlag());
            job.deliver([builds, running] {
                *running = false;
                adopt(*builds);
            });
        },
        [running = running_, what](const std::string& error) {
            *running = false;
            logError(what + ": " + error);
        });
    return true;
}

void ChunkLevelRefresh::refreshNow(const ChunkList& chunks) {
    finishNow();
    Builds builds = staleSurfaces(chunks);
    if (!builds.empty()) {
        const std::atomic<bool> never{false};
        buildAll(builds, never);
        adopt(builds);
    }
}

void ChunkLevelRefresh::finishNow() {
    jobs_.waitUntilIdle();
    jobs_.deliverNow();
}

}  // namespace ridgemere
