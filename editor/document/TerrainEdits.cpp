#include "editor/document/TerrainEdits.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "editor/base/Parallel.h"

namespace ridgemere {

namespace {

void requireChunk(const ChunkList& chunks, std::size_t index) {
    if (index >= chunks.size()) {
        throw std::out_of_range("edit names chunk " + std::to_string(index) + " of " +
                                std::to_string(chunks.size()));
    }
}

}  // namespace

void StrokeRecorder::begin(const ChunkList& chunks) {
    before_.clear();
    before_.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        before_.push_back(chunk->geometry);
    }
    active_ = true;
}

std::vector<PackedAhead> packAhead(std::vector<std::shared_ptr<const Geometry>> geometries,
                                   const std::function<void(double)>& progress,
                                   const std::atomic<bool>* cancel) {
    // A flat terrain's chunks share one geometry: packed once, copied (a few kilobytes).
    std::unordered_map<const Geometry*, std::size_t> first;
    std::vector<std::size_t> distinct;
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        if (first.emplace(geometries[i].get(), i).second) {
            distinct.push_back(i);
        }
    }
    std::vector<PackedAhead> packed(geometries.size());
    std::atomic<std::size_t> done{0};
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    parallelFor(distinct.size(), [&](std::size_t k, int worker) {
        if (cancelled()) {
            return;
        }
        packed[distinct[k]].surface = packSurface(*geometries[distinct[k]]);
        const std::size_t finished = done.fetch_add(1) + 1;
        if (progress && worker == 0) {
            progress(double(finished) / double(distinct.size()));
        }
    });
    if (cancelled()) {
        return {};
    }
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        const std::size_t source = first.at(geometries[i].get());
        if (source != i) {
            packed[i].surface = packed[source].surface;
        }
        packed[i].geometry = std::move(geometries[i]);
    }
    return packed;
}

std::optional<EditStep> StrokeRecorder::finish(const ChunkList& chunks, TerrainShape shape,
                                               std::vector<PackedAhead> ahead) {
    if (!active_) {
        return std::nullopt;
    }
    active_ = false;
    const auto before = std::move(before_);
    before_.clear();
    if (before.size() != chunks.size()) {
        return std::nullopt;
    }
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i]->geometry != before[i]) {
            touched.push_back(i);
        }
    }
    if (touched.empty()) {
        return std::nullopt;
    }
    EditStep step;
    step.shape = shape;
    step.chunks.resize(touched.size());
    parallelFor(touched.size(), [&](std::size_t i, int) {
        const std::size_t c = touched[i];
        if (c < ahead.size() && ahead[c].geometry == before[c]) {
            step.chunks[i] = {c, std::move(ahead[c].surface)};
        } else {
            step.chunks[i] = {c, packSurface(*before[c])};
        }
    });
    return step;
}

void StrokeRecorder::cancel() {
    before_.clear();
    active_ = false;
}

void exchangeSurfaces(const ChunkList& chunks, EditStep& step) {
    for (const ChunkRecord& record : step.chunks) {
        requireChunk(chunks, record.chunk);
    }
    // Packs every current surface before restoring any, so that a failure changes nothing.
    std::vector<PackedSurface> current(step.chunks.size());
    parallelFor(step.chunks.size(), [&](std::size_t i, int) {
        current[i] = packSurface(*chunks[step.chunks[i].chunk]->geometry);
    });
    parallelFor(step.chunks.size(), [&](std::size_t i, int) {
        restoreSurface(*chunks[step.chunks[i].chunk], step.chunks[i].surface);
    });
    for (std::size_t i = 0; i < current.size(); ++i) {
        step.chunks[i].surface = std::move(current[i]);
    }
}

std::vector<ChunkRecord> packSculptedChunks(const ChunkList& chunks) {
    std::vector<std::size_t> sculpted;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i]->sharesSurface()) {
            sculpted.push_back(i);
        }
    }
    std::vector<ChunkRecord> records(sculpted.size());
    parallelFor(sculpted.size(), [&](std::size_t i, int) {
        records[i] = {sculpted[i], packSurface(*chunks[sculpted[i]]->geometry)};
    });
    return records;
}

void restoreChunks(const ChunkList& flatChunks, const std::vector<ChunkRecord>& records) {
    for (const ChunkRecord& record : records) {
        requireChunk(flatChunks, record.chunk);
    }
    parallelFor(records.size(), [&](std::size_t i, int) {
        restoreSurface(*flatChunks[records[i].chunk], records[i].surface);
    });
}

}  // namespace ridgemere
