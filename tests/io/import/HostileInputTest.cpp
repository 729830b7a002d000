// Malformed and hostile files: each must be refused with its cause, never crash, hang or
// allocate without bound.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <sys/resource.h>
#include <QBuffer>
#include <QImage>

#include "editor/scene/Mesh.h"
#include "tests/io/import/ImportTestSupport.h"
#include "tests/io/import/fuzz/FuzzSiblings.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;
using nlohmann::json;

// Feeds the glTF importer inputs that break a rule or cross a limit, and checks that it answers
// with a stated cause. Most tests start from quadDoc, a document that imports, change a little of
// it and pass it to importJson; the container, folder and replay tests go through importGltf or
// importGltfFile, as those rules concern raw bytes and paths. Causes are matched as substrings of
// the error, so rewording a message in the importer means changing the strings here. Some cases
// import on purpose, to show that a check does not refuse too much.
std::vector<std::uint8_t> encodeImage(const char* format, int width = 2, int height = 2) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// Bitwise CRC-32 as PNG defines it: the register starts as all ones, takes each byte in at its low
// end, and is inverted on return. It is slow but needs no table, and its input here is 17 bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // The subtraction turns the low bit into a mask: 1 becomes all ones and applies the
            // polynomial, 0 stays zero and leaves a plain shift. This avoids a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A 1 x 1 PNG whose header claims another size, so its pixel data falls short.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = encodeImage("PNG", 1, 1);
    auto putBigEndian = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            png[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        }
    };
    // A PNG opens with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // so the width lies at 16 and the height at 20. Both must be written before the checksum below
    // is taken over them.
    putBigEndian(16, width);
    putBigEndian(20, height);
    // The type is 4 bytes and the data 13, so the checksum covers bytes 12 to 28 and is stored at
    // 29. Left stale, it would let a decoder reject the header for its checksum, and the claimed
    // size would go untested.
    putBigEndian(29, crc32(png.data() + 12, 17));  // the IHDR chunk's type and data
    return png;
}

// Links the whole chain from primitive to material 0, texture 0 and image 0, so that the import
// has a reason to look at the image. It replaces the three arrays outright, so a case that wants
// to break one of them must do so after this call.
void withImage(json& d, const std::vector<std::uint8_t>& image) {
    d["meshes"][0]["primitives"][0]["material"] = 0;
    d["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    d["textures"] = {{{"source", 0}}};
    d["images"] = {{{"uri", dataUri("image/png", image)}}};
}

// Returns depth + 1 arrays inside one another: nested(0) is [] and nested(2) is [[[]]].
json nested(int depth) {
    json v = json::array();
    for (int i = 0; i < depth; ++i) {
        // json::array states that v is to be wrapped. Plain braces around a single json value may
        // be taken as a copy of it, and the depth would then not grow.
        v = json::array({v});
    }
    return v;
}

// One row of the table: change edits a document that imports, and cause is text that the resulting
// error must contain.
struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* cause;
};

TEST(HostileInput, MalformedDocumentsAreRefusedWithTheirCause) {
    // As an offset this makes a careless bounds check pass, since adding a length wraps round to
    // one less than that length. The overflowing accessor count below works likewise:
    // 0x4000000000000001 elements of 12 bytes come to 12 modulo 2^64, which would seem to fit the
    // view.
    const auto u64max = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases = {
        // Accessors, views and buffers.
        {"accessor reads past its view", [](json& d) { d["accessors"][0]["count"] = 5; },
         "past its end"},
        {"accessor starts past its view", [](json& d) { d["accessors"][0]["byteOffset"] = 40; },
         "past its end"},
        {"accessor count overflows",
         [](json& d) { d["accessors"][0]["count"] = 0x4000000000000001ull; }, "accessor 0"},
        {"view longer than its buffer", [](json& d) { d["bufferViews"][0]["byteLength"] = 1000; },
         "which has 60"},
        {"view offset at the 64-bit limit",
         [&](json& d) { d["bufferViews"][0]["byteOffset"] = u64max; }, "which has 60"},
        {"view in a missing buffer", [](json& d) { d["bufferViews"][0]["buffer"] = 7; },
         "only 1 buffers"},
        {"negative offset", [](json& d) { d["bufferViews"][1]["byteOffset"] = -4; },
         "not a whole number"},
        {"stride shorter than an element", [](json& d) { d["bufferViews"][0]["byteStride"] = 4; },
         "strides 4"},
        {"stride not a multiple of 4", [](json& d) { d["bufferViews"][0]["byteStride"] = 13; },
         "multiple of 4"},
        {"buffer length unlike its data", [](json& d) { d["buffers"][0]["byteLength"] = 100; },
         "data URI holds 60"},
        {"buffer without uri in a text file", [](json& d) { d["buffers"][0].erase("uri"); },
         "has no uri"},
        {"zeros beyond the memory budget",
         [](json& d) {
             // An accessor without a view stands for zeros, so no file data limits its count. At
             // 12 bytes an element, 2^40 of them would take about 13 TB from a document of
             // ordinary size.
             d["accessors"][0].erase("bufferView");
             d["accessors"][0]["count"] = 1ull << 40;
         },
         "more memory"},
        {"unknown component type", [](json& d) { d["accessors"][0]["componentType"] = 5130; },
         "component type"},
        {"attribute of the wrong type", [](json& d) { d["accessors"][0]["type"] = "VEC2"; },
         "cannot have"},
        {"attribute count unlike the positions",
         [](json& d) {
             d["accessors"].push_back(
                 {{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}});
             // Index 2 is the accessor just pushed. It is well formed in itself, and its 3
             // elements are at fault only beside the 4 positions.
             d["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 2;
         },
         "POSITION has 4"},
        {"missing accessor",
         [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 9; },
         "accessor 9"},
        // Indices.
        {"index beyond the vertices",
         [](json& d) {
             // Vertices run from 0 to 3, so the last index, 4, is the first one out of range.
             d = quadDoc({0, 1, 2, 0, 2, 4});
         },
         "only 4 vertices"},
        {"float indices", [](json& d) { d["accessors"][1]["componentType"] = 5126; },
         "must be unsigned"},
        // Sparse accessors.
        {"sparse element outside the accessor",
         [](json& d) {
             d = quadDoc({9, 1, 2, 0, 2, 3});
             // View 1 now serves as the list of sparse positions, whose first entry is 9. The
             // primitive must stop using it as triangle indices, or the 9 could be refused as a
             // missing vertex instead.
             d["meshes"][0]["primitives"][0].erase("indices");
             d["accessors"][0]["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", 1}, {"componentType", 5123}}},
                 {"values", {{"bufferView", 0}}}};
         },
         "replaces element 9 of 4"},
        {"sparse count above the count",
         [](json& d) {
             d["accessors"][0]["sparse"] = {
                 {"count", 5},
                 {"indices", {{"bufferView", 1}, {"componentType", 5123}}},
                 {"values", {{"bufferView", 0}}}};
         },
         "outside 1 to 4"},
        // Meshes, materials, textures.
        {"missing mesh", [](json& d) { d["nodes"][0]["mesh"] = 3; }, "mesh 3"},
        {"missing material", [](json& d) { d["meshes"][0]["primitives"][0]["material"] = 2; },
         "material 2"},
        {"unknown draw mode", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 9; },
         "draw mode 9"},
        {"texture with a missing image",
         [](json& d) {
             withImage(d, encodeImage("PNG"));
             // Set after withImage, which replaces the textures array and would undo it.
             d["textures"][0]["source"] = 5;
         },
         "image 5"},
        {"texture with a missing sampler",
         [](json& d) {
             withImage(d, encodeImage("PNG"));
             d["textures"][0]["sampler"] = 2;
         },
         "sampler 2"},
        {"image wider than any texture", [](json& d) { withImage(d, pngClaiming(20000, 1)); },
         "at most 16384"},
        {"image in a format textures do not use", [](json& d) { withImage(d, encodeImage("BMP")); },
         "not a PNG, JPEG, WebP or AVIF"},
        {"damaged PNG", [](json& d) { withImage(d, pngClaiming(64, 64)); }, "damaged PNG"},
        // Nodes and scenes.
        {"matrix of 15 numbers",
         [](json& d) { d["nodes"][0]["matrix"] = std::vector<double>(15, 1.0); }, "matrix of 15"},
        {"rotation of 3 numbers",
         [](json& d) {
             d["nodes"][0]["rotation"] = {0, 0, 0};
         },
         "rotation of 3"},
        {"node that is its own child", [](json& d) { d["nodes"][0]["children"] = {0}; },
         "cycle through node 0"},
        {"cycle below the root",
         [](json& d) {
             // Node 0 leads to 1, 1 to 2, and 2 back to 1, so the loop does not include the root.
             // Node 1 also has two parents here, yet the error has to name the cycle.
             d["nodes"] = {{{"children", {1}}}, {{"children", {2}}}, {{"children", {1}}}};
         },
         "cycle through node 1"},
        {"node with two parents",
         [](json& d) {
             d["nodes"] = {{{"children", {2}}}, {{"children", {2}}}, {{"mesh", 0}}};
             // Both parents are made roots, so node 2 is reached along two separate paths with no
             // cycle involved.
             d["scenes"][0]["nodes"] = {0, 1};
         },
         "two parents"},
        {"scene root that is a child",
         [](json& d) {
             d["nodes"] = {{{"children", {1}}}, {{"mesh", 0}}};
             d["scenes"][0]["nodes"] = {0, 1};
         },
         "also a child"},
        {"scene listing a node twice",
         [](json& d) {
             d["scenes"][0]["nodes"] = {0, 0};
         },
         "twice"},
        {"scene with a missing node", [](json& d) { d["scenes"][0]["nodes"] = {5}; }, "node 5"},
        {"missing child", [](json& d) { d["nodes"][0]["children"] = {12}; }, "child 12"},
        {"named scene that does not exist", [](json& d) { d["scene"] = 4; }, "names scene 4"},
        {"nodes nested deeper than the limit",
         [](json& d) {
             json nodes = json::array();
             for (int i = 0; i < 300; ++i) {
                 // Node i has i + 1 as its child, which makes a chain from 0 to 300 ending in the
                 // mesh node pushed after the loop. Every child exists, so the depth of 301 levels
                 // is the fault left to find.
                 nodes.push_back({{"children", {i + 1}}});
             }
             nodes.push_back({{"mesh", 0}});
             d["nodes"] = nodes;
         },
         "deeper than 256 levels"},
        {"JSON nested deeper than the limit", [](json& d) { d["extras"] = nested(200); },
         "nested deeper"},
        {"missing light",
         [](json& d) { d["nodes"][0]["extensions"]["KHR_lights_punctual"]["light"] = 3; },
         "light 3"},
        {"missing camera", [](json& d) { d["nodes"][0]["camera"] = 1; }, "camera 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = quadDoc();
        // Shows that the unchanged document imports, so that a refusal below comes from the
        // change. Were this to fail, no later case would mean anything, hence the assertion that
        // ends the test.
        ASSERT_EQ(importJson(doc).status, ImportStatus::Imported);
        c.change(doc);
        const auto r = importJson(doc);
        EXPECT_EQ(r.status, ImportStatus::Refused);
        // A refusal must not hand back a partly built scene.
        EXPECT_EQ(r.scene, nullptr);
        EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
    }
}

// The options are reset before each new limit, so that a refusal can be put down to the limit
// under test and not to one left over from an earlier step.
TEST(HostileInput, LimitsBoundWhatOneImportMayDeclareAndRead) {
    ImportOptions options;
    options.limits.maxObjects = 5;
    EXPECT_NE(importJson(quadDoc(), {}, options).error.find("at most 5 can be imported"),
              std::string::npos);

    options = {};
    options.limits.maxInputBytes = 100;
    EXPECT_NE(importJson(quadDoc(), {}, options).error.find("bytes one import may read"),
              std::string::npos);

    options = {};
    options.limits.maxJsonValues = 20;
    EXPECT_NE(importJson(quadDoc(), {}, options).error.find("at most 20 can be imported"),
              std::string::npos);

    // Extras and unknown extensions are dropped before parsing; what stays inside the
    // extensions the import reads is bounded.
    options = {};
    options.limits.maxExtensionValues = 1000;
    json padded = quadDoc();
    // This array and the next are a hundred times over the limit of 1000, so the import succeeds
    // only if neither is counted. Extras are still held to the nesting limit, as the table above
    // shows.
    padded["extras"] = std::vector<int>(100000, 1);
    padded["nodes"][0]["extensions"]["EXT_unknown"] = std::vector<int>(100000, 1);
    EXPECT_EQ(importJson(padded, {}, options).status, ImportStatus::Imported);
    // The import reads this extension, so its 2000 values do count and exceed the 1000 allowed.
    padded["nodes"][0]["extensions"]["EXT_mesh_gpu_instancing"] = {
        {"attributes", std::vector<int>(2000, 1)}};
    EXPECT_NE(importJson(padded, {}, options).error.find("extensions hold"), std::string::npos);

    options = {};
    // The test image is 2 x 2, so its 4 pixels are one too many.
    options.limits.maxImagePixels = 3;
    json textured = quadDoc();
    withImage(textured, encodeImage("PNG"));
    EXPECT_NE(importJson(textured, {}, options).error.find("images of one import"),
              std::string::npos);

    options = {};
    options.limits.maxDecodedBytes = 40;  // the positions alone need 48
    EXPECT_NE(importJson(quadDoc(), {}, options).error.find("more memory"), std::string::npos);
}

TEST(HostileInput, RepeatedFaultsGiveABoundedListOfWarnings) {
    json doc = quadDoc();
    // The reference stays valid while the loop adds "materials" to the document, because
    // nlohmann::json keeps object members in a std::map, where an insertion moves no other member.
    auto& primitives = doc["meshes"][0]["primitives"];
    for (int i = 0; i < 5000; ++i) {
        doc["materials"].push_back({{"alphaMode", "GLASSY"}});
        // Each faulty material is used by a primitive of its own, so the fault is met whether
        // materials are read up front or on use.
        primitives.push_back({{"attributes", {{"POSITION", 0}}}, {"material", i}});
    }
    const auto r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    // An unknown alpha mode is a warning and not a refusal, so 5000 of them must still leave a
    // short list, with the fault named in its first entry.
    EXPECT_LE(r.warnings.size(), 100u);
    EXPECT_NE(r.warnings.front().find("GLASSY"), std::string::npos);
}

// On Linux ru_maxrss is in KiB and is a high-water mark. It never falls, so memory that an import
// has already freed still shows in a later reading.
long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HostileInput, ImagesSharingOneBufferViewAreNotCopiedPerImage) {
    // 3000 images over one 1 MB view: copied per image they would need 3 GB.
    json doc = quadDoc();
    std::vector<std::uint8_t> blob(1 << 20, 7);
    doc["buffers"].push_back(
        {{"byteLength", blob.size()}, {"uri", dataUri("application/octet-stream", blob)}});
    doc["bufferViews"].push_back({{"buffer", 1}, {"byteLength", blob.size()}});
    for (int i = 0; i < 3000; ++i) {
        // No texture refers to these images, so their bytes, which are no PNG, do not stop the
        // import. View 2 is the one pushed above, over the new buffer 1.
        doc["images"].push_back({{"bufferView", 2}, {"mimeType", "image/png"}});
    }
    // Read once the document is built, so that the blob and its base64 text are already part of
    // the mark.
    const long before = peakResidentKb();
    const auto r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    // The bound is 512 MiB in KiB. It leaves ample room for the document's text and parsed form,
    // yet is far below the 3000 MiB that a copy per image would take.
    EXPECT_LT(peakResidentKb() - before, 512L * 1024);
}

// The quad as a binary container: the document, then its buffer in the BIN chunk.
std::vector<std::uint8_t> quadJsonChunk() {
    json doc = quadDoc();
    // In a binary container the first buffer takes its bytes from the BIN chunk when it has no
    // uri.
    doc["buffers"][0].erase("uri");
    std::string text = doc.dump();
    // Chunks end on a multiple of 4: 61 characters grow to 64, and 64 stay 64. Spaces are used
    // because JSON allows them after the document.
    text.resize((text.size() + 3) / 4 * 4, ' ');
    return toBytes(text);
}

TEST(HostileInput, BinaryContainersAreCheckedAgainstTheFile) {
    const auto text = quadJsonChunk();
    const auto bin = quadBin();
    // This name hides the json type for the rest of the test, which is why the document is built
    // in a function of its own.
    const Chunk json{kJson, text};
    const Chunk binary{kBin, bin};
    struct GlbCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* cause;  // null: imports
    };
    std::vector<std::uint8_t> truncated = glb({json, binary});
    truncated.resize(truncated.size() - 8);
    std::vector<std::uint8_t> chunkPastEnd = glb({json, binary});
    // The offset skips the 12-byte header, the JSON chunk's 8-byte header and its text, and lands
    // on the low byte of the BIN chunk's little-endian length. That byte goes from 60 to 68
    // without a carry. It holds only while the text is already padded to 4.
    chunkPastEnd[12 + 8 + text.size()] += 8;  // the BIN chunk claims 8 bytes more than follow
    std::vector<std::uint8_t> oddBin = bin;
    oddBin.resize(oddBin.size() + 1);  // not padded to 4
    // The optional arguments of glb are the version and the total length to declare in place of
    // the true one. The first four rows must import: chunk order, unknown chunks and a missing pad
    // byte are tolerated.
    const GlbCase cases[] = {
        {"well formed", glb({json, binary}), nullptr},
        {"unknown chunk between", glb({json, {0x12345678, {1, 2, 3, 4}}, binary}), nullptr},
        {"BIN chunk first", glb({binary, json}), nullptr},
        {"BIN chunk without padding", glb({json, {kBin, oddBin}}), nullptr},
        {"version 1", glb({json, binary}, 1), "version 1"},
        {"header shorter than 12 bytes", {'g', 'l', 'T', 'F', 2, 0, 0, 0, 10, 0}, "12-byte header"},
        {"total length above the file", glb({json, binary}, 2, 4096), "declares 4096 bytes"},
        {"total length below the file", glb({json, binary}, 2, 20), "declares 20 bytes"},
        {"file cut short", truncated, "declares"},
        {"chunk running past the end", chunkPastEnd, "only"},
        {"no JSON chunk", glb({binary}), "no JSON chunk"},
        {"empty JSON chunk", glb({{kJson, {}}, binary}), "JSON chunk"},
        {"JSON chunk of garbage", glb({{kJson, {0xff, 0xfe, 0, 1}}, binary}), "not a JSON object"},
        {"buffer longer than the BIN chunk", glb({json, {kBin, {1, 2, 3, 4}}}),
         "binary chunk has 4"},
        {"buffer without a BIN chunk", glb({json}), "binary chunk has 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = importGltf(c.bytes, {});
        if (c.cause == nullptr) {
            EXPECT_EQ(r.status, ImportStatus::Imported) << r.error;
        } else {
            EXPECT_EQ(r.status, ImportStatus::Refused);
            EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
        }
    }
}

TEST(HostileInput, FileUrisStayInsideTheImportedFilesFolder) {
    TempDir tmp;
    const auto folder = tmp.path() / "scene";
    const auto bin = quadBin();
    writeBytes(folder / "quad.bin", bin);
    writeBytes(folder / "sub" / "quad.bin", bin);
    // The same valid bytes as inside the folder, so a path that slipped through would import and
    // fail its case, and could not pass by being refused for its content.
    writeBytes(tmp.path() / "outside.bin", bin);
    // The link's own path lies within the folder, so the text of the uri gives nothing away and
    // the link has to be resolved to find where it leads.
    std::filesystem::create_symlink(tmp.path() / "outside.bin", folder / "link.bin");
    const std::string outside = (tmp.path() / "outside.bin").string();
    struct UriCase {
        std::string uri;
        const char* cause;  // null: imports
    };
    // A path may go down and up again as long as it ends inside. Escapes count as the characters
    // they stand for, so %2E%2E is "..", and a backslash separates folders on any platform. An
    // encoded zero byte is refused because C file calls would end the name there.
    const UriCase cases[] = {
        {"quad.bin", nullptr},
        {"./sub/../quad.bin", nullptr},
        {"sub%2Fquad.bin", nullptr},
        {"../outside.bin", "leaves the folder"},
        {"sub/../../outside.bin", "leaves the folder"},
        {"%2E%2E/outside.bin", "leaves the folder"},
        {"..\\outside.bin", "leaves the folder"},
        {outside, "absolute path"},
        {"\\\\server\\share\\outside.bin", "absolute path"},
        {"file://" + outside, "scheme"},
        {"http://example.com/outside.bin", "scheme"},
        {"C:/outside.bin", "scheme or a drive"},
        {"link.bin", "leads out of the folder"},
        {"missing.bin", "was not found"},
        {"quad.bin%00.png", "control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        json doc = quadDoc();
        doc["buffers"][0]["uri"] = c.uri;
        writeBytes(folder / "scene.gltf", toBytes(doc.dump()));
        const auto r = importGltfFile(folder / "scene.gltf");
        if (c.cause == nullptr) {
            EXPECT_EQ(r.status, ImportStatus::Imported) << r.error;
        } else {
            EXPECT_EQ(r.status, ImportStatus::Refused);
            EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
        }
    }

    // Images go through the same rule, and files beside the scene count against the budget.
    json doc = quadDoc();
    withImage(doc, {});
    // Must follow withImage, which writes a data URI into the same place.
    doc["images"][0]["uri"] = "../outside.png";
    writeBytes(folder / "scene.gltf", toBytes(doc.dump()));
    EXPECT_NE(importGltfFile(folder / "scene.gltf").error.find("leaves the folder"),
              std::string::npos);

    doc = quadDoc();
    doc["buffers"][0]["uri"] = "quad.bin";
    writeBytes(folder / "scene.gltf", toBytes(doc.dump()));
    ImportOptions options;
    // Room for the document and 30 bytes more. The document alone fits, and the 60 bytes of
    // quad.bin take the total over, so the refusal shows that both are counted together.
    options.limits.maxInputBytes = std::filesystem::file_size(folder / "scene.gltf") + 30;
    EXPECT_NE(
        importGltfFile(folder / "scene.gltf", options).error.find("bytes one import may read"),
        std::string::npos);
}

// Inputs that once broke the reader or were built to, kept so that they never do again; read from
// the folder of sibling files that the fuzzer uses (tools/fuzz-import adds its findings here).
TEST(HostileInput, FuzzFindingsStayMended) {
    const auto folder = dataDir() / "fuzz-regressions";
    // The iterator below throws if the folder is missing; this reports the path instead.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    const auto siblings = makeFuzzSiblings(dataDir());
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto r = importGltf(readBytes(entry.path()), siblings);
        // Either outcome will do for a stored input. What matters is that the import returns, and
        // that it gives a reason when it does not load the file.
        if (r.status != ImportStatus::Imported) {
            EXPECT_FALSE(r.error.empty());
        }
        ++replayed;
    }
    std::filesystem::remove_all(siblings);
    // An empty folder would otherwise pass without testing anything.
    EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace ridgemere
