/*
 * Creates terrain chunks, meshes with a ray hierarchy over their triangles, and builds whole
 * terrains from them. The first chunk of a terrain gets its grid and hierarchy computed; the
 * others copy both and differ in origin. Two threads share that copying through an atomic counter,
 * while progress is reported from the calling thread in chunk order. Code that changes a chunk's
 * positions has to call rebuildHierarchy() before casting rays again, which also advances the
 * version that cached bounds are checked against.
 */
#include "editor/viewport/terrain/TerrainChunk.h"

#include <exception>
#include <stdexcept>
#include <thread>

#include <glm/gtc/quaternion.hpp>

#include "editor/viewport/terrain/TerrainGrid.h"

namespace ridgemere {

namespace {

// Atomic because buildTerrainChunks() constructs chunks on two threads at once. Counting starts at
// 1, so 0 is not handed out as a serial.
std::atomic<std::uint64_t> gNextSerial{1};

Attribute& requireAttribute(Geometry& geometry, const char* name) {
    Attribute* attribute = geometry.attribute(name);
    if (attribute == nullptr || attribute->itemSize != 3) {
        throw std::invalid_argument(std::string("terrain chunk geometry has no 3-component \"") +
                                    name + "\" attribute");
    }
    return *attribute;
}

}  // namespace

std::shared_ptr<Material> TerrainChunk::makeDefaultMaterial() {
    return std::make_shared<BasicMaterial>();
}

TerrainChunk::TerrainChunk(std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material,
                           const glm::dvec3& worldOrigin)
    : Mesh(std::move(geometry), material ? std::move(material) : makeDefaultMaterial()),
      serial_(gNextSerial.fetch_add(1)) {
    // The base class has already taken the geometry, so the checks look at the member, not the
    // moved-from parameter. They come before rebuildHierarchy(), which reads the positions and the
    // 16-bit indices.
    if (!this->geometry) {
        throw std::invalid_argument("terrain chunk needs a geometry");
    }
    requireAttribute(*this->geometry, "position");
    if (this->geometry->index.type != IndexType::U16) {
        throw std::invalid_argument("terrain chunk geometry needs 16-bit indices");
    }
    place(worldOrigin);
    rebuildHierarchy(ChunkHierarchy::kCreationDepthLimit);
}

// Gives the new chunk its own Geometry object and a copy of the hierarchy, which saves a build.
// The version restarts at 1 whatever the prototype's was; the fresh serial is what tells caches
// that this is another chunk.
TerrainChunk::TerrainChunk(const TerrainChunk& prototype, std::shared_ptr<Material> material,
                           const glm::dvec3& worldOrigin)
    : Mesh(std::make_shared<Geometry>(*prototype.geometry),
           material ? std::move(material) : makeDefaultMaterial()),
      hierarchy_(prototype.hierarchy_),
      serial_(gNextSerial.fetch_add(1)),
      hierarchyVersion_(1) {
    place(worldOrigin);
}

void TerrainChunk::place(const glm::dvec3& worldOrigin) {
    name = "TerrainChunk";
    position = glm::vec3(worldOrigin);
    quaternion = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    // The quaternion's matrix has 6e-8 where the turn has 0; the exact matrix keeps the edge
    // vertices of neighbouring chunks at identical world positions.
    useLocalMatrix = true;
    localMatrixOverride = glm::mat4(1.0f);
    // The columns are the images of the local axes. With origin (10, 0, 20), local (2, 3, 5) lands
    // at world (12, 5, 17): y is subtracted from z, and z becomes height.
    localMatrixOverride[1] = glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);  // local +Y is world −Z
    localMatrixOverride[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);   // local +Z is world +Y
    // Uses the position already narrowed to float, so matrix and position agree exactly.
    localMatrixOverride[3] = glm::vec4(position, 1.0f);
    frustumCulled = false;
    castShadow = true;
    receiveShadow = true;
}

// The build gets writable access to the indices, so callers should not count on triangle order
// surviving it. The version step makes ChunkTransforms recompute the world box.
void TerrainChunk::rebuildHierarchy(int depthLimit) {
    auto& index = geometry->index.u16;
    hierarchy_.build(positions(), std::span<std::uint16_t>(index.data(), index.size()), depthLimit);
    ++hierarchyVersion_;
}

Attribute& TerrainChunk::positionAttribute() {
    return requireAttribute(*geometry, "position");
}
Attribute& TerrainChunk::normalAttribute() {
    return requireAttribute(*geometry, "normal");
}

std::span<const float> TerrainChunk::positions() const {
    // The cast only reuses the attribute check of the other overload; nothing is written, and the
    // result is a read-only span.
    return const_cast<TerrainChunk*>(this)->positions();
}
std::span<float> TerrainChunk::positions() {
    return positionAttribute().data;
}

std::span<const float> TerrainChunk::normals() const {
    return const_cast<TerrainChunk*>(this)->normals();
}
std::span<float> TerrainChunk::normals() {
    return normalAttribute().data;
}

std::span<const std::uint16_t> TerrainChunk::indices() const {
    return geometry->index.u16;
}

std::optional<TriangleHit> TerrainChunk::raycastLocal(const Ray& localRay,
                                                      double maxDistance) const {
    return hierarchy_.raycastNearest(localRay, positions(), indices(), maxDistance);
}

// Returns the chunks in layout order, or nullopt when cancelled. Exceptions from either thread
// reach the caller, after the helper has been joined.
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

    // Every flat chunk has the same local geometry and therefore the same hierarchy: build
    // the first one, copy it to the others.
    ChunkList chunks(total);
    // Slot 0 is filled before cancel is looked at, so the layout must have at least one chunk.
    chunks[0] = std::make_shared<TerrainChunk>(
        makeTerrainGrid(layout.chunkSide, layout.cellsPerSide), material, layout.chunkOrigin(0));
    const TerrainChunk& prototype = *chunks[0];

    // One flag per chunk tells the calling thread that the slot may be read. The release store
    // after filling a slot pairs with the acquire load in reportReady(), which makes the finished
    // chunk visible there.
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[total]);
    for (std::size_t i = 0; i < total; ++i) {
        ready[i].store(i == 0);
    }
    std::atomic<std::size_t> next{1};
    std::atomic<bool> stop{false};
    std::exception_ptr helperError;

    auto buildOne = [&]() -> bool {
        if (stop.load() || cancelled()) {
            return false;
        }
        // The counter gives an index to one thread only, so both can write to chunks without a
        // lock.
        const std::size_t i = next.fetch_add(1);
        if (i >= total) {
            return false;
        }
        chunks[i] = std::make_shared<TerrainChunk>(prototype, material, layout.chunkOrigin(i));
        ready[i].store(true, std::memory_order_release);
        return true;
    };

    std::thread helper;
    if (total > 1) {
        helper = std::thread([&] {
            try {
                while (buildOne()) {
                }
            } catch (...) {
                // An exception leaving the thread function would end the program, so it is kept
                // for the caller, and stop ends the loops on the other side.
                helperError = std::current_exception();
                stop.store(true);
            }
        });
    }
    // Covers the exits by exception, for instance from progress: destroying a std::thread that is
    // still joinable terminates the program. Declared after the state the helper uses, it is
    // destroyed first, so the helper has ended before that state goes.
    struct Joiner {
        std::thread& thread;
        std::atomic<bool>& stop;
        ~Joiner() {
            stop.store(true);
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joiner{helper, stop};

    std::size_t reported = 0;
    auto reportReady = [&] {
        // Stops at the first gap. If chunks 1 and 3 are ready but 2 is not, only 1 is reported;
        // once 2 is ready, 2 and 3 follow together.
        while (reported < total && ready[reported].load(std::memory_order_acquire)) {
            ++reported;
            if (progress) {
                progress(reported, total, chunks[reported - 1]);
            }
        }
    };
    reportReady();
    while (buildOne()) {
        reportReady();
    }
    // The helper may still be finishing its last chunk.
    while (reported < total && !stop.load() && !cancelled()) {
        if (!ready[reported].load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        reportReady();
    }
    // The join comes before helperError is read, because the helper writes it without any other
    // synchronisation.
    stop.store(true);
    if (helper.joinable()) {
        helper.join();
    }
    if (helperError) {
        std::rethrow_exception(helperError);
    }
    // A cancel that arrives after the last chunk was built still discards the result.
    if (cancelled() || reported < total) {
        return std::nullopt;
    }
    return chunks;
}

}  // namespace ridgemere
