/*
 * Runs imports as background jobs and reports their progress and outcome through callbacks. start
 * records a job in running_ and queues it; the worker reads the file and delivers progress and the
 * result back, and every job ends in finish, whether it succeeded, threw or was cancelled.
 * running_ and newest_ have no lock, so start and cancel belong on the thread that receives the
 * deliveries.
 */
#include "editor/io/import/Importer.h"

#include <QFileInfo>

#include "editor/base/Log.h"
#include "editor/io/import/ImageDecode.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

Importer::Importer(Callbacks callbacks, ImportLimits limits, Reader reader)
    : callbacks_(std::move(callbacks)),
      limits_(limits),
      reader_(reader ? std::move(reader) : Reader(&importGltfFile)) {
    // The limit is process-wide, so it is raised here, before start can queue a job that decodes
    // images.
    allowImageAllocations(limits_.maxImageSide);
}

// jobs_ is the last member and so destroyed first, while limits_ and reader_, which the worker
// reads, still exist.
Importer::~Importer() = default;

void Importer::start(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const int job = ++newest_;
    // Going through UTF-16 keeps non-ASCII file names intact whatever the narrow character
    // encoding is.
    const std::filesystem::path file(path.toStdU16String());
    const std::string name = printable(QFileInfo(path).fileName().toStdString(), 200);
    running_[job] = name;
    jobs_.start(
        "Failed to import the scene: " + name,
        [this, job, file](JobContext& context) {
            ImportOptions options;
            options.limits = limits_;
            options.cancel = &context.cancelFlag();
            int lastPercent = -1;
            // lastPercent and context are captured by reference, so this function must not be
            // called after the job's body returns. Only a change of whole percent is delivered:
            // 0.421 and 0.428 both give 42, and the second is dropped.
            options.progress = [this, job, &lastPercent, &context](double fraction) {
                const int percent = static_cast<int>(fraction * 100.0);
                if (percent == lastPercent) {
                    return;
                }
                lastPercent = percent;
                context.deliver([this, job, fraction] { progress(job, fraction); });
            };
            // Shared so that the delivered function carries a pointer and not a copy of the whole
            // result.
            auto result = std::make_shared<ImportResult>(reader_(file, options));
            context.deliver([this, job, result] { finish(job, *result); });
        },
        [this, job](const std::string& error) {
            // The reader reports what it refuses in its result; anything thrown past it still
            // ends the import as unreadable rather than leaving it running.
            ImportResult result;
            result.status = ImportStatus::Unreadable;
            result.error = error;
            finish(job, result);
        });
}

void Importer::cancel() {
    // The runner drops whatever the cancelled jobs would still deliver, so they end here.
    jobs_.cancelAll();
    ImportResult cancelled;
    cancelled.status = ImportStatus::Cancelled;
    // A copy: a callback may start the next import, which runs as usual.
    const auto cancelledJobs = running_;
    for (const auto& entry : cancelledJobs) {
        finish(entry.first, cancelled);
    }
}

void Importer::progress(int job, double fraction) {
    if (job == newest_ && callbacks_.progress) {
        // 1.0 is kept for finish to send, so a reader that reports 1.0 before its result has
        // landed shows as 0.99.
        callbacks_.progress(std::min(fraction, 0.99));
    }
}

void Importer::finish(int job, const ImportResult& result) {
    // Taken out before any callback runs, so running() no longer counts this job. The node keeps
    // the name alive for fileName. job must still be in running_, because an empty node has no
    // mapped value.
    const auto node = running_.extract(job);
    const std::string& fileName = node.mapped();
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
    // Tested after the callbacks above, so an import that one of them started holds back the 1.0.
    // When several jobs are cancelled together, only the call that empties running_ sends it.
    if (running_.empty() && callbacks_.progress) {
        callbacks_.progress(1.0);
    }
    if (callbacks_.finished) {
        callbacks_.finished(fileName, result);
    }
}

}  // namespace ridgemere
