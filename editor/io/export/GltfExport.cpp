/*
 * Turns terrain chunks into one glTF 2.0 text file with its binary buffer embedded as base64.
 * MergedTerrain::merge checks that the chunks fit together and records where each one's vertices
 * start, without joining any arrays. The GltfTerrainFile constructor then makes two passes for
 * normals and bounds, fixes the index width and lays out the JSON, split in two around a
 * placeholder. write() streams the base64 text between the halves, with BufferStream producing the
 * bytes. The constructor and BufferStream must derive stored values through the same helpers, or
 * the declared bounds would not match the data.
 */
#include "editor/io/export/GltfExport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include <QByteArray>

#include "editor/base/JsonText.h"
#include "editor/base/Parallel.h"

namespace ridgemere {

// The buffer is written with memcpy: glTF wants little-endian bytes.
static_assert(std::endian::native == std::endian::little,
              "the glTF buffer writer assumes a little-endian machine");

namespace {

using Json = nlohmann::ordered_json;

// Binary bytes per base64 block: a multiple of 3, so the blocks' texts join without padding
// in between, and of 24, so blocks end on whole elements of every view. Small enough to stay
// in the cache and in memory the allocator reuses.
constexpr std::size_t kBlockBytes = std::size_t{3} << 14;

constexpr const char* kUriPrefix = "data:application/octet-stream;base64,";
// Stands in the document for the base64 text, which is streamed in its place.
constexpr const char* kUriPlaceholder = "@ridgemere-buffer-base64@";

// Lengths from 0.9995 to 1.0005 count as unit length. One normal outside that range makes the
// whole terrain's normals be rescaled.
constexpr double kNormalTolerance = 0.0005;

std::uint64_t roundUp4(std::uint64_t n) {
    return (n + 3) / 4 * 4;
}

// Each started group of 3 bytes takes 4 characters, padding included: 3 bytes give 4 and 4 bytes
// give 8.
std::uint64_t base64Length(std::uint64_t bytes) {
    return (bytes + 2) / 3 * 4;
}

std::string at(std::size_t i) {
    return "geometry " + std::to_string(i);
}

// The size check matters because callers step through the raw floats with fixed strides of 3 and
// 2. The reference points into the geometry and must not outlive it.
const Attribute& requireAttribute(const Geometry& g, const char* name, int itemSize) {
    const Attribute* a = g.attribute(name);
    if (a == nullptr || a->itemSize != itemSize) {
        throw GltfEncodeError("the terrain has no attribute \"" + std::string(name) + "\" with " +
                              std::to_string(itemSize) + " components per vertex");
    }
    return *a;
}

struct Views {
    const Attribute* position;
    const Attribute* normal;
    const Attribute* uv;
};

Views views(const Geometry& g) {
    return {&requireAttribute(g, "position", 3), &requireAttribute(g, "normal", 3),
            &requireAttribute(g, "uv", 2)};
}

// A position as the file stores it: moved to its chunk's place in the grid. The local frame
// has x along world +X and y along world -Z.
std::array<float, 3> storedPosition(const float* p, const glm::dvec3& origin) {
    // The sum is made in double and rounded once; a zero offset leaves the float untouched. Local
    // (1, 2, 3) in a chunk at x = 64, z = 64 becomes (65, -62, 3). origin.y plays no part.
    std::array<float, 3> out{p[0], p[1], p[2]};
    if (origin.x != 0.0) {
        out[0] = static_cast<float>(static_cast<double>(p[0]) + origin.x);
    }
    if (origin.z != 0.0) {
        out[1] = static_cast<float>(static_cast<double>(p[1]) - origin.z);
    }
    return out;
}

double normalLength(const float* n) {
    const double x = n[0], y = n[1], z = n[2];
    return std::sqrt(x * x + y * y + z * z);
}

std::array<float, 3> storedNormal(const float* n, bool renormalize) {
    if (!renormalize) {
        return {n[0], n[1], n[2]};
    }
    const double length = normalLength(n);
    // A zero vector has no direction and dividing by its length would give NaN, so it gets a fixed
    // unit vector. Others are scaled: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    if (length == 0.0) {
        return {1.0f, 0.0f, 0.0f};
    }
    return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
            static_cast<float>(n[2] / length)};
}

// Per-component bounds over the values as stored, widened exactly to double.
struct Bounds {
    std::vector<double> min, max;

    // Starts inside out, so the first value sets both ends, and including the bounds of a part
    // without vertices changes nothing.
    explicit Bounds(std::size_t components)
        : min(components, std::numeric_limits<double>::infinity()),
          max(components, -std::numeric_limits<double>::infinity()) {}

    void add(const float* v, const char* what, std::uint64_t vertex) {
        for (std::size_t c = 0; c < min.size(); ++c) {
            const double x = v[c];
            // JSON numbers cannot express infinity or NaN, and a NaN could slip through min and
            // max unnoticed, so both are refused before the comparison.
            if (!std::isfinite(x)) {
                throw GltfEncodeError(std::string("the ") + what + " of vertex " +
                                      std::to_string(vertex) + " is not a finite number");
            }
            min[c] = std::min(min[c], x);
            max[c] = std::max(max[c], x);
        }
    }

    void include(const Bounds& other) {
        for (std::size_t c = 0; c < min.size(); ++c) {
            min[c] = std::min(min[c], other.min[c]);
            max[c] = std::max(max[c], other.max[c]);
        }
    }
};

// One entry per part lets the threads fill them without a lock. The index limits start inside out
// as well, so a part without indices does not affect the totals.
struct PartBounds {
    Bounds positions{3}, normals{3}, uvs{2};
    std::uint64_t minIndex = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t maxIndex = 0;
};

// Runs work(i) for every part, spread over the cores, then throws the error of the first part
// that failed, so that the error does not depend on how the parts were shared.
template <class Work>
void forEachPartInOrderOfErrors(std::size_t parts, Work&& work) {
    // Each iteration writes only its own slot, which needs no lock. Catching inside the loop also
    // lets the remaining parts run, so an earlier part's error is still found.
    std::vector<std::exception_ptr> errors(parts);
    parallelFor(parts, [&](std::size_t i, int) {
        try {
            work(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

Json numbers(const std::vector<double>& values) {
    Json out = Json::array();
    for (double v : values) {
        out.push_back(v);
    }
    return out;
}

}  // namespace

// ---- merge ----

MergedTerrain MergedTerrain::merge(std::vector<ExportPart> parts) {
    if (parts.empty()) {
        throw GltfMergeError("there is no geometry to merge");
    }
    // Checked for all parts up front, since the first geometry is dereferenced as the pattern
    // before the main loop.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].geometry) {
            throw GltfMergeError(at(i) + " is missing");
        }
    }
    MergedTerrain merged;
    const Geometry& first = *parts.front().geometry;
    merged.indexed_ = first.index.type != IndexType::None;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Geometry& g = *parts[i].geometry;
        if ((g.index.type != IndexType::None) != merged.indexed_) {
            throw GltfMergeError(at(i) +
                                 (merged.indexed_ ? " has no index list" : " has an index list") +
                                 ": all geometries must have one, or none");
        }
        // With equal counts and unique names, finding each name of the first part below shows that
        // this part has no extra attribute either.
        if (g.attributes().size() != first.attributes().size()) {
            throw GltfMergeError(at(i) + " has " + std::to_string(g.attributes().size()) +
                                 " attributes, " + at(0) + " has " +
                                 std::to_string(first.attributes().size()));
        }
        for (const auto& [name, reference] : first.attributes()) {
            const Attribute* a = g.attribute(name);
            if (a == nullptr) {
                throw GltfMergeError(at(i) + " has no attribute \"" + name + "\", which " + at(0) +
                                     " has");
            }
            if (a->itemSize != reference.itemSize) {
                throw GltfMergeError(at(i) + ": attribute \"" + name + "\" has " +
                                     std::to_string(a->itemSize) + " components per vertex, " +
                                     at(0) + "'s has " + std::to_string(reference.itemSize));
            }
            if (a->normalized != reference.normalized) {
                throw GltfMergeError(at(i) + ": attribute \"" + name + "\" differs from " + at(0) +
                                     "'s in being normalised");
            }
        }
        // Every attribute must hold the same vertices, or the merged arrays would drift apart.
        const std::size_t vertices =
            g.attributes().empty() ? 0 : g.attributes().front().second.count();
        for (const auto& [name, a] : g.attributes()) {
            // itemSize is tested first because it is the divisor. Seven values of size 3 leave a
            // remainder of 1 and are refused.
            if (a.itemSize <= 0 || a.data.size() % static_cast<std::size_t>(a.itemSize) != 0 ||
                a.count() != vertices) {
                throw GltfMergeError(at(i) + ": attribute \"" + name + "\" holds " +
                                     std::to_string(a.data.size()) + " values for " +
                                     std::to_string(vertices) + " vertices");
            }
        }
        // An index past the chunk's own vertices would point into the next chunk.
        const std::size_t indices = g.index.count();
        for (std::size_t k = 0; k < indices; ++k) {
            if (g.index.at(k) >= vertices) {
                throw GltfMergeError(at(i) + ": index " + std::to_string(g.index.at(k)) +
                                     " at position " + std::to_string(k) + " is out of range (" +
                                     std::to_string(vertices) + " vertices)");
            }
        }
        // Recorded before the count grows: chunks of 4, 6 and 5 vertices get the bases 0, 4 and
        // 10, and the total is 15.
        merged.vertexBase_.push_back(merged.vertexCount_);
        merged.vertexCount_ += vertices;
        merged.indexCount_ += indices;
    }
    merged.parts_ = std::move(parts);
    return merged;
}

// ---- buffer ----

// Produces the buffer's bytes front to back, a batch of whole elements at a time.
class GltfTerrainFile::BufferStream {
  public:
    // Keeps a reference, so the file has to outlive the stream.
    explicit BufferStream(const GltfTerrainFile& file) : file_(file) {}

    // Writes the next whole elements into `dst`, at most `capacity` bytes; returns how many
    // bytes it wrote. Stops early only at the end of the buffer or when the next element does
    // not fit.
    std::size_t fill(char* dst, std::size_t capacity) {
        const auto& parts = file_.terrain_.parts();
        char* const begin = dst;
        char* const end = dst + capacity;
        while (dst < end) {
            if (view_ == 4) {
                break;
            }
            if (part_ == parts.size()) {
                if (view_ == 3) {
                    const std::uint64_t indexBytes = file_.indexCount() * indexSize();
                    const std::size_t padding = roundUp4(indexBytes) - indexBytes;
                    // Padding is written whole or left for the next call. Three 16-bit indices
                    // take 6 bytes and need 2 more; 32-bit indices need none.
                    if (static_cast<std::size_t>(end - dst) < padding) {
                        break;
                    }
                    std::memset(dst, 0, padding);
                    dst += padding;
                }
                ++view_;
                part_ = 0;
                element_ = 0;
                continue;
            }
            const ExportPart& part = parts[part_];
            const Geometry& g = *part.geometry;
            const std::size_t elementSize = view_ == 2 ? 8 : view_ < 2 ? 12 : indexSize();
            const std::size_t total =
                view_ < 3 ? g.attribute("position")->count() : g.index.count();
            // Rounded down to whole elements: 30 bytes of room take two 12-byte elements and leave
            // 6 unused.
            const std::size_t n =
                std::min(total - element_, static_cast<std::size_t>(end - dst) / elementSize);
            // n is 0 for two reasons. With elements left, the room is too small and the call ends;
            // in an empty part it is normal, and the code below moves on to the next part.
            if (n == 0 && total != element_) {
                break;
            }
            const Views v = views(g);
            switch (view_) {
                case 0:
                    for (std::size_t e = element_; e < element_ + n; ++e, dst += 12) {
                        const auto p = storedPosition(v.position->data.data() + 3 * e, part.origin);
                        std::memcpy(dst, p.data(), 12);
                    }
                    break;
                case 1:
                    for (std::size_t e = element_; e < element_ + n; ++e, dst += 12) {
                        const auto q =
                            storedNormal(v.normal->data.data() + 3 * e, file_.renormalizeNormals_);
                        std::memcpy(dst, q.data(), 12);
                    }
                    break;
                case 2:
                    std::memcpy(dst, v.uv->data.data() + 2 * element_, n * 8);
                    dst += n * 8;
                    break;
                default: {
                    const std::uint64_t base = file_.terrain_.vertexBase(part_);
                    for (std::size_t e = element_; e < element_ + n; ++e) {
                        // Turns a chunk's local index into one for the merged vertices: with base
                        // 4, local index 2 becomes 6.
                        const std::uint64_t index = base + g.index.at(e);
                        if (file_.wideIndices_) {
                            const auto value = static_cast<std::uint32_t>(index);
                            std::memcpy(dst, &value, 4);
                            dst += 4;
                        } else {
                            // Loses nothing, because wideIndices_ is set whenever the largest
                            // index reaches 65535.
                            const auto value = static_cast<std::uint16_t>(index);
                            std::memcpy(dst, &value, 2);
                            dst += 2;
                        }
                    }
                    break;
                }
            }
            element_ += n;
            if (element_ == total) {
                ++part_;
                element_ = 0;
            }
        }
        return static_cast<std::size_t>(dst - begin);
    }

    // Turns true only once fill has stepped past the index view. If the last element exactly fills
    // the capacity, that takes one more call, which adds just the padding, if any.
    bool done() const { return view_ == 4; }

  private:
    std::size_t indexSize() const { return file_.wideIndices_ ? 4 : 2; }

    const GltfTerrainFile& file_;
    // The place in the stream: view 0 is positions, 1 normals, 2 texture coordinates, 3 indices
    // and 4 the end. part_ and element_ restart with each view, so a view runs through all parts
    // before the next one begins.
    int view_ = 0;
    std::size_t part_ = 0;
    std::size_t element_ = 0;
};

// ---- encoding ----

GltfTerrainFile::GltfTerrainFile(MergedTerrain terrain) : terrain_(std::move(terrain)) {
    if (!terrain_.indexed()) {
        throw GltfEncodeError("the terrain has no index list");
    }
    const std::uint64_t vertexCount = terrain_.vertexCount();
    const std::uint64_t indexCount = terrain_.indexCount();
    if (vertexCount == 0) {
        throw GltfEncodeError("the terrain has no vertices");
    }
    if (indexCount == 0) {
        throw GltfEncodeError("the terrain has no triangles");
    }
    // The largest accepted count, 4294967295, keeps the highest index at 4294967294, one below the
    // 32-bit primitive-restart value.
    if (vertexCount > std::numeric_limits<std::uint32_t>::max()) {
        throw GltfEncodeError("the terrain has more vertices than 32-bit indices can address");
    }

    // One pass decides whether the normals are written as they are; the next one sees the
    // values as the file will hold them. Both share the parts among the cores; each part
    // keeps its own first error, and the first part's error in chunk order is the one thrown,
    // as a pass in order would throw it.
    const auto& parts = terrain_.parts();
    // Elements are char and not bool: a vector of bool packs neighbours into shared words, and
    // threads writing different parts would race.
    std::vector<char> offUnit(parts.size(), 0);
    forEachPartInOrderOfErrors(parts.size(), [&](std::size_t i) {
        const Attribute& n = *views(*parts[i].geometry).normal;
        for (std::size_t e = 0; e < n.count(); ++e) {
            if (std::abs(normalLength(n.data.data() + 3 * e) - 1.0) > kNormalTolerance) {
                offUnit[i] = 1;
                return;
            }
        }
    });
    renormalizeNormals_ = std::find(offUnit.begin(), offUnit.end(), 1) != offUnit.end();

    // Needs the finished renormalizeNormals_, so the two passes cannot be joined: a later part
    // could still change how an earlier part's normals are stored.
    std::vector<PartBounds> bounds(parts.size());
    forEachPartInOrderOfErrors(parts.size(), [&](std::size_t i) {
        const ExportPart& part = parts[i];
        const Geometry& g = *part.geometry;
        const Views v = views(g);
        const std::uint64_t base = terrain_.vertexBase(i);
        PartBounds& b = bounds[i];
        for (std::size_t e = 0; e < v.position->count(); ++e) {
            const auto p = storedPosition(v.position->data.data() + 3 * e, part.origin);
            b.positions.add(p.data(), "position", base + e);
            const auto q = storedNormal(v.normal->data.data() + 3 * e, renormalizeNormals_);
            b.normals.add(q.data(), "normal", base + e);
            b.uvs.add(v.uv->data.data() + 2 * e, "texture coordinate", base + e);
        }
        const std::size_t indices = g.index.count();
        for (std::size_t k = 0; k < indices; ++k) {
            const std::uint64_t index = base + g.index.at(k);
            b.minIndex = std::min(b.minIndex, index);
            b.maxIndex = std::max(b.maxIndex, index);
        }
    });
    Bounds positions(3), normals(3), uvs(2);
    std::uint64_t minIndex = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t maxIndex = 0;
    for (const PartBounds& b : bounds) {
        positions.include(b.positions);
        normals.include(b.normals);
        uvs.include(b.uvs);
        minIndex = std::min(minIndex, b.minIndex);
        maxIndex = std::max(maxIndex, b.maxIndex);
    }
    // 65535 is the primitive-restart value of 16-bit indices, so it already needs 32 bits.
    wideIndices_ = maxIndex >= 65535;
    const std::uint64_t indexSize = wideIndices_ ? 4 : 2;

    const std::uint64_t V = vertexCount;
    const std::uint64_t indexViewLength = roundUp4(indexCount * indexSize);
    // 32 is 12 + 12 + 8 bytes per vertex. With 4 vertices and 6 narrow indices, the views start at
    // 0, 48, 96 and 128, the index view takes 12 bytes and the buffer 140.
    byteLength_ = 32 * V + indexViewLength;

    auto vertexView = [](std::uint64_t offset, std::uint64_t length, int stride) {
        return Json{{"buffer", 0},
                    {"byteOffset", offset},
                    {"byteLength", length},
                    {"target", 34962},
                    {"byteStride", stride}};
    };
    auto accessor = [](int view, int componentType, std::uint64_t count, Json max, Json min,
                       const char* type) {
        return Json{{"bufferView", view},    {"componentType", componentType}, {"count", count},
                    {"max", std::move(max)}, {"min", std::move(min)},          {"type", type}};
    };

    // ordered_json keeps keys in the order they are added, so the layout of the text follows the
    // statements below.
    Json doc = Json::object();
    doc["asset"] = {{"version", "2.0"}, {"generator", generator}};
    doc["scenes"] = Json::array({{{"nodes", Json::array({0})}}});
    doc["scene"] = 0;
    Json rotation = Json::array();
    for (double c : nodeRotation) {
        rotation.push_back(c);
    }
    doc["nodes"] = Json::array({{{"mesh", 0}, {"rotation", std::move(rotation)}}});
    // Order and offsets must match the order in which BufferStream emits its views. 34962 is
    // glTF's target for vertex data and 34963 the one for indices, which take no stride.
    doc["bufferViews"] = Json::array({
        vertexView(0, 12 * V, 12),
        vertexView(12 * V, 12 * V, 12),
        vertexView(24 * V, 8 * V, 8),
        Json{{"buffer", 0},
             {"byteOffset", 32 * V},
             {"byteLength", indexViewLength},
             {"target", 34963}},
    });
    // byteLength counts the binary bytes, not the longer base64 text.
    doc["buffers"] = Json::array(
        {{{"byteLength", byteLength_}, {"uri", std::string(kUriPrefix) + kUriPlaceholder}}});
    // Accessor n reads view n, and the mesh below refers to these numbers. 5126 is float; 5125 and
    // 5123 are 32-bit and 16-bit unsigned integers. count is in elements, not bytes.
    doc["accessors"] = Json::array({
        accessor(0, 5126, V, numbers(positions.max), numbers(positions.min), "VEC3"),
        accessor(1, 5126, V, numbers(normals.max), numbers(normals.min), "VEC3"),
        accessor(2, 5126, V, numbers(uvs.max), numbers(uvs.min), "VEC2"),
        accessor(3, wideIndices_ ? 5125 : 5123, indexCount, Json::array({maxIndex}),
                 Json::array({minIndex}), "SCALAR"),
    });
    doc["materials"] = Json::array({{
        {"pbrMetallicRoughness", {{"metallicFactor", 0}, {"roughnessFactor", 0.9}}},
        {"extensions", {{"KHR_materials_unlit", Json::object()}}},
    }});
    doc["meshes"] = Json::array(
        {{{"primitives", Json::array({{
                             {"mode", 4},
                             {"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}},
                             {"indices", 3},
                             {"material", 0},
                         }})}}});
    // Declared as used but not as required, so a viewer without the extension can still load the
    // file and fall back on the metallic-roughness values.
    doc["extensionsUsed"] = Json::array({"KHR_materials_unlit"});

    const std::string text = toJsonText(doc, JsonLayout::Indented);
    // No character of the placeholder is escaped in JSON, so it is found as written. head_ ends
    // with the URI prefix and tail_ begins with the closing quote.
    const std::size_t split = text.find(kUriPlaceholder);
    head_ = text.substr(0, split);
    tail_ = text.substr(split + std::strlen(kUriPlaceholder));
}

std::uint64_t GltfTerrainFile::textSize() const {
    // Exact before anything is encoded, since the blocks join without padding in between: 140
    // buffer bytes give 188 characters.
    return head_.size() + base64Length(byteLength_) + tail_.size();
}

void GltfTerrainFile::write(const TextSink& sink, const Progress& progress) const {
    const std::uint64_t total = textSize();
    std::uint64_t done = 0;
    auto pass = [&](const char* data, std::size_t size) {
        sink(data, size);
        // Counted after the sink returns, so bytes it refused by throwing are not reported. The
        // last call, for tail_, has done equal to total.
        done += size;
        if (progress) {
            progress(done, total);
        }
    };
    pass(head_.data(), head_.size());

    BufferStream stream(*this);
    // A full block of 49152 binary bytes becomes 65536 characters.
    std::vector<char> block(kBlockBytes);
    std::size_t used = 0;
    for (;;) {
        used += stream.fill(block.data() + used, block.size() - used);
        const bool last = stream.done();
        // Only the last block may end in a partial group of 3, which base64 pads; any other
        // remainder (none with whole-element blocks) moves to the next block.
        const std::size_t n = last ? used : used / 3 * 3;
        // n is 0 when the buffer ended exactly with the previous block and this round only found
        // the end.
        if (n > 0) {
            // fromRawData wraps the block without copying it, so the block must not change until
            // toBase64 has made its own array.
            const QByteArray encoded =
                QByteArray::fromRawData(block.data(), static_cast<qsizetype>(n)).toBase64();
            pass(encoded.constData(), static_cast<std::size_t>(encoded.size()));
        }
        // Brings the remainder to the front for the next fill to append to: of 7 bytes, 6 are
        // encoded and 1 is kept.
        std::memmove(block.data(), block.data() + n, used - n);
        used -= n;
        if (last) {
            break;
        }
    }
    pass(tail_.data(), tail_.size());
}

std::string GltfTerrainFile::text() const {
    std::string out;
    // The exact size is known, so the string need not grow while the whole file is collected in
    // memory.
    out.reserve(textSize());
    write([&out](const char* data, std::size_t size) { out.append(data, size); });
    return out;
}

std::vector<std::uint8_t> GltfTerrainFile::bufferBytes() const {
    std::vector<std::uint8_t> bytes(byteLength_);
    BufferStream stream(*this);
    // One call is enough, because the capacity is the full buffer length, padding included.
    const std::size_t written = stream.fill(reinterpret_cast<char*>(bytes.data()), bytes.size());
    bytes.resize(written);
    return bytes;
}

std::string exportTerrainText(std::vector<ExportPart> parts) {
    return GltfTerrainFile(MergedTerrain::merge(std::move(parts))).text();
}

}  // namespace ridgemere
