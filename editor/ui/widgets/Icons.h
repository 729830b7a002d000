#pragma once

#include <QFont>
#include <QString>

#include <string_view>

namespace ridgemere {

// The family of the shipped solid icon font, registered with Qt on first use; empty (and an
// error logged once) when the font cannot be loaded.
QString iconFontFamily();

// The icon font at a pixel size.
QFont iconFont(int pixelSize);

// The glyph of a named icon ("gear") as text; empty for a name the glyph table does not hold.
QString iconText(std::string_view name);

}  // namespace ridgemere
