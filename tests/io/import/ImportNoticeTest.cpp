// What the user is told about a refused file: the reason in their words and language, with the
// value that identifies what is at fault.
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "editor/io/import/ImportNotice.h"
#include "editor/state/Texts.h"
#include "tests/io/import/ImportTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;
using nlohmann::json;

// Swaps buffer 0 for an embedded one made from bin, leaving views and accessors as they were, so
// bin must keep quadBin's layout: positions first, indices from byte 48. The document is taken by
// value, which leaves the caller's own copy unchanged.
json withBin(json doc, const std::vector<std::uint8_t>& bin) {
    doc["buffers"][0] = {{"byteLength", bin.size()},
                         {"uri", dataUri("application/octet-stream", bin)}};
    return doc;
}

// Overwrites one float of the quad's buffer in place. The index counts floats from the start of
// the buffer, three to a vertex, so 0 is the x of vertex 0 and 4 is the y of vertex 1. Only 0 to
// 11 are coordinates; from 12 on the write would land in the indices.
std::vector<std::uint8_t> quadWith(std::size_t floatIndex, float value) {
    std::vector<std::uint8_t> bin = quadBin();
    std::memcpy(bin.data() + floatIndex * 4, &value, sizeof value);
    return bin;
}

// One refused document with the reason and both sentences expected for it. The document comes from
// a function, so its JSON is built when its test runs and not while the table is initialised. The
// name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct RefusalCase {
    const char* name;
    std::function<json()> doc;  // written as scene.gltf into an empty folder
    ImportReason reason;
    const char* english;
    const char* finnish;
};

const RefusalCase kCases[] = {
    {"MissingFile",
     [] {
         // Nothing but scene.gltf is written to the folder, so this name finds no file. Its space
         // has to reach the notice unchanged.
         json doc = quadDoc();
         doc["buffers"][0]["uri"] = "scene data.bin";
         return doc;
     },
     ImportReason::MissingFile,
     "\u201cscene.gltf\u201d needs the file \u201cscene data.bin\u201d, which is not in its "
     "folder.",
     "\u201dscene.gltf\u201d tarvitsee tiedoston \u201dscene data.bin\u201d, jota ei ole sen "
     "kansiossa."},
    {"OutsideFolder",
     [] {
         json doc = quadDoc();
         // No such file is created either, yet the reason expected is OutsideFolder and not
         // MissingFile: where the path leads counts before whether something is there.
         doc["buffers"][0]["uri"] = "../elsewhere.bin";
         return doc;
     },
     ImportReason::OutsideFolder,
     "\u201cscene.gltf\u201d refers to \u201c../elsewhere.bin\u201d, outside its own folder; only "
     "files beside it are read.",
     "\u201dscene.gltf\u201d viittaa oman kansionsa ulkopuolelle (\u201d../elsewhere.bin\u201d); "
     "vain sen vieressä olevat tiedostot luetaan."},
    {"FirstBadIndex",
     [] {
         // Both 9 and 7 are out of range for four vertices. The notice has to name the first of
         // them, vertex 9 at position 4 of the index list.
         return quadDoc({0, 1, 2, 0, 9, 7});
     },
     ImportReason::BadIndex,
     "In \u201cscene.gltf\u201d, mesh 0 primitive 0 uses vertex 9 at index 4, but it has only 4 "
     "vertices.",
     "Tiedostossa \u201dscene.gltf\u201d mesh 0 primitive 0 käyttää indeksin 4 kohdalla kärkeä 9, "
     "mutta kärkiä on vain 4."},
    {"ShortView",
     [] {
         json doc = quadDoc();
         // Five positions need 5 * 12 = 60 bytes and the view has 48. The buffer itself is 60
         // bytes long, so the view alone is too short and is what the notice names.
         doc["accessors"][0]["count"] = 5;  // view 0 holds four positions
         return doc;
     },
     ImportReason::ShortData,
     "In \u201cscene.gltf\u201d, buffer view 0 is shorter than the data read from it.",
     "Tiedostossa \u201dscene.gltf\u201d buffer view 0 on lyhyempi kuin siitä luettava data."},
    {"ShortBuffer",
     [] {
         json doc = quadDoc();
         // The view starts at byte 48 and would now end at 148, past the 60 bytes of the buffer.
         // The blame moves from the view to the buffer, though the six indices themselves would
         // still fit.
         doc["bufferViews"][1]["byteLength"] = 100;
         return doc;
     },
     ImportReason::ShortData,
     "In \u201cscene.gltf\u201d, buffer 0 is shorter than the data read from it.",
     "Tiedostossa \u201dscene.gltf\u201d buffer 0 on lyhyempi kuin siitä luettava data."},
    {"InfiniteCoordinate",
     [] { return withBin(quadDoc(), quadWith(4, std::numeric_limits<float>::infinity())); },
     ImportReason::NotFinite,
     "In \u201cscene.gltf\u201d, mesh 0 primitive 0 vertex 1 lies at coordinates that are not "
     "finite numbers.",
     "Tiedostossa \u201dscene.gltf\u201d mesh 0 primitive 0 vertex 1 on koordinaateissa, jotka "
     "eivät ole äärellisiä lukuja."},
    {"UndefinedCoordinate",
     [] { return withBin(quadDoc(), quadWith(0, std::numeric_limits<float>::quiet_NaN())); },
     ImportReason::NotFinite,
     "In \u201cscene.gltf\u201d, mesh 0 primitive 0 vertex 0 lies at coordinates that are not "
     "finite numbers.",
     "Tiedostossa \u201dscene.gltf\u201d mesh 0 primitive 0 vertex 0 on koordinaateissa, jotka "
     "eivät ole äärellisiä lukuja."},
    {"ScaledPastFloat",
     [] {
         json doc = quadDoc();
         // Each scale fits a float, but parent and child multiply to 1e60, beyond the float
         // maximum of about 3.4e38. The fault shows only once the transforms are combined, and the
         // notice names the child, by its name rather than its number.
         doc["nodes"] = {{{"children", {1}}, {"scale", {1e30, 1e30, 1e30}}},
                         {{"name", "far"}, {"mesh", 0}, {"scale", {1e30, 1e30, 1e30}}}};
         return doc;
     },
     ImportReason::NotFinite,
     "In \u201cscene.gltf\u201d, node \"far\" lies at coordinates that are not finite numbers.",
     "Tiedostossa \u201dscene.gltf\u201d node \"far\" on koordinaateissa, jotka eivät ole "
     "äärellisiä lukuja."},
    {"MissingMesh",
     [] {
         json doc = quadDoc();
         // The document has one mesh, so 0 is the only valid index here.
         doc["nodes"][0]["mesh"] = 5;
         return doc;
     },
     ImportReason::MissingObject,
     "\u201cscene.gltf\u201d refers to mesh 5, which it does not contain.",
     "\u201dscene.gltf\u201d viittaa kohteeseen mesh 5, jota siinä ei ole."},
    {"Version1",
     [] {
         json doc = quadDoc();
         doc["asset"]["version"] = "1.0";
         return doc;
     },
     ImportReason::Version, "\u201cscene.gltf\u201d is glTF 1.0; only glTF 2.0 can be imported.",
     "\u201dscene.gltf\u201d on glTF 1.0 -tiedosto; vain glTF 2.0 -tiedostoja voi tuoda."},
    {"NoAsset",
     [] {
         json doc = quadDoc();
         doc.erase("asset");
         return doc;
     },
     ImportReason::NotGltf, "\u201cscene.gltf\u201d is not a glTF file.",
     "\u201dscene.gltf\u201d ei ole glTF-tiedosto."},
    {"Draco",
     [] {
         json doc = quadDoc();
         // The quad's data stays uncompressed and readable, so the refusal rests on the declared
         // requirement alone.
         doc["extensionsRequired"] = {"KHR_draco_mesh_compression"};
         return doc;
     },
     ImportReason::Unsupported,
     "\u201cscene.gltf\u201d needs KHR_draco_mesh_compression, which this editor cannot read.",
     "\u201dscene.gltf\u201d vaatii laajennuksen KHR_draco_mesh_compression, jota tämä editori ei "
     "osaa lukea."},
};

// Holds no state; it only carries the parameter type for TEST_P.
class ImportRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Writes the document to a real file, imports it, and checks the status, then the reason, then
// both sentences. The status is asserted first because the problem of a result that was not
// refused has no meaning here. The importer's own error text is printed with each failure.
TEST_P(ImportRefusal, TellsWhyInTheUsersLanguageWithWhatIdentifiesIt) {
    const RefusalCase& c = GetParam();
    TempDir folder;
    const auto file = folder.path() / "scene.gltf";
    writeBytes(file, toBytes(c.doc().dump()));
    const ImportResult r = importGltfFile(file);
    ASSERT_EQ(r.status, ImportStatus::Refused) << r.error;
    EXPECT_EQ(r.problem.reason, c.reason) << r.error;
    // The same result is put into words twice: it carries the reason and its values, and the
    // language is chosen only when the notice is made.
    EXPECT_EQ(importNoticeText("en", "scene.gltf", r), c.english) << r.error;
    EXPECT_EQ(importNoticeText("fi", "scene.gltf", r), c.finnish) << r.error;
}

// Names each test after its case instead of its number, so a failure reads as Cases/ImportRefusal
// with the suffix ShortView, for example.
INSTANTIATE_TEST_SUITE_P(Cases, ImportRefusal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks the enum by number from 0 up to and including OutOfMemory. A reason placed after
// OutOfMemory would not be visited, so new ones belong before it.
TEST(ImportNotice, EveryReasonHasASentenceInEveryLanguage) {
    for (int r = 0; r <= static_cast<int>(ImportReason::OutOfMemory); ++r) {
        const std::string_view key = refusalTextKey(static_cast<ImportReason>(r));
        for (const TextTable* table : textTables()) {
            SCOPED_TRACE(std::string(table->id()) + " " + std::string(key));
            const std::string_view* sentence = table->find(key);
            // This has to be an ASSERT, since the next line dereferences the pointer. The trace
            // above names the language and key that lack a sentence.
            ASSERT_NE(sentence, nullptr);
            EXPECT_NE(sentence->find("{file}"), std::string_view::npos);
        }
    }
}

// Inserted text must not be searched for placeholders again. Replacing {file} and then {name} over
// the whole sentence would turn the file name "{name}.gltf" into "{file}.bin.gltf"; the notice
// must show both values as given.
TEST(ImportNotice, AValueThatLooksLikeAPlaceholderStaysAsItIs) {
    ImportResult r;
    r.status = ImportStatus::Refused;
    r.problem = {ImportReason::MissingFile, {{"name", "{file}.bin"}}};
    EXPECT_EQ(importNoticeText("en", "{name}.gltf", r),
              "\u201c{name}.gltf\u201d needs the file \u201c{file}.bin\u201d, which is not in its "
              "folder.");
}

// Covers two statuses other than Refused: a path that was never written gives Unreadable and its
// own sentence, while an Imported result gives an empty text, as there is nothing to tell.
TEST(ImportNotice, AFileThatCannotBeReadAndOneWithoutASceneSaySo) {
    TempDir folder;
    ImportResult unreadable = importGltfFile(folder.path() / "gone.gltf");
    ASSERT_EQ(unreadable.status, ImportStatus::Unreadable);
    EXPECT_EQ(importNoticeText("fi", "gone.gltf", unreadable),
              "Tiedostoa \u201dgone.gltf\u201d ei voitu lukea.");
    ImportResult shown;
    shown.status = ImportStatus::Imported;
    EXPECT_EQ(importNoticeText("en", "a.glb", shown), "");
}

}  // namespace
}  // namespace ridgemere
