#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ridgemere {

// Why a file was refused, as the user is told it: one reason, and the values that identify what
// is at fault, by the names its sentence uses ({name}, {object}, {index}, ...).
enum class ImportReason {
    Damaged,        // anything not named below
    NotGltf,        // no glTF JSON at all
    Version,        // {version}: not glTF 2.0
    MissingFile,    // {name}: a file it refers to is not beside it
    OutsideFolder,  // {name}: a reference that leaves its folder
    MissingObject,  // {object}: a reference to something the file does not hold
    BadIndex,       // {object} {index} {value} {count}: the first vertex index past the vertices
    ShortData,      // {object}: the buffer or view that ends before what is read from it
    Unsupported,    // {feature}: something this reader cannot decode
    TooLarge,       // beyond one of the import's limits
    BadImage,       // {object}: an image that cannot be decoded
    NotFinite,      // {object}: coordinates that are infinite or not numbers
    OutOfMemory,
};

struct ImportProblem {
    ImportReason reason = ImportReason::Damaged;
    std::vector<std::pair<std::string, std::string>> details;
};

// Why a file cannot be shown: thrown while reading and building, caught at the top of the
// import and turned into a refusal. The text names the object and the value at fault (for the
// log); the problem says the same for the user's notice.
class ImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ImportError(ImportProblem problem, const std::string& text)
        : std::runtime_error(text), problem_(std::move(problem)) {}

    const ImportProblem& problem() const { return problem_; }

  private:
    ImportProblem problem_;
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
