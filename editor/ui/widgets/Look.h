#pragma once

#include <QFont>
#include <QString>

namespace ridgemere {

// The asset path of the editor's style sheet.
inline constexpr const char* kStyleSheetPath = "/assets/style.qss";

// The editor's style sheet with the system's user-interface font family filled in for the
// "@system-ui@" placeholder. Empty (and an error logged) when the asset is missing.
QString editorStyleSheet();

// `font` drawn as the editor draws text: antialiased in greyscale (no colour fringes), with
// kerning.
QFont withEditorTextRendering(QFont font);

// `font` as its family can draw it without synthesis: semi-bold or heavier from a family with
// no face that heavy becomes its heaviest face, and italic is dropped from a family without an
// italic face, so no glyph is ever emboldened or slanted by the renderer.
QFont withoutSynthesis(QFont font);

}  // namespace ridgemere
