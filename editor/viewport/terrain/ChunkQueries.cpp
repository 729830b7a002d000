/*
 * Answers sphere and ray queries against a list of terrain chunks without testing triangles of
 * chunks that are clearly out of reach. ChunkTransforms keeps, for a position in the list, the
 * chunk's inverse world matrix and a slightly widened world box, and brings them up to date by
 * comparing serial and hierarchy version when asked. A ray goes from the world box test into the
 * chunk's local frame and on to its hierarchy, with the nearest distance so far narrowing the
 * later tests.
 */
#include "editor/viewport/terrain/ChunkQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ridgemere {

namespace {

// Rounding margin for world boxes; far above the error of carrying points between frames.
double margin(double v) {
    // The margin grows with the coordinate but does not vanish at zero: 1e-9 for 0, about 1e-6 for
    // 1000.
    return 1e-9 * (1.0 + std::abs(v));
}

void updateBounds(ChunkTransforms::Entry& entry, const TerrainChunk& chunk) {
    entry.hierarchyVersion = chunk.hierarchyVersion();
    // With an empty hierarchy lower and upper keep their old values, so hasBounds has to be tested
    // before they are read.
    entry.hasBounds = !chunk.hierarchy().empty();
    if (!entry.hasBounds) {
        return;
    }
    const ChunkHierarchy::Node& root = chunk.hierarchy().nodes().front();
    const glm::dmat4 world(chunk.worldMatrix());
    // The box starts inside out, so the first corner sets both ends.
    entry.lower = glm::dvec3(std::numeric_limits<double>::infinity());
    entry.upper = -entry.lower;
    // The bits of corner pick the ends: corner 5 is binary 101 and takes upper x, lower y, upper
    // z. All eight are transformed because a turn can make a different corner the extreme one.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::dvec4 local((corner & 1) ? root.upper[0] : root.lower[0],
                               (corner & 2) ? root.upper[1] : root.lower[1],
                               (corner & 4) ? root.upper[2] : root.lower[2], 1.0);
        const glm::dvec3 p(world * local);
        entry.lower = glm::min(entry.lower, p);
        entry.upper = glm::max(entry.upper, p);
    }
    for (int a = 0; a < 3; ++a) {
        entry.lower[a] -= margin(entry.lower[a]);
        entry.upper[a] += margin(entry.upper[a]);
    }
}

}  // namespace

const ChunkTransforms::Entry& ChunkTransforms::at(std::size_t position, const TerrainChunk& chunk) {
    if (position >= entries_.size()) {
        entries_.resize(position + 1);
    }
    Entry& entry = entries_[position];
    // A new serial means another chunk has taken this position, so matrix and box are both stale.
    // With the same serial and a new hierarchy version only the box is redone, as the inverse does
    // not depend on the hierarchy.
    if (entry.serial != chunk.serial()) {
        entry.serial = chunk.serial();
        entry.inverse = glm::inverse(glm::dmat4(chunk.worldMatrix()));
        updateBounds(entry, chunk);
    } else if (entry.hierarchyVersion != chunk.hierarchyVersion()) {
        updateBounds(entry, chunk);
    }
    return entry;
}

// Afterwards there is exactly one entry per list position. A null chunk gets a place but no
// computation, which keeps later positions aligned.
void ChunkTransforms::refresh(const ChunkList& chunks) {
    if (entries_.size() > chunks.size()) {
        entries_.resize(chunks.size());
    }
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i]) {
            at(i, *chunks[i]);
        } else if (i >= entries_.size()) {
            entries_.resize(i + 1);
        }
    }
}

bool sphereMayTouch(const ChunkTransforms::Entry& entry, const glm::dvec3& centre, double radius) {
    if (!entry.hasBounds) {
        return false;
    }
    // Sums the squared distance from the centre to the nearest point of the box. For a box from 0
    // to 10 on each axis and centre (13, 5, 14) the parts are 3, 0 and 4, so sum is 25 and a
    // radius of 5 touches.
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        double d = 0.0;
        if (centre[a] < entry.lower[a]) {
            d = entry.lower[a] - centre[a];
        } else if (centre[a] > entry.upper[a]) {
            d = centre[a] - entry.upper[a];
        }
        sum += d * d;
    }
    return sum <= radius * radius * (1.0 + 1e-9) + 1e-9;
}

namespace {

// Entry distance of the ray into a world box, or false when it misses it or enters beyond
// limit.
bool enters(const ChunkTransforms::Entry& entry, const Ray& ray, const glm::dvec3& inverse,
            double limit, double& entryDistance) {
    double t0 = 0.0;
    double t1 = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces cannot cross them: it is either outside for good or
        // unrestricted on this axis.
        if (ray.direction[a] == 0.0) {
            if (ray.origin[a] < entry.lower[a] || ray.origin[a] > entry.upper[a]) {
                return false;
            }
            continue;
        }
        double ta = (entry.lower[a] - ray.origin[a]) * inverse[a];
        double tb = (entry.upper[a] - ray.origin[a]) * inverse[a];
        if (ta > tb) {
            std::swap(ta, tb);
        }
        // Since t0 starts at 0, an origin inside the box enters at 0. A box from 2 to 5 seen along
        // -1 from 0 gives -5 and -2, so t1 falls below t0 and the box behind is rejected.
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
    glm::dvec3 inverse(0.0);
    for (int a = 0; a < 3; ++a) {
        // The 0 is a filler; enters() handles a zero direction before it would use the inverse.
        inverse[a] = worldRay.direction[a] != 0.0 ? 1.0 / worldRay.direction[a] : 0.0;
    }
    std::optional<ChunkHit> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i]) {
            continue;
        }
        const TerrainChunk& chunk = *chunks[i];
        const ChunkTransforms::Entry& entry = transforms.at(i, chunk);
        double entryDistance = 0.0;
        if (!entry.hasBounds || !enters(entry, worldRay, inverse, bestDistance, entryDistance)) {
            continue;
        }
        // The origin takes the translation (w = 1), the direction does not (w = 0). The direction
        // is not normalised again, so one distance value marks the same point in both frames and
        // bestDistance can be compared across chunks.
        const Ray local{glm::dvec3(entry.inverse * glm::dvec4(worldRay.origin, 1.0)),
                        glm::dvec3(entry.inverse * glm::dvec4(worldRay.direction, 0.0))};
        const auto hit = chunk.raycastLocal(local, bestDistance);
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
