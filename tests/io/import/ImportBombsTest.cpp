// Files built to exhaust memory or time, each refused with a notice naming its bound or loaded
// within it, and sibling files that are not what they were when checked.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <sys/stat.h>
#include <tiny_gltf.h>
#include <QBuffer>
#include <QImage>

#include "editor/io/import/ResourceAccess.h"
#include "editor/scene/Mesh.h"
#include "tests/io/import/ImportTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;
using nlohmann::json;

// Builds small documents that unfold into large work, and swaps sibling files for things that must
// not be read. The first test runs a table: each row makes its document, tightens the default
// limits where needed, imports, and then either looks for the cause in the error and in the user's
// notice, or inspects the loaded scene. Rows come in pairs around a bound, so a limit that counts
// too much fails as surely as one that counts too little. The sibling tests use real files, as the
// kind of a path is known to the file system alone.
std::vector<std::uint8_t> png2x2() {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// n textures on the one 2 x 2 image, each with one of `samplers` samplers, each the base colour
// of its own material and primitive.
json texturesOnOneImage(int n, int samplers) {
    json d = quadDoc();
    d["images"] = {{{"uri", dataUri("image/png", png2x2())}}};
    for (int s = 0; s < samplers; ++s) {
        // Samplers 0 and 2 have the same settings and differ in name only, yet the row with three
        // samplers expects three textures: sharing goes by which sampler is named, not by its
        // settings.
        d["samplers"].push_back({{"wrapS", 33071}, {"magFilter", 9728 + s % 2}, {"name", s}});
    }
    auto& primitives = d["meshes"][0]["primitives"];
    // A copy, since the next line empties the array it comes from.
    const json primitive = primitives[0];
    primitives = json::array();
    for (int i = 0; i < n; ++i) {
        // With 3 samplers, textures 0 to 3 use samplers 0, 1, 2 and 0. The count must be at least
        // 1, or the remainder divides by zero.
        d["textures"].push_back({{"source", 0}, {"sampler", i % samplers}});
        d["materials"].push_back(
            {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", i}}}}}});
        primitives.push_back(primitive);
        primitives.back()["material"] = i;
    }
    return d;
}

// count zero-filled instances (a translation accessor without a buffer view) of a mesh whose
// triangles primitive has `corners` zero-filled positions and no indices.
json instancesOfZeros(std::uint64_t count, std::uint64_t corners) {
    json d = quadDoc();
    d["accessors"][0].erase("bufferView");
    d["accessors"][0]["count"] = corners;
    // Without indices the corners are drawn in order, so the number of triangles is corners / 3
    // and follows the argument.
    d["meshes"][0]["primitives"][0].erase("indices");
    // This becomes accessor 2, which the TRANSLATION attribute below names. Having no view, it
    // costs the file a few dozen bytes whatever its count.
    d["accessors"].push_back({{"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
    d["nodes"][0]["extensions"]["EXT_mesh_gpu_instancing"]["attributes"]["TRANSLATION"] = 2;
    d["extensionsUsed"] = {"EXT_mesh_gpu_instancing"};
    return d;
}

// Tells textures apart by address, so meshes that share one add a single entry. The pointers are
// not owned and hold only while the scene lives. A mesh without a texture would add a null entry,
// and a material of another type makes the cast throw.
std::set<const Texture*> texturesOf(Object3D& scene) {
    std::set<const Texture*> textures;
    for (Mesh* mesh : findAll<Mesh>(scene)) {
        textures.insert(dynamic_cast<StandardMaterial&>(*mesh->material).map.texture.get());
    }
    return textures;
}

struct Bomb {
    const char* name;
    // A function and not a finished document, so a row's file is built when its turn comes.
    std::function<json()> file;
    std::function<void(ImportLimits&)> limits;
    const char* cause;                               // null: loads within its bound
    std::function<void(const ImportResult&)> check;  // what was loaded
};

TEST(ImportBombs, EachIsRefusedNamingItsBoundOrLoadsWithinIt) {
    // One copy of the image is 4 pixels, so three samplers fill a budget of 12 exactly and four
    // need 16. 3000 corners make 1000 triangles: 2000 instances draw 2,000,000, twice the bound,
    // and 500 draw half of it. 300,000,000 positions of 12 bytes would decode to 3.6 GB.
    const Bomb bombs[] = {
        {"64 textures with one sampler on one image share one texture",
         [] { return texturesOnOneImage(64, 1); }, [](ImportLimits& l) { l.maxImagePixels = 4; },
         nullptr, [](const ImportResult& r) { EXPECT_EQ(texturesOf(*r.scene).size(), 1u); }},
        {"each further sampler is one more copy, counted", [] { return texturesOnOneImage(64, 3); },
         [](ImportLimits& l) { l.maxImagePixels = 12; }, nullptr,
         [](const ImportResult& r) { EXPECT_EQ(texturesOf(*r.scene).size(), 3u); }},
        {"copies beyond the pixel budget", [] { return texturesOnOneImage(64, 4); },
         [](ImportLimits& l) { l.maxImagePixels = 12; }, "images of one import", nullptr},
        {"20 million instances declared in a few hundred bytes",
         [] { return instancesOfZeros(20'000'000, 3); }, [](ImportLimits&) {},
         "a scene may have at most 1000000", nullptr},
        {"instances times triangles beyond a frame's work",
         [] { return instancesOfZeros(2000, 3000); },
         [](ImportLimits& l) { l.maxDrawnPrimitives = 1'000'000; }, "draws more than 1000000",
         nullptr},
        {"instances times triangles within a frame's work",
         [] { return instancesOfZeros(500, 3000); },
         [](ImportLimits& l) { l.maxDrawnPrimitives = 1'000'000; }, nullptr,
         [](const ImportResult& r) {
             // The instances are held as matrices on one mesh, not as 500 meshes.
             EXPECT_EQ(findAll<Mesh>(*r.scene).front()->instanceMatrices.size(), 500u);
         }},
        {"zero-filled vertices beyond the decoded budget",
         [] { return instancesOfZeros(1, 300'000'000); }, [](ImportLimits&) {}, "more memory",
         nullptr},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        ImportOptions options;
        bomb.limits(options.limits);
        const auto r = importJson(bomb.file(), {}, options);
        if (bomb.cause == nullptr) {
            // Ends the test on failure, because the check that follows dereferences the scene.
            ASSERT_EQ(r.status, ImportStatus::Imported) << r.error;
            bomb.check(r);
        } else {
            EXPECT_EQ(r.status, ImportStatus::Refused);
            EXPECT_NE(r.error.find(bomb.cause), std::string::npos) << r.error;
            // The notice shown to the user must carry the cause too, not just the result's error.
            EXPECT_NE(importNotice("bomb.gltf", r).find(bomb.cause), std::string::npos);
        }
    }
}

// Returns void because ASSERT_EQ needs it. A failure leaves this function but not the calling
// test, which runs on and is still marked as failed.
void makeFifo(const std::filesystem::path& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// Opening a FIFO for reading normally blocks until a writer appears, and none does here. An import
// that opened it that way would hang rather than fail, so the kind of file has to be found out
// without waiting.
TEST(ImportSiblings, AFifoOrAFolderIsNeverReadAsAFile) {
    TempDir tmp;
    makeFifo(tmp.path() / "pipe.gltf");
    std::filesystem::create_directory(tmp.path() / "folder.gltf");
    EXPECT_NE(importGltfFile(tmp.path() / "pipe.gltf").error.find("not a regular file"),
              std::string::npos);
    EXPECT_NE(importGltfFile(tmp.path() / "folder.gltf").error.find("is a folder"),
              std::string::npos);

    makeFifo(tmp.path() / "pipe.bin");
    json doc = quadDoc();
    // The name itself obeys the folder rule, so the refusal has to come from what the path is.
    doc["buffers"][0]["uri"] = "pipe.bin";
    writeBytes(tmp.path() / "scene.gltf", toBytes(doc.dump()));
    const auto r = importGltfFile(tmp.path() / "scene.gltf");
    EXPECT_EQ(r.status, ImportStatus::Refused);
    EXPECT_NE(r.error.find("regular file"), std::string::npos) << r.error;
}

// The sibling passes the check, then something else takes its place before it is read.
TEST(ImportSiblings, ASiblingSwappedAfterItsCheckIsRefusedWithoutHanging) {
    const std::vector<std::uint8_t> bin = quadBin();
    struct Swap {
        const char* name;
        std::function<void(const std::filesystem::path&)> put;
        const char* cause;
    };
    const Swap swaps[] = {
        {"FIFO", [](const auto& p) { makeFifo(p); }, "not a regular file"},
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "is a folder"},
        {"link out of the folder",
         [](const auto& p) { std::filesystem::create_symlink("/etc/hostname", p); }, "cannot read"},
    };
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.name);
        TempDir tmp;
        // The real file must be there while ExpandFilePath checks it, or the path would come back
        // empty and there would be nothing to swap.
        writeBytes(tmp.path() / "quad.bin", bin);
        ResourceAccess access(tmp.path(), 1 << 20);
        const tinygltf::FsCallbacks cb = access.callbacks();
        // The two tinygltf callbacks are called by hand, in the loader's order of expanding and
        // then reading, to open a gap between them in which the file can be replaced.
        const std::string path =
            cb.ExpandFilePath(ResourceAccess::baseMarker() + "/quad.bin", cb.user_data);
        ASSERT_FALSE(path.empty()) << access.firstError();
        // Removed first, since a FIFO, folder or link cannot be created under a name already
        // taken.
        std::filesystem::remove(tmp.path() / "quad.bin");
        swap.put(tmp.path() / "quad.bin");
        std::vector<unsigned char> out;
        std::string error;
        EXPECT_FALSE(cb.ReadWholeFile(&out, &error, path, cb.user_data));
        // A failed read must hand over no bytes, even where the link leads to a file that could be
        // read.
        EXPECT_TRUE(out.empty());
        EXPECT_NE(error.find(swap.cause), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace ridgemere
