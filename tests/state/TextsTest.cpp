/*
 * Checks the English and Finnish text tables and the functions that read them. The first tests
 * compare the two tables as wholes: the same keys in the same order, the same placeholders, and
 * groups in a fixed order. The later ones look up single texts by language and dotted key, follow
 * the fallbacks for unknown languages and keys, and build labels from a title, a number and a
 * unit. Adding, renaming or moving a key therefore means changing both tables alike, and often the
 * expected count or group list here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/state/Texts.h"
#include "tests/state/StateTestSupport.h"

namespace ridgemere {
namespace {

TEST(Texts, BothTablesHaveTheSameKeysInTheSameOrder) {
    const auto tables = textTables();
    // Stops the test here if a table is missing, since the lines below index both.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->id(), "en");
    EXPECT_EQ(tables[1]->id(), "fi");

    const auto english = textKeys(*tables[0]);
    // Compares the keys as sequences, so a key that is present in both tables but at another
    // position fails too.
    EXPECT_EQ(english, textKeys(*tables[1]));
    // 67 keys, the name of the browse button, the file chooser's two texts, the progress
    // and failure notices of the terrain build, export and import, 27 for projects, 25 for
    // heightmaps, the wireframe's help, the chunk total, the import dialog's two filters, 13
    // reasons for a refused import (in place of one notice) and 3 texts of an imported
    // scene's way back to the terrain.
    EXPECT_EQ(english.size(), 152u);
    // A set drops repeats, so equal sizes mean that no key occurs twice.
    EXPECT_EQ(std::set<std::string_view>(english.begin(), english.end()).size(), english.size());
    // The keys without a group come first, ahead of the dotted ones.
    EXPECT_EQ(std::vector<std::string_view>(english.begin(), english.begin() + 5),
              (std::vector<std::string_view>{"_id", "_name", "true", "false", "hotkey"}));
    for (const TextTable* table : tables) {
        // Each table repeats its id and name as ordinary texts, and the two must agree.
        EXPECT_EQ(text(*table, "_id"), table->id());
        EXPECT_EQ(text(*table, "_name"), table->name());
        for (const TextEntry& entry : table->entries()) {
            EXPECT_FALSE(entry.text.empty()) << table->id() << " " << entry.key;
        }
    }
}

// A text that names a value ("{file}") names it in every language, so no language loses it.
TEST(Texts, PlaceholdersAreTheSameInBothLanguages) {
    // Collects each "{...}" with its braces. A multiset ignores the order, which a translation may
    // change, but still counts a placeholder that is used twice.
    const auto placeholders = [](std::string_view text) {
        std::multiset<std::string> found;
        for (auto open = text.find('{'); open != std::string_view::npos;
             open = text.find('{', open + 1)) {
            const auto close = text.find('}', open);
            found.insert(std::string(text.substr(open, close - open + 1)));
        }
        return found;
    };
    // Counts the English texts that have a placeholder, so that the test cannot pass by comparing
    // nothing but empty sets.
    int named = 0;
    for (const TextEntry& entry : textTable("en").entries()) {
        const auto english = placeholders(entry.text);
        named += english.empty() ? 0 : 1;
        // The result of find is dereferenced at once, which relies on both tables having the same
        // keys, as the first test checks.
        EXPECT_EQ(placeholders(*textTable("fi").find(entry.key)), english) << entry.key;
    }
    EXPECT_GT(named, 0);  // the import notices name the file
}

TEST(Texts, GroupsFollowTheirFixedOrder) {
    std::vector<std::string> groups;
    for (const auto key : textKeys(textTable("en"))) {
        // Only the part before the first dot is the group: "geometry.options.chiselEffect.rise"
        // belongs to "geometry".
        const auto dot = key.find('.');
        if (dot == std::string_view::npos) {
            continue;
        }
        const std::string group(key.substr(0, dot));
        // Compares with the last group only, so a group split by another one is listed twice and
        // fails: keys of toolbar, geometry and toolbar again would give three entries.
        if (groups.empty() || groups.back() != group) {
            groups.push_back(group);
        }
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"information", "toolbar", "geometry", "settings",
                                                "scene", "importExport", "heightmap", "saveLoad",
                                                "project", "viewport"}));
}

TEST(Texts, LookupByDottedKey) {
    struct Case {
        const char* language;
        const char* key;
        const char* text;
    };
    // Covers keys with no dot, with one and with several, letters outside ASCII, and a text whose
    // "{file}" comes back unfilled.
    const Case cases[] = {
        {"en", "toolbar.settings", "Settings"},
        {"fi", "toolbar.settings", "Asetukset"},
        {"en", "toolbar.browse", "Browse"},
        {"fi", "toolbar.browse", "Selaa"},
        {"en", "geometry.options.chiselEffect.rise", "Rise"},
        {"fi", "geometry.options.chiselEffect.flatten", "Litistä (mediaani)"},
        {"fi", "information.descriptions.vertices", "Pisteet (vertices)"},
        {"fi", "information.descriptions.triangles", "Kolmiot (triangles)"},
        {"en", "scene.fields.materialType", "Material"},
        {"en", "scene.fields.material", "Material"},
        {"fi", "scene.fields.materialType", "Materiaali"},
        {"fi", "scene.fields.material", "Materiaali"},
        {"fi", "settings.headers.interface", "Käyttöliittymä"},
        {"en", "information.descriptions.geometryGridSize",
         "Determines the size of a grid cell. Try to choose the largest acceptable value to "
         "ensure performance."},
        {"fi", "_name", "Suomi"},
        {"en", "true", "Enabled"},
        {"fi", "hotkey", "Pikanäppäin"},
        {"en", "importExport.actions.cancel", "Cancel"},
        {"fi", "importExport.actions.cancel", "Peruuta"},
        {"fi", "importExport.progress.exporting", "Viedään"},
        {"fi", "information.progress.buildingTerrain", "Rakennetaan maastoa"},
        {"en", "importExport.notices.importNoScene",
         "\u201c{file}\u201d has no scene, so there is nothing to show."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(textTable(c.language), c.key), c.text) << c.language << " " << c.key;
    }
}

TEST(Texts, UnknownLanguageAndKeyStillGiveText) {
    EXPECT_TRUE(hasTextTable("fi"));
    EXPECT_FALSE(hasTextTable("de"));
    EXPECT_FALSE(hasTextTable(""));
    // An unknown language gets the English table. Ids match by exact case, so "FI" is as unknown
    // as "de"; hasTextTable is how a caller can tell beforehand.
    EXPECT_EQ(textTable("de").id(), "en");
    EXPECT_EQ(textTable("FI").id(), "en");

    // Must exist before the lookups, because it collects only what is logged while it lives.
    testing::LogCapture log;
    // Groups are not texts, and a key is never matched by a prefix.
    for (const char* key : {"toolbar", "toolbar.settings.x", "geometry.options", "nothing"}) {
        // A missing key comes back as its own text, with one warning for each of the four lookups.
        EXPECT_EQ(text(textTable("fi"), key), key);
    }
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0], R"(warning: The "fi" texts have no key "toolbar")");
}

TEST(Texts, LanguageNamesStayInTheirOwnLanguage) {
    std::vector<std::pair<std::string_view, std::string_view>> choices;
    for (const TextTable* table : textTables()) {
        // Pairs each id with the table's own name for itself, in table order, so Finnish is listed
        // as "Suomi" and not "Finnish".
        choices.emplace_back(table->id(), table->name());
    }
    EXPECT_EQ(choices, (std::vector<std::pair<std::string_view, std::string_view>>{
                           {"en", "English"}, {"fi", "Suomi"}}));
}

TEST(Texts, LabelsCarryTheShortestNumber) {
    struct Case {
        std::string title;
        double value;
        const char* unit;
        const char* label;
    };
    // The unit follows the number without a space, and an empty unit adds nothing. The number has
    // the fewest digits that read back as the same double: 32 gets no decimals, 0.1 + 0.2 needs
    // all seventeen, 52428800 is written without an exponent, and negative zero loses its sign.
    const Case cases[] = {
        {text(textTable("en"), "geometry.fields.chiselSize"), 32, "m", "Chisel size: 32m"},
        {text(textTable("fi"), "geometry.fields.chiselSize"), 32, "m", "Taltan koko: 32m"},
        {text(textTable("en"), "settings.fields.renderScale"), 1.2, "x",
         "Resolution scaling: 1.2x"},
        {text(textTable("en"), "geometry.fields.chiselStrength"), 50, "%", "Chisel strength: 50%"},
        {text(textTable("fi"), "information.descriptions.vertices"), 16641, "",
         "Pisteet (vertices): 16641"},
        {"Triangles", 52428800, "", "Triangles: 52428800"},
        {"Sun height", 0.1 + 0.2, "m", "Sun height: 0.30000000000000004m"},
        {"Exposure", -0.0, "", "Exposure: 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composeLabel(c.title, c.value, c.unit), c.label);
    }
}

}  // namespace
}  // namespace ridgemere
