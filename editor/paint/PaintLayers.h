#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "editor/paint/Texel.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// One chunk's paint: a texel per vertex, in the order of the chunk's positions (vertex
// r × (n + 1) + q of an (n + 1)² grid), so that a copy of an edge vertex has its texel at the
// same number as its height.
using TexelLayer = std::vector<Texel>;

// A chunk's layer on the other side of an edit: the edit's "before" while it is done.
struct PaintRecord {
    std::size_t chunk = 0;  // position in the chunk list
    std::shared_ptr<const TexelLayer> layer;
};
// Records in ascending chunk order, each chunk once.
using PaintCapture = std::vector<PaintRecord>;

// The paint layers of a chunk list, one per chunk by list position. Layers are shared until
// written, as chunk surfaces are: every chunk of an unpainted terrain holds the one unpainted
// layer, and holding a layer (a capture does) is a snapshot that costs nothing until the chunk
// is next written, which then writes a copy.
class PaintLayers {
  public:
    PaintLayers() = default;
    // Unpainted layers for the chunks: one shared layer per vertex count; an empty one for a
    // null chunk.
    explicit PaintLayers(const ChunkList& chunks);

    std::size_t size() const { return layers_.size(); }
    std::span<const Texel> layer(std::size_t chunk) const { return *layers_.at(chunk); }
    // The chunk's texels to write; copies the layer first while anyone else holds it. Not to
    // be called for one layer from two threads at once.
    std::span<Texel> writable(std::size_t chunk);
    // The layer as it is now, to hold as a snapshot.
    std::shared_ptr<const TexelLayer> snapshot(std::size_t chunk) const {
        return layers_.at(chunk);
    }
    bool sharesLayer(std::size_t chunk) const { return layers_.at(chunk).use_count() > 1; }

    // Whether each layer has one texel per vertex of the chunk at its position.
    bool fits(const ChunkList& chunks) const;

    // Puts each record's layer in place of its chunk's and leaves the chunk's former layer in
    // the record: doing it twice gives back what was. Throws std::out_of_range for a chunk the
    // list lacks and std::invalid_argument for a layer of another size or none, or records out
    // of ascending order; either way nothing changes.
    void exchange(PaintCapture& records);

    // Memory of the distinct layers.
    std::size_t bytes() const;

  private:
    std::vector<std::shared_ptr<TexelLayer>> layers_;
};

}  // namespace ridgemere
