#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "editor/paint/PaintLayers.h"
#include "editor/paint/PaintSettings.h"
#include "editor/sculpt/ChunkGrid.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// Runs paint steps. A step finds its vertices and their brush weights as a sculpt step does
// (the same sphere, soft edge and hardness) and treats the chunks as one surface: each vertex
// is decided once, by the chunk that owns it, and every copy of an edge vertex gets the same
// texel. Every new texel comes from the texels before the step, so the result is the same
// whatever the thread count. A vertex the step acts on is marked painted by hand. One painter
// per chunk list; call terrainRebuilt() when the list is replaced.
class Painter {
  public:
    // One paint step at position (world). Returns whether it ran: false for settings that
    // paintSettingsProblem() refuses and when no vertex lies in the sphere. When `before` is
    // given, the layer of each chunk the step changes goes into it first unless it holds the
    // chunk already: passed through a stroke it ends holding the layers the stroke changed as
    // they were at its start, for PaintLayers::exchange(). Throws std::invalid_argument,
    // changing nothing, when the layers do not fit the chunks.
    bool applyChisel(const glm::dvec3& position, const PaintSettings& settings,
                     const ChunkList& chunks, PaintLayers& layers, PaintCapture* before = nullptr);

    // List positions of the chunks whose texels the last step changed, ascending: those and
    // no others need their paint uploaded.
    std::span<const std::size_t> lastTouched() const { return touched_; }
    // The same for every step since the last call; clears the record.
    std::vector<std::size_t> takeStrokeChunks();

    // Whether large steps may share their work among threads (on by default); results are the
    // same.
    void setParallel(bool parallel);
    void terrainRebuilt();

  private:
    struct Step;
    struct Change {
        std::uint32_t vertex;
        Texel texel;
    };
    struct CopyChange {
        std::size_t chunk;
        std::uint32_t vertex;
        Texel texel;
    };

    static constexpr std::size_t kParallelRecords = 2;
    static constexpr std::size_t kParallelVertices = 20000;

    void computeRecord(const Step& step, std::size_t record);
    Texel neighbourTexel(const ChunkGrid::Place& place, int row, int column) const;

    Sculptor gathering_;
    ChunkGrid grid_;
    bool parallel_ = true;
    std::span<const ChiselSelection> records_;
    // Smooth reads neighbours, so its new texels wait in changes_ until all are known, read
    // from texels_; the other modes read and write each vertex's own texel only, in place.
    std::vector<const Texel*> texels_;          // per chunk: its layer as the step found it
    std::vector<Texel*> written_;               // per chunk: its layer to write, null if untouched
    std::vector<std::vector<Change>> changes_;  // per record: its owned vertices
    std::vector<std::vector<CopyChange>> copies_;  // per record: edge copies elsewhere
    std::vector<char> changed_;                    // per record: whether it wrote its own
    PaintCapture originals_;                       // per record: the layer before the step
    PaintCapture reverts_;
    std::vector<std::size_t> touched_;
    std::vector<std::size_t> strokeChunks_;
};

}  // namespace ridgemere
