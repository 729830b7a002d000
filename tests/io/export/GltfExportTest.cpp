/*
 * Encodes small and large terrains as glTF text, parses the result back and compares its JSON, its
 * embedded base64 buffer and in places the raw text with known values. Parts come from the real
 * chunk builder or from hand-made geometries, are merged into one mesh and then encoded, so
 * failures are told apart by the step that throws. The merged buffer holds positions, then
 * normals, then texture coordinates, then indices, and the byte offsets in the tests rest on that
 * order. The last group passes finished files to an external validator and is skipped where that
 * cannot run.
 */
#include <cmath>
#include <fstream>
#include <sstream>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/io/export/ExportFixtures.h"
#include "tests/io/support/GltfValidator.h"

using namespace ridgemere;
using namespace ridgemere::testing;

namespace {

// The parsed document keeps its members in file order, because Json is the ordered variant.
Json exportDocument(std::vector<ExportPart> parts) {
    return Json::parse(exportTerrainText(std::move(parts)));
}

// ---- the terrain's numbers ----

TEST(GltfExportTest, DefaultTerrainHasTheDocumentedLayout) {
    const std::string text = exportTerrainText(terrainParts(512, 4));
    // Fatal, since back() on an empty string below would be undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(
        text.starts_with("{\n  \"asset\": {\n    \"version\": \"2.0\",\n    \"generator\": "
                         "\"Ridgemere glTF exporter\"\n  },\n  \"scenes\": ["))
        << text.substr(0, 120);
    const Json doc = Json::parse(text);

    // Collects the top-level names in the order they stand in the text, so the order is tested
    // along with the set.
    std::vector<std::string> members;
    for (const auto& [name, value] : doc.items()) {
        members.push_back(name);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"asset", "scenes", "scene", "nodes", "bufferViews",
                                                 "buffers", "accessors", "materials", "meshes",
                                                 "extensionsUsed"}));

    // 512 / 4 gives 128 cells and 129 vertices a side, 16641 in all. Positions and normals take 12
    // bytes a vertex (199692 each), texture coordinates 8 (133128), and 128 * 128 * 6 = 98304
    // indices take 2 bytes each (196608). Every offset is the sum of the lengths before it, and
    // the total is 729120.
    const Json views = Json::parse(R"([
      {"buffer": 0, "byteOffset": 0, "byteLength": 199692, "target": 34962, "byteStride": 12},
      {"buffer": 0, "byteOffset": 199692, "byteLength": 199692, "target": 34962, "byteStride": 12},
      {"buffer": 0, "byteOffset": 399384, "byteLength": 133128, "target": 34962, "byteStride": 8},
      {"buffer": 0, "byteOffset": 532512, "byteLength": 196608, "target": 34963}])");
    EXPECT_EQ(doc["bufferViews"], views);
    EXPECT_EQ(doc["buffers"][0]["byteLength"], 729120);

    // The counts are in elements and not bytes. The largest index is 16640, one less than the
    // 16641 vertices.
    const Json accessors = Json::parse(R"([
      {"bufferView": 0, "componentType": 5126, "count": 16641, "max": [256, 256, 0],
       "min": [-256, -256, 0], "type": "VEC3"},
      {"bufferView": 1, "componentType": 5126, "count": 16641, "max": [0, 0, 1],
       "min": [0, 0, 1], "type": "VEC3"},
      {"bufferView": 2, "componentType": 5126, "count": 16641, "max": [1, 1], "min": [0, 0],
       "type": "VEC2"},
      {"bufferView": 3, "componentType": 5123, "count": 98304, "max": [16640], "min": [0],
       "type": "SCALAR"}])");
    EXPECT_EQ(doc["accessors"], accessors);
    // A quarter turn about x, which takes the file's z-up frame to y-up: (x, y, z) becomes (x, z,
    // -y).
    EXPECT_EQ(doc["nodes"],
              Json::parse(R"([{"mesh": 0, "rotation": [-0.7071068, 0, 0, 0.7071068]}])"));
    // Parsed values cannot tell 0 from 0.0, so the number format and the indentation are checked
    // in the raw text.
    EXPECT_NE(text.find("\"rotation\": [\n        -0.7071068,\n        0,\n        0,\n        "
                        "0.7071068\n      ]"),
              std::string::npos);
    EXPECT_EQ(embeddedBuffer(doc).size(), 729120);
}

// Expected totals for one terrain, summed over its chunks. Vertices on a border between chunks
// count once for each chunk that has them.
struct LayoutCase {
    double size, grid;
    std::uint64_t vertices, indices;
    int componentType;
    // In bytes, including any padding after the last index.
    std::uint64_t indexViewLength;
    double half;  // the terrain covers -half..half in x and y
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.size << "/" << c.grid;
}

class GltfExportLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Decodes the file's buffer and checks every view against the chunks' own arrays: each chunk
// moved to its place in the grid, indices shifted by the vertices before it.
TEST_P(GltfExportLayoutTest, BufferHoldsEveryChunkAtItsPlace) {
    const LayoutCase& c = GetParam();
    const auto parts = terrainParts(c.size, c.grid);
    const Json doc = exportDocument(parts);
    const QByteArray buffer = embeddedBuffer(doc);
    // The buffer's sections start at 0 (positions), 12 * V (normals), 24 * V (texture coordinates)
    // and 32 * V (indices).
    const std::uint64_t V = c.vertices;

    EXPECT_EQ(doc["accessors"][0]["count"], V);
    EXPECT_EQ(doc["accessors"][3]["count"], c.indices);
    EXPECT_EQ(doc["accessors"][3]["componentType"], c.componentType);
    EXPECT_EQ(doc["bufferViews"][3]["byteLength"], c.indexViewLength);
    EXPECT_EQ(doc["buffers"][0]["byteLength"], 32 * V + c.indexViewLength);
    ASSERT_EQ(static_cast<std::uint64_t>(buffer.size()), 32 * V + c.indexViewLength);
    EXPECT_EQ(doc["accessors"][0]["max"], Json({c.half, c.half, 0}));
    EXPECT_EQ(doc["accessors"][0]["min"], Json({-c.half, -c.half, 0}));
    // The last vertex is used by a triangle, so the largest index is V - 1, written as an array of
    // one.
    EXPECT_EQ(doc["accessors"][3]["max"], Json({V - 1}));

    // base is the number of vertices in the chunks already checked. index runs on through the
    // merged list and is not reset between chunks.
    std::uint64_t base = 0, index = 0;
    // One flag stands for tens of thousands of comparisons: the loops stop at the first mismatch
    // and the assertion below names the chunk.
    bool allMatch = true;
    for (const ExportPart& part : parts) {
        const Geometry& g = *part.geometry;
        const auto& pos = g.attribute("position")->data;
        const auto& nor = g.attribute("normal")->data;
        const auto& uv = g.attribute("uv")->data;
        const std::size_t n = pos.size() / 3;
        for (std::size_t v = 0; v < n && allMatch; ++v) {
            const std::size_t at = base + v;
            // The sum is made in double and rounded to float once, as the exact comparison
            // demands.
            allMatch &= readAt<float>(buffer, 12 * at) ==
                        static_cast<float>(double(pos[3 * v]) + part.origin.x);
            // The file's y is the world's -z, so the chunk's origin z is subtracted from the local
            // y.
            allMatch &= readAt<float>(buffer, 12 * at + 4) ==
                        static_cast<float>(double(pos[3 * v + 1]) - part.origin.z);
            // The height is compared as stored, with no offset added.
            allMatch &= readAt<float>(buffer, 12 * at + 8) == pos[3 * v + 2];
            // Samples the z component of the normal; the next line samples the second texture
            // coordinate.
            allMatch &= readAt<float>(buffer, 12 * V + 12 * at + 8) == nor[3 * v + 2];
            allMatch &= readAt<float>(buffer, 24 * V + 8 * at + 4) == uv[2 * v + 1];
        }
        for (std::size_t k = 0; k < g.index.count() && allMatch; ++k, ++index) {
            // Picks the width to read: four bytes an index for 5125, two otherwise.
            const std::uint64_t stored = c.componentType == 5125
                                             ? readAt<std::uint32_t>(buffer, 32 * V + 4 * index)
                                             : readAt<std::uint16_t>(buffer, 32 * V + 2 * index);
            // Chunk indices start at 0 in each chunk, so the merged one is shifted by the vertices
            // before it.
            allMatch &= stored == base + g.index.at(k);
        }
        ASSERT_TRUE(allMatch) << "chunk at (" << part.origin.x << ", " << part.origin.z << ")";
        base += n;
    }
}

// Take 768 / 4: 192 cells a side split into 2 by 2 chunks of 96 cells, each with 97 * 97 = 9409
// vertices, so 37636 in all. Its 192 * 192 * 6 = 221184 indices fill 442368 bytes at 2 bytes each.
// The last case is the small end, 2 by 2 cells in a single chunk.
INSTANTIATE_TEST_SUITE_P(Terrains, GltfExportLayoutTest,
                         ::testing::Values(LayoutCase{512, 4, 16641, 98304, 5123, 196608, 256},
                                           // 66564 vertices: merged indices pass 65535, so 32 bits.
                                           LayoutCase{1024, 4, 66564, 393216, 5125, 1572864, 512},
                                           LayoutCase{768, 4, 37636, 221184, 5123, 442368, 384},
                                           LayoutCase{64, 32, 9, 24, 5123, 48, 32}),
                         [](const auto& info) {
                             return std::to_string(int(info.param.size)) + "_" +
                                    std::to_string(int(info.param.grid));
                         });

TEST(GltfExportTest, ChunksAreOffsetToTheirPlaceInTheGrid) {
    // (768, 4): chunk 1 has its origin at world (192, 0, -192); its first vertex, the corner
    // towards -X and -Z, lies at world (0, 0, -384), which is (0, 384, 0) in the file's frame.
    const auto parts = terrainParts(768, 4);
    ASSERT_EQ(parts.size(), 4u);
    const Json doc = exportDocument(parts);
    const QByteArray buffer = embeddedBuffer(doc);
    // Chunk 1 follows chunk 0 in the merged buffer, so its first vertex has the number of chunk
    // 0's vertices as its index.
    const std::size_t first = parts[0].geometry->vertexCount();
    // Local x of -192 plus the origin's 192 gives 0; local y of 192 minus the origin's -192 gives
    // 384.
    EXPECT_EQ(readAt<float>(buffer, 12 * first), 0.0f);
    EXPECT_EQ(readAt<float>(buffer, 12 * first + 4), 384.0f);
}

// ---- index width and padding ----

TEST(GltfExportTest, IndexWidthSwitchesWhenAMergedIndexReaches65535) {
    // The first part has 65535 vertices, so its largest index is 65534.
    auto large = stripGeometry(65535, {0, 1, 65534});
    // 65534 is the largest value a 16-bit index may take here, since glTF keeps 65535 out of use
    // as an index.
    const Json narrow = exportDocument({{large, {}}});
    EXPECT_EQ(narrow["accessors"][3]["componentType"], 5123);
    EXPECT_EQ(narrow["accessors"][3]["max"], Json({65534}));

    // One more vertex behind it: its index 0 becomes 65535.
    const Json wide = exportDocument({{large, {}}, {stripGeometry(3, {0, 1, 2}), {}}});
    EXPECT_EQ(wide["accessors"][3]["componentType"], 5125);
    // The second part's indices 0, 1, 2 move up by 65535, so the largest becomes 65537.
    EXPECT_EQ(wide["accessors"][3]["max"], Json({65537}));
    // The three narrow indices of the first part widen too: six indices at 4 bytes.
    EXPECT_EQ(wide["bufferViews"][3]["byteLength"], 6 * 4);
}

TEST(GltfExportTest, OddIndexCountPadsTheIndexViewWithTwoZeroBytes) {
    // Three triangles: nine 16-bit indices, 18 bytes, padded to 20.
    const Json doc = exportDocument({{stripGeometry(5, {0, 1, 2, 1, 3, 2, 2, 3, 4}), {}}});
    // The count leaves the padding out, while the byte length below includes it; a reader must go
    // by the count.
    EXPECT_EQ(doc["accessors"][3]["count"], 9);
    EXPECT_EQ(doc["bufferViews"][3]["byteLength"], 20);
    // Five vertices at 32 bytes put the indices at 160, and 160 + 20 gives the 180 bytes checked
    // below.
    EXPECT_EQ(doc["buffers"][0]["byteLength"], 32 * 5 + 20);
    const QByteArray buffer = embeddedBuffer(doc);
    ASSERT_EQ(buffer.size(), 180);
    // The ninth index sits 8 * 2 = 16 bytes into the index view, directly before the padding.
    EXPECT_EQ(readAt<std::uint16_t>(buffer, 160 + 16), 4);
    EXPECT_EQ(buffer.right(2), QByteArray(2, '\0'));
}

// ---- normals ----

struct NormalCase {
    const char* name;
    // Six values; the test adds a third normal of (0, 0, 1) to complete the triangle.
    std::vector<float> normals;   // two vertices
    std::vector<float> expected;  // as written
};

void PrintTo(const NormalCase& c, std::ostream* os) {
    *os << c.name;
}

class GltfExportNormalTest : public ::testing::TestWithParam<NormalCase> {};

// The decision is made for the whole attribute: one normal outside the tolerance has all of them
// normalised, otherwise the stored values go out unchanged.
TEST_P(GltfExportNormalTest, NormalsAreRenormalisedOnlyWhenOneIsOffByMoreThanTheTolerance) {
    const NormalCase& c = GetParam();
    // The third normal has unit length, so it cannot set off the normalising by itself.
    auto g = syntheticGeometry({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                               {c.normals[0], c.normals[1], c.normals[2], c.normals[3],
                                c.normals[4], c.normals[5], 0, 0, 1});
    const Json doc = exportDocument({{g, {}}});
    const QByteArray buffer = embeddedBuffer(doc);
    for (std::size_t i = 0; i < 6; ++i) {
        // Normals begin at byte 36, after three positions of 12 bytes. The comparison allows a few
        // units in the last place, as the expected values may be rounded differently.
        EXPECT_FLOAT_EQ(readAt<float>(buffer, 36 + 4 * i), c.expected[i]) << "component " << i;
    }
    // The bounds describe the values as written.
    std::vector<double> max(3, -1e9);
    // Runs over all nine components, the added third normal included, since the accessor's bounds
    // cover it as well.
    for (std::size_t i = 0; i < 9; ++i) {
        max[i % 3] = std::max<double>(max[i % 3], readAt<float>(buffer, 36 + 4 * i));
    }
    // Compared exactly, so the bounds must be written with enough digits to parse back to the same
    // values.
    EXPECT_EQ(doc["accessors"][1]["max"], Json(max));
}

// In offByMore the second normal has length 1.00024, within the tolerance alone, yet it is
// normalised because the first is off by 0.001. In zeroLength the normal without a direction is
// written as (1, 0, 0), and (0, 0, 2) is cut to unit length.
INSTANTIATE_TEST_SUITE_P(
    Normals, GltfExportNormalTest,
    ::testing::Values(NormalCase{"unit", {1, 0, 0, 0, 0.6f, 0.8f}, {1, 0, 0, 0, 0.6f, 0.8f}},
                      // 1.0004 is within 0.0005 of 1: written as stored.
                      NormalCase{"withinTolerance",
                                 {1.0004f, 0, 0, 0, 0.6f, 0.8f},
                                 {1.0004f, 0, 0, 0, 0.6f, 0.8f}},
                      // One normal off by 0.001: every normal is normalised.
                      NormalCase{"offByMore",
                                 {1.001f, 0, 0, 0, 0.6004f, 0.8f},
                                 {1, 0, 0, 0, 0.6004f / std::hypot(0.6004f, 0.8f),
                                  0.8f / std::hypot(0.6004f, 0.8f)}},
                      NormalCase{"zeroLength", {0, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failures ----

struct FailureCase {
    const char* name;
    // A function and not a value, so the geometries are built when the test runs and not while the
    // suite is being registered.
    std::function<std::vector<ExportPart>()> parts;
    bool mergeFails;  // else the encoding fails
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class GltfExportFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Merging and encoding raise different exception types; the type caught must agree with
// mergeFails, and the message must match in full.
TEST_P(GltfExportFailureTest, FailsWithTheCause) {
    const FailureCase& c = GetParam();
    try {
        // Constructing the file object is enough to bring out an encoding error; no text has to be
        // written.
        const GltfTerrainFile file(MergedTerrain::merge(c.parts()));
        FAIL() << "no failure";
    } catch (const GltfMergeError& e) {
        EXPECT_TRUE(c.mergeFails) << e.what();
        EXPECT_EQ(e.what(), c.message);
    } catch (const GltfEncodeError& e) {
        EXPECT_FALSE(c.mergeFails) << e.what();
        EXPECT_EQ(e.what(), c.message);
    }
}

// Returns a new geometry at each call, so a case can damage one part and leave the other intact.
std::shared_ptr<Geometry> triangle() {
    return stripGeometry(3, {0, 1, 2});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GltfExportFailureTest,
    ::testing::Values(
        FailureCase{"missingAttribute",
                    [] {
                        auto b = triangle();
                        b->removeAttribute("uv");
                        // Puts the count back to three attributes, so the merge gets past the
                        // count and fails on the missing name.
                        b->setAttribute("color", std::vector<float>(6, 1.0f), 2);
                        return std::vector<ExportPart>{{triangle(), {}}, {b, {}}};
                    },
                    true, "geometry 1 has no attribute \"uv\", which geometry 0 has"},
        FailureCase{"extraAttribute",
                    [] {
                        auto b = triangle();
                        b->setAttribute("color", std::vector<float>(9, 1.0f), 3);
                        return std::vector<ExportPart>{{triangle(), {}}, {b, {}}};
                    },
                    true, "geometry 1 has 4 attributes, geometry 0 has 3"},
        FailureCase{"componentCount",
                    [] {
                        auto b = triangle();
                        // Nine values at 3 components still fit three vertices, which leaves the
                        // component count as the one difference.
                        b->setAttribute("uv", std::vector<float>(9, 0.5f), 3);
                        return std::vector<ExportPart>{{triangle(), {}}, {b, {}}};
                    },
                    true,
                    "geometry 1: attribute \"uv\" has 3 components per vertex, geometry 0's has 2"},
        FailureCase{"normalisedFlag",
                    [] {
                        auto b = triangle();
                        b->attribute("uv")->normalized = true;
                        return std::vector<ExportPart>{{triangle(), {}}, {b, {}}};
                    },
                    true,
                    "geometry 1: attribute \"uv\" differs from geometry 0's in being normalised"},
        FailureCase{"indexListInOneOnly",
                    [] {
                        auto b = triangle();
                        // Replaces the list with a default IndexBuffer, which the merge treats as
                        // having no index list.
                        b->index = IndexBuffer{};
                        return std::vector<ExportPart>{{triangle(), {}}, {b, {}}};
                    },
                    true, "geometry 1 has no index list: all geometries must have one, or none"},
        FailureCase{
            "indexPastTheVertices",
            [] {
                // Valid indices are 0 to 2. After merging, index 3 would silently mean the first
                // vertex of the second part, so the check has to come before the shift.
                return std::vector<ExportPart>{{stripGeometry(3, {0, 1, 3}), {}}, {triangle(), {}}};
            },
            true, "geometry 0: index 3 at position 2 is out of range (3 vertices)"},
        FailureCase{"attributeShorterThanPositions",
                    [] {
                        auto a = triangle();
                        // Six values cover two vertices, one fewer than the positions have.
                        a->attribute("normal")->data.resize(6);
                        return std::vector<ExportPart>{{a, {}}};
                    },
                    true, "geometry 0: attribute \"normal\" holds 6 values for 3 vertices"},
        FailureCase{"noTextureCoordinates",
                    [] {
                        auto a = triangle();
                        // With a single part there is nothing to disagree with, so the merge
                        // succeeds and the encoder is what misses the attribute.
                        a->removeAttribute("uv");
                        return std::vector<ExportPart>{{a, {}}};
                    },
                    false, "the terrain has no attribute \"uv\" with 2 components per vertex"},
        FailureCase{"noTriangles",
                    [] {
                        return std::vector<ExportPart>{{stripGeometry(3, {}), {}}};
                    },
                    false, "the terrain has no triangles"},
        FailureCase{"notANumber",
                    [] {
                        auto a = triangle();
                        // Value 4 is the y of vertex 1, the vertex the message names.
                        a->attribute("position")->data[4] = std::nanf("");
                        return std::vector<ExportPart>{{a, {}}};
                    },
                    false, "the position of vertex 1 is not a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- exact text ----

// Two one-cell chunks side by side, one corner raised and one lowered; the expected file was
// written by hand (its base64 from the values packed independently).
std::vector<ExportPart> twoChunks() {
    auto a = std::make_shared<Geometry>();
    a->setAttribute("position",
                    {-0.5f, 0.5f, 0, 0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, -0.5f, 0.25f}, 3);
    a->setAttribute("normal", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
    a->setAttribute("uv", {0, 1, 1, 1, 0, 0, 1, 0}, 2);
    a->setIndex16({0, 2, 1, 2, 3, 1});
    // Takes over the normals, texture coordinates and indices of a; the positions are then
    // replaced.
    auto b = std::make_shared<Geometry>(*a);
    b->attribute("position")->data = {-0.5f, 0.5f,  -0.1f, 0.5f, 0.5f,  0,
                                      -0.5f, -0.5f, 0,     0.5f, -0.5f, 0};
    // An origin of (0.5, 0, 1) puts b's first vertex, local (-0.5, 0.5), at (0, -0.5) in the file.
    return {{a, {-0.5, 0, 0}}, {b, {0.5, 0, 1}}};
}

TEST(GltfExportTest, TwoChunksGiveExactlyTheExpectedText) {
    // Opened as binary so that line ends are not translated and the comparison is byte for byte.
    std::ifstream in(RIDGEMERE_TEST_DATA_DIR "/two_chunks.gltf", std::ios::binary);
    ASSERT_TRUE(in) << "missing expected file";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(exportTerrainText(twoChunks()), expected.str());
}

TEST(GltfExportTest, StreamedTextIsTheWholeTextInBlocks) {
    // This terrain has 32 * 66564 + 1572864 = 3702912 buffer bytes, about 4.9 million base64
    // characters, enough to need several blocks.
    const GltfTerrainFile file(MergedTerrain::merge(terrainParts(1024, 4)));
    std::string streamed;
    std::size_t writes = 0;
    std::uint64_t lastDone = 0;
    bool monotonic = true;
    file.write([&](const char* d, std::size_t n) { streamed.append(d, n), ++writes; },
               [&](std::uint64_t done, std::uint64_t total) {
                   // Progress may repeat a value but not go back, and the total must equal the
                   // text size from the first report on.
                   monotonic &= done >= lastDone && total == file.textSize();
                   lastDone = done;
               });
    EXPECT_GT(writes, 4u);  // more than one base64 block
    EXPECT_TRUE(monotonic);
    // The text size is known without writing the file, and both the last report and the bytes
    // received must agree with it.
    EXPECT_EQ(lastDone, file.textSize());
    EXPECT_EQ(streamed.size(), file.textSize());
    const Json doc = Json::parse(streamed);
    const QByteArray buffer = embeddedBuffer(doc);
    const std::vector<std::uint8_t> bytes = file.bufferBytes();
    // Fatal, because the memcmp below reads this many bytes from both arrays.
    ASSERT_EQ(static_cast<std::size_t>(buffer.size()), bytes.size());
    EXPECT_EQ(std::memcmp(buffer.constData(), bytes.data(), bytes.size()), 0);
}

// ---- the Khronos validator ----

struct ValidatorCase {
    const char* name;
    std::function<std::vector<ExportPart>()> parts;
};

void PrintTo(const ValidatorCase& c, std::ostream* os) {
    *os << c.name;
}

class GltfExportValidatorTest : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(GltfExportValidatorTest, ExportedFileHasNoErrors) {
    QTemporaryDir dir;
    const QString path = dir.filePath("terrain.gltf");
    {
        // Lives in a block of its own so that the file is flushed and closed before the validator
        // opens it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const std::string text = exportTerrainText(GetParam().parts());
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    const ValidatorRun run = validateGltf(path);
    // A validator that could not be run says nothing about the export, so the case is skipped and
    // not failed.
    if (!run.ran) {
        GTEST_SKIP() << run.skipReason;
    }
    EXPECT_TRUE(run.valid) << run.output;
    // Parses without exceptions: output that is not JSON gives a discarded value, which the next
    // line reports with the raw text.
    const Json report = Json::parse(run.output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << run.output;
    // Errors alone fail the test; warnings in the report are let through.
    EXPECT_EQ(report["numErrors"], 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GltfExportValidatorTest,
    ::testing::Values(
        ValidatorCase{"default", [] { return terrainParts(512, 4); }},
        ValidatorCase{"wideIndices", [] { return terrainParts(1024, 4); }},
        ValidatorCase{"fourChunks", [] { return terrainParts(768, 4); }},
        ValidatorCase{"nineChunks", [] { return terrainParts(2560, 8); }},
        ValidatorCase{"smallest", [] { return terrainParts(64, 32); }},
        ValidatorCase{"twoChunks", twoChunks},
        ValidatorCase{
            "oddIndexCount",
            [] {
                // Nine indices, so the validator also sees a padded index view.
                return std::vector<ExportPart>{{stripGeometry(5, {0, 1, 2, 1, 3, 2, 2, 3, 4}), {}}};
            }},
        ValidatorCase{"renormalised",
                      [] {
                          // The normals have lengths 2, 0 and about 0.707, so the file holds unit
                          // normals only if the encoder repaired them all.
                          return std::vector<ExportPart>{
                              {syntheticGeometry({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                                                 {0, 0, 2, 0, 0, 0, 0, 0.5f, 0.5f})}};
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
