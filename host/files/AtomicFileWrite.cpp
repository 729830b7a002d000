#include "host/files/AtomicFileWrite.h"

#include <stdexcept>

#include <QSaveFile>

namespace ridgemere {

namespace {

[[noreturn]] void fail(const QString& what, const QString& path) {
    throw std::runtime_error(QStringLiteral("%1, path: %2").arg(what, path).toStdString());
}

void writeAll(QIODevice& out, const char* data, std::size_t size) {
    while (size > 0) {
        const qint64 written = out.write(data, static_cast<qint64>(size));
        if (written <= 0) {
            throw std::runtime_error(out.errorString().toStdString());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void writeFileAtomically(const QString& path, const FileWriter::Producer& produce) {
    // QSaveFile writes beside the target and commit() syncs it to disk before the rename;
    // without a commit the temporary file is discarded and the target never touched.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("could not create the file (%1)").arg(file.errorString()), path);
    }
    try {
        produce([&file](const char* data, std::size_t size) { writeAll(file, data, size); });
    } catch (const std::exception& e) {
        file.cancelWriting();
        fail(QStringLiteral("could not write the file (%1)").arg(QString::fromUtf8(e.what())),
             path);
    } catch (...) {
        file.cancelWriting();
        fail(QStringLiteral("could not write the file"), path);
    }
    if (!file.commit()) {
        fail(QStringLiteral("could not save the file (%1)").arg(file.errorString()), path);
    }
}

}  // namespace ridgemere
