/*
 * Builds the terrain's chunks on a worker and moves them into the scene in short batches.
 * rebuild() empties the published list and starts a job; the job pushes chunks into its own queue
 * under a mutex, and takeOver() drains that queue into the list behind chunksRef_. Only the queue
 * and the flags beside it are shared with the worker. job_ names the current build, and a
 * take-over for any other job is ignored. adopt() goes the same way with chunks that are already
 * built.
 */
#include "editor/viewport/content/TerrainChunks.h"

#include <chrono>
#include <exception>
#include <utility>

#include "editor/base/Log.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

std::string TerrainBuildProgress::text() const {
    return std::to_string(built) + " / " + std::to_string(total);
}

TerrainChunks::TerrainChunks(SettingsStore& settings, ChunkStore& chunkStore,
                             SceneGraphStore& sceneGraph, std::shared_ptr<ChunkList>& chunksRef,
                             Callbacks callbacks)
    : settings_(settings),
      chunkStore_(chunkStore),
      sceneGraph_(sceneGraph),
      chunksRef_(chunksRef),
      callbacks_(std::move(callbacks)) {
    // One subscription for both fields, so that nothing but a real change rebuilds.
    sizeSubscription_ =
        settings_.subscribe([this](const SettingsState& now, const SettingsState& previous) {
            const bool resized = now.geometrySize != previous.geometrySize ||
                                 now.geometryGridSize != previous.geometryGridSize;
            // adopt() brings its own chunks for the new size, so the change it makes itself must
            // not start a build.
            if (!resized || adopting_) {
                return;
            }
            // Has to come before rebuild(), which takes the old chunks out of the scene and points
            // chunksRef_ at an empty list.
            if (callbacks_.replacing && chunksRef_) {
                callbacks_.replacing(*chunksRef_, previous.geometrySize, previous.geometryGridSize);
            }
            rebuild();
        });
    rebuild();
}

TerrainChunks::~TerrainChunks() {
    // The subscription goes first, so that no settings change can start another build during the
    // teardown.
    sizeSubscription_.reset();
    jobs_.cancelAll();
    if (chunksRef_) {
        for (const auto& chunk : *chunksRef_) {
            if (chunk) {
                chunk->removeFromParent();
            }
        }
    }
}

// A null material leaves the existing chunks as they are. Chunks still queued in a job get the new
// material in takeOver().
void TerrainChunks::setMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    if (!material_ || !chunksRef_) {
        return;
    }
    for (const auto& chunk : *chunksRef_) {
        chunk->material = material_;
    }
}

void TerrainChunks::stopJob() {
    // The build still running stops at its next chunk; a new one waits for it on the worker,
    // not here, and nothing it built is taken over.
    if (job_) {
        // With job_ gone, building() is false, and a take-over already posted for this job finds
        // that it is no longer the current one and returns.
        job_->handle.cancel();
        job_.reset();
    }
}

void TerrainChunks::releaseChunks() {
    // The old chunks leave the scene now; their geometry goes with the last list holding them.
    if (chunksRef_) {
        for (const auto& chunk : *chunksRef_) {
            if (chunk) {
                chunk->removeFromParent();
            }
        }
    }
    // A new list instead of clearing the old one: whoever still holds the old list keeps its
    // chunks.
    auto list = std::make_shared<ChunkList>();
    chunksRef_ = list;
    if (callbacks_.released) {
        callbacks_.released();
    }
    // Published at once, so that nothing reads the released chunks while the new ones come.
    chunkStore_.setChunks(list);
}

void TerrainChunks::adopt(ChunkList chunks, double size, double grid) {
    stopJob();
    releaseChunks();
    {
        adopting_ = true;
        // Clears the flag even when a settings listener throws; left set, it would make later size
        // changes build nothing.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{adopting_};
        settings_.set([&](SettingsState& s) {
            s.geometrySize = size;
            s.geometryGridSize = grid;
        });
    }
    const auto& root = sceneGraph_.state().scene;
    for (const auto& chunk : chunks) {
        if (material_) {
            chunk->material = material_;
        }
        if (root) {
            root->add(chunk);
        }
    }
    *chunksRef_ = std::move(chunks);
    chunkStore_.setChunks(chunksRef_);
    // An adopted terrain counts as a build that is complete at once: 1600 chunks give a progress
    // of 1600 / 1600.
    ++buildCount_;
    progress_ = {chunksRef_->size(), chunksRef_->size()};
    if (callbacks_.progress) {
        callbacks_.progress(progress_);
    }
    finish();
}

void TerrainChunks::rebuild() {
    stopJob();
    releaseChunks();
    ++buildCount_;

    const double size = settings_.state().geometrySize;
    const double grid = settings_.state().geometryGridSize;
    std::size_t total = 0;
    try {
        total = chunkCount(size, grid);
    } catch (const std::exception& error) {
        logError(std::string("Failed to build the terrain: ") + error.what());
        // The progress becomes 0 / 0, which reads as finished with a fraction of 1. The list stays
        // empty, no job exists and `built` is not called.
        progress_ = {};
        if (callbacks_.progress) {
            callbacks_.progress(progress_);
        }
        return;
    }
    progress_ = {0, total};
    if (callbacks_.progress) {
        callbacks_.progress(progress_);
    }

    auto job = std::make_shared<Job>();
    job_ = job;
    // The material is copied into the job here, so the worker never reads material_, which
    // setMaterial() may change meanwhile.
    job->handle = jobs_.start(
        "Failed to build the terrain",
        [this, job, size, grid, material = material_](JobContext& context) {
            auto hand = [this, &job, &context](std::size_t, std::size_t,
                                               const std::shared_ptr<TerrainChunk>& chunk) {
                bool post = false;
                {
                    std::lock_guard lock(job->mutex);
                    job->ready.push_back(chunk);
                    // Only the chunk that finds no take-over pending posts one. If three chunks
                    // are ready before it runs, the first posts and the other two just join the
                    // queue.
                    post = !std::exchange(job->delivering, true);
                }
                if (post) {
                    context.deliver([this, job] { takeOver(job); });
                }
            };
            buildTerrainChunks(size, grid, hand, &context.cancelFlag(), material);
        },
        [this, job](const std::string& error) {
            // After the chunks built before the failure have been taken over.
            {
                std::lock_guard lock(job->mutex);
                job->failed = true;
                job->error = error;
            }
            takeOver(job);
        });
}

void TerrainChunks::takeOver(const std::shared_ptr<Job>& job) {
    if (job != job_) {
        return;  // a cancelled build: its chunks never show
    }
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::duration<double, std::milli>(kBatchMilliseconds);
    const auto& root = sceneGraph_.state().scene;

    bool more = false;
    bool failed = false;
    std::string error;
    while (true) {
        std::shared_ptr<TerrainChunk> chunk;
        {
            std::lock_guard lock(job->mutex);
            if (job->ready.empty()) {
                // Cleared under the same lock that found the queue empty. A chunk pushed
                // afterwards sees false and posts a new take-over; with the lock released in
                // between, it could stay in the queue unnoticed.
                job->delivering = false;
                // Read only once the queue is empty, so a failure is reported after the last chunk
                // built before it is shown.
                failed = job->failed;
                error = job->error;
                break;
            }
            // Checked before a chunk is taken, so a batch may overrun by one chunk. At 1.5 ms
            // each, the checks at 0, 1.5 and 3 ms pass and the one at 4.5 ms stops the batch after
            // three chunks.
            if (std::chrono::steady_clock::now() - start > budget) {
                more = true;  // let a frame through, then go on
                break;
            }
            chunk = std::move(job->ready.front());
            job->ready.pop_front();
        }
        if (material_) {
            chunk->material = material_;
        }
        if (root) {
            root->add(chunk);
        }
        chunksRef_->push_back(chunk);
        ++progress_.built;
        chunkStore_.setChunks(chunksRef_);
    }

    if (callbacks_.progress) {
        callbacks_.progress(progress_);
    }
    if (more) {
        // `delivering` is still true here, so the worker posts no second take-over beside this
        // one.
        jobs_.deliver(job->handle, [this, job] { takeOver(job); });
        return;
    }
    if (failed) {
        // The chunks taken over so far stay in the scene, but `built` is not called for them.
        job_.reset();
        logError("Failed to build the terrain: " + error);
        return;
    }
    if (progress_.finished()) {
        finish();
    }
}

void TerrainChunks::finish() {
    // Dropped before the callback, so that building() is already false for the listener.
    job_.reset();
    if (callbacks_.built) {
        callbacks_.built();
    }
}

}  // namespace ridgemere
