#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "editor/scene/Mesh.h"
#include "editor/terrain/ChunkHierarchy.h"
#include "editor/terrain/TerrainLayout.h"

namespace ridgemere {

// A chunk's surface: its geometry and the hierarchy built over that geometry's index list.
struct ChunkSurface {
    std::shared_ptr<Geometry> geometry;
    std::shared_ptr<ChunkHierarchy> hierarchy;
};

// One square piece of the terrain: an indexed triangle mesh in a local frame whose z is
// height, turned −90° about X so that it lies in the world's XZ plane, with the hierarchy over
// its triangles. Chunks never move after creation.
//
// The chunks of a flat terrain all have the same local surface, so they share one geometry
// object and one hierarchy until a chunk is first written: a large terrain then costs one
// chunk's memory (and one upload) until it is sculpted. They share the detail levels of that
// surface as well (ChunkLevels.h). A chunk takes its own copy on the
// first call of a writing accessor below (positions(), normals(), the attribute accessors,
// rebuildHierarchy()); write through those, never through `geometry` directly. The same
// accessors copy a geometry that anyone else still holds, so holding a chunk's `geometry` is a
// snapshot of its surface that costs nothing until the chunk is next written.
class TerrainChunk : public Mesh {
  public:
    // Takes a geometry with "position" and "normal" (3 floats each) and 16-bit indices and
    // builds its hierarchy with the creation depth limit. Without a material the chunk gets
    // an unlit white one.
    TerrainChunk(std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material,
                 const glm::dvec3& worldOrigin);
    // A chunk at a new place over the same surface as `surface`, sharing its geometry and
    // hierarchy until one is written: the same as building that geometry afresh, without the
    // cost. `surface` itself must not be written while others share it.
    TerrainChunk(const TerrainChunk& surface, std::shared_ptr<Material> material,
                 const glm::dvec3& worldOrigin);

    // Puts a surface made elsewhere (on another thread, or kept by an undo step) in place of
    // the chunk's own and returns the one it had. The new surface's geometry needs the chunk's
    // attributes and counts, and its hierarchy must have been built over that geometry; counts
    // as a full hierarchy build. Whoever else holds either part keeps it unchanged: the chunk
    // copies it before its next write.
    ChunkSurface swapSurface(ChunkSurface surface);

    // Whether the geometry and hierarchy are still shared with other chunks.
    bool sharesSurface() const { return sharesSurface_; }

    // Unique for the life of the program, so that caches keyed by it never mistake a new
    // chunk for a released one at the same address.
    std::uint64_t serial() const { return serial_; }

    // Fits the boxes first when a refit is owed (see refitHierarchy()): not to be called for
    // one chunk from two threads at once.
    const ChunkHierarchy& hierarchy() const;
    // The box around the surface in the local frame, without fitting anything: the
    // hierarchy's root, or while a refit is owed a box at least as wide. Null for an empty
    // hierarchy.
    const ChunkHierarchy::Node* rootBox() const;
    // Counts hierarchy builds, so that bounds derived from it can tell when they are stale.
    std::uint64_t hierarchyVersion() const { return hierarchyVersion_; }
    // Counts full builds only (not refits): a hierarchy rebuilt away from the chunk is stale
    // once a newer full build came, such as an undo restoring another surface.
    std::uint64_t hierarchyBuilds() const { return hierarchyBuilds_; }
    // Rebuilds from scratch.
    void rebuildHierarchy(int depthLimit = ChunkHierarchy::kRebuildDepthLimit);
    // Fits the hierarchy's boxes to moved vertices without reordering anything: what a step
    // of a stroke does, since a rebuild of many chunks costs more than a frame.
    void refitHierarchy();
    // The same for vertices that moved only inside a sphere of the local frame, and with
    // heightsOnly only along z. When the sphere holds the whole chunk or is wider than it, the
    // refit of every box is owed instead, done by the first read of hierarchy() or a raycast:
    // the steps of a stroke that keep moving most of the same chunks then fit their boxes
    // once, and only where a query looks. rootBox() meanwhile bounds the moved surface.
    void refitHierarchy(const glm::dvec3& localCentre, double radius, bool heightsOnly);

    // Puts a geometry of the chunk's attributes and counts in place of its own and returns the
    // one it had (an undo step keeps it). The hierarchy follows by a refit when the index list
    // is the same, which is what an undo of a stroke meets, and by a build otherwise; either
    // counts as a full build. Throws std::invalid_argument, changing nothing, when the counts
    // differ.
    std::shared_ptr<Geometry> replaceGeometry(std::shared_ptr<Geometry> incoming);

    // The flat surface of the terrain the chunk belongs to, which its untouched chunks share;
    // null for a chunk made from a geometry of its own. Given it back by replaceGeometry() (an
    // undo down to untouched ground), a chunk shares it again, with its hierarchy and levels,
    // instead of holding a copy.
    std::shared_ptr<Geometry> groundGeometry() const;

    // A hierarchy built away from the chunk, on any thread, from a snapshot of its geometry
    // (holding `geometry` is one). adoptHierarchy() then replaces the chunk's hierarchy with it;
    // when the chunk was written since the snapshot, the boxes are refitted to its positions as
    // they are now. The snapshot's index list must be the chunk's: a full build since the
    // snapshot (hierarchyBuilds()) makes the result stale. Throws std::invalid_argument when
    // the index count differs from the chunk's.
    struct RebuiltHierarchy {
        std::shared_ptr<const Geometry> source;
        std::shared_ptr<ChunkHierarchy> hierarchy;
    };
    static RebuiltHierarchy buildHierarchyFor(std::shared_ptr<const Geometry> snapshot);
    void adoptHierarchy(RebuiltHierarchy rebuilt);

    std::span<const float> positions() const;
    std::span<float> positions();
    std::span<const float> normals() const;
    std::span<float> normals();
    std::span<const std::uint16_t> indices() const;
    const Attribute& positionAttribute() const;
    Attribute& positionAttribute();
    const Attribute& normalAttribute() const;
    Attribute& normalAttribute();

    // Nearest hit of a ray given in the chunk's local frame.
    std::optional<TriangleHit> raycastLocal(
        const Ray& localRay, double maxDistance = std::numeric_limits<double>::infinity()) const;

    static std::shared_ptr<Material> makeDefaultMaterial();

  private:
    void place(const glm::dvec3& worldOrigin);
    // Takes private copies of a shared geometry and hierarchy.
    void ownSurface();
    void ownHierarchy();
    void settleHierarchy() const;
    // Whether a sphere moves so much of the chunk inside root that fitting every box costs
    // about what fitting those in the sphere would.
    static bool movesMostOf(const ChunkHierarchy::Node& root, const glm::dvec3& localCentre,
                            double radius);

    struct Ground {
        ChunkSurface surface;
        std::shared_ptr<const DetailLevels> levels;
    };

    std::shared_ptr<ChunkHierarchy> hierarchy_;
    std::shared_ptr<const Ground> ground_;
    // The chunk's own hierarchy from before it went back to the ground: its memory takes the
    // next private copy, so that undo and redo between the ground and a sculpted surface need
    // no fresh pages for it.
    std::shared_ptr<ChunkHierarchy> spareHierarchy_;
    // A refit owed to the boxes of hierarchy_, which the chunk alone holds meanwhile, and the
    // box that stands in for its root.
    enum class OwedRefit : std::uint8_t { None, Heights, All };
    mutable OwedRefit owedRefit_ = OwedRefit::None;
    ChunkHierarchy::Node owedRoot_{};
    bool sharesSurface_ = false;
    std::uint64_t serial_;
    std::uint64_t hierarchyVersion_ = 0;
    std::uint64_t hierarchyBuilds_ = 0;
};

using ChunkList = std::vector<std::shared_ptr<TerrainChunk>>;

// Swaps in one surface per chunk, in list order, and returns the surfaces the chunks had:
// passing those back undoes the swap. Throws std::invalid_argument, changing nothing, unless
// there is one complete surface of the chunk's counts per chunk.
std::vector<ChunkSurface> swapChunkSurfaces(const ChunkList& chunks,
                                            std::vector<ChunkSurface> surfaces);

// Called on the building thread once per chunk, in chunk order, right after that chunk is
// ready: (chunks ready so far, total, the chunk).
using ChunkBuildProgress =
    std::function<void(std::size_t built, std::size_t total, const std::shared_ptr<TerrainChunk>&)>;

// Builds every chunk of a flat terrain in creation order (row by row from −Z, columns from
// −X), all over one shared flat surface (see TerrainChunk), using every core for large
// terrains. The result does not depend on how the work was shared. Returns nothing when cancel
// becomes true before the end. Throws std::invalid_argument for sizes the layout refuses. All
// chunks share `material`, or one unlit white material when it is null.
std::optional<ChunkList> buildTerrainChunks(double size, double grid,
                                            const ChunkBuildProgress& progress = {},
                                            const std::atomic<bool>* cancel = nullptr,
                                            std::shared_ptr<Material> material = nullptr);

}  // namespace ridgemere
