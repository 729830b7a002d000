/*
 * Follows the persisted records through their life: defaults at the first start, reading and
 * correcting stored text, writing on each set, and surviving a restart. Most tests seed a record
 * as raw text, call start(), and compare the text in the file, the state in memory and the logged
 * lines. Texts are compared exactly, so field order, extras and number format are part of what is
 * checked. Tests with a table of cases delete the storage folder between cases, so that no record
 * leaks from one to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "editor/base/JsonText.h"
#include "editor/document/EditorStores.h"
#include "tests/state/StorageFixture.h"

namespace ridgemere {
namespace {

using testing::defaultBrush;
using testing::defaultScene;
using testing::defaultSculpting;
using testing::defaultSettings;
using testing::LogCapture;
using testing::StorageFixture;
using testing::withSetting;

TEST_F(StorageFixture, FirstStartWritesTheDefaultRecordsInOrder) {
    LogCapture log;
    start();
    // Read back over a separate connection, so the records have reached the file by the time the
    // stores exist.
    EXPECT_EQ(stored("settings"), defaultSettings);
    EXPECT_EQ(stored("sculpting"), defaultSculpting);
    EXPECT_EQ(stored("scene"), defaultScene);
    EXPECT_EQ(stored("brush"), defaultBrush);
    // The order matters to later starts as well: the sculpting record is checked against the
    // terrain in the settings. The panel and the scene graph are missing from the list because
    // they are not persisted.
    EXPECT_EQ(recorder->writes,
              (std::vector<std::string>{"settings", "sculpting", "scene", "brush"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});

    // The two stores that are not persisted begin with fixed values: the Geometry panel and a
    // scene that exists but has no children.
    EXPECT_EQ(stores->panel.state().panel, PanelId::Geometry);
    ASSERT_NE(stores->sceneGraph.state().scene, nullptr);
    EXPECT_TRUE(stores->sceneGraph.state().scene->children().empty());
}

// One stored text and what a start turns it into. The record and the log are compared in full, so
// an unexpected extra warning fails the case just as a missing one does.
struct RehydrationCase {
    const char* name;
    const char* key;
    std::string storedText;
    std::string expectedRecord;            // written back at once
    std::vector<std::string> expectedLog;  // every line, in order
};

// Stored records as the user's file may hold them, and what the start makes of them.
TEST_F(StorageFixture, RehydrationMergesCorrectsAndWritesBack) {
    // The image path of the default scene record; the warnings about an unusable image name it as
    // the replacement.
    const std::string rust = "/assets/6D3B1C_895638_502A0D_844C31-512px-CK0wnw5p.png";
    // Another image the editor offers, so it has to survive the start unchanged.
    const std::string ivory = "/assets/8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png";
    // Fields are judged one by one, in field order: a wrong type or an unknown name gives the
    // default, while a number out of range moves to the nearest limit, so renderScale 7 becomes 2.
    // Size and grid are then judged as a pair and fall back together. For instance, grid "8" is
    // text and becomes 4; 30720 with 4 is not offered, so the result is 512 and 4, with two
    // warnings. Unknown members are kept and move behind the known fields.
    const RehydrationCase cases[] = {
        {"stored values are taken",
         "settings",
         withSetting(R"("language":"en","renderScale":1)", R"("language":"fi","renderScale":0.5)"),
         withSetting(R"("language":"en","renderScale":1)", R"("language":"fi","renderScale":0.5)"),
         {}},
        {"another version gives the defaults",
         "settings",
         R"({"state":{"language":"fi","sunHeight":300},"version":1})",
         defaultSettings,
         {"error: State loaded from storage couldn't be migrated since no migrate function was "
          "provided"}},
        {"a missing field lands in its place",
         "settings",
         R"({"state":{"language":"en","renderScale":1,"toneMappingExposure":1.2,"skybox":true,)"
         R"("sunIntensity":1,"sunHeight":128,"ctrlToApply":false,"flatShading":true,)"
         R"("geometrySize":512,"geometryGridSize":4},"version":0})",
         withSetting(R"("flatShading":false)", R"("flatShading":true)"),
         {}},
        {"members are written in field order",
         "sculpting",
         R"({"version":0,"state":{"zAxis":false,"chiselSize":64,"chiselEffect":"lower"}})",
         R"({"state":{"chiselEffect":"lower","chiselSize":64,"chiselHardness":0.25,)"
         R"("chiselStrength":0.5,"xAxis":false,"yAxis":false,"zAxis":false},"version":0})",
         {}},
        {"an extra member is kept after the fields",
         "sculpting",
         R"({"state":{"brushShape":"cube","chiselSize":40,"notes":{"a":[1,2.5]}},"version":0})",
         R"({"state":{"chiselEffect":"rise","chiselSize":40,"chiselHardness":0.25,)"
         R"("chiselStrength":0.5,"xAxis":false,"yAxis":false,"zAxis":true,)"
         R"("brushShape":"cube","notes":{"a":[1,2.5]}},"version":0})",
         {}},
        {"a record without state gives the defaults",
         "scene",
         R"({"version":0})",
         defaultScene,
         {}},
        {"a record that is no object gives the defaults", "scene", R"([1,2,3])", defaultScene, {}},
        {"a state that is no object gives the defaults",
         "scene",
         R"({"state":"matcap","version":0})",
         defaultScene,
         {R"(warning: Stored "scene" record has the state "matcap", which is not an object; )"
          "using the defaults"}},
        {"a matcap path is taken",
         "scene",
         R"({"state":{"materialType":"matcap","geometryMaterialImage":")" + ivory +
             R"("},"version":0})",
         R"({"state":{"materialType":"matcap","geometryMaterialImage":")" + ivory +
             R"("},"version":0})",
         {}},

        // Values the editor cannot use fall back to the field's default; extras stay.
        {"a language without texts",
         "settings",
         withSetting(R"("language":"en")", R"("language":"de","theme":"dark")"),
         withSetting(R"("geometryGridSize":4})", R"("geometryGridSize":4,"theme":"dark"})"),
         {R"(warning: Stored "settings" field "language" has the value "de", which the editor )"
          R"(does not offer; using "en" instead)"}},
        {"values of the wrong type",
         "settings",
         withSetting(R"("renderScale":1,"toneMappingExposure":1.2,"skybox":true)",
                     R"("renderScale":"fast","toneMappingExposure":null,"skybox":1)"),
         defaultSettings,
         {R"(warning: Stored "settings" field "renderScale" has the value "fast", which is not )"
          R"(a finite number; using 1 instead)",
          R"(warning: Stored "settings" field "toneMappingExposure" has the value null, which )"
          R"(is not a finite number; using 1.2 instead)",
          R"(warning: Stored "settings" field "skybox" has the value 1, which is not a )"
          R"(boolean; using true instead)"}},
        {"numbers outside their control are clamped",
         "settings",
         withSetting(R"("renderScale":1,"toneMappingExposure":1.2,"skybox":true,)"
                     R"("sunIntensity":1,"sunHeight":128)",
                     R"("renderScale":7,"toneMappingExposure":0,"skybox":true,)"
                     R"("sunIntensity":-1e-7,"sunHeight":1e21)"),
         withSetting(R"("renderScale":1,"toneMappingExposure":1.2,"skybox":true,)"
                     R"("sunIntensity":1,"sunHeight":128)",
                     R"("renderScale":2,"toneMappingExposure":0.1,"skybox":true,)"
                     R"("sunIntensity":0,"sunHeight":384)"),
         {R"(warning: Stored "settings" field "renderScale" has the value 7, outside 0.25 to )"
          R"(2; using 2 instead)",
          R"(warning: Stored "settings" field "toneMappingExposure" has the value 0, outside )"
          R"(0.1 to 2; using 0.1 instead)",
          R"(warning: Stored "settings" field "sunIntensity" has the value -1e-7, outside 0 to )"
          R"(4; using 0 instead)",
          R"(warning: Stored "settings" field "sunHeight" has the value 1e+21, outside 0 to )"
          R"(384; using 384 instead)"}},
        {"a size outside the list",
         "settings",
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":600,"geometryGridSize":8)"),
         defaultSettings,
         {R"(warning: Stored "settings" fields "geometrySize" and "geometryGridSize" have the )"
          R"(values 600 and 8, a terrain the editor does not offer; using 512 and 4 instead)"}},
        {"a grid size outside the list",
         "settings",
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":1024,"geometryGridSize":3)"),
         defaultSettings,
         {R"(warning: Stored "settings" fields "geometrySize" and "geometryGridSize" have the )"
          R"(values 1024 and 3, a terrain the editor does not offer; using 512 and 4 instead)"}},
        {"a pair beyond the cell limit",
         "settings",
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":20480,"geometryGridSize":2)"),
         defaultSettings,
         {R"(warning: Stored "settings" fields "geometrySize" and "geometryGridSize" have the )"
          R"(values 20480 and 2, a terrain the editor does not offer; using 512 and 4 instead)"}},
        {"the size no grid admits",
         "settings",
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":204800,"geometryGridSize":32)"),
         defaultSettings,
         {R"(warning: Stored "settings" fields "geometrySize" and "geometryGridSize" have the )"
          R"(values 204800 and 32, a terrain the editor does not offer; using 512 and 4 )"
          R"(instead)"}},
        {"a wrong grid type drags an allowed size along",
         "settings",
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":30720,"geometryGridSize":"8")"),
         defaultSettings,
         {R"(warning: Stored "settings" field "geometryGridSize" has the value "8", which is )"
          R"(not a finite number; using 4 instead)",
          R"(warning: Stored "settings" fields "geometrySize" and "geometryGridSize" have the )"
          R"(values 30720 and 4, a terrain the editor does not offer; using 512 and 4 )"
          R"(instead)"}},
        {"the largest allowed pair is kept",
         "settings",
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":5120,"geometryGridSize":1)"),
         withSetting(R"("geometrySize":512,"geometryGridSize":4)",
                     R"("geometrySize":5120,"geometryGridSize":1)"),
         {}},
        {"chisel effects that cannot be chosen and chisel ranges",
         "sculpting",
         R"({"state":{"chiselEffect":"carve","chiselSize":5000,"chiselHardness":0,)"
         R"("chiselStrength":1,"xAxis":"yes","mode":7},"version":0})",
         R"({"state":{"chiselEffect":"rise","chiselSize":256,"chiselHardness":0.1,)"
         R"("chiselStrength":1,"xAxis":false,"yAxis":false,"zAxis":true,"mode":7},"version":0})",
         {R"(warning: Stored "sculpting" field "chiselEffect" has the value "carve", which )"
          R"(the editor does not offer; using "rise" instead)",
          R"(warning: Stored "sculpting" field "chiselSize" has the value 5000, outside 1 to )"
          R"(256; using 256 instead)",
          R"(warning: Stored "sculpting" field "chiselHardness" has the value 0, outside 0.1 )"
          R"(to 1; using 0.1 instead)",
          R"(warning: Stored "sculpting" field "xAxis" has the value "yes", which is not a )"
          R"(boolean; using false instead)"}},
        {"names stored as other types",
         "scene",
         R"({"state":{"materialType":1,"geometryMaterialImage":null},"version":0})",
         defaultScene,
         {R"(warning: Stored "scene" field "materialType" has the value 1, which is not a )"
          R"(string; using "environment" instead)",
          R"(warning: Stored "scene" field "geometryMaterialImage" has the value null, which is )"
          R"(not a string; using ")" +
              rust + R"(" instead)"}},
        {"a material type and an image outside their values",
         "scene",
         R"({"state":{"materialType":"pbr","geometryMaterialImage":"../../etc/passwd"},)"
         R"("version":0})",
         defaultScene,
         {R"(warning: Stored "scene" field "materialType" has the value "pbr", which the )"
          R"(editor does not offer; using "environment" instead)",
          R"(warning: Stored "scene" field "geometryMaterialImage" has the value )"
          R"("../../etc/passwd", which the editor does not offer; using ")" +
              rust + R"(" instead)"}},
    };
    // Each case starts twice: once on the seeded text, to see the correction, and once on the
    // corrected record, to see that nothing is left to correct.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stores go before their file does. The storage of the previous case is closed later,
        // when start() resets it.
        stores.reset();
        // Removes the whole folder, not just the database file, so that files SQLite may have put
        // beside it go too.
        std::filesystem::remove_all(folder.path() / "ridgemere");
        store(c.key, c.storedText);
        // Made after seeding and before the start, so it holds the lines of this start alone.
        LogCapture log;
        start();
        EXPECT_EQ(stored(c.key), c.expectedRecord);
        // Compared as a whole list, so the order of the warnings counts: single fields first, then
        // the terrain pair.
        EXPECT_EQ(log.lines(), c.expectedLog);
        // The corrected record is what the store holds, and it reads back without complaint.
        LogCapture again;
        // Opens the same file again without seeding, as the next run of the editor would.
        start();
        EXPECT_EQ(stored(c.key), c.expectedRecord);
        EXPECT_EQ(again.lines(), std::vector<std::string>{});
    }
}

TEST_F(StorageFixture, CorrectedValuesAreInForceInMemory) {
    // Values chosen to be corrected in different ways: "sv" is not offered and gives the default
    // "en", and renderScale 0.1 is raised to its lower limit 0.25.
    store("settings", withSetting(R"("language":"en","renderScale":1)",
                                  R"("language":"sv","renderScale":0.1)"));
    // An unknown effect falls back to "rise", and 0.5 is raised to the smallest chisel size, 1.
    store("sculpting", R"({"state":{"chiselEffect":"carve","chiselSize":0.5},"version":0})");
    LogCapture log;
    start();
    // Looks at the state instead of the file: a correction applied only to the written text would
    // leave the running editor with the bad value.
    EXPECT_EQ(stores->settings.state().language, "en");
    EXPECT_EQ(stores->settings.state().renderScale, 0.25);
    EXPECT_EQ(stores->sculpting.state().chiselEffect, ChiselEffect::Rise);
    EXPECT_EQ(stores->sculpting.state().chiselSize, 1);
}

// Each stored name reads as its own value and is written back as the same name.
TEST_F(StorageFixture, StoredNamesMapToTheirOwnValuesBothWays) {
    struct Case {
        const char* key;
        const char* member;  // as stored, e.g. "chiselEffect":"ramp"
        // Takes the stores as an argument because start() creates new ones for each case; a
        // captured reference would point at old ones.
        std::function<bool(const Stores&)> holds;
    };
    const auto effect = [](ChiselEffect e) {
        // The value is captured by copy, since the returned function is called long after this one
        // has ended.
        return [e](const Stores& s) { return s.sculpting.state().chiselEffect == e; };
    };
    const auto material = [](MaterialType m) {
        return [m](const Stores& s) { return s.scene.state().materialType == m; };
    };
    const Case cases[] = {
        {"sculpting", R"("chiselEffect":"rise")", effect(ChiselEffect::Rise)},
        {"sculpting", R"("chiselEffect":"lower")", effect(ChiselEffect::Lower)},
        {"sculpting", R"("chiselEffect":"ramp")", effect(ChiselEffect::Ramp)},
        {"sculpting", R"("chiselEffect":"smoothen")", effect(ChiselEffect::Smoothen)},
        {"sculpting", R"("chiselEffect":"flatten")", effect(ChiselEffect::Flatten)},
        {"scene", R"("materialType":"environment")", material(MaterialType::Environment)},
        {"scene", R"("materialType":"matcap")", material(MaterialType::Matcap)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        stores.reset();
        std::filesystem::remove_all(folder.path() / "ridgemere");
        // The record holds this one member, so the other fields come from the defaults without a
        // warning.
        store(c.key, std::string(R"({"state":{)") + c.member + R"(},"version":0})");
        LogCapture log;
        start();
        EXPECT_TRUE(c.holds(*stores));
        // The file is searched after the start has written it back, which checks the way from
        // value to name. The check above covers the way from name to value.
        EXPECT_NE(stored(c.key)->find(c.member), std::string::npos) << *stored(c.key);
        EXPECT_EQ(log.lines(), std::vector<std::string>{});
    }
}

// The chisel can be no larger than the Geometry panel's slider offers on the stored terrain,
// whose record is read first.
TEST_F(StorageFixture, StoredChiselSizeIsClampedToTheSliderOfTheStoredTerrain) {
    struct Case {
        // Replaces the default pair in the settings text, so it has to contain both members in
        // that order.
        const char* terrain;  // geometrySize and geometryGridSize as stored
        double storedChisel;
        double chisel;
    };
    // The upper limit follows the terrain: 2000 is cut to 256 on a terrain of 512 with grid 4, yet
    // kept at 5120 with grid 1. A value right at the limit, such as 256, passes without a warning.
    // The lower limit is 1 in the case that tests it, so 0.5 becomes 1. In the last case the
    // terrain itself is replaced first, and 2000 is then measured against 512 and not against
    // 20480.
    const Case cases[] = {
        {R"("geometrySize":512,"geometryGridSize":4)", 2000, 256},
        {R"("geometrySize":512,"geometryGridSize":4)", 256, 256},
        {R"("geometrySize":64,"geometryGridSize":1)", 40, 32},
        {R"("geometrySize":5120,"geometryGridSize":1)", 2000, 2000},
        {R"("geometrySize":10240,"geometryGridSize":2)", 3000, 2560},
        {R"("geometrySize":5120,"geometryGridSize":1)", 0.5, 1},
        // A terrain the editor does not offer falls back to 512 m first.
        {R"("geometrySize":20480,"geometryGridSize":2)", 2000, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terrain) + " " + std::to_string(c.storedChisel));
        stores.reset();
        std::filesystem::remove_all(folder.path() / "ridgemere");
        // Both records are seeded before the start, since the limit for the chisel comes from the
        // settings record.
        store("settings", withSetting(R"("geometrySize":512,"geometryGridSize":4)", c.terrain));
        // The number is formatted with the editor's own function, not std::to_string, which would
        // write 0.5 as 0.500000.
        store("sculpting",
              R"({"state":{"chiselSize":)" + formatNumber(c.storedChisel) + R"(},"version":0})");
        LogCapture log;
        start();
        EXPECT_EQ(stores->sculpting.state().chiselSize, c.chisel);
        // The comma ends the number, so that a search for 256 cannot match 2560.
        EXPECT_NE(stored("sculpting")->find(R"("chiselSize":)" + formatNumber(c.chisel) + ","),
                  std::string::npos);
        const bool clamped = c.chisel != c.storedChisel;
        // Searches for the chisel warning instead of counting lines, because the case with the
        // refused terrain logs a warning about the terrain as well.
        EXPECT_EQ(log.joined().find(R"(field "chiselSize")") != std::string::npos, clamped)
            << log.joined();
    }
}

// Texts that are not JSON, or that are too big or too deep to parse safely.
TEST_F(StorageFixture, InvalidRecordStaysUntilTheFirstSet) {
    // One unusable text and the reason the warning has to give, so that a text refused for the
    // wrong reason fails too.
    struct Case {
        const char* name;
        std::string text;
        const char* why;  // part of the warning
    };
    // Well-formed JSON whose brackets balance. The 40 arrays sit inside two objects, which makes
    // 42 levels, past the limit of 32, in a member the editor does not even know.
    const std::string deepExtra =
        R"({"state":{"deep":)" + std::string(40, '[') + std::string(40, ']') + "},\"version\":0}";
    // The cases separate the limits from one another. The padded text is over 1048576 bytes
    // because the wrapping comes on top of 1024 * 1024 characters. The 400000 brackets stay below
    // that size, so it is their depth that is refused. 1e999 is correct JSON grammar but larger
    // than a double can hold.
    const Case cases[] = {
        {"plain text", "not json at all", "parse error"},
        {"cut short", R"({"state":{"language":"fi")", "parse error"},
        {"two documents", R"({"state":{}}{"state":{}})", "parse error"},
        {"a number too large for a double",
         withSetting(R"("sunHeight":128)", R"("sunHeight":1e999)"), "number overflow"},
        {"empty", "", "parse error"},
        {"larger than 1 MiB", R"({"state":{"pad":")" + std::string(1024 * 1024, 'x') + R"("}})",
         "larger than 1048576 bytes"},
        {"nested too deep", std::string(200000, '[') + std::string(200000, ']'),
         "nested deeper than 32 levels"},
        {"an extra nested too deep", deepExtra, "nested deeper than 32 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stores.reset();
        std::filesystem::remove_all(folder.path() / "ridgemere");
        store("settings", c.text);
        LogCapture log;
        start();

        // The start leaves the text as it was, so a user could still rescue something from it.
        EXPECT_EQ(stored("settings"), c.text);
        // Nothing is salvaged from the text: in memory the settings are the plain defaults, even
        // for the case that was cut short after "fi".
        EXPECT_EQ(recordText(stores->settings.state()), defaultSettings);
        // The other three records are still written with their defaults; one bad record does not
        // hold up the rest.
        EXPECT_EQ(recorder->writes, (std::vector<std::string>{"sculpting", "scene", "brush"}));
        // Stops the test here on a mismatch, since the checks below index the first line.
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // line.
        EXPECT_EQ(
            log.lines()[0].rfind(R"(warning: Stored "settings" record is not valid JSON ()", 0), 0u)
            << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.why), std::string::npos) << log.lines()[0];

        // The first set ends the protection: the whole record is written from memory, and the
        // unusable text is replaced by the defaults plus this change.
        stores->settings.set(&SettingsState::wireframe, true);
        EXPECT_EQ(stored("settings"), withSetting(R"("wireframe":false)", R"("wireframe":true)"));
    }
}

TEST_F(StorageFixture, ChoosingFinnishRewritesTheWholeRecord) {
    start();
    stores->settings.set(&SettingsState::language, "fi");
    // The set changes one field, yet the full record is expected, since a set stores the whole
    // record and not just the changed member.
    EXPECT_EQ(stored("settings"), withSetting(R"("language":"en")", R"("language":"fi")"));
}

TEST_F(StorageFixture, ExtraMemberIsWrittenBackOnEverySet) {
    // Most fields are missing here and are filled in from the defaults; "legacy" is no field of
    // the editor.
    store("sculpting", R"({"state":{"zAxis":false,"legacy":true},"version":0})");
    start();
    stores->sculpting.set(&SculptingState::chiselHardness, 0.75);
    // The extra member comes after the known fields, and the stored zAxis false stays in force
    // next to the new hardness.
    EXPECT_EQ(stored("sculpting"),
              R"({"state":{"chiselEffect":"rise","chiselSize":32,"chiselHardness":0.75,)"
              R"("chiselStrength":0.5,"xAxis":false,"yAxis":false,"zAxis":false,"legacy":true},)"
              R"("version":0})");
    // The nested braces make a JSON object with one member, not an array. The extras hold just
    // what is no field: zAxis was in the same text but is not among them.
    EXPECT_EQ(stores->sculpting.state().extras, nlohmann::ordered_json({{"legacy", true}}));
}

TEST_F(StorageFixture, EverySetWritesEvenWithAnUnchangedValue) {
    start();
    int told = 0;
    const auto subscription =
        stores->settings.subscribe([&](const SettingsState&, const SettingsState&) { ++told; });
    // Forgets the default records written by start(), so that the three sets below are the whole
    // list.
    recorder->writes.clear();

    stores->settings.set(&SettingsState::geometrySize, 512);
    stores->settings.set(&SettingsState::geometrySize, 512);
    stores->scene.set(&SceneState::materialType, MaterialType::Environment);

    // Two calls for three sets, because the subscription belongs to the settings and the last set
    // is on the scene.
    EXPECT_EQ(told, 2);
    // No set is skipped or merged although each repeats the value already held, so the list
    // matches the calls one for one.
    EXPECT_EQ(recorder->writes, (std::vector<std::string>{"settings", "settings", "scene"}));
    EXPECT_EQ(stored("settings"), defaultSettings);
}

TEST_F(StorageFixture, NewTerrainSizeWritesChiselSizeBeforeTerrainSize) {
    start();
    recorder->writes.clear();
    // A subscriber of the settings sees the sculpting record already stored.
    std::optional<std::string> sculptingSeenBySettings;
    // Runs in the middle of the settings' set and reads the file over its own connection, so it
    // sees what is on disk at that moment, not what is in memory.
    const auto subscription =
        stores->settings.subscribe([&](const SettingsState&, const SettingsState&) {
            sculptingSeenBySettings = stored("sculpting");
        });

    stores->sculpting.set(&SculptingState::chiselSize, 51);
    stores->settings.set(&SettingsState::geometrySize, 5120);

    // The order comes from the two calls above: a set stores its record before it returns, so the
    // chisel is in the file before the terrain is touched.
    EXPECT_EQ(recorder->writes, (std::vector<std::string>{"sculpting", "settings"}));
    // Checked before the dereference: it is empty if the subscriber was never called.
    ASSERT_TRUE(sculptingSeenBySettings);
    EXPECT_NE(sculptingSeenBySettings->find(R"("chiselSize":51,)"), std::string::npos);
    EXPECT_EQ(stored("settings"), withSetting(R"("geometrySize":512)", R"("geometrySize":5120)"));
}

TEST_F(StorageFixture, RestartKeepsEveryPersistedValueAndResetsTheTransientOnes) {
    start();
    // Refers to the current stores only. The start() below destroys them, so this name must not be
    // used after it.
    auto& s = *stores;
    s.settings.set(&SettingsState::language, "fi");
    s.settings.set(&SettingsState::renderScale, 0.75);
    // The sum is 0.30000000000000004 and not 0.3, so it survives only if numbers are written with
    // enough digits to read back the same double.
    s.settings.set(&SettingsState::toneMappingExposure, 0.1 + 0.2);
    s.settings.set(&SettingsState::skybox, false);
    s.settings.set(&SettingsState::sunIntensity, 2.5);
    s.settings.set(&SettingsState::sunHeight, 300);
    s.settings.set(&SettingsState::ctrlToApply, true);
    s.settings.set(&SettingsState::flatShading, true);
    s.settings.set(&SettingsState::wireframe, true);
    // The grid is set before the size, so the pair goes from 512 with 8 to 30720 with 8. With the
    // default grid of 4, a terrain of 30720 would be refused at the next start.
    s.settings.set(&SettingsState::geometryGridSize, 8);
    s.settings.set(&SettingsState::geometrySize, 30720);
    s.sculpting.set(&SculptingState::chiselEffect, ChiselEffect::Ramp);
    s.sculpting.set(&SculptingState::chiselSize, 128);
    s.sculpting.set(&SculptingState::chiselHardness, 1);
    s.sculpting.set(&SculptingState::chiselStrength, 0.1);
    s.sculpting.set(&SculptingState::xAxis, true);
    s.sculpting.set(&SculptingState::yAxis, true);
    s.sculpting.set(&SculptingState::zAxis, false);
    s.scene.set(&SceneState::materialType, MaterialType::Matcap);
    s.scene.set(&SceneState::geometryMaterialImage,
                "/assets/8A6565_2E214D_D48A5F_ADA59C-BXMtZ2rJ.png");
    s.brush.set(&BrushState::softEdge, true);
    // Moved away from the Geometry panel so that the reset after the restart can be seen.
    s.panel.set(&PanelState::panel, PanelId::Settings);
    // Taken as text now, because the stores they come from are gone after the restart. Comparing
    // whole records also covers fields that are not checked one by one below.
    const auto settingsBefore = recordText(s.settings.state());
    const auto sculptingBefore = recordText(s.sculpting.state());
    const auto sceneBefore = recordText(s.scene.state());

    LogCapture log;
    // Acts as the restart: the storage is closed and reopened, and new stores read the file.
    start();
    EXPECT_EQ(recordText(stores->settings.state()), settingsBefore);
    EXPECT_EQ(recordText(stores->sculpting.state()), sculptingBefore);
    EXPECT_EQ(recordText(stores->scene.state()), sceneBefore);
    EXPECT_TRUE(stores->brush.state().softEdge);
    EXPECT_EQ(stored("brush"), R"({"state":{"softEdge":true},"version":0})");
    // An exact comparison on purpose: a value rounded on its way through the text would differ.
    EXPECT_EQ(stores->settings.state().toneMappingExposure, 0.1 + 0.2);
    // The panel was left on Settings but is not persisted, so it is back at its first value.
    EXPECT_EQ(stores->panel.state().panel, PanelId::Geometry);
    // The values set above are all ones the editor offers, so reading them back needs no
    // correction and logs nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// ---- Storage that cannot be used ----

}  // namespace
}  // namespace ridgemere
