/*
 * Runs the glTF importer on sample files and on small JSON documents, and checks the scene,
 * bounds, warnings and error texts it returns. importData covers whole files with the folder
 * around them; tests of a single rule start from quadDoc, a one-quad document, change a few keys
 * and pass it to importJson. Tests assert the status before they look into the scene, because a
 * refused import leaves the scene null. Encoded images are made on the spot by solidImage and
 * solidWebp.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <webp/encode.h>
#include <QBuffer>
#include <QImage>
#include <glm/gtc/epsilon.hpp>

#include "editor/scene/Camera.h"
#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "tests/io/import/ImportTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;
using nlohmann::json;

// Importing by path gives the importer a folder, so buffers and images beside the file can be
// found; importGltf on bytes has none.
ImportResult importData(const std::string& name) {
    return importGltfFile(dataDir() / name);
}

// The tolerance holds for each component by itself; it is not a distance between the two points.
bool near(glm::vec3 a, glm::vec3 b, float eps = 1e-5f) {
    return glm::all(glm::epsilonEqual(a, b, eps));
}

// Both pixels have the same colour, so looking at the first one is enough to tell which image was
// decoded.
std::vector<std::uint8_t> solidImage(QColor colour, const char* format = "PNG") {
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> solidWebp(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Two RGBA pixels side by side, hence the stride of 8 bytes in the call below. The lossless
    // encoder lets a test expect exact channel values.
    const std::uint8_t pixels[] = {r, g, b, 255, r, g, b, 255};
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(pixels, 2, 1, 8, &out);
    // The encoder allocates its output, so the bytes are copied before WebPFree releases them. On
    // failure the size is 0 and the vector stays empty.
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// The quad with a base colour texture whose images and texture come from the caller.
json texturedQuad(const json& images, const json& texture) {
    json doc = quadDoc();
    doc["meshes"][0]["primitives"][0]["material"] = 0;
    // In nlohmann's brace lists, a list made up of pairs that start with a string becomes an
    // object, and other lists become arrays. The outermost braces here therefore make an array
    // holding one material object.
    doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    doc["images"] = images;
    doc["textures"] = {texture};
    return doc;
}

// Gives null unless the scene has exactly one mesh with a StandardMaterial and a base texture, so
// callers must assert on the result. The texture belongs to the imported scene: the ImportResult
// has to outlive the pointer.
const Texture* baseTexture(const ImportResult& r) {
    auto meshes = findAll<Mesh>(*r.scene);
    if (meshes.size() != 1) {
        return nullptr;
    }
    auto* m = dynamic_cast<StandardMaterial*>(meshes[0]->material.get());
    return m != nullptr ? m->map.texture.get() : nullptr;
}

TEST(GltfImport, ExportedTerrainIsOneWhiteUnlitMeshLyingFlat) {
    const auto r = importData("terrain.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.scene->children().size(), 1u);
    auto* mesh = dynamic_cast<Mesh*>(r.scene->children()[0].get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->children().empty());
    EXPECT_EQ(findAll<Light>(*r.scene).size(), 0u);
    EXPECT_EQ(findAll<Camera>(*r.scene).size(), 0u);

    auto* material = dynamic_cast<BasicMaterial*>(mesh->material.get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->color, glm::vec3(1.0f));
    EXPECT_FALSE(material->map);
    EXPECT_FALSE(material->transparent);
    EXPECT_EQ(material->opacity, 1.0f);
    EXPECT_EQ(material->alphaTest, 0.0f);
    EXPECT_EQ(material->side, Side::Front);

    // The grid's +Z normal turns to +Y: the terrain lies flat.
    EXPECT_NEAR(mesh->quaternion.w, 0.7071068f, 1e-6f);
    // w is the cosine and x the sine of −45°, a turn of −90° about X, which takes (0, 0, 1) to (0,
    // 1, 0).
    EXPECT_NEAR(mesh->quaternion.x, -0.7071068f, 1e-6f);
    EXPECT_TRUE(near(glm::mat3(mesh->worldMatrix()) * glm::vec3(0, 0, 1), {0, 1, 0}));

    const Geometry& g = *mesh->geometry;
    EXPECT_EQ(g.mode, DrawMode::Triangles);
    // 25 vertices are a grid of 5 by 5, so 4 by 4 cells of two triangles each: 16 × 2 × 3 = 96
    // indices.
    EXPECT_EQ(g.vertexCount(), 25u);
    EXPECT_EQ(g.index.type, IndexType::U16);
    EXPECT_EQ(g.index.count(), 96u);
    ASSERT_NE(g.attribute("normal"), nullptr);
    ASSERT_NE(g.attribute("uv"), nullptr);
    EXPECT_EQ(g.attribute("uv")->itemSize, 2);
    const auto bounds = g.bounds();
    ASSERT_TRUE(bounds);
    // Geometry bounds are in the mesh's own space, before the turn, so the flat axis is still Z.
    EXPECT_EQ(bounds->first, glm::vec3(-4, -4, 0));
    EXPECT_EQ(bounds->second, glm::vec3(4, 4, 0));
}

TEST(GltfImport, BinaryContainerWithItsBufferInside) {
    const auto r = importData("box.glb");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_EQ(r.scene->name, "Box scene");
    ASSERT_EQ(r.scene->children().size(), 1u);
    auto* box = dynamic_cast<Mesh*>(r.scene->children()[0].get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->name, "Box");
    EXPECT_EQ(box->position, glm::vec3(1, 2, 3));
    // Four vertices for each of six faces, since corners cannot be shared between faces with
    // different normals; two triangles a face make 36 indices.
    EXPECT_EQ(box->geometry->vertexCount(), 24u);
    EXPECT_EQ(box->geometry->index.count(), 36u);
    // The node's position of (1, 2, 3) does not enter the geometry's bounds.
    EXPECT_EQ(box->geometry->bounds()->second, glm::vec3(0.5f));
    auto* m = dynamic_cast<StandardMaterial*>(box->material.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Red metal");
    EXPECT_TRUE(near(m->color, {0.8f, 0.1f, 0.1f}));
    EXPECT_FLOAT_EQ(m->metalness, 0.7f);
    EXPECT_FLOAT_EQ(m->roughness, 0.3f);
    // flatShading comes on when the importer has to compute normals for triangles, as the draw
    // mode test shows; here it must stay off.
    EXPECT_FALSE(m->flatShading);
}

TEST(GltfImport, SiblingBufferAndTextureAreReadFromTheFilesFolder) {
    const auto r = importData("sibling/scene.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    const Texture* t = baseTexture(r);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, 2);
    ASSERT_EQ(t->height, 2);
    // A base colour texture holds sRGB values. glTF puts the origin of its uv coordinates at the
    // top left, in line with rows stored from the top, so no flip is wanted.
    EXPECT_TRUE(t->srgb);
    EXPECT_FALSE(t->flipY);
    // Row 0 is the top row: red, green; then blue, half-transparent white.
    const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   255,
                                                0,   0, 255, 255, 255, 255, 255, 128};
    EXPECT_EQ(t->rgba, expected);
    // The two directions wrap differently, so mixing up S and T would show.
    EXPECT_EQ(t->wrapS, Wrap::ClampToEdge);
    EXPECT_EQ(t->wrapT, Wrap::MirroredRepeat);
    EXPECT_EQ(t->magFilter, Filter::Nearest);
    EXPECT_EQ(t->minFilter, Filter::Nearest);
    // Nearest as the minifying filter reads no mipmaps, so none are to be generated.
    EXPECT_FALSE(t->generateMipmaps);

    // The same text from memory has no folder to read its buffer from.
    const auto fromMemory = importGltf(readBytes(dataDir() / "sibling/scene.gltf"), {});
    // The import is refused as a whole rather than giving a scene without geometry, and the error
    // names the file it could not get.
    EXPECT_EQ(fromMemory.status, ImportStatus::Refused);
    EXPECT_NE(fromMemory.error.find("scene.bin"), std::string::npos) << fromMemory.error;
}

TEST(GltfImport, FilesThatAreNotAShowableGltf2SceneAreRefusedWithTheirCause) {
    struct Case {
        const char* file;
        // A fragment that must appear both in the error and in the notice built from it; the
        // wording around it is free to change.
        const char* cause;
    };
    const Case cases[] = {
        {"not-gltf.txt", "not glTF"},
        {"version1.gltf", "glTF 1.0"},
        {"draco.gltf", "Draco"},
        {"meshopt-required.gltf", "requires EXT_meshopt_compression"},
        {"escape/scene.gltf", "leaves the folder"},
        {"cycle.gltf", "cycle"},
        {"does-not-exist.gltf", "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = importData(c.file);
        // Either status will do here; what the cases share is a null scene and a stated cause.
        EXPECT_TRUE(r.status == ImportStatus::Refused || r.status == ImportStatus::Unreadable);
        EXPECT_EQ(r.scene, nullptr);
        EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
        // The notice quotes the name passed in, not the path that was imported, so one made-up
        // name serves for the whole table.
        const std::string notice = importNotice("x.gltf", r);
        EXPECT_NE(notice.find("\u201cx.gltf\u201d: "), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.cause), std::string::npos) << notice;
    }
}

// Later major versions go through as well, while the table above has a 1.0 file refused. A
// document without its asset object has no version to judge and must say so in its error.
TEST(GltfImport, VersionsFromTwoUpAreAccepted) {
    for (const char* version : {"2.0", "2.1", "3.0"}) {
        json doc = quadDoc();
        doc["asset"]["version"] = version;
        EXPECT_EQ(importJson(doc).status, ImportStatus::Imported) << version;
    }
    json doc = quadDoc();
    doc.erase("asset");
    EXPECT_NE(importJson(doc).error.find("no \"asset\""), std::string::npos);
}

// An extension the importer does not know costs only a warning, even when the file calls it
// required. Draco and meshopt are refused above: they compress the geometry itself, which cannot
// be shown undecoded.
TEST(GltfImport, UnknownRequiredExtensionWarnsAndImports) {
    const auto r = importData("unknown-required.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("EXT_imaginary_feature"), std::string::npos);
    EXPECT_EQ(findAll<Mesh>(*r.scene).size(), 1u);
}

TEST(GltfImport, FileWithoutSceneHasNoObjectToAdd) {
    const auto r = importData("no-scene.gltf");
    // NoScene is a status of its own, apart from Refused, and the notice words it differently from
    // the error.
    EXPECT_EQ(r.status, ImportStatus::NoScene);
    EXPECT_EQ(r.scene, nullptr);
    EXPECT_NE(r.error.find("no object to add"), std::string::npos);
    EXPECT_NE(importNotice("no-scene.gltf", r).find("has no scene"), std::string::npos);
}

TEST(GltfImport, SparseAccessorsReplaceElementsOfTheirBaseOrOfZeros) {
    const auto r = importData("sparse.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    const auto meshes = findAll<Mesh>(*r.scene);
    ASSERT_EQ(meshes.size(), 2u);  // two primitives: a group of two meshes
    const auto& p = meshes[0]->geometry->attribute("position")->data;
    ASSERT_EQ(p.size(), 24u);
    for (std::size_t v = 0; v < 8; ++v) {
        // The base array counts up, so vertex v starts at v × 3. The sparse part replaces vertices
        // 1, 4 and 7: vertex 4 reads 400 and 402 where the base has 12 and 14.
        const float first =
            (v == 1 || v == 4 || v == 7) ? static_cast<float>(v * 100) : static_cast<float>(v * 3);
        EXPECT_EQ(p[v * 3], first) << v;
        EXPECT_EQ(p[v * 3 + 2], first + 2) << v;
    }
    EXPECT_EQ(meshes[0]->geometry->mode, DrawMode::Points);
    // Here the untouched elements are zeros: only vertices 0 and 3 are replaced, by fives and
    // sixes.
    const std::vector<float> zeros = {5, 5, 5, 0, 0, 0, 0, 0, 0, 6, 6, 6};
    EXPECT_EQ(meshes[1]->geometry->attribute("position")->data, zeros);
}

TEST(GltfImport, QuantizedAndNormalisedAttributesBecomeFloats) {
    const auto r = importData("quantized.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    const auto meshes = findAll<Mesh>(*r.scene);
    ASSERT_EQ(meshes.size(), 1u);
    const Geometry& g = *meshes[0]->geometry;
    // Shorts, not normalised, read through a stride of 8 bytes; the node's scale dequantises.
    EXPECT_EQ(g.attribute("position")->data,
              (std::vector<float>{-100, 0, 200, 300, -32768, 32767, 0, 1, 2}));
    EXPECT_EQ(meshes[0]->scale, glm::vec3(0.01f));
    // Normalised bytes: 127 is 1 and both -127 and -128 are -1.
    EXPECT_EQ(g.attribute("normal")->data, (std::vector<float>{1, 0, 0, 0, -1, 0, -1, 0, 0}));
    const auto& uv = g.attribute("uv")->data;
    EXPECT_EQ(uv[1], 1.0f);
    // An unsigned short is divided by 65535, not 65536, so that 65535 gives exactly 1 and 32768
    // lands just above one half.
    EXPECT_FLOAT_EQ(uv[2], 32768.0f / 65535.0f);
    const Attribute* colour = g.attribute("color");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->itemSize, 4);
    // Index 7 is the alpha of the second vertex, 1 × 4 + 3, scaled from a byte by 255.
    EXPECT_FLOAT_EQ(colour->data[7], 128.0f / 255.0f);
    EXPECT_TRUE(meshes[0]->material->vertexColors);
    // The values are floats in their final range already; keeping the flag would ask for a second
    // division.
    EXPECT_FALSE(g.attribute("normal")->normalized);
}

TEST(GltfImport, GpuInstancingGivesInstanceMatrices) {
    const auto r = importData("instancing.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    const auto meshes = findAll<Mesh>(*r.scene);
    ASSERT_EQ(meshes.size(), 1u);
    const auto& m = meshes[0]->instanceMatrices;
    ASSERT_EQ(m.size(), 3u);
    // glm matrices are stored by column, so element 3 is the translation.
    EXPECT_TRUE(near(glm::vec3(m[1][3]), {10, 0, 0}));
    // A quarter turn about Y: +X goes to −Z. The 3x3 part leaves the translation out, while the
    // check below uses w = 1 and so includes it.
    EXPECT_TRUE(near(glm::mat3(m[1]) * glm::vec3(1, 0, 0), {0, 0, -1}));
    EXPECT_TRUE(near(glm::vec3(m[2] * glm::vec4(1, 0, 0, 1)), {2, 0, -5}));
}

TEST(GltfImport, MaterialTexturesWithTransformStrengthsAndAlphaMask) {
    const auto r = importData("texture-transform.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    const auto meshes = findAll<Mesh>(*r.scene);
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_NE(meshes[0]->geometry->attribute("uv1"), nullptr);
    auto* m = dynamic_cast<StandardMaterial*>(meshes[0]->material.get());
    ASSERT_NE(m, nullptr);
    const UvTransform& t = m->map.transform;
    EXPECT_EQ(t.offset, glm::vec2(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(t.rotation, 1.5707964f);
    EXPECT_EQ(t.scale, glm::vec2(2, 3));
    // The texture transform picks the second uv set, which is why the mesh must carry the uv1
    // attribute; the normal map stays on set 0.
    EXPECT_EQ(t.texCoord, 1);
    EXPECT_EQ(m->normalMap.transform.texCoord, 0);
    EXPECT_FLOAT_EQ(m->normalScale, 0.5f);
    EXPECT_FLOAT_EQ(m->occlusionStrength, 0.25f);
    EXPECT_EQ(m->emissive, glm::vec3(1, 0.5f, 0));
    // The strength stays apart from the emissive colour instead of being multiplied into it, which
    // would take the colour beyond 1.
    EXPECT_FLOAT_EQ(m->emissiveIntensity, 4.0f);
    // An alpha mask becomes a cut-off, not blending, so transparent must remain false.
    EXPECT_FLOAT_EQ(m->alphaTest, 0.3f);
    EXPECT_FALSE(m->transparent);
    EXPECT_EQ(m->side, Side::Double);
    // One image, used as colour (sRGB) and as data (linear).
    ASSERT_TRUE(m->map && m->normalMap && m->occlusionMap);
    EXPECT_TRUE(m->map.texture->srgb);
    EXPECT_FALSE(m->normalMap.texture->srgb);
    // The sRGB flag sits on the texture, so colour use needs an object of its own, while the two
    // linear uses share one.
    EXPECT_EQ(m->normalMap.texture, m->occlusionMap.texture);
    EXPECT_EQ(m->map.texture->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255}));
}

TEST(GltfImport, PunctualLightsAndCamerasOfTheChosenSceneOnly) {
    const auto r = importData("lights-cameras.gltf");
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_EQ(r.scene->children().size(), 5u);
    bool elsewhere = false;
    // Searches the whole tree, not just the top level, for a node that belongs to the file's other
    // scene.
    r.scene->traverse([&](Object3D& o) { elsewhere = elsewhere || o.name == "Elsewhere"; });
    EXPECT_FALSE(elsewhere);

    const auto suns = findAll<DirectionalLight>(*r.scene);
    ASSERT_EQ(suns.size(), 1u);
    EXPECT_EQ(suns[0]->name, "Sun");
    EXPECT_FLOAT_EQ(suns[0]->intensity, 3.0f);
    EXPECT_TRUE(near(suns[0]->color, {1, 0.9f, 0.8f}));
    // glTF lights shine along their node's −Z; the importer expresses this as a target one unit
    // away from the light in world space.
    EXPECT_TRUE(near(suns[0]->target - suns[0]->worldPosition(), {0, -1, 0}));

    const auto points = findAll<PointLight>(*r.scene);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FLOAT_EQ(points[0]->intensity, 200.0f);
    EXPECT_FLOAT_EQ(points[0]->distance, 25.0f);
    EXPECT_FLOAT_EQ(points[0]->decay, 2.0f);
    EXPECT_EQ(points[0]->position, glm::vec3(0, 4, 0));

    const auto spots = findAll<SpotLight>(*r.scene);
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_FLOAT_EQ(spots[0]->innerConeAngle, 0.2f);
    EXPECT_FLOAT_EQ(spots[0]->outerConeAngle, 0.6f);
    EXPECT_FLOAT_EQ(spots[0]->distance, 0.0f);

    const auto eyes = findAll<PerspectiveCamera>(*r.scene);
    ASSERT_EQ(eyes.size(), 1u);
    // glTF gives the vertical field of view in radians and the camera keeps degrees: 0.8 becomes
    // about 45.84.
    EXPECT_NEAR(eyes[0]->fov, 0.8 * 180.0 / 3.14159265358979, 1e-4);
    EXPECT_FLOAT_EQ(eyes[0]->aspect, 1.5f);
    EXPECT_FLOAT_EQ(eyes[0]->near, 0.05f);
    EXPECT_FLOAT_EQ(eyes[0]->far, 500.0f);
    EXPECT_TRUE(eyes[0]->useLocalMatrix);
    EXPECT_EQ(eyes[0]->worldPosition(), glm::vec3(5, 6, 7));
    const auto plans = findAll<OrthographicCamera>(*r.scene);
    ASSERT_EQ(plans.size(), 1u);
    // glTF describes an orthographic camera by half extents, xmag and ymag, so left is −xmag and
    // top is ymag.
    EXPECT_EQ(plans[0]->left, -4.0f);
    EXPECT_EQ(plans[0]->top, 3.0f);
}

TEST(GltfImport, ChosenSceneIsTheNamedOneElseTheFirst) {
    json doc = readJson("lights-cameras.gltf");
    // The index counts from 0, so this picks the second scene, the one holding the node that the
    // previous test must not find.
    doc["scene"] = 1;
    auto r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    ASSERT_EQ(r.scene->children().size(), 1u);
    EXPECT_EQ(r.scene->children()[0]->name, "Elsewhere");

    // Without the key the importer falls back to the first scene, recognised by its five children.
    doc.erase("scene");
    r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_EQ(r.scene->children().size(), 5u);
}

TEST(GltfImport, TextureSourcesPreferWebpAndFallBackFromWhatCannotBeDecoded) {
    // The PNG is blue and the WebP green, so the green channel alone tells which source was used.
    const json png = {{"uri", dataUri("image/png", solidImage(QColor(0, 0, 255)))}};
    const json jpeg = {{"uri", dataUri("image/jpeg", solidImage(QColor(0, 255, 0), "JPEG"))}};
    const json webp = {{"uri", dataUri("image/webp", solidWebp(0, 255, 0))}};
    // Four bytes that no image decoder accepts, whatever type the URI claims.
    const json junk = {{"uri", dataUri("image/avif", {1, 2, 3, 4})}};
    struct Case {
        const char* name;
        json images;
        json texture;
        // Expected rgba[1], the green of the first pixel: 0 for the PNG, 255 for the WebP.
        std::uint8_t green;
        // The AVIF source is tried and fails, which warns before the fallback is used; the Basis
        // source is passed over without an attempt, so it stays silent.
        bool warns;
    };
    const Case cases[] = {
        {"webp over its fallback",
         {png, webp},
         {{"source", 0}, {"extensions", {{"EXT_texture_webp", {{"source", 1}}}}}},
         255,
         false},
        {"webp alone",
         {webp},
         {{"extensions", {{"EXT_texture_webp", {{"source", 0}}}}}},
         255,
         false},
        {"undecodable avif",
         {png, junk},
         {{"source", 0}, {"extensions", {{"EXT_texture_avif", {{"source", 1}}}}}},
         0,
         true},
        {"basisu never decoded",
         {png, junk},
         {{"source", 0}, {"extensions", {{"KHR_texture_basisu", {{"source", 1}}}}}},
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = importJson(texturedQuad(c.images, c.texture));
        ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
        const Texture* t = baseTexture(r);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->rgba[1], c.green);
        EXPECT_EQ(r.warnings.empty(), !c.warns);
    }
}

TEST(GltfImport, DrawModesAreKeptAndMissingNormalsComputedFlat) {
    struct Case {
        int mode;
        DrawMode expected;
        bool normals;
        std::vector<std::uint16_t> indices;
    };
    // Two triangles, 0-1-2 and 0-2-3. The strip needs the order 0, 1, 3, 2 to cover the same quad,
    // because its second triangle reuses the last two vertices; the fan can keep the order around
    // the edge.
    const std::vector<std::uint16_t> list = {0, 1, 2, 0, 2, 3};
    const Case cases[] = {
        {0, DrawMode::Points, false, list},
        {1, DrawMode::Lines, false, list},
        {2, DrawMode::LineLoop, false, list},
        {3, DrawMode::LineStrip, false, list},
        {4, DrawMode::Triangles, true, list},
        {5, DrawMode::TriangleStrip, true, {0, 1, 3, 2}},
        {6, DrawMode::TriangleFan, true, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        json doc = quadDoc(c.indices);
        doc["meshes"][0]["primitives"][0]["mode"] = c.mode;
        const auto r = importJson(doc);
        ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
        const auto meshes = findAll<Mesh>(*r.scene);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(meshes[0]->geometry->mode, c.expected);
        const Attribute* n = meshes[0]->geometry->attribute("normal");
        // Normals are computed for the three triangle modes only, as points and lines have no face
        // to take one from, and flatShading goes with them.
        EXPECT_EQ(n != nullptr, c.normals);
        EXPECT_EQ(meshes[0]->material->flatShading, c.normals);
        if (n != nullptr) {
            // The quad lies in the XY plane, wound counter-clockwise: every normal is +Z.
            for (std::size_t v = 0; v < n->count(); ++v) {
                EXPECT_TRUE(
                    near({n->data[v * 3], n->data[v * 3 + 1], n->data[v * 3 + 2]}, {0, 0, 1}))
                    << v;
            }
        }
    }
}

TEST(GltfImport, PrimitiveWithoutMaterialGetsTheGltfDefaultMaterial) {
    const auto r = importJson(quadDoc());
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    auto* m = dynamic_cast<StandardMaterial*>(findAll<Mesh>(*r.scene)[0]->material.get());
    ASSERT_NE(m, nullptr);
    // White, fully metallic and fully rough are the values glTF gives to factors a file leaves
    // out.
    EXPECT_EQ(m->color, glm::vec3(1.0f));
    EXPECT_EQ(m->metalness, 1.0f);
    EXPECT_EQ(m->roughness, 1.0f);
}

TEST(GltfImport, BlendAndTransmissionDrawTransparent) {
    json doc = quadDoc();
    doc["meshes"][0]["primitives"][0]["material"] = 0;
    // Material 0 blends through its alpha mode and a base colour alpha of 0.5; material 1 has no
    // alpha mode and is see-through by transmission alone.
    doc["materials"] = {
        {{"alphaMode", "BLEND"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 0.5}}}}},
        {{"extensions", {{"KHR_materials_transmission", {{"transmissionFactor", 1.0}}}}}}};
    auto r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    const Material* m = findAll<Mesh>(*r.scene)[0]->material.get();
    EXPECT_TRUE(m->transparent);
    EXPECT_FLOAT_EQ(m->opacity, 0.5f);
    // A blended surface must not write depth, or it would hide what is drawn behind it later.
    EXPECT_FALSE(m->depthWrite);

    doc["meshes"][0]["primitives"][0]["material"] = 1;
    r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    // Assigning r let go of the first scene and its materials, so the pointer has to be fetched
    // again.
    m = findAll<Mesh>(*r.scene)[0]->material.get();
    EXPECT_TRUE(m->transparent);
    // Only an upper limit is checked: how opaque a fully transmitting material is drawn is left to
    // the importer.
    EXPECT_LT(m->opacity, 0.5f);
}

TEST(GltfImport, MorphTargetsShowTheirDefaultWeights) {
    json doc = quadDoc();
    std::vector<std::uint8_t> bin;
    // One offset of (0, 0, 1) per vertex of the quad: 4 × 3 floats of 4 bytes are the 48 bytes of
    // the new view.
    append(bin, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    doc["buffers"].push_back(
        {{"byteLength", bin.size()}, {"uri", dataUri("application/octet-stream", bin)}});
    // The appended items are addressed by index: the new buffer is 1, and the new view and
    // accessor are both 2, since quadDoc already has one buffer, two views and two accessors.
    // These numbers must follow if quadDoc changes.
    doc["bufferViews"].push_back({{"buffer", 1}, {"byteLength", 48}});
    doc["accessors"].push_back(
        {{"bufferView", 2}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}});
    doc["meshes"][0]["primitives"][0]["targets"] = {{{"POSITION", 2}}};
    doc["meshes"][0]["weights"] = {0.5};
    auto r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    // Index 2 is the first vertex's z. The quad lies at z = 0, so the stored value is the weight
    // times 1: the morph is worked into the positions on import.
    EXPECT_EQ(findAll<Mesh>(*r.scene)[0]->geometry->attribute("position")->data[2], 0.5f);

    // A weight of 2 also shows that weights are not clamped to 1.
    doc["nodes"][0]["weights"] = {2.0};  // the node's own weights win
    r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    EXPECT_EQ(findAll<Mesh>(*r.scene)[0]->geometry->attribute("position")->data[2], 2.0f);
}

TEST(GltfImport, ReplaceChildrenDetachesEverythingAndAddsTheImportedScene) {
    Scene root;
    auto a = std::make_shared<Group>();
    auto b = std::make_shared<Mesh>();
    // Gives the old child a child of its own, to show below that only the link to the root is cut.
    a->add(std::make_shared<Group>());
    root.add(a);
    root.add(b);
    auto imported = std::make_shared<Group>();
    replaceChildren(root, imported);
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.children()[0], imported);
    EXPECT_EQ(imported->parent(), &root);
    // Detached, not destroyed: whoever holds them may add them again.
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(a->children().size(), 1u);

    // A null replacement just empties the root.
    replaceChildren(root, nullptr);
    EXPECT_TRUE(root.children().empty());
}

TEST(GltfImport, ProgressRisesToOneAndCancelStopsAtEveryStep) {
    std::vector<double> seen;
    ImportOptions options;
    options.progress = [&](double f) { seen.push_back(f); };
    ASSERT_EQ(importGltfFile(dataDir() / "box.glb", options).status, ImportStatus::Imported);
    ASSERT_FALSE(seen.empty());
    // Reports may repeat a value but must not go back, and the last one is exactly 1.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);

    // Set before the import starts, so it must stop without doing the work. The options hold only
    // a pointer, so the flag has to outlive the import.
    std::atomic<bool> cancel{true};
    options.cancel = &cancel;
    EXPECT_EQ(importGltfFile(dataDir() / "box.glb", options).status, ImportStatus::Cancelled);

    // Raised as the file is read, as it is parsed, and as its last primitive is built.
    for (const double at : {0.2, 0.45, 0.99}) {
        SCOPED_TRACE(at);
        // The round before left the flag raised.
        cancel = false;
        // The flag goes up inside the callback, at the first report at or past the given share,
        // and stays up. The importer must therefore look at it again after reporting.
        options.progress = [&](double f) { cancel = cancel || f >= at; };
        EXPECT_EQ(importGltfFile(dataDir() / "box.glb", options).status, ImportStatus::Cancelled);
    }
}

// A vertex at no finite place is refused (ImportNoticeTest), so the box holds every vertex.
TEST(GltfImport, BoundsCoverEveryInstanceInWorldSpace) {
    json doc = quadDoc();  // the unit quad in the XY plane
    doc["nodes"][0]["translation"] = {10.0, 0.0, 0.0};
    std::vector<std::uint8_t> bin = quadBin();
    // Two instance offsets, one at the node itself and one 5 units along −Z.
    const std::vector<float> offsets = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -5.0f};
    append(bin, offsets);
    // The longer buffer keeps the quad's bytes at the front, so the existing views stay valid. The
    // offsets follow at byte 60, after 48 bytes of positions and 12 of indices, and take 2 × 12 =
    // 24 bytes.
    doc["buffers"][0] = {{"byteLength", bin.size()},
                         {"uri", dataUri("application/octet-stream", bin)}};
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 60}, {"byteLength", 24}});
    doc["accessors"].push_back(
        {{"bufferView", 2}, {"componentType", 5126}, {"count", 2}, {"type", "VEC3"}});
    // The bracket operator creates the nested objects that are not there yet; 2 is the accessor
    // just appended.
    doc["nodes"][0]["extensions"]["EXT_mesh_gpu_instancing"]["attributes"]["TRANSLATION"] = 2;
    const auto r = importJson(doc);
    ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
    ASSERT_FALSE(r.bounds.empty);
    // The quad spans 0 to 1 in x and y; the node moves x to 10 to 11, and the second instance
    // pulls the lowest z down to −5. Taking the geometry alone, or the first instance alone, would
    // miss one of these.
    EXPECT_EQ(r.bounds.min, glm::dvec3(10.0, 0.0, -5.0));
    EXPECT_EQ(r.bounds.max, glm::dvec3(11.0, 1.0, 0.0));

    json empty = quadDoc();
    // The node remains but has nothing to measure, so the bounds are marked empty instead of
    // shrinking to a point.
    empty["nodes"][0].erase("mesh");
    EXPECT_TRUE(importJson(empty).bounds.empty);
}

}  // namespace
}  // namespace ridgemere
