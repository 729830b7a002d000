#include "host/bridge/WriteScope.h"

#include "host/bridge/BridgeProtocol.h"

namespace ridgemere::bridge {

QString WriteScope::key(const QString& path) {
#ifdef Q_OS_WIN
    // The file system ignores case there, so "A.gltf" and "a.gltf" are the same file.
    return normalizedPath(path).toCaseFolded();
#else
    return normalizedPath(path);
#endif
}

void WriteScope::allow(const QString& path) {
    const QString k = key(path);
    std::lock_guard lock(mutex_);
    paths_.insert(k);
}

bool WriteScope::allows(const QString& path) const {
    const QString k = key(path);
    std::lock_guard lock(mutex_);
    return paths_.contains(k);
}

qsizetype WriteScope::size() const {
    std::lock_guard lock(mutex_);
    return paths_.size();
}

}  // namespace ridgemere::bridge
