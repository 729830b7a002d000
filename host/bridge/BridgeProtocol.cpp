#include "host/bridge/BridgeProtocol.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

namespace ridgemere::bridge {

std::uint32_t secureRandomId() {
    // QRandomGenerator::system() reads the platform's cryptographically secure source
    // (getrandom / BCryptGenRandom); the reply ids must not be guessable by other code.
    return QRandomGenerator::system()->generate();
}

bool hasParentComponent(const QString& path) {
    const QStringList parts = QDir::fromNativeSeparators(path).split(u'/');
    return parts.contains(QStringLiteral(".."));
}

QString normalizedPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void writeAll(QIODevice& out, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 written = out.write(data, size);
        if (written <= 0) {
            throw std::runtime_error(out.errorString().toStdString());
        }
        data += written;
        size -= written;
    }
}

}  // namespace ridgemere::bridge
