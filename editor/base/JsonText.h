#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ridgemere {

// Shortest text that reads back as the same double, written the way JavaScript prints
// numbers: "128", "1.2", "-0" as "0", "1e-7", "1e+21". Non-finite values have no JSON form
// and are written as "null".
std::string formatNumber(double value);

enum class JsonLayout {
    Compact,   // no whitespace at all
    Indented,  // two spaces per level, one member or element per line, no trailing line break
};

void writeJson(std::ostream& out, const nlohmann::ordered_json& value, JsonLayout layout);
std::string toJsonText(const nlohmann::ordered_json& value, JsonLayout layout);

// What parsing a JSON text would cost, counted without parsing it: how deep it nests (parsers
// walk nesting recursively) and about how many values it holds (each costs a parser far more
// memory than its text). Text that is no JSON gives a shape all the same.
struct JsonShape {
    int depth = 0;
    std::uint64_t values = 0;
};
JsonShape scanJsonShape(std::string_view text);

}  // namespace ridgemere
