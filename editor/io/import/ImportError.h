#pragma once

#include <stdexcept>
#include <string>

namespace ridgemere {

// Why a file cannot be shown: thrown while reading and building, caught at the top of the
// import and turned into a refusal. The text names the object and the value at fault.
class ImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Thrown when the import's cancel flag is raised.
struct ImportCancelled {};

// Text taken from a file, made safe to put into a message or a log line: control characters
// (a line break could forge a log line) become "?", and it is cut to at most maxLength bytes.
inline std::string printable(const std::string& text, std::size_t maxLength = 120) {
    std::string out = text.substr(0, maxLength);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    if (text.size() > maxLength) {
        out += "...";
    }
    return out;
}

}  // namespace ridgemere
