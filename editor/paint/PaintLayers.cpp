/*
 * Keeps one paint layer per terrain chunk and copies a layer only when a shared one is written.
 * Chunks of equal vertex count start on a common layer, a write splits its chunk off, and an
 * exchange swaps whole layers with an edit's records. The reference count of a layer decides
 * whether a write copies, so whoever holds a layer keeps the texels it had.
 */
#include "editor/paint/PaintLayers.h"

#include <map>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

namespace ridgemere {

PaintLayers::PaintLayers(const ChunkList& chunks) {
    // The map's own references end with the constructor; from then on a layer used by a single
    // chunk counts as unshared and is written in place.
    std::map<std::size_t, std::shared_ptr<TexelLayer>> unpainted;
    layers_.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        const std::size_t vertices = chunk ? std::as_const(*chunk).positions().size() / 3 : 0;
        auto& shared = unpainted[vertices];
        if (!shared) {
            shared = std::make_shared<TexelLayer>(vertices);
        }
        layers_.push_back(shared);
    }
}

std::span<Texel> PaintLayers::writable(std::size_t chunk) {
    std::shared_ptr<TexelLayer>& layer = layers_.at(chunk);
    // Only this chunk's pointer moves to the copy, so a span taken earlier still views the old
    // layer.
    if (layer.use_count() > 1) {
        layer = std::make_shared<TexelLayer>(*layer);
    }
    return *layer;
}

bool PaintLayers::fits(const ChunkList& chunks) const {
    if (chunks.size() != layers_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::size_t vertices =
            chunks[i] ? std::as_const(*chunks[i]).positions().size() / 3 : 0;
        if (layers_[i]->size() != vertices) {
            return false;
        }
    }
    return true;
}

void PaintLayers::exchange(PaintCapture& records) {
    // All records are checked before the first swap, so a throw leaves both sides untouched.
    // Strictly ascending order also rules out a chunk listed twice.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PaintRecord& record = records[i];
        if (i > 0 && record.chunk <= records[i - 1].chunk) {
            throw std::invalid_argument("paint records out of order: chunk " +
                                        std::to_string(record.chunk) + " after chunk " +
                                        std::to_string(records[i - 1].chunk));
        }
        if (record.chunk >= layers_.size()) {
            throw std::out_of_range("paint record for chunk " + std::to_string(record.chunk) +
                                    " of a terrain of " + std::to_string(layers_.size()) +
                                    " chunks");
        }
        const std::size_t expected = layers_[record.chunk]->size();
        if (!record.layer || record.layer->size() != expected) {
            throw std::invalid_argument(
                "paint record for chunk " + std::to_string(record.chunk) + " holds " +
                (record.layer ? std::to_string(record.layer->size()) : std::string("no")) +
                " texels where the chunk has " + std::to_string(expected) + " vertices");
        }
    }
    for (PaintRecord& record : records) {
        std::shared_ptr<const TexelLayer> current = std::move(layers_[record.chunk]);
        // The layer is never written in place while anyone else holds it, so the const a
        // holder sees stays true; dropping it here lets the next write copy when needed.
        layers_[record.chunk] = std::const_pointer_cast<TexelLayer>(std::move(record.layer));
        record.layer = std::move(current);
    }
}

std::size_t PaintLayers::bytes() const {
    std::unordered_set<const TexelLayer*> seen;
    std::size_t total = 0;
    for (const auto& layer : layers_) {
        // A shared layer counts once: 100 unpainted chunks of 289 vertices add 289 texels, not
        // 28,900.
        if (seen.insert(layer.get()).second) {
            total += layer->size() * sizeof(Texel);
        }
    }
    return total;
}

}  // namespace ridgemere
