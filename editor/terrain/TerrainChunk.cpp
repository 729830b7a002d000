/*
 * Keeps a chunk's geometry and hierarchy shared until a write, and the hierarchy's boxes in step
 * with the vertices. The writing accessors go through ownSurface(), which copies what others hold;
 * after moving vertices the caller must refit or rebuild, which raises the version that cached
 * bounds are checked against. A refit that would cover most of a chunk is only recorded, and
 * settleHierarchy() carries it out before hierarchy() or a raycast reads the boxes. swapSurface()
 * and replaceGeometry() exchange whole surfaces, and buildTerrainChunks() lays out a flat terrain
 * over one common surface in parallel.
 */
#include "editor/terrain/TerrainChunk.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "editor/base/Parallel.h"
#include "editor/terrain/ChunkLevels.h"
#include "editor/terrain/TerrainGrid.h"

namespace ridgemere {

namespace {

// Starts at 1 so that serial 0, the default of a cache slot, matches no chunk. Atomic because
// buildTerrainChunks() constructs chunks on several threads at once.
std::atomic<std::uint64_t> gNextSerial{1};

// Below this many chunks, helper threads cost more than they save.
constexpr std::size_t kHelperChunks = 64;

const Attribute& requireAttribute(const Geometry& geometry, const char* name) {
    const Attribute* attribute = geometry.attribute(name);
    if (attribute == nullptr || attribute->itemSize != 3) {
        throw std::invalid_argument(std::string("terrain chunk geometry has no 3-component \"") +
                                    name + "\" attribute");
    }
    return *attribute;
}

Attribute& requireAttribute(Geometry& geometry, const char* name) {
    // The const overload does the lookup and the check; casting the result back is allowed because
    // the geometry came in non-const.
    return const_cast<Attribute&>(requireAttribute(std::as_const(geometry), name));
}

// A surface that can stand in for `current`: the same attributes and counts, so that an undo
// step taken of one can be restored onto the other.
void requireSurface(const ChunkSurface& surface, const Geometry& current) {
    if (!surface.geometry || !surface.hierarchy) {
        throw std::invalid_argument("a chunk surface needs a geometry and a hierarchy");
    }
    const Geometry& geometry = *surface.geometry;
    for (const char* name : {"position", "normal"}) {
        if (requireAttribute(geometry, name).data.size() !=
            requireAttribute(current, name).data.size()) {
            throw std::invalid_argument(std::string("chunk surface has ") +
                                        std::to_string(geometry.attribute(name)->data.size()) +
                                        " " + name + " values, the chunk " +
                                        std::to_string(current.attribute(name)->data.size()));
        }
    }
    // Only the number of indices is compared, not their values: replaceGeometry() also accepts a
    // different index list of the same length and builds a new hierarchy for it.
    if (geometry.index.type != IndexType::U16 ||
        geometry.index.u16.size() != current.index.u16.size()) {
        throw std::invalid_argument("chunk surface needs the chunk's " +
                                    std::to_string(current.index.u16.size()) + " 16-bit indices");
    }
}

}  // namespace

std::shared_ptr<Material> TerrainChunk::makeDefaultMaterial() {
    return std::make_shared<BasicMaterial>();
}

TerrainChunk::TerrainChunk(std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material,
                           const glm::dvec3& worldOrigin)
    : Mesh(std::move(geometry), material ? std::move(material) : makeDefaultMaterial()),
      hierarchy_(std::make_shared<ChunkHierarchy>()),
      serial_(gNextSerial.fetch_add(1)) {
    // The parameter of the same name was moved into the base class and is null by now, so the
    // checks must read the member.
    if (!this->geometry) {
        throw std::invalid_argument("terrain chunk needs a geometry");
    }
    requireAttribute(*this->geometry, "position");
    requireAttribute(*this->geometry, "normal");
    if (this->geometry->index.type != IndexType::U16) {
        throw std::invalid_argument("terrain chunk geometry needs 16-bit indices");
    }
    place(worldOrigin);
    // This goes through ownSurface(), so a geometry the caller still holds is copied here and the
    // chunk works on its own copy from the start.
    rebuildHierarchy(ChunkHierarchy::kCreationDepthLimit);
}

// Passes on the ground record of `surface` when it has one and otherwise makes one from its
// geometry, hierarchy and levels, so a chain of chunks built this way shares a single record. No
// hierarchy is built; the version starts at 1, as it stands after the other constructor's build.
TerrainChunk::TerrainChunk(const TerrainChunk& surface, std::shared_ptr<Material> material,
                           const glm::dvec3& worldOrigin)
    : Mesh(surface.geometry, material ? std::move(material) : makeDefaultMaterial()),
      hierarchy_(surface.hierarchy_),
      ground_(surface.ground_ ? surface.ground_
                              : std::make_shared<const Ground>(Ground{
                                    {surface.geometry, surface.hierarchy_}, surface.detailLevels})),
      sharesSurface_(true),
      serial_(gNextSerial.fetch_add(1)),
      hierarchyVersion_(1) {
    detailLevels = surface.detailLevels;
    place(worldOrigin);
}

void TerrainChunk::ownSurface() {
    // Another holder of the geometry (an export's snapshot) or of the whole surface (an undo
    // step) keeps the surface it took.
    if (sharesSurface_ || geometry.use_count() > 1) {
        auto copy = std::make_shared<Geometry>(*geometry);
        // The copy is the same surface: levels that fit the original fit it too.
        if (detailLevels && detailLevels->fits(*geometry)) {
            // Other chunks may hold the same levels object, so a copy is pointed at the new
            // geometry instead of changing the shared one.
            auto levels = std::make_shared<DetailLevels>(*detailLevels);
            levels->source = copy;
            detailLevels = std::move(levels);
        }
        geometry = std::move(copy);
    }
    // Must run before the flag is cleared, because ownHierarchy() reads sharesSurface_ too.
    ownHierarchy();
    sharesSurface_ = false;
}

void TerrainChunk::ownHierarchy() {
    if (sharesSurface_ || hierarchy_.use_count() > 1) {
        // Assigning into the spare reuses its memory, and the move leaves spareHierarchy_ null, so
        // one spare serves one copy. An owed refit stays owed and then applies to the copy.
        if (spareHierarchy_) {
            *spareHierarchy_ = *hierarchy_;
            hierarchy_ = std::move(spareHierarchy_);
        } else {
            hierarchy_ = std::make_shared<ChunkHierarchy>(*hierarchy_);
        }
    }
}

ChunkSurface TerrainChunk::swapSurface(ChunkSurface surface) {
    // Checked before anything moves, so a refused surface leaves the chunk as it was.
    requireSurface(surface, *geometry);
    // Whoever takes the hierarchy finds it fitted.
    settleHierarchy();
    ChunkSurface previous{std::move(geometry), std::move(hierarchy_)};
    geometry = std::move(surface.geometry);
    hierarchy_ = std::move(surface.hierarchy);
    // From here the holder counts alone decide whether the next write copies; replaceGeometry()
    // sets the flag again when the surface is the ground.
    sharesSurface_ = false;
    // The version makes cached world boxes stale; the build count tells whoever is building a
    // hierarchy from the former surface that the result no longer applies.
    ++hierarchyVersion_;
    ++hierarchyBuilds_;
    return previous;
}

void TerrainChunk::place(const glm::dvec3& worldOrigin) {
    name = "TerrainChunk";
    position = glm::vec3(worldOrigin);
    quaternion = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    // The quaternion's matrix has 6e-8 where the turn has 0; the exact matrix keeps the edge
    // vertices of neighbouring chunks at identical world positions.
    useLocalMatrix = true;
    // The indexed vectors are columns, so local (x, y, z) lands at the origin plus (x, z, −y): (2,
    // 3, 5) goes to the origin plus (2, 5, −3).
    localMatrixOverride = glm::mat4(1.0f);
    localMatrixOverride[1] = glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);  // local +Y is world −Z
    localMatrixOverride[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);   // local +Z is world +Y
    localMatrixOverride[3] = glm::vec4(position, 1.0f);
    frustumCulled = false;
    castShadow = true;
    receiveShadow = true;
}

void TerrainChunk::rebuildHierarchy(int depthLimit) {
    ownSurface();
    hierarchy_->build(std::as_const(*this).positions(), indices(), depthLimit);
    // The build has just read the current positions, so nothing of an earlier owed refit remains
    // to be done.
    owedRefit_ = OwedRefit::None;
    ++hierarchyVersion_;
    ++hierarchyBuilds_;
}

void TerrainChunk::refitHierarchy() {
    ownSurface();
    hierarchy_->refit(positions(), indices());
    owedRefit_ = OwedRefit::None;
    ++hierarchyVersion_;
}

void TerrainChunk::refitHierarchy(const glm::dvec3& localCentre, double radius, bool heightsOnly) {
    ownSurface();
    const ChunkHierarchy::Node* root = rootBox();
    if (root != nullptr && movesMostOf(*root, localCentre, radius)) {
        owedRoot_ = ChunkHierarchy::boundsAround(positions(), *root, heightsOnly);
        // Relies on the order None < Heights < All: a heights-only step after a full one leaves
        // All owed, since fitting heights alone would miss the earlier moves in x and y.
        owedRefit_ = std::max(owedRefit_, heightsOnly ? OwedRefit::Heights : OwedRefit::All);
    } else {
        // Vertices moved by earlier, postponed steps may lie outside this sphere, where
        // refitSphere() would not reach them, so the owed refit comes first.
        settleHierarchy();
        hierarchy_->refitSphere(positions(), indices(), localCentre, radius, heightsOnly);
    }
    // Raised for a postponed refit as well, because world boxes must follow owedRoot_ at once.
    ++hierarchyVersion_;
}

bool TerrainChunk::movesMostOf(const ChunkHierarchy::Node& root, const glm::dvec3& localCentre,
                               double radius) {
    // Compares squares to avoid roots. The second test holds wherever the centre lies: a root box
    // of 30 × 40 × 0 has a squared diagonal of 2500, so a radius of 50 or more counts as moving
    // most of it.
    const double r2 = radius * radius;
    const glm::dvec3 lower(root.lower[0], root.lower[1], root.lower[2]);
    const glm::dvec3 upper(root.upper[0], root.upper[1], root.upper[2]);
    return ChunkHierarchy::farthestCornerSquared(root, localCentre) <= r2 ||
           distanceSquared(lower, upper) <= r2;
}

// Const so that reading methods can call it; it changes the boxes through the pointer and the
// mutable flag. The version stays as it is, since it was raised when the refit became owed and
// bounds taken from owedRoot_ are still wide enough.
void TerrainChunk::settleHierarchy() const {
    if (owedRefit_ != OwedRefit::None) {
        hierarchy_->refit(positions(), indices(), owedRefit_ == OwedRefit::Heights);
        owedRefit_ = OwedRefit::None;
    }
}

const ChunkHierarchy& TerrainChunk::hierarchy() const {
    settleHierarchy();
    return *hierarchy_;
}

// The pointer leads into the chunk or into its hierarchy's nodes, so use it before the next refit,
// build or swap.
const ChunkHierarchy::Node* TerrainChunk::rootBox() const {
    if (owedRefit_ != OwedRefit::None) {
        return &owedRoot_;
    }
    return hierarchy_->empty() ? nullptr : &hierarchy_->nodes().front();
}

std::shared_ptr<Geometry> TerrainChunk::groundGeometry() const {
    return ground_ ? ground_->surface.geometry : nullptr;
}

std::shared_ptr<Geometry> TerrainChunk::replaceGeometry(std::shared_ptr<Geometry> incoming) {
    if (ground_ && incoming == ground_->surface.geometry) {
        // A hierarchy no one else holds becomes spare memory: nothing to fit.
        if (hierarchy_.use_count() == 1) {
            owedRefit_ = OwedRefit::None;
        }
        ChunkSurface previous = swapSurface(ground_->surface);
        // Kept as a spare only when nobody else holds it. Its boxes may be out of date, which does
        // not matter because ownHierarchy() overwrites the whole contents.
        if (previous.hierarchy.use_count() == 1) {
            spareHierarchy_ = std::move(previous.hierarchy);
        }
        detailLevels = ground_->levels;
        sharesSurface_ = true;
        return previous.geometry;
    }
    // The present hierarchy only fills the second place, so that a null or mismatched geometry is
    // refused before it is read. The temporary is gone by the next statement and does not count as
    // a holder in ownHierarchy().
    requireSurface({incoming, hierarchy_}, *geometry);
    std::shared_ptr<ChunkHierarchy> following;
    if (incoming->index.u16 == geometry->index.u16) {
        ownHierarchy();
        following = std::move(hierarchy_);
        following->refit(requireAttribute(*incoming, "position").data, incoming->index.u16);
        // hierarchy_ is null after the move above, so the flag must be cleared before
        // swapSurface(), whose settleHierarchy() would otherwise refit through a null pointer.
        owedRefit_ = OwedRefit::None;
    } else {
        following = buildHierarchyFor(incoming).hierarchy;
    }
    return swapSurface({std::move(incoming), std::move(following)}).geometry;
}

TerrainChunk::RebuiltHierarchy TerrainChunk::buildHierarchyFor(
    std::shared_ptr<const Geometry> snapshot) {
    // Holding the snapshot as source makes a chunk that still uses it copy its geometry before
    // writing, and lets adoptHierarchy() detect such a write by comparing pointers.
    RebuiltHierarchy rebuilt{snapshot, std::make_shared<ChunkHierarchy>()};
    rebuilt.hierarchy->build(requireAttribute(*snapshot, "position").data, snapshot->index.u16,
                             ChunkHierarchy::kRebuildDepthLimit);
    return rebuilt;
}

void TerrainChunk::adoptHierarchy(RebuiltHierarchy rebuilt) {
    if (!rebuilt.hierarchy || !rebuilt.source ||
        rebuilt.source->index.u16.size() != indices().size()) {
        throw std::invalid_argument(
            "rebuilt hierarchy covers " +
            std::to_string(rebuilt.source ? rebuilt.source->index.u16.size() : 0) +
            " indices, the chunk has " + std::to_string(indices().size()));
    }
    // A write since the snapshot gave the chunk a geometry of its own.
    const bool written = geometry != rebuilt.source;
    // Released after the comparison and before ownSurface(), which would otherwise count this
    // reference as another holder and copy the geometry for nothing.
    rebuilt.source.reset();
    ownSurface();
    hierarchy_ = std::move(rebuilt.hierarchy);
    // The owed refit concerned the replaced boxes. Moves made before the snapshot are already in
    // the new build, and later ones are covered by the refit below.
    owedRefit_ = OwedRefit::None;
    if (written) {
        hierarchy_->refit(positions(), indices());
    }
    ++hierarchyVersion_;
    ++hierarchyBuilds_;
}

const Attribute& TerrainChunk::positionAttribute() const {
    return requireAttribute(*geometry, "position");
}
// The overload follows the constness of the chunk, not the use made of the result: even a mere
// read through a non-const chunk takes a private copy of a shared surface. Readers should go
// through a const reference.
Attribute& TerrainChunk::positionAttribute() {
    ownSurface();
    return requireAttribute(*geometry, "position");
}
const Attribute& TerrainChunk::normalAttribute() const {
    return requireAttribute(*geometry, "normal");
}
Attribute& TerrainChunk::normalAttribute() {
    ownSurface();
    return requireAttribute(*geometry, "normal");
}

std::span<const float> TerrainChunk::positions() const {
    return positionAttribute().data;
}
std::span<float> TerrainChunk::positions() {
    return positionAttribute().data;
}
std::span<const float> TerrainChunk::normals() const {
    return normalAttribute().data;
}
std::span<float> TerrainChunk::normals() {
    return normalAttribute().data;
}

std::span<const std::uint16_t> TerrainChunk::indices() const {
    return geometry->index.u16;
}

std::optional<TriangleHit> TerrainChunk::raycastLocal(const Ray& localRay,
                                                      double maxDistance) const {
    // hierarchy() carries out an owed refit first, so the search runs on boxes that fit the
    // positions passed beside it.
    return hierarchy().raycastNearest(localRay, positions(), indices(), maxDistance);
}

std::vector<ChunkSurface> swapChunkSurfaces(const ChunkList& chunks,
                                            std::vector<ChunkSurface> surfaces) {
    if (surfaces.size() != chunks.size()) {
        throw std::invalid_argument("got " + std::to_string(surfaces.size()) +
                                    " chunk surfaces for " + std::to_string(chunks.size()) +
                                    " chunks");
    }
    // Every pair is checked before the first swap; in a single loop a bad surface for chunk 7
    // would leave chunks 0 to 6 already changed.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i]) {
            throw std::invalid_argument("chunk " + std::to_string(i) + " is missing");
        }
        requireSurface(surfaces[i], *chunks[i]->geometry);
    }
    std::vector<ChunkSurface> previous;
    // Reserved ahead so that push_back() does not allocate between swaps, where a failure would
    // lose surfaces already taken out of their chunks.
    previous.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        previous.push_back(chunks[i]->swapSurface(std::move(surfaces[i])));
    }
    return previous;
}

std::optional<ChunkList> buildTerrainChunks(double size, double grid,
                                            const ChunkBuildProgress& progress,
                                            const std::atomic<bool>* cancel,
                                            std::shared_ptr<Material> material) {
    const TerrainLayout layout = TerrainLayout::compute(size, grid);
    if (!material) {
        material = TerrainChunk::makeDefaultMaterial();
    }
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    const std::size_t total = layout.chunkCount;

    // Every flat chunk has the same local geometry and therefore the same hierarchy: build it
    // once, on a chunk that is never handed out, and let every chunk share it. The same goes
    // for the detail levels.
    TerrainChunk surface(makeTerrainGrid(layout.chunkSide, layout.cellsPerSide), material,
                         glm::dvec3(0.0));
    // Must be set before `ground` is constructed, since the ground record takes the levels at that
    // moment.
    surface.detailLevels = buildChunkLevels(surface.geometry);
    // Built over the surface, this chunk makes the terrain's ground record once; every chunk
    // built over it shares that record instead of making its own.
    const TerrainChunk ground(surface, material, glm::dvec3(0.0));
    // Neighbours name each other, so that a side meets a coarser neighbour with the strip of
    // its level; flat ones may be drawn as one.
    const auto tiling = std::make_shared<const DetailTiling>(DetailTiling{
        layout.chunksPerSide, layout.chunksPerSide, static_cast<float>(layout.chunkSide)});
    // Sized once, so each worker writes its own element and the list is not reallocated under the
    // others.
    ChunkList chunks(total);

    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[total]);
    for (std::size_t i = 0; i < total; ++i) {
        ready[i].store(false);
    }
    // Progress goes out in chunk order and only from the calling thread, which reports what
    // the helpers finished whenever it finishes a chunk itself, and the rest at the end.
    std::size_t reported = 0;
    // Stops at the first chunk not yet ready: with 0, 1 and 3 done it reports 0 and 1, and 3 waits
    // for 2. The acquire load pairs with the release store in the worker, so the chunk pointer and
    // its detailTile are visible before progress receives them.
    auto reportReady = [&] {
        while (reported < total && !cancelled() &&
               ready[reported].load(std::memory_order_acquire)) {
            ++reported;
            if (progress) {
                progress(reported, total, chunks[reported - 1]);
            }
        }
    };
    parallelFor(
        total,
        [&](std::size_t i, int worker) {
            // Cancelling does not break off the loop; the remaining indices are still visited but
            // return here without making a chunk.
            if (cancelled()) {
                return;
            }
            chunks[i] = std::make_shared<TerrainChunk>(ground, material, layout.chunkOrigin(i));
            chunks[i]->detailTile = {tiling, layout.column(i), layout.row(i)};
            ready[i].store(true, std::memory_order_release);
            // reportReady() changes `reported` without a lock, so only one worker may call it.
            if (worker == 0) {
                reportReady();
            }
        },
        total >= kHelperChunks);
    reportReady();
    // Both tests are needed: progress may set cancel on the very last chunk, when reported already
    // equals total, and a flag that was set and then cleared again leaves reported short.
    if (cancelled() || reported < total) {
        return std::nullopt;
    }
    return chunks;
}

}  // namespace ridgemere
