#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <QByteArray>

namespace ridgemere {

// The bytes of an asset by its path ("/assets/<file name>"), nothing when there is no such
// asset. Called from worker threads, so it must be thread-safe (ridgemere::assetBytes is).
using AssetLookup = std::function<std::optional<QByteArray>(std::string_view path)>;

}  // namespace ridgemere
