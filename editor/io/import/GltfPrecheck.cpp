/*
 * Parses a glTF file's JSON into a tree, tests it against the import limits and the data at hand,
 * and hands back a slimmer JSON text where something was changed. The text is measured before
 * parsing; then come the asset version, the extensions, the object count, and buffers before the
 * buffer views and images that point into them. The small helpers read members leniently or throw
 * ImportError, which ends the check at the first refusal. Decoded data URIs gather in the Precheck
 * result while their places in the tree become tokens. Pruning comes last, since it deletes
 * members that earlier checks look at.
 */
#include "editor/io/import/GltfPrecheck.h"

#include <algorithm>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "editor/base/JsonText.h"
#include "editor/io/import/ImportError.h"
#include "editor/io/import/ResourceAccess.h"

namespace ridgemere {

namespace {

using nlohmann::json;

// Bounds the JSON before it is parsed: its nesting and the number of its values.
void checkShape(std::span<const std::uint8_t> text, int maxDepth, std::uint64_t maxValues) {
    // The scan works on the raw text, so an oversized document is refused before a tree is
    // allocated for it. The depth cap also bounds the stack later, because prune calls itself once
    // per nesting level.
    const JsonShape shape =
        scanJsonShape({reinterpret_cast<const char*>(text.data()), text.size()});
    // The limit itself is allowed: with maxDepth 128, a depth of 128 passes and 129 is refused.
    if (shape.depth > maxDepth) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the JSON is nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    if (shape.values > maxValues) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the JSON has about " + std::to_string(shape.values) +
                              " values; at most " + std::to_string(maxValues) + " can be imported");
    }
}

bool isUnderstood(const std::string& extension) {
    const auto& list = understoodExtensions();
    return std::find(list.begin(), list.end(), extension) != list.end();
}

// Drops from the document the parser gets what the import never reads and the parser would
// copy at length: "extras" anywhere and the payloads of extensions not understood. Counts the
// values left inside extensions. Returns whether anything was dropped.
bool prune(json& value, bool insideExtension, std::uint64_t& extensionValues) {
    // The "extensions" object counts as well as what lies below it. For
    // {"extensions":{"KHR_materials_ior":{"ior":1.5}}} the count is 3: the outer object, the
    // payload object and the number. Erased payloads are gone before the recursion reaches them,
    // so they add nothing.
    extensionValues += insideExtension ? 1 : 0;
    bool dropped = false;
    if (value.is_object()) {
        // Erasing comes before the loop takes its iterators, so none of them can be left pointing
        // at the removed member.
        dropped = value.erase("extras") > 0;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const bool extensions = it.key() == "extensions" && it->is_object();
            if (extensions) {
                // Names are collected first and erased afterwards, because erasing the entry an
                // iterator stands on would invalidate that iterator in the middle of the loop.
                std::vector<std::string> unknown;
                for (auto ext = it->begin(); ext != it->end(); ++ext) {
                    if (!isUnderstood(ext.key())) {
                        unknown.push_back(ext.key());
                    }
                }
                for (const auto& key : unknown) {
                    it->erase(key);
                }
                dropped = dropped || !unknown.empty();
            }
            // The recursive call stands left of the || on purpose: with dropped first,
            // short-circuiting would skip the rest of the tree after the first removal. The flag
            // passed down stays true for everything beneath an "extensions" object.
            dropped = prune(*it, insideExtension || extensions, extensionValues) || dropped;
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            dropped = prune(element, insideExtension, extensionValues) || dropped;
        }
    }
    return dropped;
}

// Gives null both when the key is absent and when the value is not an object, so callers can chain
// lookups without testing types. A member written as JSON null still yields a pointer. The pointer
// leads into the document and must not outlive a change to that member.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing member and one of another type both read as an empty array, so loops over the result
// need no check. The shared static makes it possible to return a reference in that case too.
const json& arrayMember(const json& object, const char* key) {
    static const json empty = json::array();
    const json* m = member(object, key);
    return m != nullptr && m->is_array() ? *m : empty;
}

// The JSON parser stores plain non-negative integers as unsigned, which the first test takes; the
// second takes signed storage that holds no negative value. Numbers written with a fraction, such
// as 4.0, are stored as floating point and refused, as are integers too large for 64 bits.
std::uint64_t unsignedValue(const json& v, const std::string& what) {
    if (v.is_number_unsigned()) {
        return v.get<std::uint64_t>();
    }
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    }
    throw ImportError(what + " is not a whole number of 0 or more");
}

// The fallback applies only when the key is absent. A value that is present but negative,
// fractional or null throws instead of being replaced.
std::uint64_t optionalUnsigned(const json& object, const char* key, const std::string& what,
                               std::uint64_t fallback) {
    const json* v = member(object, key);
    return v == nullptr ? fallback : unsignedValue(*v, what + "." + key);
}

std::uint64_t requiredUnsigned(const json& object, const char* key, const std::string& what) {
    const json* v = member(object, key);
    if (v == nullptr) {
        throw ImportError(what + " has no \"" + key + "\"");
    }
    return unsignedValue(*v, what + "." + key);
}

// "buffer views" → "buffer view".
std::string singular(const char* plural) {
    std::string s(plural);
    return !s.empty() && s.back() == 's' ? s.substr(0, s.size() - 1) : s;
}

// Valid indices run from 0 to size - 1: with 3 buffers, 2 passes and 3 is refused. The comparison
// is made in 64 bits before narrowing to size_t, so a huge index cannot be cut down to a valid
// one. The plural target serves the message, its singular the problem shown to the user.
std::size_t indexInto(const json& object, const char* key, std::size_t size,
                      const std::string& what, const char* target) {
    const std::uint64_t index = requiredUnsigned(object, key, what);
    if (index >= size) {
        throw ImportError({ImportReason::MissingObject,
                           {{"object", singular(target) + " " + std::to_string(index)}}},
                          what + "." + key + " is " + std::to_string(index) +
                              " but there are only " + std::to_string(size) + " " + target);
    }
    return static_cast<std::size_t>(index);
}

// Entries that are not text are skipped without an error. The strings are copies, so later edits
// to the document do not affect them.
std::vector<std::string> stringList(const json& doc, const char* key) {
    std::vector<std::string> out;
    for (const auto& v : arrayMember(doc, key)) {
        if (v.is_string()) {
            out.push_back(v.get<std::string>());
        }
    }
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool isDataUri(const std::string& uri) {
    // Searching backwards from position 0 can match only at the very start, so a URI of many
    // megabytes is not scanned through.
    return uri.rfind("data:", 0) == 0;
}

// An absent uri and an empty one look the same to callers. The reference points at the string
// inside the document, so it dies once embed puts a token there.
const std::string& uriOf(const json& object, const std::string& what) {
    static const std::string none;
    const json* uri = member(object, "uri");
    if (uri == nullptr) {
        return none;
    }
    if (!uri->is_string()) {
        throw ImportError(what + ".uri is not text");
    }
    return uri->get_ref<const std::string&>();
}

// Nested items count beside the top-level arrays. One mesh with two primitives, one of which has 3
// morph targets, gives 1 + 2 + 3 = 6.
std::uint64_t countObjects(const json& doc) {
    std::uint64_t n = 0;
    for (const char* key :
         {"accessors", "animations", "buffers", "bufferViews", "cameras", "images", "materials",
          "meshes", "nodes", "samplers", "scenes", "skins", "textures"}) {
        n += arrayMember(doc, key).size();
    }
    for (const auto& mesh : arrayMember(doc, "meshes")) {
        for (const auto& primitive : arrayMember(mesh, "primitives")) {
            n += 1 + arrayMember(primitive, "targets").size();
        }
    }
    for (const auto& animation : arrayMember(doc, "animations")) {
        n += arrayMember(animation, "channels").size() + arrayMember(animation, "samplers").size();
    }
    if (const json* ext = member(doc, "extensions")) {
        if (const json* lights = member(*ext, "KHR_lights_punctual")) {
            n += arrayMember(*lights, "lights").size();
        }
    }
    return n;
}

std::uint64_t externalFileSize(const std::filesystem::path& folder, const std::string& uri) {
    std::error_code ec;
    const auto size =
        std::filesystem::file_size(resolveInsideFolder(folder, decodeUriLikeParser(uri)), ec);
    // A size that cannot be read becomes 0 rather than an error. For a buffer this still leads to
    // refusal, since its declared length is never 0; for an image it merely adds nothing to the
    // total.
    return ec ? 0 : size;
}

}  // namespace

// A name in this list has two effects: prune keeps its payloads for the parser, where they count
// against maxExtensionValues, and requiring it raises no warning. Adding a name therefore also
// means the import must cope with its data.
const std::vector<std::string>& understoodExtensions() {
    static const std::vector<std::string> list = {"KHR_materials_unlit",
                                                  "KHR_texture_transform",
                                                  "KHR_mesh_quantization",
                                                  "KHR_lights_punctual",
                                                  "KHR_materials_clearcoat",
                                                  "KHR_materials_sheen",
                                                  "KHR_materials_transmission",
                                                  "KHR_materials_volume",
                                                  "KHR_materials_ior",
                                                  "KHR_materials_specular",
                                                  "KHR_materials_iridescence",
                                                  "KHR_materials_anisotropy",
                                                  "KHR_materials_emissive_strength",
                                                  "EXT_materials_bump",
                                                  "EXT_texture_webp",
                                                  "EXT_texture_avif",
                                                  "EXT_mesh_gpu_instancing"};
    return list;
}

Precheck precheckGltf(const GltfContainer& container, std::uint64_t fileBytes,
                      const std::filesystem::path& folder, const ImportLimits& limits) {
    if (container.json.empty()) {
        throw ImportError({ImportReason::NotGltf, {}}, "the file is empty");
    }
    checkShape(container.json, limits.maxJsonDepth, limits.maxJsonValues);
    // The last argument turns parser exceptions off, so malformed text comes back as a discarded
    // value and is reported below as an ImportError.
    json doc = json::parse(container.json.begin(), container.json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        throw ImportError({ImportReason::NotGltf, {}},
                          container.binary
                              ? "the JSON chunk of the binary glTF container is not a JSON object"
                              : "the file is not glTF: it is neither a binary glTF container nor a "
                                "JSON object in UTF-8");
    }

    const json* asset = member(doc, "asset");
    if (asset == nullptr || !asset->is_object()) {
        throw ImportError({ImportReason::NotGltf, {}},
                          "the file is not glTF: it has no \"asset\" object");
    }
    const json* version = member(*asset, "version");
    if (version == nullptr || !version->is_string()) {
        throw ImportError({ImportReason::NotGltf, {}},
                          "the file is not glTF: its asset has no \"version\"");
    }
    const std::string v = version->get<std::string>();
    // Only the first character is compared: "1.0" stops here, while "2.0" and "2.1" go on.
    if (!v.empty() && v[0] >= '0' && v[0] < '2') {
        throw ImportError(
            {ImportReason::Version, {{"version", printable(v, 20)}}},
            "the file is glTF " + printable(v, 20) + "; only glTF 2.0 can be imported");
    }

    Precheck result;
    std::vector<std::string>& warnings = result.warnings;
    // Takes a data URI's bytes out of the JSON, leaving a token in its place.
    auto embed = [&](json& object, const std::string& what) {
        auto bytes = decodeDataUri(object["uri"].get_ref<const std::string&>());
        if (!bytes) {
            throw ImportError(what + " has a malformed data URI");
        }
        if (bytes->empty()) {
            throw ImportError(what + " has an empty data URI");
        }
        // The token takes the current size before the push, so its number is the position the
        // bytes are about to get: 0 for the first data URI. Buffers and images share this
        // numbering, and the order of embedded must not change afterwards.
        object["uri"] = embeddedToken(result.embedded.size());
        result.embedded.push_back(std::move(*bytes));
        result.rewritten = true;
        return result.embedded.back().size();
    };
    const auto used = stringList(doc, "extensionsUsed");
    const auto required = stringList(doc, "extensionsRequired");
    // Draco is looked for in the primitives as well as in both lists, so a file that uses it
    // without declaring it is refused too. This has to happen before prune, which would delete the
    // payload as not understood.
    bool dracoPrimitive = false;
    for (const auto& mesh : arrayMember(doc, "meshes")) {
        for (const auto& primitive : arrayMember(mesh, "primitives")) {
            const json* ext = member(primitive, "extensions");
            if (ext != nullptr && member(*ext, "KHR_draco_mesh_compression") != nullptr) {
                dracoPrimitive = true;
            }
        }
    }
    if (contains(used, "KHR_draco_mesh_compression") ||
        contains(required, "KHR_draco_mesh_compression") || dracoPrimitive) {
        throw ImportError({ImportReason::Unsupported, {{"feature", "KHR_draco_mesh_compression"}}},
                          "the file uses Draco mesh compression, which cannot be read");
    }
    // Unlike Draco, these two stop the import only when required. Listed merely as used, they
    // pass, and prune drops their payloads later.
    for (const char* ext : {"EXT_meshopt_compression", "KHR_texture_basisu"}) {
        if (contains(required, ext)) {
            throw ImportError({ImportReason::Unsupported, {{"feature", ext}}},
                              std::string("the file requires ") + ext + ", which cannot be read");
        }
    }
    std::set<std::string> unknown;
    for (const auto& ext : required) {
        // The size test comes before the insert, so at most 20 names are warned about, and the set
        // keeps a repeated name from warning twice.
        if (!contains(understoodExtensions(), ext) && unknown.size() < 20 &&
            unknown.insert(ext).second) {
            warnings.push_back("the file requires the extension " + printable(ext, 100) +
                               ", which is not supported; the scene may look wrong");
        }
    }

    const std::uint64_t objects = countObjects(doc);
    if (objects > limits.maxObjects) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the file declares " + std::to_string(objects) + " objects; at most " +
                              std::to_string(limits.maxObjects) + " can be imported");
    }

    // Sums the sizes of files outside this one, over buffers and images alike. Data URIs are left
    // out because their text is already part of fileBytes. A file referred to twice counts twice.
    std::uint64_t external = 0;
    const json& buffers = arrayMember(doc, "buffers");
    // Each buffer that passes adds one entry, so a buffer's index is also its index here; the
    // buffer view checks rely on that.
    std::vector<std::uint64_t> bufferLengths;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const std::string what = "buffer " + std::to_string(i);
        const json& b = buffers[i];
        if (!b.is_object()) {
            throw ImportError(what + " is not an object");
        }
        const std::uint64_t length = requiredUnsigned(b, "byteLength", what);
        if (length == 0) {
            throw ImportError(what + " is empty");
        }
        const std::string& uri = uriOf(b, what);
        if (uri.empty()) {
            // Only buffer 0 of a binary container may go without a uri, and it then stands for the
            // container's binary chunk.
            if (!container.binary || i != 0) {
                throw ImportError(what + " has no uri");
            }
            // The chunk may be longer than declared, since the container format pads it: 10
            // declared bytes in a chunk of 12 pass. Data URIs and separate files below must match
            // exactly.
            if (length > container.bin.size()) {
                throw ImportError({ImportReason::ShortData, {{"object", what}}},
                                  what + " declares " + std::to_string(length) +
                                      " bytes but the container's binary chunk has " +
                                      std::to_string(container.bin.size()));
            }
        } else if (isDataUri(uri)) {
            // Editing through doc while buffers and b refer into it works because only the
            // existing "uri" value is replaced and no element is added or moved. After this call
            // uri must not be read.
            const std::size_t held = embed(doc["buffers"][i], what);
            if (held != length) {
                throw ImportError({ImportReason::ShortData, {{"object", what}}},
                                  what + " declares " + std::to_string(length) +
                                      " bytes but its data URI holds " + std::to_string(held));
            }
        } else {
            const std::uint64_t size = externalFileSize(folder, uri);
            if (size != length) {
                throw ImportError({ImportReason::ShortData, {{"object", what}}},
                                  what + " declares " + std::to_string(length) +
                                      " bytes but its file has " + std::to_string(size));
            }
            external += size;
        }
        bufferLengths.push_back(length);
    }

    const json& views = arrayMember(doc, "bufferViews");
    for (std::size_t i = 0; i < views.size(); ++i) {
        const std::string what = "buffer view " + std::to_string(i);
        const json& view = views[i];
        if (!view.is_object()) {
            throw ImportError(what + " is not an object");
        }
        const std::size_t buffer = indexInto(view, "buffer", bufferLengths.size(), what, "buffers");
        const std::uint64_t offset = optionalUnsigned(view, "byteOffset", what, 0);
        const std::uint64_t length = requiredUnsigned(view, "byteLength", what);
        if (length == 0) {
            throw ImportError(what + " is empty");
        }
        // Written as a subtraction because offset + length could wrap around for huge values; the
        // first test keeps the subtraction from going below 0. In a buffer of 100 bytes, offset 60
        // with length 40 fits and length 41 does not.
        if (offset > bufferLengths[buffer] || length > bufferLengths[buffer] - offset) {
            throw ImportError(
                {ImportReason::ShortData, {{"object", "buffer " + std::to_string(buffer)}}},
                what + " covers bytes " + std::to_string(offset) + " to " +
                    std::to_string(offset + length) + " of buffer " + std::to_string(buffer) +
                    ", which has " + std::to_string(bufferLengths[buffer]));
        }
        const std::uint64_t stride = optionalUnsigned(view, "byteStride", what, 0);
        // Asking for the member tells an absent stride, which is fine, from a written 0, which is
        // refused. A stride of 12 passes, 10 does not.
        if (member(view, "byteStride") != nullptr &&
            (stride < 4 || stride > 252 || stride % 4 != 0)) {
            throw ImportError(what + ".byteStride is " + std::to_string(stride) +
                              "; it must be a multiple of 4 from 4 to 252");
        }
    }

    const json& images = arrayMember(doc, "images");
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string what = "image " + std::to_string(i);
        const json& image = images[i];
        if (!image.is_object()) {
            throw ImportError(what + " is not an object");
        }
        // A buffer view takes precedence: when it is present, the image's uri is not looked at.
        if (member(image, "bufferView") != nullptr) {
            indexInto(image, "bufferView", views.size(), what, "buffer views");
        } else {
            // For a data URI only the prefix is kept, which is enough to choose the branch and
            // avoids copying the whole encoded image. Being a copy, it also stays valid when embed
            // replaces the original.
            const std::string uri =
                uriOf(image, what).substr(0, 5) == "data:" ? "data:" : uriOf(image, what);
            if (uri.empty()) {
                throw ImportError(what + " has neither a uri nor a buffer view");
            }
            if (isDataUri(uri)) {
                embed(doc["images"][i], what);
            } else {
                external += externalFileSize(folder, uri);
            }
        }
    }
    // Testing external first keeps the subtraction from wrapping. With a limit of 100 and 70
    // external bytes, a file of 30 passes and one of 31 is refused.
    if (external > limits.maxInputBytes || fileBytes > limits.maxInputBytes - external) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the file and the files it refers to have " +
                              std::to_string(fileBytes + external) +
                              " bytes together, more than the " +
                              std::to_string(limits.maxInputBytes) + " bytes one import may read");
    }
    std::uint64_t extensionValues = 0;
    // prune must stand left of the || so that it runs even when embed has already set rewritten.
    result.rewritten = prune(doc, false, extensionValues) || result.rewritten;
    if (extensionValues > limits.maxExtensionValues) {
        throw ImportError({ImportReason::TooLarge, {}},
                          "the file's extensions hold " + std::to_string(extensionValues) +
                              " values; at most " + std::to_string(limits.maxExtensionValues) +
                              " can be imported");
    }
    // When nothing changed, json stays empty and rewritten false, which tells the caller to go on
    // with the container's own text. That saves writing out a second copy of a large document.
    if (result.rewritten) {
        result.json = doc.dump();
    }
    return result;
}

}  // namespace ridgemere
