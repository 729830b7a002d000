/*
 * Writes JSON values as text and sizes up JSON text before it is parsed. writeJson walks the tree
 * recursively from depth 0, passing the depth down so that each container can indent its own
 * items, and sends floating-point numbers through formatNumber. toJsonText runs the same walk into
 * a string, so both give identical text. scanJsonShape shares nothing with the walk: it makes one
 * pass over raw characters.
 */
#include "editor/base/JsonText.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace ridgemere {

std::string formatNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // Negative zero compares equal to 0.0 and ends here too; further down its minus sign would be
    // kept.
    if (value == 0.0) {
        return "0";
    }
    char buf[64];
    // Shortest round-trip digits, as d.ddde±x; then laid out by JavaScript's rules.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, end);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    if (digits.size() > 1) {
        digits.erase(1, 1);  // the decimal point
    }
    // atoi takes the sign and leading zeros of the exponent: "+03" gives 3, "-07" gives -7.
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // position of the decimal point after the first digit

    std::string out;
    // Whole number: 1500 has the digits "15", so k = 2 and n = 4, and two zeros are appended.
    if (k <= n && n <= 21) {
        out = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has k = 3 and n = 2.
        out = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        // Small fraction: 0.00015 has the digits "15" and n = -3, so three zeros follow "0.".
        out = "0." + std::string(-n, '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) {
            out += "." + digits.substr(1);
        }
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return sign + out;
}

namespace {

void writeValue(std::ostream& out, const nlohmann::ordered_json& v, JsonLayout layout, int depth);

void newline(std::ostream& out, JsonLayout layout, int depth) {
    if (layout == JsonLayout::Indented) {
        out << '\n' << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    }
}

// writeItem receives the iterator rather than the element, because an object's members need
// it.key() as well as the value.
template <typename Items, typename WriteItem>
void writeContainer(std::ostream& out, char open, char close, const Items& items, JsonLayout layout,
                    int depth, WriteItem writeItem) {
    out << open;
    if (items.empty()) {
        out << close;
        return;
    }
    bool first = true;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!first) {
            out << ',';
        }
        first = false;
        newline(out, layout, depth + 1);
        writeItem(it);
    }
    // Back at the container's own depth, so the closing bracket lines up with the line that opened
    // it.
    newline(out, layout, depth);
    out << close;
}

void writeValue(std::ostream& out, const nlohmann::ordered_json& v, JsonLayout layout, int depth) {
    using nlohmann::ordered_json;
    switch (v.type()) {
        case ordered_json::value_t::object:
            writeContainer(out, '{', '}', v, layout, depth, [&](auto it) {
                // The key goes through a JSON string of its own to be quoted and escaped.
                out << ordered_json(it.key()).dump()
                    << (layout == JsonLayout::Indented ? ": " : ":");
                writeValue(out, it.value(), layout, depth + 1);
            });
            break;
        case ordered_json::value_t::array:
            writeContainer(out, '[', ']', v, layout, depth,
                           [&](auto it) { writeValue(out, *it, layout, depth + 1); });
            break;
        case ordered_json::value_t::number_float:
            out << formatNumber(v.get<double>());
            break;
        case ordered_json::value_t::number_integer:
        case ordered_json::value_t::number_unsigned:
            // Integers stay out of formatNumber: a double would round those beyond 2^53.
            out << v.dump();
            break;
        default:
            // Strings, booleans and null: JSON's own text, UTF-8 kept as it is.
            out << v.dump();
            break;
    }
}

}  // namespace

void writeJson(std::ostream& out, const nlohmann::ordered_json& value, JsonLayout layout) {
    writeValue(out, value, layout, 0);
}

std::string toJsonText(const nlohmann::ordered_json& value, JsonLayout layout) {
    std::ostringstream out;
    writeJson(out, value, layout);
    return out.str();
}

// {"a":[1,2]} starts at 1 and gains one each for '{', ':', '[' and ',', giving 5 values (the key
// counts as one) at depth 2. An empty container still counts 2, hence an estimate.
JsonShape scanJsonShape(std::string_view text) {
    JsonShape shape{0, 1};  // separators and openings each start one more value
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++shape.values;
            shape.depth = std::max(shape.depth, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' || c == ':') {
            ++shape.values;
        }
    }
    return shape;
}

}  // namespace ridgemere
