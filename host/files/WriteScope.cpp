#include "host/files/WriteScope.h"

#include <QDir>
#include <QFileInfo>

namespace ridgemere {

QString WriteScope::key(const QString& path) {
    // Absolute, without "." and duplicate separators: the form in which paths are compared.
    const QString normalized = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    // The file system ignores case there, so "A.gltf" and "a.gltf" are the same file.
    return normalized.toCaseFolded();
#else
    return normalized;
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

}  // namespace ridgemere
