#include "editor/io/import/Importer.h"

#include <QFileInfo>
#include <QMetaObject>

#include "editor/base/Log.h"
#include "editor/io/import/ImageDecode.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

Importer::Importer(Callbacks callbacks, ImportLimits limits)
    : callbacks_(std::move(callbacks)), limits_(limits) {
    // One import at a time: they finish in the order they were started, so the file chosen last
    // is the one that remains, and two large files never need their memory at once.
    pool_.setMaxThreadCount(1);
    allowImageAllocations(limits_.maxImageSide);
}

Importer::~Importer() {
    cancel_->store(true);
    pool_.waitForDone();
}

void Importer::start(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const int job = ++newest_;
    ++running_;
    const std::filesystem::path file(path.toStdU16String());
    const std::string name = printable(QFileInfo(path).fileName().toStdString(), 200);
    pool_.start([this, job, file, name, cancel = cancel_] {
        ImportOptions options;
        options.limits = limits_;
        options.cancel = cancel.get();
        int lastPercent = -1;
        options.progress = [this, job, &lastPercent](double fraction) {
            const int percent = static_cast<int>(fraction * 100.0);
            if (percent == lastPercent) {
                return;
            }
            lastPercent = percent;
            QMetaObject::invokeMethod(
                &context_, [this, job, fraction] { progress(job, fraction); },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<ImportResult>(importGltfFile(file, options));
        QMetaObject::invokeMethod(
            &context_, [this, job, name, result] { finish(job, name, *result); },
            Qt::QueuedConnection);
    });
}

void Importer::progress(int job, double fraction) {
    if (job == newest_ && callbacks_.progress) {
        callbacks_.progress(std::min(fraction, 0.99));
    }
}

void Importer::finish(int, const std::string& fileName, const ImportResult& result) {
    --running_;
    for (const auto& warning : result.warnings) {
        logWarning(fileName + ": " + warning);
    }
    switch (result.status) {
        case ImportStatus::Imported:
            if (callbacks_.sceneReady) {
                callbacks_.sceneReady(result.scene);
            }
            break;
        case ImportStatus::NoScene:
            logError("There was no object to add: " + fileName + " has no scene.");
            if (callbacks_.sceneReady) {
                callbacks_.sceneReady(nullptr);
            }
            if (callbacks_.notice) {
                callbacks_.notice(importNotice(fileName, result));
            }
            break;
        case ImportStatus::Refused:
        case ImportStatus::Unreadable:
            logError("Failed to import the scene: " + fileName + ": " + result.error);
            if (callbacks_.notice) {
                callbacks_.notice(importNotice(fileName, result));
            }
            break;
        case ImportStatus::Cancelled:
            break;
    }
    if (running_ == 0 && callbacks_.progress) {
        callbacks_.progress(1.0);
    }
    if (callbacks_.finished) {
        callbacks_.finished(fileName, result);
    }
}

}  // namespace ridgemere
