#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// What the world-space queries need of each chunk of a list: its inverse world transform,
// computed on first use and kept (chunks never move), and a world box around its root box
// (TerrainChunk::rootBox()), redone whenever the hierarchy changes. Entries are kept by list
// position and checked against the chunk's serial, so a rebuilt terrain replaces them on first use;
// clear() drops them at once.
class ChunkTransforms {
  public:
    struct Entry {
        glm::dmat4 inverse{1.0};
    };
    // Kept apart from the transforms, so that checking and testing every chunk reads one
    // small array. Empty (lower above upper) for a null chunk or an empty hierarchy.
    struct Box {
        double lower[3];
        double upper[3];
        std::uint64_t serial = 0;
        std::uint64_t hierarchyVersion = 0;
    };

    // Brings the entry at this position up to date for the chunk found there.
    void sync(std::size_t position, const TerrainChunk& chunk) {
        const Box& box = boxes_[position];
        if (box.serial != chunk.serial() || box.hierarchyVersion != chunk.hierarchyVersion()) {
            update(position, chunk);
        }
    }
    // Sizes the cache to the list without checking entries.
    void resize(std::size_t count);
    // Brings every entry of the list up to date; afterwards entry() and box() are safe to
    // read from several threads.
    void refresh(const ChunkList& chunks);
    const Entry& entry(std::size_t position) const { return entries_[position]; }
    const Box& box(std::size_t position) const { return boxes_[position]; }
    void clear() {
        entries_.clear();
        boxes_.clear();
    }
    std::size_t size() const { return entries_.size(); }

  private:
    void update(std::size_t position, const TerrainChunk& chunk);

    std::vector<Entry> entries_;
    std::vector<Box> boxes_;
};

struct ChunkHit {
    std::size_t chunk = 0;  // position in the chunk list
    double distance = 0.0;
    glm::dvec3 point{0.0};  // world coordinates
    std::uint32_t triangle = 0;
};

// Nearest hit of a world ray (unit direction, no near or far limit) among the chunks, each
// searched in its own frame through its hierarchy; back faces are passed through. On equal
// distances the chunk earliest in the list wins. Null chunks are skipped.
std::optional<ChunkHit> raycastChunks(const ChunkList& chunks, const Ray& worldRay,
                                      ChunkTransforms& transforms);

// Whether a world sphere can reach the chunk's triangles, by its world box; conservative.
bool sphereMayTouch(const ChunkTransforms::Box& box, const glm::dvec3& centre, double radius);

}  // namespace ridgemere
