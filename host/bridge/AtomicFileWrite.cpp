#include "host/bridge/AtomicFileWrite.h"

#include <QSaveFile>

namespace ridgemere::bridge {

namespace {
[[noreturn]] void fail(const QString& what, const QString& path) {
    throw std::runtime_error(QStringLiteral("%1, path: %2").arg(what, path).toStdString());
}
}  // namespace

void writeFileAtomically(const QString& path, const ContentProducer& produce) {
    // QSaveFile writes beside the target and commit() syncs it to disk before the rename;
    // without a commit the temporary file is discarded and the target never touched.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("could not create the file (%1)").arg(file.errorString()), path);
    }
    try {
        if (produce) {
            produce(file);
        }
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

}  // namespace ridgemere::bridge
