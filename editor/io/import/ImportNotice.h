#pragma once

#include <string>
#include <string_view>

#include "editor/io/import/GltfImport.h"

namespace ridgemere {

// The text key of the sentence that tells the user about a refused file, by its reason.
std::string_view refusalTextKey(ImportReason reason);

// What the user is told about a finished import, in the language with that id: why a file
// was refused, with the values that identify what is at fault, or that it could not be read or
// had no scene. Empty when there is nothing to tell (shown, or cancelled).
std::string importNoticeText(std::string_view language, const std::string& fileName,
                             const ImportResult& result);

}  // namespace ridgemere
