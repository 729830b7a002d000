/*
 * Moves surfaces between the terrain's chunks and the history's steps, and turns a step's live
 * geometries into packed copies. Which chunks changed, and which packed copy belongs to which
 * record, is decided by comparing geometry pointers, never by comparing contents. A step starts
 * out live, is packed by the chain of collecting, packing and settling, and becomes live again
 * when it is exchanged with the terrain. Restoring accepts both forms and either succeeds for
 * every record or puts the former geometries back.
 */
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

// A live record hands its geometry back by pointer; otherwise the surface is restored from the
// packed form.
void restoreRecord(TerrainChunk& chunk, const ChunkRecord& record) {
    if (record.live) {
        chunk.replaceGeometry(record.live);
    } else {
        restoreSurface(chunk, record.surface);
    }
}

}  // namespace

// A chunk may be named by one record only, as the records are restored in parallel.
std::vector<std::shared_ptr<Geometry>> restoreChunks(const ChunkList& chunks,
                                                     const std::vector<ChunkRecord>& records) {
    // All indices are checked before the first write: with 8 chunks, records for 2 and 9 throw
    // while chunk 2 is still untouched.
    for (const ChunkRecord& record : records) {
        requireChunk(chunks, record.chunk);
    }
    std::vector<std::shared_ptr<Geometry>> previous;
    previous.reserve(records.size());
    for (const ChunkRecord& record : records) {
        previous.push_back(chunks[record.chunk]->geometry);
    }
    try {
        parallelFor(records.size(), [&](std::size_t i, int) {
            restoreRecord(*chunks[records[i].chunk], records[i]);
        });
    } catch (...) {
        // The failure may have come with some chunks restored and others not, so only those whose
        // pointer differs are put back.
        for (std::size_t i = 0; i < records.size(); ++i) {
            TerrainChunk& chunk = *chunks[records[i].chunk];
            if (chunk.geometry != previous[i]) {
                chunk.replaceGeometry(previous[i]);
            }
        }
        throw;
    }
    return previous;
}

// For geometries A, B, A the distinct places are 0 and 1. Those two are packed, and place 2 is
// then copied from place 0.
std::vector<PackedSurface> packSurfaces(const std::vector<std::shared_ptr<Geometry>>& geometries,
                                        const std::atomic<bool>* cancel) {
    std::unordered_map<const Geometry*, std::size_t> first;
    std::vector<std::size_t> distinct;
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        if (first.emplace(geometries[i].get(), i).second) {
            distinct.push_back(i);
        }
    }
    std::vector<PackedSurface> packed(geometries.size());
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    // Each index writes a slot of its own, so the threads need no lock.
    parallelFor(distinct.size(), [&](std::size_t k, int) {
        if (!cancelled()) {
            packed[distinct[k]] = packSurface(*geometries[distinct[k]]);
        }
    });
    // A cancel may have left slots unfilled, so the whole result is dropped; settlePacked() knows
    // this by the differing size.
    if (cancelled()) {
        return {};
    }
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        const std::size_t source = first.at(geometries[i].get());
        if (source != i) {
            packed[i] = packed[source];
        }
    }
    return packed;
}

std::vector<std::shared_ptr<Geometry>> liveSurfaces(const EditStep& step) {
    std::vector<std::shared_ptr<Geometry>> live;
    for (const ChunkRecord& record : step.chunks) {
        if (record.live) {
            live.push_back(record.live);
        }
    }
    return live;
}

void settlePacked(EditStep& step, const std::vector<std::shared_ptr<Geometry>>& geometries,
                  std::vector<PackedSurface> packed) {
    if (packed.size() != geometries.size()) {
        return;  // the packing was cancelled
    }
    std::unordered_map<const Geometry*, std::size_t> place;
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        place.emplace(geometries[i].get(), i);
    }
    // Chunks of one shared flat surface share one packed copy's bytes: moved once, then copied.
    std::unordered_map<const Geometry*, const PackedSurface*> settled;
    for (ChunkRecord& record : step.chunks) {
        // Skips records that are packed already and those whose geometry was exchanged since the
        // packing began.
        const auto found = record.live ? place.find(record.live.get()) : place.end();
        if (found == place.end()) {
            continue;
        }
        // The pointers into the records stay valid because the step's list is not resized here.
        // The caller's geometries keep each address taken after the record lets go of it, so a key
        // cannot come to mean another geometry.
        const auto [earlier, first] = settled.try_emplace(record.live.get(), &record.surface);
        // For records A, B, A the first takes the packed surface by move; the third copies it from
        // the first record, since the source is empty by then.
        record.surface = first ? std::move(packed[found->second]) : *earlier->second;
        record.live.reset();
    }
}

void packLiveSurfaces(EditStep& step) {
    const auto live = liveSurfaces(step);
    settlePacked(step, live, packSurfaces(live));
}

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
    // The recorder is reset before the checks, so it is ready for the next stroke whatever the
    // result.
    active_ = false;
    auto before = std::move(before_);
    before_.clear();
    if (before.size() != chunks.size()) {
        return std::nullopt;
    }
    EditStep step;
    step.shape = shape;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // A written chunk has a new geometry, so a differing pointer marks it as touched, even if
        // the heights came out the same.
        if (chunks[i]->geometry != before[i]) {
            step.chunks.push_back({i, {}, std::move(before[i])});
        }
    }
    if (step.chunks.empty()) {
        return std::nullopt;
    }
    return step;
}

void StrokeRecorder::cancel() {
    before_.clear();
    active_ = false;
}

// If restoring throws, the step has not been altered yet and can be used again.
void exchangeSurfaces(const ChunkList& chunks, EditStep& step) {
    std::vector<std::shared_ptr<Geometry>> current = restoreChunks(chunks, step.chunks);
    for (std::size_t i = 0; i < current.size(); ++i) {
        // The packed copy describes what the terrain shows now, so it must not stay beside the
        // former surface.
        step.chunks[i].surface = {};
        step.chunks[i].live = std::move(current[i]);
    }
}

std::vector<ChunkRecord> sculptedChunks(const ChunkList& chunks) {
    std::vector<ChunkRecord> records;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i]->sharesSurface()) {
            records.push_back({i, {}, chunks[i]->geometry});
        }
    }
    return records;
}

}  // namespace ridgemere
