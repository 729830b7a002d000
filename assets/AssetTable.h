#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ridgemere {

// Every file of assets/ is compiled into the executable and served under "/assets/" followed by
// its file name (the table is flat: subfolders of assets/ do not show in the path).
inline constexpr std::string_view kAssetPrefix = "/assets/";

// The solid icon font (code points by icon name in assets/IconGlyphs.h) and the regular
// sans-serif face of the terrain size label.
inline constexpr std::string_view kIconFontPath = "/assets/fa-solid-900.ttf";
inline constexpr std::string_view kLabelFontPath = "/assets/DejaVuSans.ttf";

// The stored bytes of the asset at `path` ("/assets/<file name>"), decompressed; nothing when
// the table holds no such asset. Any string is safe to pass; only exact table paths match.
// Thread-safe.
std::optional<QByteArray> assetBytes(std::string_view path);

// Every path that assetBytes serves, sorted.
std::vector<std::string> assetPaths();

}  // namespace ridgemere
