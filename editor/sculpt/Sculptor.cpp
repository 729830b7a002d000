#include "editor/sculpt/Sculptor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "editor/base/Parallel.h"
#include "editor/scene/VertexNormals.h"
#include "editor/sculpt/Round3.h"

namespace ridgemere {

namespace {

enum class Effect { Rise, Lower, Ramp, Smoothen, Flatten, Other };

Effect parseEffect(const std::string& effect) {
    if (effect == "rise") {
        return Effect::Rise;
    }
    if (effect == "lower") {
        return Effect::Lower;
    }
    if (effect == "ramp") {
        return Effect::Ramp;
    }
    if (effect == "smoothen") {
        return Effect::Smoothen;
    }
    if (effect == "flatten") {
        return Effect::Flatten;
    }
    return Effect::Other;
}

// Below these amounts more threads cost more than they save.
constexpr std::size_t kParallelGatherChunks = 16;
constexpr std::size_t kParallelStepVertices = 20000;

glm::dvec3 readVec3(std::span<const float> data, std::uint32_t v) {
    return {data[v * 3], data[v * 3 + 1], data[v * 3 + 2]};
}

// Gathering scratch of one thread: stamps instead of a cleared set, 2g marks "tested,
// outside", 2g + 1 "inside".
struct GatherScratch {
    std::vector<std::uint32_t> stamps;
    std::uint32_t generation = 0;
};
thread_local GatherScratch tGather;

void gatherChunk(ChiselSelection& selection, const TerrainChunk& chunk,
                 const glm::dvec3& localCentre, double radius) {
    GatherScratch& scratch = tGather;
    selection.indices.clear();
    const std::span<const float> positions = chunk.positions();
    const std::span<const std::uint16_t> indices = chunk.indices();
    const std::size_t vertexCount = positions.size() / 3;
    if (scratch.stamps.size() < vertexCount) {
        scratch.stamps.resize(vertexCount, 0);
    }
    if (scratch.generation >= 0x7fffffffu) {
        std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0);
        scratch.generation = 0;
    }
    ++scratch.generation;
    const std::uint32_t tested = scratch.generation * 2;
    const std::uint32_t inside = tested + 1;
    std::uint32_t* stamps = scratch.stamps.data();
    const double r2 = radius * radius;

    // A sphere around the whole chunk needs no hierarchy: every vertex is tested in turn.
    if (!chunk.hierarchy().empty() && ChunkHierarchy::farthestCornerSquared(
                                          chunk.hierarchy().nodes().front(), localCentre) <= r2) {
        for (std::uint32_t v = 0; v < vertexCount; ++v) {
            if (distanceSquared(localCentre, readVec3(positions, v)) <= r2) {
                selection.indices.push_back(v);
            }
        }
        return;
    }

    chunk.hierarchy().visitSphere(localCentre, radius, [&](std::uint32_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t v = indices[t * 3 + k];
            if (stamps[v] >= tested) {
                continue;
            }
            if (distanceSquared(localCentre, readVec3(positions, v)) <= r2) {
                stamps[v] = inside;
                selection.indices.push_back(v);
            } else {
                stamps[v] = tested;
            }
        }
    });

    // Ascending order, so that sums over the selection never depend on the hierarchy's layout.
    if (selection.indices.size() * 8 > vertexCount) {
        selection.indices.clear();
        for (std::uint32_t v = 0; v < vertexCount; ++v) {
            if (stamps[v] == inside) {
                selection.indices.push_back(v);
            }
        }
    } else {
        std::sort(selection.indices.begin(), selection.indices.end());
    }
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double medianOf(std::vector<float>& values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1) {
        return upper;
    }
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(half));
    return (lower + upper) / 2.0;
}

}  // namespace

double softEdgeWeight(double distance, double radius, double hardness) {
    const double inner = hardness * radius;
    if (distance <= inner) {
        return 1.0;
    }
    return 1.0 - smoothstep(inner, radius, distance);
}

glm::quat rotationFromZ(const glm::dvec3& n) {
    const double length = glm::length(n);
    if (!(length > 0.0)) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    const glm::dvec3 to = n / length;
    const double r = to.z + 1.0;
    glm::dquat q;
    if (r < 1e-8) {
        // Opposite directions: half a turn about any axis at right angles to +Z.
        q = glm::dquat(0.0, 0.0, -1.0, 0.0);
    } else {
        // Axis +Z × to, angle between them, without trigonometry.
        q = glm::normalize(glm::dquat(r, -to.y, to.x, 0.0));
    }
    return glm::quat(q);
}

std::span<const ChiselSelection> Sculptor::gatherChiselVertices(const ChunkList& chunks,
                                                                const glm::dvec3& centre,
                                                                double radius) {
    selectionCount_ = 0;
    if (!(radius >= 0.0)) {
        return {};
    }
    transforms_.refresh(chunks);
    candidates_.clear();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i] && sphereMayTouch(transforms_.box(i), centre, radius)) {
            candidates_.push_back(i);
        }
    }
    if (selections_.size() < candidates_.size()) {
        selections_.resize(candidates_.size());
    }
    parallelFor(
        candidates_.size(),
        [&](std::size_t j, int) {
            const std::size_t i = candidates_[j];
            ChiselSelection& selection = selections_[j];
            selection.mesh = chunks[i].get();
            selection.chunk = i;
            const glm::dvec3 local(transforms_.entry(i).inverse * glm::dvec4(centre, 1.0));
            gatherChunk(selection, *chunks[i], local, radius);
        },
        parallel_ && candidates_.size() >= kParallelGatherChunks);

    // Keep the chunks with a selected vertex, in list order; swapping keeps every record's
    // buffer for the next step.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < candidates_.size(); ++j) {
        if (!selections_[j].indices.empty()) {
            if (kept != j) {
                std::swap(selections_[kept], selections_[j]);
            }
            ++kept;
        }
    }
    selectionCount_ = kept;
    return {selections_.data(), selectionCount_};
}

std::vector<std::size_t> Sculptor::takeStrokeChunks() {
    std::vector<std::size_t> taken;
    taken.swap(strokeChunks_);
    return taken;
}

void Sculptor::completeEdgeCopies(const ChunkList& chunks) {
    if (slotOf_.size() != chunks.size()) {
        slotOf_.assign(chunks.size(), -1);
    }
    pendingCopies_.clear();
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        ChiselSelection& s = selections_[j];
        slotOf_[s.chunk] = static_cast<int>(j);
        const ChunkGrid::Place& place = grid_.place(s.chunk);
        if (place.chunksPerSide < 2) {
            continue;
        }
        std::erase_if(s.indices, [&](std::uint32_t v) { return !grid_.owns(s.chunk, v); });
        const auto m = std::uint32_t(place.cells + 1);
        const int last = place.chunksPerSide - 1;
        for (const std::uint32_t v : s.indices) {
            const bool lastRow = v / m == m - 1 && place.row < last;
            const bool lastColumn = v % m == m - 1 && place.column < last;
            if (lastRow || lastColumn) {
                const glm::ivec2 a = grid_.address(s.chunk, v);
                ChunkGrid::Copy copies[4];
                const int count = grid_.copies(place, a.x, a.y, copies);
                pendingCopies_.insert(pendingCopies_.end(), copies + 1, copies + count);
            }
        }
    }
    ownedCounts_.resize(std::max(ownedCounts_.size(), selectionCount_));
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        ownedCounts_[j] = selections_[j].indices.size();
    }
    for (const ChunkGrid::Copy& copy : pendingCopies_) {
        int slot = slotOf_[copy.chunk];
        if (slot < 0) {
            slot = static_cast<int>(selectionCount_++);
            if (selections_.size() < selectionCount_) {
                selections_.resize(selectionCount_);
            }
            ownedCounts_.resize(std::max(ownedCounts_.size(), selectionCount_));
            ownedCounts_[std::size_t(slot)] = 0;
            ChiselSelection& added = selections_[std::size_t(slot)];
            added.mesh = chunks[copy.chunk].get();
            added.chunk = copy.chunk;
            added.indices.clear();
            slotOf_[copy.chunk] = slot;
        }
        selections_[std::size_t(slot)].indices.push_back(copy.vertex);
    }
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        slotOf_[selections_[j].chunk] = -1;
        // The copies came after the chunk's own vertices, a few runs from its neighbours.
        std::vector<std::uint32_t>& indices = selections_[j].indices;
        const auto own = indices.begin() + std::ptrdiff_t(ownedCounts_[j]);
        std::sort(own, indices.end());
        std::inplace_merge(indices.begin(), own, indices.end());
    }
    // Records stay in list order and keep their buffers when they move.
    const auto end = std::stable_partition(
        selections_.begin(), selections_.begin() + std::ptrdiff_t(selectionCount_),
        [](const ChiselSelection& s) { return !s.indices.empty(); });
    selectionCount_ = std::size_t(end - selections_.begin());
    std::sort(selections_.begin(), end,
              [](const ChiselSelection& a, const ChiselSelection& b) { return a.chunk < b.chunk; });
}

void Sculptor::planNormalRefresh() {
    refreshRects_.assign(slotOf_.size(), GridRect{});
    refreshChunks_.clear();
    auto addRect = [&](std::size_t chunk, const GridRect& rect) {
        if (refreshRects_[chunk].empty()) {
            refreshChunks_.push_back(chunk);
        }
        refreshRects_[chunk].add(rect);
    };
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        const ChiselSelection& s = selections_[j];
        const ChunkGrid::Place& place = grid_.place(s.chunk);
        if (!grid_.hasAddresses(s.chunk)) {
            addRect(s.chunk, GridRect{{0, 0}, {0, 0}});  // recomputed whole
            continue;
        }
        GridRect moved;
        for (const std::uint32_t v : s.indices) {
            moved.add(grid_.address(s.chunk, v));
        }
        // The triangles around a moved vertex reach one vertex further, into neighbours too.
        const GridRect reach = moved.grown(1);
        for (int row = place.row - 1; row <= place.row + 1; ++row) {
            for (int column = place.column - 1; column <= place.column + 1; ++column) {
                if (const auto other = grid_.neighbour(s.chunk, row, column)) {
                    const GridRect part = reach.intersect(grid_.rect(*other));
                    if (!part.empty()) {
                        addRect(*other, part);
                    }
                }
            }
        }
    }
    std::sort(refreshChunks_.begin(), refreshChunks_.end());
}

void Sculptor::sumSelection(std::size_t record, glm::dvec3& normalSum,
                            glm::dvec4& positionSum) const {
    const ChiselSelection& s = selections_[record];
    const TerrainChunk& chunk = *s.mesh;
    const std::span<const float> p = chunk.positions();
    const std::span<const float> normals = chunk.normals();
    normalSum = glm::dvec3(0.0);
    glm::dvec3 local(0.0);
    double count = 0.0;
    for (const std::uint32_t v : s.indices) {
        if (grid_.owns(s.chunk, v)) {
            normalSum += readVec3(normals, v);
            local += readVec3(p, v);
            count += 1.0;
        }
    }
    // Into world space as a whole: w carries the count, so the translation counts once per
    // vertex.
    positionSum = glm::dmat4(chunk.worldMatrix()) * glm::dvec4(local, count);
}

void Sculptor::applyChisel(const glm::dvec3& position, const SculptSettings& settings,
                           const glm::dvec3& cameraPosition, const ChunkList* chunks,
                           Object3D* brush) {
    // Smaller steps while the camera is closer than 1000 m.
    const double distanceFactor = std::min(1.0, glm::distance(cameraPosition, position) / 1000.0);
    const glm::dvec3 centre(round3(position.x), round3(position.y), round3(position.z));
    if (chunks == nullptr || brush == nullptr) {
        selectionCount_ = 0;
        return;
    }
    const double radius = settings.chiselSize / 2.0;
    gatherChiselVertices(*chunks, centre, radius);
    grid_.refresh(*chunks);
    slotOf_.assign(chunks->size(), -1);
    completeEdgeCopies(*chunks);
    if (selectionCount_ == 0) {
        return;
    }
    planNormalRefresh();

    std::size_t selected = 0;
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        selected += selections_[j].indices.size();
    }
    const bool share = parallel_ && selected >= kParallelStepVertices;
    const std::size_t records = selectionCount_;
    // Writing copies a surface still shared with other chunks or a snapshot: done before any
    // thread reads a neighbour's positions.
    parallelFor(
        refreshChunks_.size(),
        [&](std::size_t i, int) { (*chunks)[refreshChunks_[i]]->positionAttribute(); }, share);
    grid_.capturePositions(*chunks);

    // One normal sum and one centroid over every vertex once, whatever chunks hold it.
    normalSums_.resize(records);
    positionSums_.resize(records);
    parallelFor(
        records, [&](std::size_t j, int) { sumSelection(j, normalSums_[j], positionSums_[j]); },
        share);
    glm::dvec3 n(0.0);
    glm::dvec4 positionSum(0.0);
    for (std::size_t j = 0; j < records; ++j) {
        n += normalSums_[j];
        positionSum += positionSums_[j];
    }
    const double length = glm::length(n);
    if (length > 0.0) {
        n /= length;
    }
    const glm::dvec3 worldCentroid = glm::dvec3(positionSum) / positionSum.w;

    const Effect effect = parseEffect(settings.chiselEffect);
    const double reach = std::min(settings.chiselStrength, 1.0) * distanceFactor;
    const double pull = std::min(settings.chiselStrength, 1.0) * 0.5;
    double median = 0.0;
    if (effect == Effect::Flatten) {
        heights_.clear();
        for (std::size_t j = 0; j < records; ++j) {
            const ChiselSelection& s = selections_[j];
            const std::span<const float> p = std::as_const(*s.mesh).positions();
            for (const std::uint32_t v : s.indices) {
                if (grid_.owns(s.chunk, v)) {
                    heights_.push_back(p[v * 3 + 2]);
                }
            }
        }
        median = medianOf(heights_);
    }

    auto localCentre = [&](std::size_t chunk) {
        return glm::dvec3(transforms_.entry(chunk).inverse * glm::dvec4(centre, 1.0));
    };
    auto weight = [&](const glm::dvec3& local, const glm::dvec3& p) {
        return settings.softEdge ? softEdgeWeight(std::sqrt(distanceSquared(local, p)), radius,
                                                  settings.chiselHardness)
                                 : 1.0;
    };

    // The new heights, all from the surface before the step, each computed once by the copy
    // that owns the vertex.
    newHeights_.resize(std::max(newHeights_.size(), records));
    parallelFor(
        records,
        [&](std::size_t j, int) {
            const ChiselSelection& s = selections_[j];
            const std::span<const float> p = std::as_const(*s.mesh).positions();
            const glm::dvec3 local = localCentre(s.chunk);
            const double planeOffset = glm::dot(
                n, glm::dvec3(transforms_.entry(s.chunk).inverse * glm::dvec4(worldCentroid, 1.0)));
            const ChunkGrid::Place& place = grid_.place(s.chunk);
            std::vector<float>& out = newHeights_[j];
            out.clear();
            for (const std::uint32_t v : s.indices) {
                if (!grid_.owns(s.chunk, v)) {
                    continue;
                }
                const glm::dvec3 stored = readVec3(p, v);
                const double w = weight(local, stored);
                double z = stored.z;
                switch (effect) {
                    case Effect::Rise:
                        z = stored.z + n.z * reach * w;
                        break;
                    case Effect::Lower:
                        z = stored.z - n.z * reach * w;
                        break;
                    case Effect::Ramp:
                        z = stored.z -
                            n.z * (0.5 * reach * w * (glm::dot(n, stored) - planeOffset));
                        break;
                    case Effect::Smoothen:
                        if (grid_.hasAddresses(s.chunk)) {
                            const glm::ivec2 a = grid_.address(s.chunk, v);
                            const int last = grid_.verticesPerSide(place) - 1;
                            double sum = 0.0;
                            int count = 0;
                            for (int dr = -1; dr <= 1; ++dr) {
                                for (int dq = -1; dq <= 1; ++dq) {
                                    const int row = a.x + dr, column = a.y + dq;
                                    if ((dr != 0 || dq != 0) && row >= 0 && column >= 0 &&
                                        row <= last && column <= last) {
                                        sum += grid_.height(place, row, column);
                                        ++count;
                                    }
                                }
                            }
                            z = stored.z + pull * w * (sum / count - stored.z);
                        }
                        break;
                    case Effect::Flatten:
                        z = stored.z + pull * w * (median - stored.z);
                        break;
                    case Effect::Other:
                        break;
                }
                out.push_back(static_cast<float>(round3(z)));
            }
        },
        share);

    const bool sideways =
        (effect == Effect::Rise || effect == Effect::Lower) && (settings.xAxis || settings.yAxis);
    const double direction = effect == Effect::Lower ? -1.0 : 1.0;
    parallelFor(
        records,
        [&](std::size_t j, int) {
            const ChiselSelection& s = selections_[j];
            const std::span<float> p = s.mesh->positions();
            const glm::dvec3 local = localCentre(s.chunk);
            std::size_t next = 0;
            for (const std::uint32_t v : s.indices) {
                if (sideways) {
                    // Every copy in its own frame; the axes along the terrain shift all frames
                    // alike.
                    const glm::dvec3 stored = readVec3(p, v);
                    const glm::dvec3 moved =
                        stored + n * (direction * reach * weight(local, stored));
                    if (settings.xAxis) {
                        p[v * 3] = static_cast<float>(round3(moved.x));
                    }
                    if (settings.yAxis) {
                        p[v * 3 + 1] = static_cast<float>(round3(moved.y));
                    }
                }
                if (grid_.owns(s.chunk, v)) {
                    if (settings.zAxis) {
                        p[v * 3 + 2] = newHeights_[j][next];
                    }
                    ++next;
                }
            }
        },
        share);
    if (settings.zAxis) {
        parallelFor(
            records,
            [&](std::size_t j, int) {
                const ChiselSelection& s = selections_[j];
                const std::span<float> p = s.mesh->positions();
                for (const std::uint32_t v : s.indices) {
                    if (!grid_.owns(s.chunk, v)) {
                        const ChunkGrid::Copy o = grid_.owner(s.chunk, v);
                        p[v * 3 + 2] =
                            std::as_const(*(*chunks)[o.chunk]).positions()[o.vertex * 3 + 2];
                    }
                }
            },
            share);
    }

    parallelFor(
        refreshChunks_.size(),
        [&](std::size_t i, int) {
            const std::size_t c = refreshChunks_[i];
            TerrainChunk& chunk = *(*chunks)[c];
            const std::span<float> normals = chunk.normals();
            if (!grid_.hasAddresses(c)) {
                computeVertexNormals(chunk.positions(), chunk.indices(), TriangleOrder::List,
                                     normals);
                chunk.normalAttribute().markChanged();
                return;
            }
            const ChunkGrid::Place& place = grid_.place(c);
            const GridRect& rect = refreshRects_[c];
            const int m = place.cells + 1;
            const int row0 = place.row * place.cells;
            grid_.writeNormals(c, rect, normals);
            const std::size_t first = std::size_t((rect.rows[0] - row0) * m);
            const std::size_t end = std::size_t((rect.rows[1] - row0 + 1) * m);
            chunk.normalAttribute().markChanged(first * 3, (end - first) * 3);
        },
        share);
    parallelFor(
        records,
        [&](std::size_t j, int) {
            const ChiselSelection& s = selections_[j];
            // A little wider than the gathering: an edge copy follows its owner's test.
            s.mesh->refitHierarchy(localCentre(s.chunk), radius * (1.0 + 1e-6) + 1e-6, !sideways);
            const std::size_t first = s.indices.front();
            const std::size_t last = s.indices.back();
            s.mesh->positionAttribute().markChanged(first * 3, (last - first + 1) * 3);
        },
        share);

    const std::size_t known = strokeChunks_.size();
    for (std::size_t j = 0; j < records; ++j) {
        strokeChunks_.push_back(selections_[j].chunk);
    }
    std::inplace_merge(strokeChunks_.begin(), strokeChunks_.begin() + std::ptrdiff_t(known),
                       strokeChunks_.end());
    strokeChunks_.erase(std::unique(strokeChunks_.begin(), strokeChunks_.end()),
                        strokeChunks_.end());

    if (effect == Effect::Ramp) {
        brush->quaternion = rotationFromZ(n);
    }
}

}  // namespace ridgemere
