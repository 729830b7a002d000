#pragma once

#include <ostream>
#include <string>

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

}  // namespace ridgemere
