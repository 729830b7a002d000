#include "editor/document/PackedSurface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "editor/base/Zstd.h"

namespace ridgemere {

namespace {

// Fast enough to pack a large stroke between two frames; flat areas still shrink a hundredfold.
constexpr int kCompressionLevel = 1;

template <typename T>
std::size_t byteSize(const std::vector<T>& values) {
    return values.size() * sizeof(T);
}

// A geometry like `like` with these positions, normals and indices. The chunk takes it whole:
// writing into the chunk's own geometry would first copy the one an undo step holds.
std::shared_ptr<Geometry> surfaceLike(const Geometry& like, std::vector<float> positions,
                                      std::vector<float> normals,
                                      std::vector<std::uint16_t> indices) {
    auto surface = std::make_shared<Geometry>();
    surface->mode = like.mode;
    for (const auto& [name, attribute] : like.attributes()) {
        std::vector<float> data = name == "position" ? std::move(positions)
                                  : name == "normal" ? std::move(normals)
                                                     : attribute.data;
        surface->setAttribute(name, std::move(data), attribute.itemSize, attribute.normalized);
    }
    surface->setIndex16(std::move(indices));
    return surface;
}

// Bit for bit: the ground's 0 is not a restored −0.
template <typename T>
bool sameValues(const std::vector<T>& values, std::span<const T> other) {
    return values.size() == other.size() &&
           std::memcmp(values.data(), other.data(), byteSize(values)) == 0;
}

// Gives the chunk back the terrain's untouched ground when these arrays are it, and says
// whether it did. An undo down to the ground then shares it again instead of copying it, and
// needs no fresh memory: on a new terrain, that is every chunk of the first strokes.
bool shareGround(TerrainChunk& chunk, std::span<const float> positions,
                 std::span<const float> normals, std::span<const std::uint16_t> indices) {
    std::shared_ptr<Geometry> ground = chunk.groundGeometry();
    if (!ground || !sameValues(ground->attribute("position")->data, positions) ||
        !sameValues(ground->attribute("normal")->data, normals) ||
        !sameValues(ground->index.u16, indices)) {
        return false;
    }
    chunk.replaceGeometry(std::move(ground));
    return true;
}

}  // namespace

std::size_t surfaceBytes(const Geometry& geometry) {
    std::size_t total = byteSize(geometry.index.u16);
    for (const char* name : {"position", "normal"}) {
        if (const Attribute* attribute = geometry.attribute(name)) {
            total += byteSize(attribute->data);
        }
    }
    return total;
}

PackedSurface packSurface(const Geometry& geometry) {
    const Attribute* positions = geometry.attribute("position");
    const Attribute* normals = geometry.attribute("normal");
    if (positions == nullptr || normals == nullptr || geometry.index.type != IndexType::U16) {
        throw std::invalid_argument("not a terrain chunk geometry");
    }
    const auto& indices = geometry.index.u16;
    const std::size_t rawSize = surfaceBytes(geometry);
    std::vector<std::byte> raw(rawSize);
    std::byte* out = raw.data();
    auto append = [&out](const auto& values) {
        std::memcpy(out, values.data(), byteSize(values));
        out += byteSize(values);
    };
    append(positions->data);
    append(normals->data);
    append(indices);

    try {
        return zstdPack(raw, kCompressionLevel);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string("a chunk surface ") + error.what());
    }
}

void restoreSurface(TerrainChunk& chunk, std::span<const std::byte> packed) {
    const TerrainChunk& current = chunk;
    const std::size_t positionBytes = current.positionAttribute().data.size() * sizeof(float);
    const std::size_t normalBytes = current.normalAttribute().data.size() * sizeof(float);
    const std::size_t indexBytes = current.indices().size() * sizeof(std::uint16_t);
    const std::size_t expected = positionBytes + normalBytes + indexBytes;
    // Reused by every restore on this thread: a large undo unpacks hundreds of chunks, and
    // fresh pages for each would cost more than the unpacking.
    thread_local std::vector<std::byte> raw;
    raw.resize(std::max(raw.size(), expected));
    try {
        zstdUnpack(packed, std::span(raw.data(), expected));
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string("packed surface ") + error.what());
    }
    const std::byte* in = raw.data();
    const std::span positions(reinterpret_cast<const float*>(in), positionBytes / sizeof(float));
    const std::span normals(reinterpret_cast<const float*>(in + positionBytes),
                            normalBytes / sizeof(float));
    const std::span indices(
        reinterpret_cast<const std::uint16_t*>(in + positionBytes + normalBytes),
        indexBytes / sizeof(std::uint16_t));
    if (!shareGround(chunk, positions, normals, indices)) {
        chunk.replaceGeometry(surfaceLike(*chunk.geometry, {positions.begin(), positions.end()},
                                          {normals.begin(), normals.end()},
                                          {indices.begin(), indices.end()}));
    }
}

void setSurface(TerrainChunk& chunk, std::vector<float> positions, std::vector<float> normals,
                std::vector<std::uint16_t> indices) {
    if (shareGround(chunk, positions, normals, indices)) {
        return;
    }
    // Refits the hierarchy when the index list is the chunk's (what an undo meets: the same
    // triangles, moved) and rebuilds it otherwise; refuses other counts, changing nothing.
    chunk.replaceGeometry(
        surfaceLike(*chunk.geometry, std::move(positions), std::move(normals), std::move(indices)));
}

}  // namespace ridgemere
