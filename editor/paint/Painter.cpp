#include "editor/paint/Painter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "editor/base/Parallel.h"
#include "editor/paint/TexelMix.h"
#include "editor/sculpt/Round3.h"

namespace ridgemere {

// What every vertex of a step needs.
struct Painter::Step {
    PaintMode mode = PaintMode::Paint;
    int material = 0;
    int replaced = 0;
    glm::dvec3 centre{0.0};
    double radius = 0.0;
    double hardness = 0.0;
    double strength = 0.0;
    bool softEdge = false;
    VertexFilter filter;
    const ChunkTransforms* transforms = nullptr;

    explicit Step(const PaintSettings& s) : filter(s.filters) {}
};

void Painter::setParallel(bool parallel) {
    parallel_ = parallel;
    gathering_.setParallel(parallel);
}

void Painter::terrainRebuilt() {
    gathering_.terrainRebuilt();
    strokeChunks_.clear();
    touched_.clear();
}

std::vector<std::size_t> Painter::takeStrokeChunks() {
    std::vector<std::size_t> taken;
    taken.swap(strokeChunks_);
    return taken;
}

Texel Painter::neighbourTexel(const ChunkGrid::Place& place, int row, int column) const {
    // Up to one vertex past the chunk's edge, read in the chunk that holds it: every copy of an
    // edge vertex holds the same texel.
    const int last = place.chunksPerSide - 1;
    int chunkRow = place.row, chunkColumn = place.column;
    auto step = [&](int& local, int& index) {
        if (local < 0) {
            --index;
            local += place.cells;
        } else if (local > place.cells && index < last) {
            ++index;
            local -= place.cells;
        }
    };
    step(row, chunkRow);
    step(column, chunkColumn);
    const std::size_t holder = place.base +
                               std::size_t(chunkRow) * std::size_t(place.chunksPerSide) +
                               std::size_t(chunkColumn);
    return texels_[holder][std::size_t(row * (place.cells + 1) + column)];
}

void Painter::computeRecord(const Step& step, std::size_t record) {
    const ChiselSelection& s = records_[record];
    std::vector<Change>& out = changes_[record];
    std::vector<CopyChange>& copiesOut = copies_[record];
    out.clear();
    copiesOut.clear();
    const TerrainChunk& chunk = *s.mesh;
    const std::span<const float> p = chunk.positions();
    const std::span<const float> normals = chunk.normals();
    const Texel* texels = texels_[s.chunk];
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    const glm::dvec3 local(step.transforms->entry(s.chunk).inverse * glm::dvec4(step.centre, 1.0));
    const glm::dmat4 world(chunk.worldMatrix());
    const glm::dmat3 turn(world);

    const bool grid = place.cells > 0;
    const auto m = std::uint32_t(place.cells + 1);
    const int lastChunk = place.chunksPerSide - 1;
    const int row0 = place.row * place.cells, column0 = place.column * place.cells;
    const int lastVertex = grid ? grid_.verticesPerSide(place) - 1 : 0;

    // Neighbouring vertices often hold the same texel and get the same amount: the last
    // result answers them.
    std::uint32_t memoBits = 0;
    double memoAmount = -1.0;
    Texel memoResult;

    std::uint32_t rowStart = 0;
    int r = 0;
    for (const std::uint32_t v : s.indices) {
        int q = 0;
        if (grid) {
            while (v >= rowStart + m) {
                rowStart += m;
                ++r;
            }
            q = int(v - rowStart);
            // The copy that owns the vertex decides it.
            if ((place.row > 0 && r == 0) || (place.column > 0 && q == 0)) {
                continue;
            }
        }
        const glm::dvec3 stored(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
        double w = 1.0;
        if (step.softEdge) {
            const glm::dvec3 d = stored - local;
            w = softEdgeWeight(std::sqrt(glm::dot(d, d)), step.radius, step.hardness);
        }
        const double amount = step.strength * w;
        if (!(amount > 0.0)) {
            continue;
        }
        const Texel old = texels[v];
        double height = 0.0;
        glm::dvec3 normal(0.0, 1.0, 0.0);
        if (step.filter.testsHeight()) {
            height = (world * glm::dvec4(stored, 1.0)).y;
        }
        if (step.filter.testsSlope()) {
            normal = turn * glm::dvec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
        }
        if (!step.filter.passes(old, height, normal)) {
            continue;
        }
        Texel next;
        if (step.mode == PaintMode::Smooth) {
            paint::Mix around;
            if (grid) {
                int count = 0;
                Texel held[8];
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dq = -1; dq <= 1; ++dq) {
                        const int row = row0 + r + dr, column = column0 + q + dq;
                        if ((dr != 0 || dq != 0) && row >= 0 && column >= 0 && row <= lastVertex &&
                            column <= lastVertex) {
                            held[count++] = neighbourTexel(place, r + dr, q + dq);
                        }
                    }
                }
                for (int i = 0; i < count; ++i) {
                    around.addTexel(held[i], 1.0 / count);
                }
            }
            if (around.size() == 0) {
                continue;  // nothing to even out with
            }
            next = paint::smoothTowards(old, around, 0.5 * amount);
        } else if (old.bits() == memoBits && amount == memoAmount) {
            next = memoResult;
        } else {
            switch (step.mode) {
                case PaintMode::Paint:
                    next = paint::raiseTo(old, step.material, amount);
                    break;
                case PaintMode::Spray:
                    next = paint::spray(old, step.material, amount);
                    break;
                case PaintMode::Replace:
                    // Only where the replaced material shows is there anything to replace.
                    next = old.shows(step.replaced)
                               ? paint::replace(old, step.replaced, step.material, amount)
                               : old;
                    break;
                case PaintMode::Smooth:
                    break;
            }
            if (step.mode != PaintMode::Replace || old.shows(step.replaced)) {
                next.setPaintedByHand(true);
            }
            memoBits = old.bits();
            memoAmount = amount;
            memoResult = next;
        }
        if (step.mode == PaintMode::Smooth) {
            next.setPaintedByHand(true);
        }
        if (next == old) {
            continue;
        }
        out.push_back({v, next});
        // An owned vertex on the last row or column has copies in the chunks after it.
        if (grid && ((r == place.cells && place.row < lastChunk) ||
                     (q == place.cells && place.column < lastChunk))) {
            ChunkGrid::Copy copies[4];
            const int count = grid_.copies(place, row0 + r, column0 + q, copies);
            for (int i = 1; i < count; ++i) {
                copiesOut.push_back({copies[i].chunk, copies[i].vertex, next});
            }
        }
    }
}

bool Painter::applyChisel(const glm::dvec3& position, const PaintSettings& settings,
                          const ChunkList& chunks, PaintLayers& layers, PaintCapture* before) {
    touched_.clear();
    if (!paintSettingsProblem(settings).empty()) {
        return false;
    }
    if (!layers.fits(chunks)) {
        throw std::invalid_argument("the paint layers (" + std::to_string(layers.size()) +
                                    ") do not fit the " + std::to_string(chunks.size()) +
                                    " chunks of the terrain: one texel per vertex expected");
    }
    const glm::dvec3 centre(round3(position.x), round3(position.y), round3(position.z));
    const double radius = settings.chiselSize / 2.0;
    records_ = gathering_.gatherChiselVertices(chunks, centre, radius);
    if (records_.empty()) {
        return false;
    }
    grid_.refresh(chunks);

    Step step(settings);
    step.mode = settings.mode;
    step.material = settings.material;
    step.replaced = settings.replaced;
    step.centre = centre;
    step.radius = radius;
    step.hardness = settings.chiselHardness;
    step.strength = std::min(settings.chiselStrength, 1.0);
    step.softEdge = settings.softEdge;
    step.transforms = &gathering_.transforms();

    texels_.resize(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        texels_[i] = layers.layer(i).data();
    }
    const std::size_t records = records_.size();
    changes_.resize(std::max(changes_.size(), records));
    copies_.resize(std::max(copies_.size(), records));
    std::size_t listed = 0;
    for (const ChiselSelection& s : records_) {
        listed += s.indices.size();
    }
    const bool share = parallel_ && records >= kParallelRecords && listed >= kParallelVertices;
    // Every new texel from the layers as they were: nothing is written before all are known.
    parallelFor(
        records, [&](std::size_t j, int) { computeRecord(step, j); }, share);

    for (std::size_t j = 0; j < records; ++j) {
        if (!changes_[j].empty()) {
            touched_.push_back(records_[j].chunk);
        }
        for (const CopyChange& c : copies_[j]) {
            touched_.push_back(c.chunk);
        }
    }
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    if (before != nullptr) {
        const std::size_t held = before->size();
        for (const std::size_t chunk : touched_) {
            const auto at = std::lower_bound(
                before->begin(), before->begin() + std::ptrdiff_t(held), chunk,
                [](const PaintRecord& record, std::size_t c) { return record.chunk < c; });
            if (at == before->begin() + std::ptrdiff_t(held) || at->chunk != chunk) {
                before->push_back({chunk, layers.snapshot(chunk)});
            }
        }
        std::inplace_merge(
            before->begin(), before->begin() + std::ptrdiff_t(held), before->end(),
            [](const PaintRecord& a, const PaintRecord& b) { return a.chunk < b.chunk; });
    }
    // Copies of shared layers are taken here, on one thread, before anything is written.
    written_.assign(chunks.size(), nullptr);
    for (const std::size_t chunk : touched_) {
        written_[chunk] = layers.writable(chunk).data();
    }
    parallelFor(
        records,
        [&](std::size_t j, int) {
            Texel* own = written_[records_[j].chunk];
            for (const Change& c : changes_[j]) {
                own[c.vertex] = c.texel;
            }
            for (const CopyChange& c : copies_[j]) {
                written_[c.chunk][c.vertex] = c.texel;
            }
        },
        share);

    const std::size_t known = strokeChunks_.size();
    strokeChunks_.insert(strokeChunks_.end(), touched_.begin(), touched_.end());
    std::inplace_merge(strokeChunks_.begin(), strokeChunks_.begin() + std::ptrdiff_t(known),
                       strokeChunks_.end());
    strokeChunks_.erase(std::unique(strokeChunks_.begin(), strokeChunks_.end()),
                        strokeChunks_.end());
    return true;
}

}  // namespace ridgemere
