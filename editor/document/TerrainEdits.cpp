#include "editor/document/TerrainEdits.h"

#include <stdexcept>
#include <string>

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

std::optional<EditStep> StrokeRecorder::finish(const ChunkList& chunks, TerrainShape shape) {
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
        step.chunks[i] = {touched[i], packSurface(*before[touched[i]])};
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
