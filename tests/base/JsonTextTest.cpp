/*
 * Pins down the exact text that formatNumber and toJsonText write and the figures that
 * scanJsonShape reports for a piece of JSON. The tests compare whole strings, so any change in
 * number form, member order or indentation shows up. The shape scan is given raw text, including
 * text that is cut short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/base/JsonText.h"

namespace ridgemere {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(FormatNumber, WritesJavaScriptStyleShortestText) {
    // The pairs around 1e-6 and 1e21 mark where exponent form starts: 1e-6 and 1e20 are written
    // out, 1e-7 and 1e21 are not. Negative zero loses its sign. The float third is widened to
    // double first, so its digits show the float's rounding.
    const NumberCase cases[] = {
        {1.2, "1.2"},
        {0.25, "0.25"},
        {128, "128"},
        {-0.0, "0"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012, "123456789012"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-256, "-256"},
        {-0.7071068, "-0.7071068"},
        {static_cast<double>(1.0f / 3.0f), "0.3333333432674408"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
    }
}

TEST(FormatNumber, NonFiniteHasNoJsonForm) {
    EXPECT_EQ(formatNumber(std::nan("")), "null");
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonText, CompactKeepsMemberOrderAndNumberForm) {
    nlohmann::ordered_json j;
    // b goes in before a on purpose: ordered_json keeps insertion order, where a sorted object
    // would swap them. The double 1.0 is expected as plain 1.
    j["state"]["b"] = 1.0;
    j["state"]["a"] = 1.2;
    j["state"]["s"] = "x\"y";
    j["state"]["t"] = true;
    j["version"] = 0;
    EXPECT_EQ(toJsonText(j, JsonLayout::Compact),
              R"({"state":{"b":1,"a":1.2,"s":"x\"y","t":true},"version":0})");
}

TEST(JsonText, IndentedPutsEveryMemberAndElementOnItsOwnLine) {
    nlohmann::ordered_json j;
    j["asset"]["version"] = "2.0";
    // The explicit array and object calls settle the kind of each level, which nlohmann would
    // otherwise infer from the nested braces.
    j["nodes"] = nlohmann::ordered_json::array({nlohmann::ordered_json::object({{"mesh", 0}})});
    j["max"] = {256.0, -0.5};
    j["empty"] = nlohmann::ordered_json::object();
    j["none"] = nlohmann::ordered_json::array();
    EXPECT_EQ(toJsonText(j, JsonLayout::Indented),
              "{\n"
              "  \"asset\": {\n"
              "    \"version\": \"2.0\"\n"
              "  },\n"
              "  \"nodes\": [\n"
              "    {\n"
              "      \"mesh\": 0\n"
              "    }\n"
              "  ],\n"
              "  \"max\": [\n"
              "    256,\n"
              "    -0.5\n"
              "  ],\n"
              "  \"empty\": {},\n"
              "  \"none\": []\n"
              "}");
}

}  // namespace
}  // namespace ridgemere

namespace ridgemere {
namespace {

TEST(JsonShape, CountsNestingAndValuesOutsideStringsOnly) {
    // Depth is the deepest nesting, 0 for a bare number. The expected values equal one plus the
    // opening brackets, commas and colons outside strings: the third case has 3 + 2 + 2 + 1 = 8,
    // and an empty array gives 2.
    const struct {
        const char* text;
        int depth;
        std::uint64_t values;
    } cases[] = {
        {"1", 0, 1},
        {"[]", 1, 2},
        {R"({"a":[1,2,{"b":3}]})", 3, 8},
        {R"(["[[[{", "\"]]]"])", 1, 3},  // brackets and an escaped quote inside strings
        {R"(["\\", [[]]])", 3, 5},       // an escaped backslash ends its escape
        {"[[[[", 4, 5},                  // cut short: the shape of what is there
    };
    for (const auto& c : cases) {
        const JsonShape shape = scanJsonShape(c.text);
        EXPECT_EQ(shape.depth, c.depth) << c.text;
        EXPECT_EQ(shape.values, c.values) << c.text;
    }
}

}  // namespace
}  // namespace ridgemere
