#include "editor/io/import/Importer.h"

#include <QFileInfo>

#include "editor/base/Log.h"
#include "editor/io/import/ImageDecode.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

Importer::Importer(Callbacks callbacks, ImportLimits limits)
    : callbacks_(std::move(callbacks)), limits_(limits) {
    allowImageAllocations(limits_.maxImageSide);
}

Importer::~Importer() = default;

void Importer::start(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const int job = ++newest_;
    ++running_;
    const std::filesystem::path file(path.toStdU16String());
    const std::string name = printable(QFileInfo(path).fileName().toStdString(), 200);
    jobs_.start(
        "Failed to import the scene: " + name,
        [this, job, file, name](JobContext& context) {
            ImportOptions options;
            options.limits = limits_;
            options.cancel = &context.cancelFlag();
            int lastPercent = -1;
            options.progress = [this, job, &lastPercent, &context](double fraction) {
                const int percent = static_cast<int>(fraction * 100.0);
                if (percent == lastPercent) {
                    return;
                }
                lastPercent = percent;
                context.deliver([this, job, fraction] { progress(job, fraction); });
            };
            auto result = std::make_shared<ImportResult>(importGltfFile(file, options));
            context.deliver([this, job, name, result] { finish(job, name, *result); });
        },
        [this, job, name](const std::string& error) {
            // The reader reports what it refuses in its result; anything thrown past it still
            // ends the import as unreadable rather than leaving it running.
            ImportResult result;
            result.status = ImportStatus::Unreadable;
            result.error = error;
            finish(job, name, result);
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
