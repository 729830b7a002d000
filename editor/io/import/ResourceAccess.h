#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/io/import/ImportError.h"

namespace tinygltf {
struct FsCallbacks;
}

namespace ridgemere {

// Decodes a "data:" URI (base64, or percent-encoded text); nullopt when it is not a
// well-formed one.
std::optional<std::vector<std::uint8_t>> decodeDataUri(const std::string& uri);

// The URI that stands for the n-th decoded data URI in the JSON handed to the parser. It holds
// a control character, which no URI of a file may (such URIs are refused before parsing).
std::string embeddedToken(std::size_t n);

// Percent-decoding as the glTF parser applies it to URIs before it asks for a file
// (it also reads "+" as a space).
std::string decodeUriLikeParser(const std::string& uri);

// The file that a relative URI (already percent-decoded) names inside folder. Throws ImportError
// when the URI is absolute, names a scheme or a drive (http:, file:, C:), leaves the folder
// through "..", or through a link, or when the file does not exist.
std::filesystem::path resolveInsideFolder(const std::filesystem::path& folder,
                                          const std::string& uri);

// Everything the parser reads beyond the JSON goes through here: the data URIs decoded before
// parsing (by their tokens), and files in the imported file's own folder, within a byte budget.
class ResourceAccess {
  public:
    ResourceAccess(std::filesystem::path folder, std::uint64_t budgetBytes,
                   std::vector<std::vector<std::uint8_t>> embedded = {});

    // The base folder to hand the parser: a marker that only these callbacks understand, so that
    // the parser's own fallback lookup in the working directory never resolves.
    static const std::string& baseMarker();
    tinygltf::FsCallbacks callbacks();

    std::uint64_t remainingBudget() const { return remaining_; }
    // The first refusal, with its cause, when the parser could not get a resource.
    const std::string& firstError() const { return firstError_; }
    // The same as it is told to the user; null when nothing was refused.
    const ImportError* firstRefusal() const { return firstRefusal_ ? &*firstRefusal_ : nullptr; }

  private:
    static bool fileExists(const std::string& path, void* self);
    static std::string expandFilePath(const std::string& path, void* self);
    static bool readWholeFile(std::vector<unsigned char>* out, std::string* err,
                              const std::string& path, void* self);
    static bool writeWholeFile(std::string* err, const std::string& path,
                               const std::vector<unsigned char>& contents, void* self);

    void refuse(const ImportError& why);

    std::filesystem::path folder_;
    std::uint64_t remaining_;
    std::vector<std::vector<std::uint8_t>> embedded_;
    std::set<std::string> approved_;
    std::string firstError_;
    std::optional<ImportError> firstRefusal_;
};

}  // namespace ridgemere
