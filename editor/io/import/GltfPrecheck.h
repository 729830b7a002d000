#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/io/import/GltfContainer.h"
#include "editor/io/import/GltfImport.h"

namespace ridgemere {

// Extensions whose meaning the import shows, fully or approximated.
const std::vector<std::string>& understoodExtensions();

struct Precheck {
    std::vector<std::string> warnings;
    // Data URIs are decoded here, far faster than the parser would, and replaced in the JSON
    // by tokens that ResourceAccess resolves to these bytes (see embeddedToken).
    std::vector<std::vector<std::uint8_t>> embedded;
    bool rewritten = false;
    std::string json;  // the JSON with tokens, when rewritten
};

// Checks the JSON before the glTF parser sees it: that it is JSON at all (UTF-8, not nested
// beyond limits.maxJsonDepth), that its asset version is 2 or above, that it needs no decoder
// the import lacks, that its buffers, buffer views and images lie within the data the file
// provides and that every file URI stays inside folder. Throws ImportError; warnings are for
// such as an unknown required extension. fileBytes: the size of the file itself, which counts
// with the files it refers to against limits.maxInputBytes.
Precheck precheckGltf(const GltfContainer& container, std::uint64_t fileBytes,
                      const std::filesystem::path& folder, const ImportLimits& limits);

}  // namespace ridgemere
