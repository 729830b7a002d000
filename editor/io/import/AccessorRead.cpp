/*
 * Decodes glTF accessors from a parsed model into plain vectors of floats or 32-bit indices, and
 * hands out the raw bytes of buffer views. A read first validates the accessor, then claims the
 * output's memory from a budget shared between reads, then allocates, and only then locates and
 * converts the elements. Sparse replacements are applied last, over the base data or over zeros
 * when there is none. Every index, offset and length taken from the model is checked before a
 * pointer is formed from it, and a failed check throws ImportError.
 */
#include "editor/io/import/AccessorRead.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include <tiny_gltf.h>

#include "editor/io/import/ImportError.h"

namespace ridgemere {

// Components are copied byte for byte into native integers and floats, so a big-endian machine
// would read them reversed.
static_assert(std::endian::native == std::endian::little,
              "glTF data is little-endian and is read in place");

namespace {

struct Source {
    const std::uint8_t* first = nullptr;  // null: the accessor has no buffer view (all zeros)
    // Bytes from the start of one element to the start of the next; at least the element's size
    // once locate has set it.
    std::uint64_t stride = 0;
};

// Returns 0 for a type it does not know; accessor() turns that into an error, so later code can
// divide by the size.
int componentSize(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_INT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

int typeComponents(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return 1;
        case TINYGLTF_TYPE_VEC2:
            return 2;
        case TINYGLTF_TYPE_VEC3:
            return 3;
        case TINYGLTF_TYPE_VEC4:
            return 4;
        default:
            return 0;  // matrices: not an attribute, index or instance type
    }
}

// Double holds every 8, 16 and 32-bit integer and every float exactly, so one return type serves
// all. The wider types go through memcpy because the address may not be aligned for them. The
// default case reads a float, so callers must have ruled out unknown types beforehand.
double rawComponent(const std::uint8_t* p, int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return static_cast<std::int8_t>(*p);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return *p;
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_INT: {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Maps normalized integers onto 0 to 1, or -1 to 1 for signed ones. The signed range has one more
// negative value than positive, so -128 / 127 would come out near -1.008 and is clamped to -1.
// Types without a case, floats among them, pass through unscaled.
float toFloat(double v, int type, bool normalized) {
    if (normalized) {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_BYTE:
                return static_cast<float>(std::max(v / 127.0, -1.0));
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return static_cast<float>(v / 255.0);
            case TINYGLTF_COMPONENT_TYPE_SHORT:
                return static_cast<float>(std::max(v / 32767.0, -1.0));
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
                return static_cast<float>(v / 65535.0);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
                return static_cast<float>(v / 4294967295.0);
            default:
                break;
        }
    }
    return static_cast<float>(v);
}

// Checks the whole chain from view to buffer to byte range, so callers may index the buffer and
// add the view's offset without further tests. The returned reference points into the model.
const tinygltf::BufferView& viewOf(const tinygltf::Model& model, int index,
                                   const std::string& what) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.bufferViews.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "buffer view " + std::to_string(index)}}},
            what + " refers to buffer view " + std::to_string(index) + ", which does not exist");
    }
    const auto& view = model.bufferViews[static_cast<std::size_t>(index)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "buffer " + std::to_string(view.buffer)}}},
            "buffer view " + std::to_string(index) + " refers to a missing buffer");
    }
    const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    // The length is compared with what is left after the offset, not added to it, since a sum of
    // two huge values could wrap round and pass.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
        throw ImportError(
            {ImportReason::ShortData, {{"object", "buffer " + std::to_string(view.buffer)}}},
            "buffer view " + std::to_string(index) + " lies outside its buffer");
    }
    return view;
}

// The start of count tightly or stride-spaced elements of elementSize bytes at byteOffset in a
// buffer view, after checking that the last one ends inside the view.
Source locate(const tinygltf::Model& model, int viewIndex, std::uint64_t byteOffset,
              std::uint64_t count, std::uint64_t elementSize, std::uint64_t viewStride,
              const std::string& what) {
    const auto& view = viewOf(model, viewIndex, what);
    Source s;
    // A stride of 0 means the elements are packed tightly.
    s.stride = viewStride != 0 ? viewStride : elementSize;
    if (s.stride < elementSize) {
        throw ImportError(what + " has elements of " + std::to_string(elementSize) +
                          " bytes but buffer view " + std::to_string(viewIndex) + " strides " +
                          std::to_string(s.stride));
    }
    // The span runs from the first element's start to the last one's start, so count must be at
    // least 1 or count - 1 would wrap. Three elements of 12 bytes at stride 16 span 32 bytes and
    // end at 44, so no padding is required after the last. Each comparison relies on the one
    // before it: span is known to fit before it is subtracted, and likewise byteOffset.
    std::uint64_t span = 0;
    if (!multiplyChecked(s.stride, count - 1, span) || span > view.byteLength ||
        byteOffset > view.byteLength - span || elementSize > view.byteLength - span - byteOffset) {
        throw ImportError(
            {ImportReason::ShortData, {{"object", "buffer view " + std::to_string(viewIndex)}}},
            what + " reads " + std::to_string(count) + " elements from byte " +
                std::to_string(byteOffset) + " of buffer view " + std::to_string(viewIndex) +
                ", past its end at " + std::to_string(view.byteLength));
    }
    const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    s.first = data.data() + view.byteOffset + byteOffset;
    return s;
}

}  // namespace

// Tests by division before multiplying, because an unsigned product wraps silently. A zero factor
// is let through first to avoid dividing by it. On failure out keeps its old value.
bool multiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return false;
    }
    out = a * b;
    return true;
}

// Must be called before the matching allocation, so that a huge count in the model ends in an
// ImportError and not in an attempt to allocate it. A claim for exactly what remains succeeds, and
// a refused one leaves the budget as it was.
void DecodeBudget::claim(std::uint64_t count, std::uint64_t size, const std::string& what) {
    std::uint64_t bytes = 0;
    if (!multiplyChecked(count, size, bytes) || bytes > remaining_) {
        throw ImportError({ImportReason::TooLarge, {}},
                          what + " needs more memory than one import may use");
    }
    remaining_ -= bytes;
}

// The gate for every accessor read here: what it returns has a known component size and at least
// one element, which locate depends on.
const tinygltf::Accessor& AccessorReader::accessor(int index, const std::string& what) const {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "accessor " + std::to_string(index)}}},
            what + " refers to accessor " + std::to_string(index) + ", which does not exist");
    }
    const auto& a = model_.accessors[static_cast<std::size_t>(index)];
    if (componentSize(a.componentType) == 0) {
        throw ImportError("accessor " + std::to_string(index) + " has the unknown component type " +
                          std::to_string(a.componentType));
    }
    if (a.count == 0) {
        throw ImportError("accessor " + std::to_string(index) + " has no elements");
    }
    return a;
}

// Returns the number of components per element, after checking that the caller can use it. Matrix
// types count as 0 and are refused even if the allowed list were to contain 0.
int AccessorReader::components(int index, const std::string& what,
                               std::initializer_list<int> allowed) const {
    const auto& a = accessor(index, what);
    const int n = typeComponents(a.type);
    if (n == 0 || std::find(allowed.begin(), allowed.end(), n) == allowed.end()) {
        throw ImportError(what + " (accessor " + std::to_string(index) + ") has a type of " +
                          (n == 0 ? std::string("a matrix") : std::to_string(n) + " components") +
                          ", which it cannot have");
    }
    return n;
}

std::vector<float> AccessorReader::floats(int index, const std::string& what,
                                          std::initializer_list<int> allowed) {
    const int n = components(index, what, allowed);
    const auto& a = accessor(index, what);
    const std::string name = what + " (accessor " + std::to_string(index) + ")";
    const int type = a.componentType;
    const std::uint64_t size = static_cast<std::uint64_t>(componentSize(type));
    const std::uint64_t elementSize = size * static_cast<std::uint64_t>(n);
    // The claim covers the decoded floats, not the source bytes: elementSize / size is the
    // component count, so three shorts give 6 * 4 / 2 = 12 bytes per element.
    budget_.claim(a.count, elementSize * 4 / size, name);
    // The zeros matter: they are the result for an accessor without a buffer view, and the base
    // that sparse values are laid over.
    std::vector<float> out(a.count * static_cast<std::size_t>(n), 0.0f);

    // Shared by the dense and the sparse pass, which differ only in where element i goes. The
    // target is asked for before anything is written, so it can throw on a bad destination.
    auto readElements = [&](const Source& src, std::size_t count, auto&& target) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = src.first + i * src.stride;
            float* dst = target(i);
            for (int c = 0; c < n; ++c) {
                dst[c] = toFloat(rawComponent(e + static_cast<std::size_t>(c) * size, type), type,
                                 a.normalized);
            }
        }
    };

    if (a.bufferView >= 0) {
        const auto& view = viewOf(model_, a.bufferView, name);
        const Source src =
            locate(model_, a.bufferView, a.byteOffset, a.count, elementSize, view.byteStride, name);
        // Tightly packed floats already have the layout of the output, and toFloat would leave
        // them unchanged, so they are copied in one go. Interleaved or integer data goes element
        // by element.
        if (type == TINYGLTF_COMPONENT_TYPE_FLOAT && src.stride == elementSize) {
            std::memcpy(out.data(), src.first, out.size() * sizeof(float));
        } else {
            readElements(src, a.count, [&](std::size_t i) {
                return out.data() + i * static_cast<std::size_t>(n);
            });
        }
    }

    if (a.sparse.isSparse) {
        const std::string sparse = name + " sparse";
        // The lower bound also keeps count - 1 in locate from wrapping.
        if (a.sparse.count < 1 || static_cast<std::uint64_t>(a.sparse.count) > a.count) {
            throw ImportError(sparse + " count " + std::to_string(a.sparse.count) +
                              " is outside 1 to " + std::to_string(a.count));
        }
        const auto count = static_cast<std::size_t>(a.sparse.count);
        const int indexType = a.sparse.indices.componentType;
        if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            throw ImportError(sparse + " indices have the component type " +
                              std::to_string(indexType) + "; they must be unsigned");
        }
        // These offsets are signed, and a negative one would turn into a huge value when cast to
        // unsigned below.
        if (a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0) {
            throw ImportError(sparse + " has a negative byte offset");
        }
        const Source indices =
            locate(model_, a.sparse.indices.bufferView,
                   static_cast<std::uint64_t>(a.sparse.indices.byteOffset), count,
                   static_cast<std::uint64_t>(componentSize(indexType)), 0, sparse + " indices");
        // The replacement values have the accessor's own component type and element size; the
        // stride of 0 has both sparse arrays read as tightly packed.
        const Source values = locate(model_, a.sparse.values.bufferView,
                                     static_cast<std::uint64_t>(a.sparse.values.byteOffset), count,
                                     elementSize, 0, sparse + " values");
        readElements(values, count, [&](std::size_t i) {
            // Index types are unsigned here, so only the upper end needs a test. If an element is
            // listed twice, the later value wins.
            const double target = rawComponent(indices.first + i * indices.stride, indexType);
            if (target >= static_cast<double>(a.count)) {
                throw ImportError(sparse + " replaces element " +
                                  std::to_string(static_cast<std::uint64_t>(target)) + " of " +
                                  std::to_string(a.count));
            }
            return out.data() + static_cast<std::size_t>(target) * static_cast<std::size_t>(n);
        });
    }
    return out;
}

// The span looks directly into the model's buffer without copying or claiming budget, so it is
// valid only while that buffer stays in place. The view's stride is not applied.
std::span<const std::uint8_t> AccessorReader::bufferViewBytes(int index,
                                                              const std::string& what) const {
    const auto& view = viewOf(model_, index, what);
    const auto& data = model_.buffers[static_cast<std::size_t>(view.buffer)].data;
    return std::span<const std::uint8_t>(data).subspan(view.byteOffset, view.byteLength);
}

std::vector<std::uint32_t> AccessorReader::indices(int index, const std::string& what) {
    // Called for its check alone: indices must be scalars.
    components(index, what, {1});
    const auto& a = accessor(index, what);
    const std::string name = what + " (accessor " + std::to_string(index) + ")";
    const int type = a.componentType;
    if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        throw ImportError(name + " has the component type " + std::to_string(type) +
                          "; indices must be unsigned bytes, shorts or ints");
    }
    const std::uint64_t size = static_cast<std::uint64_t>(componentSize(type));
    // Output indices take 4 bytes each, however narrow the source type is.
    budget_.claim(a.count, 4, name);
    std::vector<std::uint32_t> out(a.count, 0);
    if (a.bufferView >= 0) {
        const auto& view = viewOf(model_, a.bufferView, name);
        const Source src =
            locate(model_, a.bufferView, a.byteOffset, a.count, size, view.byteStride, name);
        for (std::size_t i = 0; i < a.count; ++i) {
            // The value is taken as stored, ignoring the normalized flag, and an unsigned 32-bit
            // value survives the trip through double unchanged.
            out[i] = static_cast<std::uint32_t>(rawComponent(src.first + i * src.stride, type));
        }
    }
    if (a.sparse.isSparse) {
        const std::string sparse = name + " sparse";
        const int indexType = a.sparse.indices.componentType;
        // Unlike in floats, signed index types get past this test, which is why each target is
        // also compared with zero below.
        if (a.sparse.count < 1 || static_cast<std::uint64_t>(a.sparse.count) > a.count ||
            componentSize(indexType) == 0 || indexType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
            a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0) {
            throw ImportError(sparse + " is malformed");
        }
        const auto count = static_cast<std::size_t>(a.sparse.count);
        const Source targets =
            locate(model_, a.sparse.indices.bufferView,
                   static_cast<std::uint64_t>(a.sparse.indices.byteOffset), count,
                   static_cast<std::uint64_t>(componentSize(indexType)), 0, sparse + " indices");
        const Source values = locate(model_, a.sparse.values.bufferView,
                                     static_cast<std::uint64_t>(a.sparse.values.byteOffset), count,
                                     size, 0, sparse + " values");
        for (std::size_t i = 0; i < count; ++i) {
            const double target = rawComponent(targets.first + i * targets.stride, indexType);
            if (target < 0 || target >= static_cast<double>(a.count)) {
                throw ImportError(sparse + " replaces an element outside the accessor");
            }
            // Replaces the base index, or the zero left when there is no buffer view; the value is
            // read with the accessor's type, the position with the sparse index type.
            out[static_cast<std::size_t>(target)] =
                static_cast<std::uint32_t>(rawComponent(values.first + i * values.stride, type));
        }
    }
    return out;
}

}  // namespace ridgemere
