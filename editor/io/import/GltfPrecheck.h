#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "editor/io/import/GltfContainer.h"
#include "editor/io/import/GltfImport.h"

namespace ridgemere {

// Extensions whose meaning the import shows, fully or approximated.
const std::vector<std::string>& understoodExtensions();

// Checks the JSON before the glTF parser sees it: that it is JSON at all (UTF-8, not nested
// beyond limits.maxJsonDepth), that its asset version is 2 or above, that it needs no decoder
// the import lacks, that its buffers, buffer views and images lie within the data the file
// provides and that every file URI stays inside folder. Throws ImportError; returns warnings,
// such as for an unknown required extension. fileBytes: the size of the file itself, which
// counts with the files it refers to against limits.maxInputBytes.
std::vector<std::string> precheckGltf(const GltfContainer& container, std::uint64_t fileBytes,
                                      const std::filesystem::path& folder,
                                      const ImportLimits& limits);

}  // namespace ridgemere
