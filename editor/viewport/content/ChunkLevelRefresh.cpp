/*
 * Finds chunks whose detail levels no longer fit their geometry, groups them by surface, builds
 * levels for each surface and hands these to the chunks that still need them. Both entry points
 * first call recall(), which reuses levels built earlier, so that only the remainder is built.
 * refresh() leaves that remainder to one background job at a time, while refreshForFrame() builds
 * the nearest part itself and passes on the rest. Results go through adopt(), which checks the
 * chunks again, and then into built_ for a later recall.
 */
#include "editor/viewport/content/ChunkLevelRefresh.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "editor/base/Log.h"
#include "editor/base/Parallel.h"
#include "editor/terrain/ChunkLevels.h"

namespace ridgemere {

struct ChunkLevelBuild {
    // A snapshot (costs nothing unless written), let go once built so that the chunk's next
    // write need not copy it.
    std::shared_ptr<const Geometry> surface;
    // Held weakly, so that a build under way does not keep a removed chunk alive.
    std::vector<std::weak_ptr<TerrainChunk>> chunks;
    std::shared_ptr<const DetailLevels> levels;
    float distance = std::numeric_limits<float>::max();  // of its nearest chunk to the eye
};

namespace {

using Builds = std::vector<ChunkLevelBuild>;

// A chunk without geometry is never stale, which lets the callers dereference the geometry of a
// stale one.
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
        // The version ties these empty levels to the surface as it is now, with 0 for a surface
        // that has no positions.
        none->positionVersion = positions != nullptr ? positions->version : 0;
        return none;
    }
}

// One build per surface whose chunks' levels do not fit it.
Builds staleSurfaces(const ChunkList& chunks) {
    Builds builds;
    std::unordered_map<const Geometry*, std::size_t> bySurface;
    for (const auto& chunk : chunks) {
        if (!chunk || !stale(*chunk)) {
            continue;
        }
        // The map holds each surface's index in builds, and emplace leaves an existing entry
        // alone. Chunks with the surfaces A, B, A give the indices 0, 1, 0: two builds, the first
        // with two chunks.
        const auto [it, added] = bySurface.emplace(chunk->geometry.get(), builds.size());
        if (added) {
            builds.push_back({chunk->geometry, {}, nullptr});
        }
        builds[it->second].chunks.push_back(chunk);
    }
    return builds;
}

// The `count` builds nearest the eye, moved to the front.
void nearestFirst(Builds& builds, std::size_t count, const glm::vec3& eye) {
    for (ChunkLevelBuild& build : builds) {
        for (const auto& weak : build.chunks) {
            if (const auto chunk = weak.lock()) {
                build.distance =
                    std::min(build.distance, glm::distance(chunk->worldPosition(), eye));
            }
        }
    }
    // This only splits the list at `count` and leaves both sides unsorted. With `count` at or
    // above the size, nth is the end and nothing needs to move. Builds whose chunks have all died
    // keep the largest distance and so count as farthest.
    const auto nth = builds.begin() + static_cast<std::ptrdiff_t>(std::min(count, builds.size()));
    std::nth_element(
        builds.begin(), nth, builds.end(),
        [](const ChunkLevelBuild& a, const ChunkLevelBuild& b) { return a.distance < b.distance; });
}

void buildAll(Builds& builds, const std::atomic<bool>& cancel) {
    // Each call touches only its own element, so no lock is needed. After a cancel the remaining
    // builds keep null levels, which adopt() passes over, but their surfaces are still let go.
    parallelFor(builds.size(), [&](std::size_t i, int) {
        if (!cancel.load(std::memory_order_relaxed)) {
            builds[i].levels = levelsOrNone(builds[i].surface);
        }
        builds[i].surface.reset();
    });
}

// Returns the levels that chunks took over.
std::vector<std::shared_ptr<const DetailLevels>> adopt(const Builds& builds) {
    std::vector<std::shared_ptr<const DetailLevels>> adopted;
    for (const ChunkLevelBuild& build : builds) {
        for (const auto& weak : build.chunks) {
            const auto chunk = weak.lock();
            // A chunk written meanwhile waits for the next refresh; one a frame has built
            // meanwhile keeps its levels.
            if (chunk && build.levels && stale(*chunk) && build.levels->fits(*chunk->geometry)) {
                chunk->detailLevels = build.levels;
                // The chunks of one build come one after another, so comparing with the last entry
                // is enough to list its levels once.
                if (adopted.empty() || adopted.back() != build.levels) {
                    adopted.push_back(build.levels);
                }
            }
        }
    }
    return adopted;
}

}  // namespace

ChunkLevelRefresh::ChunkLevelRefresh(std::function<void()> delivered)
    : delivered_(std::move(delivered)) {}

void ChunkLevelRefresh::remember(const std::shared_ptr<const DetailLevels>& levels) {
    // Levels whose surface has died are not kept, as there is no address left to file them under.
    if (const auto source = levels ? levels->source.lock() : nullptr) {
        built_[source.get()] = levels;
    }
}

// The clean-up waits until the map has clearly outgrown the list, so that most calls skip the
// scan: with 100 chunks it runs from 265 entries on.
void ChunkLevelRefresh::recall(const ChunkList& chunks) {
    // Forget the surfaces that died (an address may be reused by another); keep the rest.
    if (built_.size() > 2 * chunks.size() + 64) {
        std::erase_if(built_, [](const auto& entry) { return entry.second->source.expired(); });
    }
    for (const auto& chunk : chunks) {
        if (!chunk || !chunk->geometry) {
            continue;
        }
        if (!stale(*chunk)) {
            remember(chunk->detailLevels);
            continue;
        }
        const auto found = built_.find(chunk->geometry.get());
        // The address alone proves nothing, since the surface may have been written after these
        // levels were built.
        if (found != built_.end() && found->second->fits(*chunk->geometry)) {
            chunk->detailLevels = found->second;
        }
    }
}

bool ChunkLevelRefresh::refresh(const ChunkList& chunks) {
    recall(chunks);
    // While a build runs, the chunks are not even searched for stale surfaces.
    return !*running_ && start(staleSurfaces(chunks));
}

void ChunkLevelRefresh::refreshForFrame(const ChunkList& chunks, const glm::vec3& eye) {
    recall(chunks);
    Builds builds = staleSurfaces(chunks);
    if (builds.empty()) {
        return;
    }
    // The frame takes all but kFullChunks, but at least kFrameBuilds where there are that many. Of
    // 10 builds it takes 10, of 60 it takes 16 (60 - 48 = 12 is too few) and leaves 44, and of 200
    // it takes 152 and leaves 48.
    const std::size_t now =
        std::min(builds.size(),
                 std::max(kFrameBuilds, builds.size() - std::min(builds.size(), kFullChunks)));
    nearestFirst(builds, now, eye);
    const auto split = builds.begin() + static_cast<std::ptrdiff_t>(now);
    // The far builds are moved out before the erase, which then removes only emptied elements.
    Builds later(std::make_move_iterator(split), std::make_move_iterator(builds.end()));
    builds.erase(split, builds.end());
    const std::atomic<bool> never{false};
    buildAll(builds, never);
    for (const auto& levels : adopt(builds)) {
        remember(levels);
    }
    // With a build already running, the rest is let go here. Its chunks stay stale, so a later
    // call finds them again.
    if (!*running_) {
        start(std::move(later));
    }
}

bool ChunkLevelRefresh::start(Builds builds) {
    if (builds.empty()) {
        return false;
    }
    // Shared because the job fills the builds and its delivery, which runs later, reads them.
    auto shared = std::make_shared<Builds>(std::move(builds));
    *running_ = true;
    const std::string what = "Failed to build the terrain's detail levels";
    jobs_.start(
        what,
        [this, shared](JobContext& job) {
            buildAll(*shared, job.cancelFlag());
            // The flag is cleared before delivered_ is called, so that a refresh() made from there
            // can start the next build.
            job.deliver([this, shared] {
                *running_ = false;
                for (const auto& levels : adopt(*shared)) {
                    remember(levels);
                }
                if (delivered_) {
                    delivered_();
                }
            });
        },
        [running = running_, what](const std::string& error) {
            *running = false;
            logError(what + ": " + error);
        });
    return true;
}

void ChunkLevelRefresh::finishNow() {
    // Waiting only ends the building. The chunks get their levels in the delivery, which therefore
    // has to run second.
    jobs_.waitUntilIdle();
    jobs_.deliverNow();
}

}  // namespace ridgemere
