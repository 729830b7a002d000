/*
 * Applies paint steps to the texel layers of a terrain split into chunks. applyChisel() gathers
 * the vertices in the sphere as records, each naming a chunk, lets computeRecord() decide their
 * new texels, then brings edge copies, the capture and the lists of changed chunks up to date.
 * Paint, Spray and Replace write straight into a chunk's layer, while Smooth queues its texels
 * until every record is done. Layer copies, snapshots and list merges stay on the calling thread;
 * only the loops over records may be shared, which relies on each vertex having one owner that
 * decides it.
 */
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
    // Borrowed from gathering_ for the length of the step.
    const ChunkTransforms* transforms = nullptr;

    // Takes over the filters only; applyChisel() fills in the other fields before any record is
    // computed.
    explicit Step(const PaintSettings& s) : filter(s.filters) {}
};

void Painter::setParallel(bool parallel) {
    parallel_ = parallel;
    gathering_.setParallel(parallel);
}

void Painter::terrainRebuilt() {
    gathering_.terrainRebuilt();
    // Both lists hold positions in the chunk list, which mean nothing once that list is replaced.
    strokeChunks_.clear();
    touched_.clear();
}

std::vector<std::size_t> Painter::takeStrokeChunks() {
    std::vector<std::size_t> taken;
    // The swap leaves the member empty, so the next step begins a new list.
    taken.swap(strokeChunks_);
    return taken;
}

// Row and column count from the chunk's own first vertex. With 32 cells, row −1 becomes row 31 of
// the chunk before and row 33 becomes row 1 of the chunk after, while rows 0 and 32 stay here. The
// caller keeps the position inside the terrain. texels_ must be filled first, which applyChisel()
// does for Smooth only.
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

// May run for several records at once, so it writes only the record's own slots and, in place, the
// layer of its own chunk. Texels for copies in other chunks go to copies_, because another thread
// may be busy in those layers. The in-place modes can read old and write new texels in one array
// because each listed vertex is visited once and reads no other texel.
void Painter::computeRecord(const Step& step, std::size_t record) {
    const ChiselSelection& s = records_[record];
    const bool inPlace = step.mode != PaintMode::Smooth;
    std::vector<Change>& out = changes_[record];
    std::vector<CopyChange>& copiesOut = copies_[record];
    out.clear();
    copiesOut.clear();
    const TerrainChunk& chunk = *s.mesh;
    const std::span<const float> p = chunk.positions();
    const std::span<const float> normals = chunk.normals();
    Texel* const own = inPlace ? written_[s.chunk] : nullptr;
    const Texel* const texels = inPlace ? own : texels_[s.chunk];
    const ChunkGrid::Place& place = grid_.place(s.chunk);
    // Bringing the centre into chunk space once spares a transform per vertex when the soft edge
    // measures distances.
    const glm::dvec3 local(step.transforms->entry(s.chunk).inverse * glm::dvec4(step.centre, 1.0));
    const glm::dmat4 world(chunk.worldMatrix());
    const glm::dmat3 turn(world);
    const bool readsPosition = step.softEdge || step.filter.testsHeight();

    const bool grid = place.cells > 0;
    const auto m = std::uint32_t(place.cells + 1);
    const int lastChunk = place.chunksPerSide - 1;
    // Grid position of the chunk's first vertex. Chunks overlap by one row: with 32 cells, row 32
    // of chunk row 1 and row 0 of chunk row 2 are both grid row 64.
    const int row0 = place.row * place.cells, column0 = place.column * place.cells;
    const int lastVertex = grid ? grid_.verticesPerSide(place) - 1 : 0;

    // Neighbouring vertices often hold the same texel and get the same amount: the last
    // result answers them.
    bool memoValid = false;
    std::uint32_t memoBits = 0;
    double memoAmount = 0.0;
    Texel memoResult;

    bool changed = false;
    auto emit = [&](std::uint32_t v, int r, int q, Texel next) {
        changed = true;
        if (inPlace) {
            own[v] = next;
        } else {
            out.push_back({v, next});
        }
        // An owned vertex on the last row or column has copies in the chunks after it.
        if (grid && ((r == place.cells && place.row < lastChunk) ||
                     (q == place.cells && place.column < lastChunk))) {
            ChunkGrid::Copy copies[4];
            // Entry 0 stands for the owned vertex, already handled above, so the loop starts at 1.
            // A corner where four chunks meet sends out three copies.
            const int count = grid_.copies(place, row0 + r, column0 + q, copies);
            for (int i = 1; i < count; ++i) {
                copiesOut.push_back({copies[i].chunk, copies[i].vertex, next});
            }
        }
    };
    auto paintVertex = [&](std::uint32_t v, int r, int q) {
        glm::dvec3 stored(0.0);
        if (readsPosition) {
            stored = glm::dvec3(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
        }
        double amount = step.strength;
        if (step.softEdge) {
            const glm::dvec3 d = stored - local;
            amount *= softEdgeWeight(std::sqrt(glm::dot(d, d)), step.radius, step.hardness);
        }
        // Written as a negation so that a NaN amount is dropped too.
        if (!(amount > 0.0)) {
            return;
        }
        // Still the texel from before the step, in place as well, so the whereShows filter never
        // sees this step's own paint.
        const Texel old = texels[v];
        if (step.filter.active()) {
            const double height =
                step.filter.testsHeight() ? (world * glm::dvec4(stored, 1.0)).y : 0.0;
            const glm::dvec3 normal =
                step.filter.testsSlope()
                    ? turn * glm::dvec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2])
                    : glm::dvec3(0.0, 1.0, 0.0);
            if (!step.filter.passes(old, height, normal)) {
                return;
            }
        }
        Texel next;
        if (step.mode == PaintMode::Smooth) {
            if (!grid) {
                return;  // no neighbours to even out with
            }
            int count = 0;
            Texel held[8];
            if (r > 0 && q > 0 && r < place.cells && q < place.cells) {
                // Inside the chunk's edges: every neighbour in its own layer.
                const Texel* above = texels + (v - m);
                const Texel* below = texels + (v + m);
                held[0] = above[-1], held[1] = above[0], held[2] = above[1];
                held[3] = texels[v - 1], held[4] = texels[v + 1];
                held[5] = below[-1], held[6] = below[0], held[7] = below[1];
                count = 8;
            } else {
                // On an edge, neighbours may lie in other chunks or outside the terrain: a terrain
                // corner has 3, a terrain side 5. The order is that of the quick path above, row
                // by row.
                for (int dr = -1; dr <= 1; ++dr) {
                    for (int dq = -1; dq <= 1; ++dq) {
                        const int row = row0 + r + dr, column = column0 + q + dq;
                        if ((dr != 0 || dq != 0) && row >= 0 && column >= 0 && row <= lastVertex &&
                            column <= lastVertex) {
                            held[count++] = neighbourTexel(place, r + dr, q + dq);
                        }
                    }
                }
            }
            // Neighbours all of the vertex's own mix leave it as it is.
            constexpr std::uint32_t kMixBits = 0xFFFFFu;
            bool same = true;
            for (int i = 0; i < count; ++i) {
                same = same && (held[i].bits() & kMixBits) == (old.bits() & kMixBits);
            }
            if (same) {
                next = old;
            } else {
                // The neighbours' shares summed in 255ths, exactly, in a fixed order.
                struct Tally {
                    int material;
                    int share;
                };
                // Room for the worst case: eight neighbours with two different materials each.
                Tally tally[16];
                int kinds = 0;
                auto add = [&](int material, int share) {
                    if (share == 0) {
                        return;
                    }
                    for (int k = 0; k < kinds; ++k) {
                        if (tally[k].material == material) {
                            tally[k].share += share;
                            return;
                        }
                    }
                    tally[kinds++] = {material, share};
                };
                for (int i = 0; i < count; ++i) {
                    add(held[i].base(), Texel::kMaxWeight - held[i].weight());
                    add(held[i].overlay(), held[i].weight());
                }
                paint::Mix around;
                // Turns the sums into shares of the whole that add up to 1. With 8 neighbours the
                // total is 2040, so a material with a sum of 510 gets 0.25.
                const double unit = 1.0 / (Texel::kMaxWeight * count);
                for (int k = 0; k < kinds; ++k) {
                    around.add(tally[k].material, tally[k].share * unit);
                }
                // Even at full strength a step goes only halfway to the neighbours' average.
                next = paint::smoothTowards(old, around, 0.5 * amount);
            }
            // Set even where the mix stays as it was, so the flag alone can make the texel count
            // as changed.
            next.setPaintedByHand(true);
        } else if (memoValid && old.bits() == memoBits && amount == memoAmount) {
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
                    next = paint::replace(old, step.replaced, step.material, amount);
                    break;
                case PaintMode::Smooth:
                    break;
            }
            // Replace acts only where the replaced material shows.
            if (step.mode != PaintMode::Replace || old.shows(step.replaced)) {
                next.setPaintedByHand(true);
            }
            memoValid = true;
            memoBits = old.bits();
            memoAmount = amount;
            memoResult = next;
        }
        // A vertex whose bits come out the same is not written, so it neither marks its chunk as
        // touched nor causes a layer to be kept.
        if (!(next == old)) {
            emit(v, r, q, next);
        }
    };

    // Where every vertex gets the same amount and no filter looks, a texel like the last one
    // needs no more than a comparison.
    const bool uniform = inPlace && !readsPosition && !step.filter.active();
    auto visit = [&](std::uint32_t v, int r, int q) {
        if (uniform && memoValid && own[v].bits() == memoBits) {
            if (!(memoResult == own[v])) {
                emit(v, r, q, memoResult);
            }
            return;
        }
        paintVertex(v, r, q);
    };
    if (!grid) {
        // A chunk outside any grid has no copies and no other owner, so every listed vertex is its
        // own; emit() ignores the zero row and column here.
        for (const std::uint32_t v : s.indices) {
            visit(v, 0, 0);
        }
        changed_[record] = changed ? 1 : 0;
        return;
    }
    // Ascending numbers: the row follows without a division per vertex. The copy that owns a
    // vertex decides it: the first row and column belong to the chunks before, where there
    // are any.
    const std::uint32_t firstColumn = place.column > 0 ? 1 : 0;
    const std::uint32_t* v = s.indices.data();
    const std::uint32_t* const end = v + s.indices.size();
    // Relies on the indices being in ascending order. With 33 vertices per row, index 70 is met at
    // r = 2, where rowStart is 66, and gives column 4. Rows without listed vertices just pass by.
    for (int r = 0; v != end; ++r) {
        // The listed vertices of row r.
        const std::uint32_t rowStart = std::uint32_t(r) * m;
        const std::uint32_t* rowEnd = v;
        while (rowEnd != end && *rowEnd < rowStart + m) {
            ++rowEnd;
        }
        if (r > 0 || place.row == 0) {
            const bool edgeRow = r == place.cells;
            for (; v != rowEnd; ++v) {
                const std::uint32_t q = *v - rowStart;
                if (q < firstColumn) {
                    continue;
                }
                // The last row and column are kept out of this shortcut, as their vertices may
                // have copies that emit() must queue.
                if (uniform && memoValid && !edgeRow && q < std::uint32_t(place.cells)) {
                    // Inside the chunk's edges: no copies to think of.
                    Texel& texel = own[*v];
                    if (texel.bits() == memoBits) {
                        changed = changed || !(texel == memoResult);
                        texel = memoResult;
                        continue;
                    }
                }
                visit(*v, r, int(q));
            }
        }
        // Also steps over a first row that belongs to the chunk before.
        v = rowEnd;
    }
    changed_[record] = changed ? 1 : 0;
}

bool Painter::applyChisel(const glm::dvec3& position, const PaintSettings& settings,
                          const ChunkList& chunks, PaintLayers& layers, PaintCapture* before) {
    // Cleared before any check, so a refused step leaves lastTouched() empty rather than showing
    // the step before it.
    touched_.clear();
    if (!paintSettingsProblem(settings).empty()) {
        return false;
    }
    if (!layers.fits(chunks)) {
        throw std::invalid_argument("the paint layers (" + std::to_string(layers.size()) +
                                    ") do not fit the " + std::to_string(chunks.size()) +
                                    " chunks of the terrain: one texel per vertex expected");
    }
    // Gathering and the soft edge use the same rounded centre.
    const glm::dvec3 centre(round3(position.x), round3(position.y), round3(position.z));
    const double radius = settings.chiselSize / 2.0;
    // A span over storage held elsewhere: nothing may gather again before the step is finished.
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

    const std::size_t records = records_.size();
    const bool inPlace = step.mode != PaintMode::Smooth;
    // These only grow, so the inner vectors keep their memory between steps. Entries from records
    // onwards may be left over from a larger step, which is why the loops below stop at records.
    changes_.resize(std::max(changes_.size(), records));
    copies_.resize(std::max(copies_.size(), records));
    changed_.assign(records, 0);
    written_.assign(chunks.size(), nullptr);
    originals_.clear();
    // The binary search needs the capture in ascending chunk order, which the merge below
    // maintains.
    auto captured = [&](std::size_t chunk) {
        return before != nullptr &&
               std::binary_search(
                   before->begin(), before->end(), PaintRecord{chunk, nullptr},
                   [](const PaintRecord& a, const PaintRecord& b) { return a.chunk < b.chunk; });
    };
    if (inPlace) {
        // Copies of shared layers, and of those the capture still needs as they are, are
        // taken here, on one thread, before anything is written; a record that ends up
        // writing nothing gets its layer back below.
        for (const ChiselSelection& s : records_) {
            // The snapshot has to come before writable(): taken afterwards, it would hold the
            // layer being painted. originals_ is searched by chunk later, so the records must come
            // in ascending chunk order.
            if (layers.sharesLayer(s.chunk) || (before != nullptr && !captured(s.chunk))) {
                originals_.push_back({s.chunk, layers.snapshot(s.chunk)});
            }
            written_[s.chunk] = layers.writable(s.chunk).data();
        }
    } else {
        texels_.resize(chunks.size());
        // All chunks, not just those with records, since a neighbour may lie in a chunk that has
        // none.
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            texels_[i] = layers.layer(i).data();
        }
    }
    std::size_t listed = 0;
    for (const ChiselSelection& s : records_) {
        listed += s.indices.size();
    }
    // A record is the smallest piece of work, so a single large chunk runs on one thread however
    // many vertices it lists.
    const bool share = parallel_ && records >= kParallelRecords && listed >= kParallelVertices;
    parallelFor(
        records, [&](std::size_t j, int) { computeRecord(step, j); }, share);

    for (std::size_t j = 0; j < records; ++j) {
        if (changed_[j] != 0) {
            touched_.push_back(records_[j].chunk);
        }
        // A chunk can be touched through its edge copies alone, without a record that changed
        // anything.
        for (const CopyChange& c : copies_[j]) {
            touched_.push_back(c.chunk);
        }
    }
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());

    // The layer a chunk had before the step: kept for the records, as it is still for the rest.
    auto original = [&](std::size_t chunk) {
        const auto at = std::lower_bound(
            originals_.begin(), originals_.end(), chunk,
            [](const PaintRecord& record, std::size_t c) { return record.chunk < c; });
        return at != originals_.end() && at->chunk == chunk ? at->layer : layers.snapshot(chunk);
    };
    if (before != nullptr) {
        // Only the first held entries are sorted while new ones are appended. With 2, 5 captured
        // and 3, 5, 7 touched, the list becomes 2, 5, 3, 7 and the merge makes it 2, 3, 5, 7.
        const std::size_t held = before->size();
        for (const std::size_t chunk : touched_) {
            const auto at = std::lower_bound(
                before->begin(), before->begin() + std::ptrdiff_t(held), chunk,
                [](const PaintRecord& record, std::size_t c) { return record.chunk < c; });
            if (at == before->begin() + std::ptrdiff_t(held) || at->chunk != chunk) {
                before->push_back({chunk, original(chunk)});
            }
        }
        std::inplace_merge(
            before->begin(), before->begin() + std::ptrdiff_t(held), before->end(),
            [](const PaintRecord& a, const PaintRecord& b) { return a.chunk < b.chunk; });
    }
    // Comes after the capture, so that the snapshots are taken before these layers are opened for
    // writing. It covers chunks reached by copies alone and, for Smooth, every touched chunk.
    for (const std::size_t chunk : touched_) {
        if (written_[chunk] == nullptr) {
            written_[chunk] = layers.writable(chunk).data();
        }
    }
    parallelFor(
        records,
        [&](std::size_t j, int) {
            // Null for a Smooth record that changed nothing, whose list of changes is then empty
            // as well.
            Texel* own = written_[records_[j].chunk];
            for (const Change& c : changes_[j]) {
                own[c.vertex] = c.texel;
            }
            for (const CopyChange& c : copies_[j]) {
                written_[c.chunk][c.vertex] = c.texel;
            }
        },
        share && !inPlace);
    // Records that wrote nothing share their layers again, as before the step.
    reverts_.clear();
    // Leaves out layers that were never replaced by a copy; those need no exchange.
    for (const PaintRecord& r : originals_) {
        if (!std::binary_search(touched_.begin(), touched_.end(), r.chunk) &&
            layers.snapshot(r.chunk) != r.layer) {
            reverts_.push_back(r);
        }
    }
    layers.exchange(reverts_);
    // Cleared at once so that the painter does not hold on to old layers between steps.
    originals_.clear();
    reverts_.clear();

    const std::size_t known = strokeChunks_.size();
    strokeChunks_.insert(strokeChunks_.end(), touched_.begin(), touched_.end());
    // Both parts are ascending: 1, 4 with 4, 6 gives 1, 4, 4, 6, and unique() then drops the
    // second 4.
    std::inplace_merge(strokeChunks_.begin(), strokeChunks_.begin() + std::ptrdiff_t(known),
                       strokeChunks_.end());
    strokeChunks_.erase(std::unique(strokeChunks_.begin(), strokeChunks_.end()),
                        strokeChunks_.end());
    // Means that the step ran, even if no texel changed.
    return true;
}

}  // namespace ridgemere
