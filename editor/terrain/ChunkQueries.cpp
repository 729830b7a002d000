/*
 * Answers world-space ray and sphere queries over a chunk list from a cache with one slot per list
 * position. A slot holds the chunk's inverse world matrix and a slightly widened world box,
 * stamped with its serial and hierarchy version; sync() calls update() only when a stamp differs.
 * raycastChunks() syncs each chunk as it reaches it, tests the world box, and only then carries
 * the ray into the chunk's frame. sphereMayTouch() reads a box alone, so the slot must be synced
 * or refreshed beforehand.
 */
#include "editor/terrain/ChunkQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ridgemere {

namespace {

// Rounding margin for world boxes; far above the error of carrying points between frames.
double margin(double v) {
    return 1e-9 * (1.0 + std::abs(v));
}

ChunkTransforms::Box emptyBox() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {{inf, inf, inf}, {-inf, -inf, -inf}, 0, 0};
}

}  // namespace

void ChunkTransforms::update(std::size_t position, const TerrainChunk& chunk) {
    Box& box = boxes_[position];
    // The inverse depends on the chunk's matrix alone, so a new hierarchy version keeps it; only a
    // different chunk at this position pays for an inversion.
    if (box.serial != chunk.serial()) {
        entries_[position].inverse = glm::inverse(glm::dmat4(chunk.worldMatrix()));
    }
    box = emptyBox();
    // Stamped before the early return below, so a chunk with an empty hierarchy counts as current
    // instead of being redone at every sync.
    box.serial = chunk.serial();
    box.hierarchyVersion = chunk.hierarchyVersion();
    const ChunkHierarchy::Node* rootBox = chunk.rootBox();
    if (rootBox == nullptr) {
        return;
    }
    const ChunkHierarchy::Node& root = *rootBox;
    const glm::dmat4 world(chunk.worldMatrix());
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner choose upper or lower in x, y and z: corner 5 is upper x,
        // lower y, upper z.
        const glm::dvec4 local((corner & 1) ? root.upper[0] : root.lower[0],
                               (corner & 2) ? root.upper[1] : root.lower[1],
                               (corner & 4) ? root.upper[2] : root.lower[2], 1.0);
        const glm::dvec3 p(world * local);
        for (int a = 0; a < 3; ++a) {
            box.lower[a] = std::min(box.lower[a], p[a]);
            box.upper[a] = std::max(box.upper[a], p[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        box.lower[a] -= margin(box.lower[a]);
        box.upper[a] += margin(box.upper[a]);
    }
}

void ChunkTransforms::resize(std::size_t count) {
    entries_.resize(count);
    // New slots carry serial 0, which no chunk has, so their first sync() fills them.
    boxes_.resize(count, emptyBox());
}

void ChunkTransforms::refresh(const ChunkList& chunks) {
    resize(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i]) {
            sync(i, *chunks[i]);
        } else {
            boxes_[i] = emptyBox();
        }
    }
}

// Adds up the squared gap per axis, zero where the centre is within the box's range. For a box
// from 0 to 10 on each axis and centre (13, 14, 5) that is 9 + 16 + 0 = 25: radius 5 touches,
// radius 4 does not.
bool sphereMayTouch(const ChunkTransforms::Box& box, const glm::dvec3& centre, double radius) {
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        double d = 0.0;
        if (centre[a] < box.lower[a]) {
            d = box.lower[a] - centre[a];
        } else if (centre[a] > box.upper[a]) {
            d = centre[a] - box.upper[a];
        }
        sum += d * d;
    }
    return box.lower[0] <= box.upper[0] && sum <= radius * radius * (1.0 + 1e-9) + 1e-9;
}

namespace {

// Entry distance of the ray into a world box, or false when it misses it or enters beyond
// limit.
inline bool enters(const ChunkTransforms::Box& box, const Ray& ray, const glm::dvec3& inverse,
                   double limit, double& entryDistance) {
    double t0 = 0.0;
    double t1 = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        // Zero marks a ray parallel to this pair of faces; multiplying by an infinite inverse
        // would give NaN for an origin exactly on a face.
        if (inverse[a] == 0.0) {
            if (ray.origin[a] < box.lower[a] || ray.origin[a] > box.upper[a]) {
                return false;
            }
            continue;
        }
        double ta = (box.lower[a] - ray.origin[a]) * inverse[a];
        double tb = (box.upper[a] - ray.origin[a]) * inverse[a];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = ta > t0 ? ta : t0;
        t1 = tb < t1 ? tb : t1;
    }
    if (t0 > t1 + margin(t1) || t0 > limit + margin(limit)) {
        return false;
    }
    entryDistance = t0;
    return true;
}

}  // namespace

std::optional<ChunkHit> raycastChunks(const ChunkList& chunks, const Ray& worldRay,
                                      ChunkTransforms& transforms) {
    transforms.resize(chunks.size());
    glm::dvec3 inverse(0.0);
    for (int a = 0; a < 3; ++a) {
        inverse[a] = worldRay.direction[a] != 0.0 ? 1.0 / worldRay.direction[a] : 0.0;
    }
    std::optional<ChunkHit> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i]) {
            continue;
        }
        transforms.sync(i, *chunks[i]);
        double entryDistance = 0.0;
        if (!enters(transforms.box(i), worldRay, inverse, bestDistance, entryDistance)) {
            continue;
        }
        const ChunkTransforms::Entry& entry = transforms.entry(i);
        // The direction's w of 0 leaves out the shift. It is not renormalised, so a distance along
        // the local ray names the same point on the world ray and hits of different chunks compare
        // directly.
        const Ray local{glm::dvec3(entry.inverse * glm::dvec4(worldRay.origin, 1.0)),
                        glm::dvec3(entry.inverse * glm::dvec4(worldRay.direction, 0.0))};
        const auto hit = chunks[i]->raycastLocal(local, bestDistance);
        // Strictly nearer only: on a tie the earlier chunk keeps the hit.
        if (hit && hit->distance < bestDistance) {
            bestDistance = hit->distance;
            best = ChunkHit{i, hit->distance, worldRay.origin + worldRay.direction * hit->distance,
                            hit->triangle};
        }
    }
    return best;
}

}  // namespace ridgemere
