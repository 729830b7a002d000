#pragma once

#include <QString>

namespace ridgemere {

// The asset path of the editor's style sheet.
inline constexpr const char* kStyleSheetPath = "/assets/style.qss";

// The editor's style sheet with the system's user-interface font family filled in for the
// "@system-ui@" placeholder. Empty (and an error logged) when the asset is missing.
QString editorStyleSheet();

}  // namespace ridgemere
