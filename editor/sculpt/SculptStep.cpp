#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "editor/base/Parallel.h"
#include "editor/sculpt/RampHeights.h"
#include "editor/sculpt/Round3.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/sculpt/SmoothenRows.h"
#include "editor/sculpt/detail/SculptStep.h"
#include "editor/sculpt/detail/SelectionWalk.h"

// The sculpt step: the measures of the surface the effects read, the new heights and
// positions, and the stroke's record of the chunks it wrote.
namespace ridgemere {

using sculpt::forEachListed;
using sculpt::forEachOwnedRow;
using sculpt::forEachOwnedRun;
using sculpt::forEachOwnedSelected;
using sculpt::readVec3;

namespace {

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

double softEdgeWeight(double distance, double radius, double hardness) {
    const double inner = hardness * radius;
    if (distance <= inner) {
        return 1.0;
    }
    return 1.0 - smoothstep(inner, radius, distance);
}

std::vector<std::size_t> Sculptor::takeStrokeChunks() {
    std::vector<std::size_t> taken;
    taken.swap(strokeChunks_);
    return taken;
}

void Sculptor::sumSelection(std::size_t record, bool withPositions, glm::dvec3& normalSum,
                            glm::dvec4& positionSum) const {
    const ChiselSelection& s = selections_[record];
    const TerrainChunk& chunk = *s.mesh;
    const std::span<const float> p = chunk.positions();
    const std::span<const float> normals = chunk.normals();
    glm::dvec3 sum(0.0);
    glm::dvec3 local(0.0);
    double count = 0.0;
    auto add = [&](std::uint32_t v) {
        sum += readVec3(normals, v);
        if (withPositions) {
            local += readVec3(p, v);
            count += 1.0;
        }
    };
    forEachOwnedSelected(grid_.place(s.chunk), s, p.size() / 3, add);
    normalSum = sum;
    // Into world space as a whole: w carries the count, so the translation counts once per
    // vertex.
    positionSum = glm::dmat4(chunk.worldMatrix()) * glm::dvec4(local, count);
}

void Sculptor::averageSelection(Step& step, bool share) {
    const std::size_t records = selectionCount_;
    const bool centroid = step.effect == Step::Effect::Ramp;
    normalSums_.resize(records);
    positionSums_.resize(records);
    parallelFor(
        records,
        [&](std::size_t j, int) { sumSelection(j, centroid, normalSums_[j], positionSums_[j]); },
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
    step.normal = n;
    step.worldCentroid = glm::dvec3(positionSum) / positionSum.w;
}

double Sculptor::selectedMedian(bool share) {
    return median_.find(
        selectionCount_,
        [&](std::size_t j, auto&& add) {
            const ChiselSelection& s = selections_[j];
            const std::span<const float> p = std::as_const(*s.mesh).positions();
            forEachOwnedSelected(grid_.place(s.chunk), s, p.size() / 3,
                                 [&](std::uint32_t v) { add(p[v * 3 + 2]); });
        },
        share);
}

void Sculptor::smoothenHeights(const Step& step, std::size_t record) {
    const ChiselSelection& s = selections_[record];
    const std::span<const float> p = std::as_const(*s.mesh).positions();
    const glm::dvec3 local = step.localCentre(s.chunk);
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const std::size_t vertexCount = p.size() / 3;
    // Sized once for the largest record; the move reads it in the order it was written.
    std::vector<float>& heights = newHeights_[record];
    if (heights.size() < vertexCount) {
        heights.resize(vertexCount);
    }
    float* out = heights.data();
    if (!grid_.hasAddresses(s.chunk)) {
        forEachOwnedSelected(place, s, vertexCount, [&](std::uint32_t v) {
            *out++ = static_cast<float>(round3(p[v * 3 + 2]));
        });
        return;
    }
    const int last = grid_.verticesPerSide(place) - 1;
    const int m = place.cells + 1;
    const int row0 = place.row * place.cells, column0 = place.column * place.cells;
    // Every neighbour's height is the copy heightNear() reads, summed in one fixed order, so
    // that every path gives the same value to the last bit.
    auto smoothen = [&](std::uint32_t v, int r, int q) {
        double sum = 0.0;
        int count = 0;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dq = -1; dq <= 1; ++dq) {
                const int gridRow = row0 + r + dr, gridColumn = column0 + q + dq;
                if ((dr != 0 || dq != 0) && gridRow >= 0 && gridColumn >= 0 && gridRow <= last &&
                    gridColumn <= last) {
                    sum += grid_.heightNear(place, r + dr, q + dq);
                    ++count;
                }
            }
        }
        const glm::dvec3 stored = readVec3(p, v);
        *out++ = smoothenedHeight(stored.z, sum, count, step.pull * step.weight(local, stored));
    };
    // Rows of heights as doubles, columns 0 … m (one past the chunk's edge), each row read once
    // as they roll by; rows[0] holds row firstLoaded.
    thread_local std::vector<double> rows[3], pullWeights;
    int firstLoaded = -4;
    auto loadRow = [&](int r, std::vector<double>& row) {
        row.resize(std::size_t(m) + 1);
        const float* own = grid_.heightAddress(place, r, 0);
        for (int q = 0; q + 1 < m; ++q) {
            row[std::size_t(q)] = own[q * 3];
        }
        row[std::size_t(m) - 1] = grid_.heightNear(place, r, m - 1);
        if (column0 + m <= last) {
            row[std::size_t(m)] = grid_.heightNear(place, r, m);
        }
    };
    auto loadRows = [&](int r) {
        for (int k = 0; k < 3; ++k) {
            const int held = r - 1 + k - firstLoaded;  // where the row is, if still held
            if (held >= k && held < 3) {
                std::swap(rows[k], rows[held]);
            } else {
                loadRow(r - 1 + k, rows[k]);
            }
        }
        firstLoaded = r - 1;
    };
    // A run of owned vertices first … end − 1 in row r: those with all eight neighbours from
    // the rows, two at a time; those on the terrain's edge one by one.
    auto smoothenRun = [&](std::uint32_t first, std::uint32_t end, int r) {
        const std::uint32_t rowStart = std::uint32_t(r * m);
        auto oneByOne = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t v = from; v < to; ++v) {
                smoothen(v, r, int(v - rowStart));
            }
        };
        if (row0 + r < 1 || row0 + r >= last) {
            oneByOne(first, end);
            return;
        }
        const std::uint32_t innerFirst = std::max(first, rowStart + (column0 == 0 ? 1u : 0u));
        const std::uint32_t innerEnd =
            std::max(innerFirst, std::min(end, rowStart + std::uint32_t(last - column0)));
        oneByOne(first, innerFirst);
        loadRows(r);
        const double* weights = nullptr;
        if (step.softEdge) {
            pullWeights.resize(std::size_t(m));
            for (std::uint32_t v = innerFirst; v < innerEnd; ++v) {
                pullWeights[v - rowStart] = step.pull * step.weight(local, readVec3(p, v));
            }
            weights = pullWeights.data();
        }
        smoothenRowHeights(rows[0].data(), rows[1].data(), rows[2].data(), innerFirst - rowStart,
                           innerEnd - rowStart, step.pull, weights, out);
        out += innerEnd - innerFirst;
        oneByOne(innerEnd, end);
    };
    forEachOwnedRun(place, s, vertexCount, smoothenRun);
}

void Sculptor::moveRecord(const Step& step, std::size_t record) {
    const ChiselSelection& s = selections_[record];
    const std::span<float> p = s.mesh->positions();
    const glm::dvec3 local = step.localCentre(s.chunk);
    const double planeOffset =
        step.effect == Step::Effect::Ramp
            ? glm::dot(step.normal, glm::dvec3(step.transforms->entry(s.chunk).inverse *
                                               glm::dvec4(step.worldCentroid, 1.0)))
            : 0.0;
    // Every copy moves sideways in its own frame (the axes along the terrain shift all frames
    // alike); its height is the owner's, set once every owner is written.
    auto move = [&](std::uint32_t v, bool owned) {
        const glm::dvec3 stored = readVec3(p, v);
        if (step.sideways) {
            const glm::dvec3 moved =
                stored + step.normal * (step.direction * step.reach * step.weight(local, stored));
            if (step.xAxis) {
                p[v * 3] = static_cast<float>(round3(moved.x));
            }
            if (step.yAxis) {
                p[v * 3 + 1] = static_cast<float>(round3(moved.y));
            }
        }
        // Smoothen writes heights only, in the loop below.
        if (owned && step.zAxis) {
            p[v * 3 + 2] = static_cast<float>(
                round3(step.height(stored, step.weight(local, stored), planeOffset)));
        }
    };
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const std::size_t vertexCount = p.size() / 3;
    if (!step.sideways && step.zAxis) {
        // Heights alone, in loops small enough to keep several vertices in flight, through a
        // plain pointer: its stores cannot alias the span, which is then read once.
        float* const xyz = p.data();
        if (step.effect == Step::Effect::Smoothen) {
            // The heights computed before, in the same order.
            const float* computed = newHeights_[record].data();
            forEachOwnedSelected(place, s, vertexCount,
                                 [&](std::uint32_t v) { xyz[v * 3 + 2] = *computed++; });
            return;
        }
        step.withEffect([&](auto effect) {
            auto height = [&](std::uint32_t v) {
                const glm::dvec3 stored(xyz[v * 3], xyz[v * 3 + 1], xyz[v * 3 + 2]);
                return step.heightFor<decltype(effect)::value>(stored, step.weight(local, stored),
                                                               planeOffset);
            };
            forEachOwnedRun(
                place, s, vertexCount, [&](std::uint32_t first, std::uint32_t end, int) {
                    if constexpr (decltype(effect)::value == Step::Effect::Ramp) {
                        writeRampHeights(
                            xyz, first, end, step.normal, planeOffset, [&](const float* v) {
                                return 0.5 * step.reach *
                                       step.weight(local, glm::dvec3(v[0], v[1], v[2]));
                            });
                        return;
                    }
                    std::uint32_t v = first;
                    for (; v + 2 <= end; v += 2) {
                        round3Pair(height(v), height(v + 1), xyz[v * 3 + 2], xyz[v * 3 + 5]);
                    }
                    if (v < end) {
                        xyz[v * 3 + 2] = static_cast<float>(round3(height(v)));
                    }
                });
        });
        return;
    }
    if (!s.whole) {
        forEachListed(place, s.indices, move);
        return;
    }
    forEachOwnedRow(place, vertexCount, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t v = first; v < end; ++v) {
            move(v, true);
        }
    });
    if (step.sideways) {
        for (const std::uint32_t v : s.indices) {
            move(v, false);
        }
    }
}

void Sculptor::copyOwnerHeights(std::size_t record) const {
    const ChiselSelection& s = selections_[record];
    const std::span<float> p = s.mesh->positions();
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const auto m = std::size_t(place.cells + 1);
    forEachListed(place, s.indices, [&](std::uint32_t v, bool owned) {
        if (!owned) {
            const ChunkGrid::Copy o = grid_.owner(s.chunk, v);
            const float* owner = grid_.positions(o.chunk);
#if defined(__SSE2__) || defined(_M_X64)
            // Owners down a neighbour's last column lie a row apart, a stride no prefetcher
            // follows: fetched three rows ahead.
            if (o.vertex + 3 * m < m * m) {
                _mm_prefetch(reinterpret_cast<const char*>(owner + (o.vertex + 3 * m) * 3 + 2),
                             _MM_HINT_T0);
            }
#endif
            p[v * 3 + 2] = owner[o.vertex * 3 + 2];
        }
    });
}

bool Sculptor::applyChisel(const glm::dvec3& position, const SculptSettings& settings,
                           const glm::dvec3& cameraPosition, const ChunkList* chunks) {
    // Smaller steps while the camera is closer than 1000 m.
    const double distanceFactor = std::min(1.0, glm::distance(cameraPosition, position) / 1000.0);
    const glm::dvec3 centre(round3(position.x), round3(position.y), round3(position.z));
    if (chunks == nullptr) {
        selectionCount_ = 0;
        return false;
    }
    const double radius = settings.chiselSize / 2.0;
    gather(*chunks, centre, radius, wholeChunks_);
    grid_.refresh(*chunks);
    slotOf_.assign(chunks->size(), -1);
    const bool shareRecords = parallel_ && selectionCount_ >= kParallelGatherChunks;
    completeEdgeCopies(*chunks, shareRecords);
    if (selectionCount_ == 0) {
        return false;
    }
    planNormalRefresh(shareRecords);

    Step step;
    step.effect = Step::parse(settings.chiselEffect);
    step.transforms = &transforms_;
    step.centre = centre;
    step.radius = radius;
    step.hardness = settings.chiselHardness;
    step.softEdge = settings.softEdge;
    step.xAxis = settings.xAxis;
    step.yAxis = settings.yAxis;
    step.zAxis = settings.zAxis;
    step.sideways = (step.effect == Step::Effect::Rise || step.effect == Step::Effect::Lower) &&
                    (settings.xAxis || settings.yAxis);
    step.direction = step.effect == Step::Effect::Lower ? -1.0 : 1.0;
    step.reach = std::min(settings.chiselStrength, 1.0) * distanceFactor;
    step.pull = std::min(settings.chiselStrength, 1.0) * 0.5;

    std::size_t selected = 0;
    for (std::size_t j = 0; j < selectionCount_; ++j) {
        const ChiselSelection& s = selections_[j];
        selected += s.whole ? s.mesh->positions().size() / 3 : s.indices.size();
    }
    const bool share = parallel_ && selected >= kParallelStepVertices;
    const std::size_t records = selectionCount_;
    // Writing copies a surface still shared with other chunks or a snapshot: done before any
    // thread reads a neighbour's positions.
    parallelFor(
        refreshChunks_.size(),
        [&](std::size_t i, int) { (*chunks)[refreshChunks_[i]]->positionAttribute(); }, share);
    grid_.capturePositions(*chunks);

    // One normal sum and one centroid over every vertex once, whatever chunks hold it; only
    // the effects that move along the normal read them.
    if (step.effect == Step::Effect::Rise || step.effect == Step::Effect::Lower ||
        step.effect == Step::Effect::Ramp) {
        averageSelection(step, share);
    }
    if (step.effect == Step::Effect::Flatten) {
        step.median = selectedMedian(share);
    }

    // Every new height comes from the surface before the step: smoothen reads neighbours, so
    // its heights are all computed before any is written.
    if (step.effect == Step::Effect::Smoothen && step.zAxis) {
        newHeights_.resize(std::max(newHeights_.size(), records));
        parallelFor(
            records, [&](std::size_t j, int) { smoothenHeights(step, j); }, share);
    }
    parallelFor(
        records, [&](std::size_t j, int) { moveRecord(step, j); }, share);
    if (step.zAxis) {
        parallelFor(
            records, [&](std::size_t j, int) { copyOwnerHeights(j); }, share);
    }

    for (std::size_t j = 0; j < records; ++j) {
        slotOf_[selections_[j].chunk] = static_cast<int>(j);
    }
    parallelFor(
        refreshChunks_.size(),
        [&](std::size_t i, int) { refreshChunk(*chunks, refreshChunks_[i], step); }, share);
    for (std::size_t j = 0; j < records; ++j) {
        slotOf_[selections_[j].chunk] = -1;
    }

    const std::size_t known = strokeChunks_.size();
    for (std::size_t j = 0; j < records; ++j) {
        strokeChunks_.push_back(selections_[j].chunk);
    }
    std::inplace_merge(strokeChunks_.begin(), strokeChunks_.begin() + std::ptrdiff_t(known),
                       strokeChunks_.end());
    strokeChunks_.erase(std::unique(strokeChunks_.begin(), strokeChunks_.end()),
                        strokeChunks_.end());
    lastNormal_ = step.normal;
    return true;
}

}  // namespace ridgemere
