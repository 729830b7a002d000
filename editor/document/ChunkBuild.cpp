#include "editor/document/ChunkBuild.h"

#include <iterator>
#include <utility>

#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

std::string TerrainBuildProgress::text() const {
    return std::to_string(built) + " / " + std::to_string(total);
}

ChunkBuild::~ChunkBuild() {
    jobs_.cancelAll();
}

void ChunkBuild::cancel() {
    // The build still running stops at its next chunk; a new one waits for it on the worker.
    if (job_) {
        job_->handle.cancel();
        job_.reset();
    }
}

void ChunkBuild::start(double size, double grid) {
    // Refuses what makes no terrain before anything stops.
    const std::size_t total = TerrainLayout::compute(size, grid).chunkCount;
    cancel();
    auto job = std::make_shared<Job>();
    job->total = total;
    job_ = job;
    job->handle = jobs_.start(
        "Failed to build the terrain",
        [this, job, size, grid](JobContext& context) {
            auto hand = [this, &job, &context](std::size_t, std::size_t,
                                               const std::shared_ptr<TerrainChunk>& chunk) {
                bool post = false;
                {
                    std::lock_guard lock(job->mutex);
                    job->ready.push_back(chunk);
                    post = !std::exchange(job->delivering, true);
                }
                if (post) {
                    context.deliver([this, job] { handOver(job); });
                }
            };
            buildTerrainChunks(size, grid, hand, &context.cancelFlag());
        },
        [this, job](const std::string& error) {
            {
                std::lock_guard lock(job->mutex);
                job->failed = true;
                job->error = error;
            }
            handOver(job);
        });
}

void ChunkBuild::handOver(const std::shared_ptr<Job>& job) {
    if (job != job_) {
        return;  // a cancelled build
    }
    // Everything built since the last hand-over: the worker posts again only once this ran.
    std::vector<std::shared_ptr<TerrainChunk>> batch;
    bool failed = false;
    std::string error;
    {
        std::lock_guard lock(job->mutex);
        batch.assign(std::make_move_iterator(job->ready.begin()),
                     std::make_move_iterator(job->ready.end()));
        job->ready.clear();
        job->delivering = false;
        failed = job->failed;
        error = job->error;
    }
    job->handedOver += batch.size();
    const bool finished = !failed && job->handedOver == job->total;
    if (failed || finished) {
        job_.reset();  // so that the handlers see no build running
    }
    if (!batch.empty() && handlers_.batch) {
        handlers_.batch(std::move(batch));
    }
    if (failed && handlers_.failed) {
        handlers_.failed(error);
    } else if (finished && handlers_.finished) {
        handlers_.finished();
    }
}

void ChunkBuild::finishNow() {
    jobs_.waitUntilIdle();
    jobs_.deliverNow();
}

}  // namespace ridgemere
