// libFuzzer entry that spends its bytes on the numbers of a well-formed glTF document instead of
// on its syntax: offsets, lengths, strides, counts, component types, indices, draw modes, node
// graphs, transforms, textures. Byte-level mutation rarely gets past the JSON parser; this
// reaches the range checks and the scene build directly. Counts run high enough to reach the
// import's bounds, which are set low here so that reaching them stays quick: many textures on
// one large image, instances and vertices by the hundred thousand.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <nlohmann/json.hpp>

#include "editor/io/import/GltfImport.h"

namespace {

using nlohmann::json;

// Packs three bytes at a time into a 24-bit number and writes it as four 6-bit characters. A short
// last group leaves its lower bits zero and is padded with "=": the single byte 0x41 becomes
// 0x410000, which gives "QQ==". No bytes give an empty string.
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

// A PNG that decodes to a large image from a few kilobytes.
const std::vector<std::uint8_t>& largePng() {
    // Encoded once, on the first call; later inputs reuse the same bytes, so the fuzzer does not
    // pay for PNG compression on each run.
    static const std::vector<std::uint8_t> png = [] {
        // 512 × 512 is 262,144 pixels, within the 1,048,576 that maxImagePixels allows below, and
        // takes 1 MiB once decoded as RGBA.
        QImage image(512, 512, QImage::Format_RGBA8888);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    return png;
}

// Mostly small, valid-looking numbers, sometimes extreme ones or counts by the million.
std::int64_t number(FuzzedDataProvider& p, std::int64_t small) {
    // Cases 0 to 3 have one chance in sixteen each, and the remaining twelve stay within small.
    // Once the input has run out, the provider returns the lowest value of a range, so this picks
    // case 0 and yields -1.
    switch (p.ConsumeIntegralInRange<int>(0, 15)) {
        case 0:
            return -1;
        case 1:
            return p.ConsumeIntegral<std::int64_t>();
        case 2:
            // Reaches 4,294,967,295: never negative here, but too large for a signed 32-bit
            // integer.
            return static_cast<std::int64_t>(p.ConsumeIntegral<std::uint32_t>());
        case 3:
            return p.ConsumeIntegralInRange<std::int64_t>(0, 200'000);
        default:
            return p.ConsumeIntegralInRange<std::int64_t>(0, small);
    }
}

// Both ends lie just outside a list of count entries: for 5 entries it draws -1 to 5, of which 0
// to 4 exist. With a count of 0, neither possible result (-1 or 0) names an entry.
int index(FuzzedDataProvider& p, int count) {
    return p.ConsumeIntegralInRange<int>(-1, count);
}

// Starting from json::array() makes n = 0 give an empty list instead of null.
json numbers(FuzzedDataProvider& p, int n) {
    json a = json::array();
    for (int i = 0; i < n; ++i) {
        a.push_back(p.ConsumeFloatingPointInRange<double>(-4.0, 4.0));
    }
    return a;
}

json textureInfo(FuzzedDataProvider& p, int textures) {
    json info = {{"index", index(p, textures)}, {"texCoord", p.ConsumeIntegralInRange<int>(0, 3)}};
    if (p.ConsumeBool()) {
        // The scale may have 0 to 3 entries where the extension expects two. The rotation can be
        // any finite double but never NaN or infinity, which JSON could not carry.
        info["extensions"]["KHR_texture_transform"] = {
            {"offset", numbers(p, 2)},
            {"rotation", p.ConsumeFloatingPoint<double>()},
            {"scale", numbers(p, p.ConsumeIntegralInRange<int>(0, 3))},
            {"texCoord", p.ConsumeIntegralInRange<int>(-1, 2)}};
    }
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The provider takes numbers and booleans from the end of the input and byte runs from its
    // front. Adding, removing or reordering a draw changes the document that an already saved
    // input produces.
    FuzzedDataProvider p(data, size);
    // The last three entries are not component types that glTF allows for accessors, just as
    // "VEC5" below is no accessor type.
    static const int componentTypes[] = {5120, 5121, 5122, 5123, 5125, 5126, 5124, 5130, 0};
    static const char* types[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT4", "VEC5"};
    static const char* attributes[] = {"POSITION",   "NORMAL",  "TEXCOORD_0",
                                       "TEXCOORD_1", "COLOR_0", "TANGENT"};

    // The list sizes are drawn before any list is written, because index() needs them for
    // references to entries that come later, such as a node's children.
    const int views = p.ConsumeIntegralInRange<int>(1, 5);
    const int accessors = p.ConsumeIntegralInRange<int>(1, 8);
    const int nodes = p.ConsumeIntegralInRange<int>(1, 8);
    const int materials = p.ConsumeIntegralInRange<int>(0, 2);
    const int textures = p.ConsumeIntegralInRange<int>(0, 64);
    const int samplers = p.ConsumeIntegralInRange<int>(1, 4);

    json doc = {{"asset", {{"version", "2.0"}}}};
    for (int i = 0; i < views; ++i) {
        // Only one buffer is declared further down, so a view that names buffer 1 points at
        // nothing.
        json view = {{"buffer", p.ConsumeIntegralInRange<int>(0, 1)},
                     {"byteOffset", number(p, 256)},
                     {"byteLength", number(p, 512)}};
        if (p.ConsumeBool()) {
            view["byteStride"] = p.ConsumeIntegralInRange<int>(0, 16) * 4;
        }
        // push_back turns the missing, null entry into an array. A list whose loop never runs,
        // such as materials at a count of 0, is therefore absent from the document, not empty.
        doc["bufferViews"].push_back(view);
    }
    for (int i = 0; i < accessors; ++i) {
        json a = {{"componentType", p.PickValueInArray(componentTypes)},
                  {"count", number(p, 64)},
                  {"type", p.PickValueInArray(types)},
                  {"normalized", p.ConsumeBool()}};
        // One accessor in six gets no buffer view, which glTF reads as all zeros, so its count is
        // not held back by the length of any buffer.
        if (p.ConsumeIntegralInRange<int>(0, 5) > 0) {
            a["bufferView"] = index(p, views);
            a["byteOffset"] = number(p, 64);
        }
        if (p.ConsumeIntegralInRange<int>(0, 4) == 0) {
            a["sparse"] = {
                {"count", number(p, 16)},
                {"indices",
                 {{"bufferView", index(p, views)},
                  {"byteOffset", number(p, 32)},
                  {"componentType", p.PickValueInArray(componentTypes)}}},
                {"values", {{"bufferView", index(p, views)}, {"byteOffset", number(p, 32)}}}};
        }
        doc["accessors"].push_back(a);
    }
    json primitives = json::array();
    for (int i = p.ConsumeIntegralInRange<int>(1, 3); i > 0; --i) {
        json prim = {{"mode", p.ConsumeIntegralInRange<int>(-1, 7)}};
        for (const char* name : attributes) {
            if (p.ConsumeBool()) {
                // Each attribute takes any accessor whatever its type or count, so positions may
                // be scalars and two attributes of one primitive may differ in length.
                prim["attributes"][name] = index(p, accessors);
            }
        }
        if (p.ConsumeBool()) {
            prim["indices"] = index(p, accessors);
        }
        if (p.ConsumeBool()) {
            prim["material"] = index(p, materials);
        }
        if (p.ConsumeIntegralInRange<int>(0, 3) == 0) {
            prim["targets"] = {{{"POSITION", index(p, accessors)}}};
        }
        primitives.push_back(prim);
    }
    doc["meshes"] = {
        {{"primitives", primitives}, {"weights", numbers(p, p.ConsumeIntegralInRange<int>(0, 2))}}};
    for (int i = 0; i < materials; ++i) {
        static const char* modes[] = {"OPAQUE", "MASK", "BLEND", "OTHER"};
        json m = {{"alphaMode", p.PickValueInArray(modes)},
                  {"alphaCutoff", p.ConsumeFloatingPoint<double>()},
                  {"doubleSided", p.ConsumeBool()},
                  {"pbrMetallicRoughness", {{"baseColorTexture", textureInfo(p, textures)}}},
                  {"normalTexture", textureInfo(p, textures)}};
        if (p.ConsumeBool()) {
            m["extensions"]["KHR_materials_unlit"] = json::object();
        }
        m["pbrMetallicRoughness"]["metallicRoughnessTexture"] = textureInfo(p, textures);
        m["emissiveTexture"] = textureInfo(p, textures);
        doc["materials"].push_back(m);
    }
    for (int i = 0; i < textures; ++i) {
        json t = {{"source", index(p, 2)}, {"sampler", index(p, samplers)}};
        if (p.ConsumeBool()) {
            t["extensions"]["EXT_texture_webp"] = {{"source", index(p, 2)}};
        }
        doc["textures"].push_back(t);
    }
    // Without textures, neither samplers nor images are written, and their draws are skipped too.
    if (textures > 0) {
        for (int i = 0; i < samplers; ++i) {
            doc["samplers"].push_back(
                {{"wrapS", p.ConsumeIntegralInRange<int>(10000, 34000)}, {"minFilter", 9987}});
        }
        for (int i = 0; i < 2; ++i) {
            json image = {{"mimeType", "image/png"}};
            // Kind 0 is an image that really decodes, kind 1 reads whatever bytes a buffer view
            // covers, and kind 2 embeds up to 200 raw input bytes, whose URI may say WebP while
            // mimeType says PNG.
            const int kind = p.ConsumeIntegralInRange<int>(0, 2);
            if (kind == 0) {
                image["uri"] = "data:image/png;base64," + base64(largePng());
            } else if (kind == 1) {
                image["bufferView"] = index(p, views);
            } else {
                const auto bytes =
                    p.ConsumeBytes<std::uint8_t>(p.ConsumeIntegralInRange<int>(1, 200));
                image["uri"] =
                    (p.ConsumeBool() ? "data:image/webp;base64," : "data:image/png;base64,") +
                    base64(bytes);
            }
            doc["images"].push_back(image);
        }
    }
    doc["extensions"]["KHR_lights_punctual"]["lights"] = {
        {{"type", p.ConsumeBool() ? "spot" : "directional"},
         {"range", p.ConsumeFloatingPoint<double>()}}};
    doc["cameras"] = {
        {{"type", "perspective"},
         {"perspective", {{"yfov", p.ConsumeFloatingPoint<double>()}, {"znear", 0.1}}}}};
    for (int i = 0; i < nodes; ++i) {
        json node = json::object();
        if (p.ConsumeBool()) {
            node["mesh"] = index(p, 1);
        }
        // A child may be the node itself, an ancestor or the same node twice, so the graph can
        // hold cycles and shared children. Eight nodes that each name the next one twice already
        // give 2^7 = 128 paths to the last.
        for (int c = p.ConsumeIntegralInRange<int>(0, 2); c > 0; --c) {
            node["children"].push_back(index(p, nodes));
        }
        if (p.ConsumeBool()) {
            // Half of the matrices are sure to have the 16 entries glTF asks for; the others have
            // any length from 0 to 17.
            node["matrix"] =
                numbers(p, p.ConsumeBool() ? 16 : p.ConsumeIntegralInRange<int>(0, 17));
        } else {
            node["rotation"] = numbers(p, p.ConsumeIntegralInRange<int>(0, 5));
        }
        if (p.ConsumeIntegralInRange<int>(0, 3) == 0) {
            // The number of instances comes from the accessors' counts, which number() can raise
            // to 200,000 and beyond, past the maxInstances of 50,000 set below.
            node["extensions"]["EXT_mesh_gpu_instancing"]["attributes"] = {
                {"TRANSLATION", index(p, accessors)}, {"ROTATION", index(p, accessors)}};
        }
        if (p.ConsumeIntegralInRange<int>(0, 5) == 0) {
            node["extensions"]["KHR_lights_punctual"]["light"] = index(p, 1);
        }
        if (p.ConsumeIntegralInRange<int>(0, 5) == 0) {
            node["camera"] = index(p, 1);
        }
        doc["nodes"].push_back(node);
    }
    json roots = json::array();
    for (int i = p.ConsumeIntegralInRange<int>(0, 3); i > 0; --i) {
        roots.push_back(index(p, nodes));
    }
    doc["scenes"] = {{{"nodes", roots}}};
    if (p.ConsumeBool()) {
        doc["scene"] = p.ConsumeIntegralInRange<int>(-1, 1);
    }

    // The rest of the input is the buffer, declared with its true length or a wrong one.
    const bool binary = p.ConsumeBool();
    const bool trueLength = p.ConsumeIntegralInRange<int>(0, 7) > 0;
    // This must stay the last draw, since it leaves the provider empty.
    std::vector<std::uint8_t> buffer = p.ConsumeRemainingBytes<std::uint8_t>();
    if (buffer.empty()) {
        buffer.push_back(0);
    }
    // The wrong length is 4 too long because the padding in the binary form adds at most 3 bytes:
    // 5 bytes are declared as 9 but padded to 8, so the claim still runs past the data.
    const std::size_t declared = trueLength ? buffer.size() : buffer.size() + 4;
    doc["buffers"] = {{{"byteLength", declared}}};
    std::vector<std::uint8_t> file;
    if (binary) {
        std::string text = doc.dump();
        // GLB chunks are multiples of 4 bytes long, the JSON padded with spaces and the binary
        // with zeros: 13 characters become 16. Both are padded before the sizes are written, so
        // that the headers match.
        text.resize((text.size() + 3) / 4 * 4, ' ');
        buffer.resize((buffer.size() + 3) / 4 * 4, 0);
        // Appends the low byte first, as GLB requires, whatever the byte order of the machine:
        // put(2) adds 2, 0, 0, 0.
        auto put = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        file = {'g', 'l', 'T', 'F'};
        put(2);
        // The file header takes 12 bytes and each chunk header 8, so 16 bytes of text and 8 of
        // buffer give 52.
        put(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + buffer.size()));
        put(static_cast<std::uint32_t>(text.size()));
        put(0x4E4F534A);
        file.insert(file.end(), text.begin(), text.end());
        put(static_cast<std::uint32_t>(buffer.size()));
        put(0x004E4942);
        file.insert(file.end(), buffer.begin(), buffer.end());
    } else {
        // Needs the buffers entry set above, and has to come before dump() so that the text
        // includes the data.
        doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64(buffer);
        const std::string text = doc.dump();
        file.assign(text.begin(), text.end());
    }

    ridgemere::ImportOptions options;
    options.limits.maxInputBytes = 16u << 20;
    options.limits.maxDecodedBytes = 32u << 20;
    options.limits.maxImageSide = 4096;
    options.limits.maxImagePixels = 1u << 20;
    options.limits.maxDrawnPrimitives = 2'000'000;
    options.limits.maxInstances = 50'000;
    // The folder is empty because each URI written above is a data URI, so no sibling file is
    // named.
    const auto result = ridgemere::importGltf(file, {}, options);
    // A refusal without a message counts as a failure; the trap stops the process so that
    // libFuzzer keeps the input.
    if (result.status != ridgemere::ImportStatus::Imported && result.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
