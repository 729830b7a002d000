#include "assets/AssetTable.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <mutex>

// The table lives in a static library: without an explicit call the linker would drop the
// resource object as unreferenced. Q_INIT_RESOURCE must be used outside any namespace.
static void registerAssetResources() {
    Q_INIT_RESOURCE(assets);
}

namespace ridgemere {
namespace {

void ensureRegistered() {
    static std::once_flag once;
    std::call_once(once, registerAssetResources);
}

// Only "/assets/<name>" with a plain file name can match; anything that could walk elsewhere in
// Qt's resource tree ("..", further slashes, backslashes) is refused before Qt sees it.
bool isAssetPath(std::string_view path) {
    if (!path.starts_with(kAssetPrefix)) {
        return false;
    }
    const std::string_view name = path.substr(kAssetPrefix.size());
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::optional<QByteArray> assetBytes(std::string_view path) {
    if (!isAssetPath(path)) {
        return std::nullopt;
    }
    ensureRegistered();
    QFile file(QLatin1Char(':') + QString::fromUtf8(path.data(), qsizetype(path.size())));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

std::vector<std::string> assetPaths() {
    ensureRegistered();
    std::vector<std::string> paths;
    const QDir dir(QString(":") + QString::fromUtf8(kAssetPrefix.data(), kAssetPrefix.size()));
    for (const QString& name : dir.entryList(QDir::Files)) {
        paths.push_back(std::string(kAssetPrefix) + name.toStdString());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace ridgemere
