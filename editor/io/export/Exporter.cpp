/*
 * Takes a terrain from snapshot to saved file in stages: exportTerrain takes the snapshot and
 * starts the merge job, encoded opens the save dialog, and writeTo starts the job that streams the
 * text to disk. A stage hands on to the next or ends the export through finish, directly or by way
 * of fail. running_ goes up once per started export and down in finish, so an export has to reach
 * finish exactly once. cancels_ tells a late dialog answer that its export is already over.
 */
#include "editor/io/export/Exporter.h"

#include <QPointer>

#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/io/export/BlockPipe.h"

namespace ridgemere {

namespace {
const char* logPrefix(ExportFailure step) {
    return step == ExportFailure::Export ? "Failed to export the scene: "
                                         : "Failed to save the file: ";
}
}  // namespace

std::vector<ExportPart> snapshotChunks(const ChunkList& chunks) {
    std::vector<ExportPart> parts;
    parts.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        // Widened to double so that the encoder can add the offset to a vertex in double
        // precision.
        parts.push_back({chunk->geometry, glm::dvec3(chunk->position)});
    }
    return parts;
}

Exporter::Exporter(Snapshot snapshot, SaveDialog& dialog, FileWriter& writer, QObject* parent)
    : QObject(parent), snapshot_(std::move(snapshot)), dialog_(dialog), writer_(writer) {}

Exporter::Exporter(const TerrainDocument& document, SaveDialog& dialog, FileWriter& writer,
                   QObject* parent)
    : Exporter([&document] { return snapshotChunks(document.chunks()); }, dialog, writer, parent) {}

Exporter::~Exporter() = default;

SaveDialogOptions Exporter::dialogOptions() {
    SaveDialogOptions options;
    options.filters.push_back(
        {QStringLiteral("Graphics Library Transmission Format"), {QStringLiteral("gltf")}});
    return options;
}

void Exporter::exportTerrain() {
    std::vector<ExportPart> parts;
    try {
        parts = snapshot_();
    } catch (const std::exception& e) {
        // A failed snapshot still counts as a started export, so that started and finished stay
        // paired for listeners.
        ++running_;
        emit started();
        fail(ExportFailure::Export, QString::fromUtf8(e.what()));
        return;
    }
    if (parts.empty()) {
        return;
    }
    ++running_;
    emit started();
    // The merge only checks the parts and the encoder only reads them, so a later stroke never
    // reaches the file: each chunk copies its geometry before it is next written.
    auto failedAs = std::make_shared<ExportFailure>(ExportFailure::Export);
    jobs_.start(
        "Failed to export the scene",
        [this, parts = std::move(parts), failedAs](JobContext& job) mutable {
            // A throw in the merge is reported as Export. From the next line on, the encoder's own
            // checks included, a failure is reported as Save.
            MergedTerrain merged = MergedTerrain::merge(std::move(parts));
            *failedAs = ExportFailure::Save;
            auto file = std::make_shared<const GltfTerrainFile>(std::move(merged));
            job.deliver([this, file] { encoded(file); });
        },
        [this, failedAs](const std::string& error) {
            fail(*failedAs, QString::fromStdString(error));
        });
}

void Exporter::encoded(std::shared_ptr<const GltfTerrainFile> file) {
    // The dialog may answer after the exporter is gone (the window closing under it).
    QPointer<Exporter> self(this);
    dialog_.showSaveDialog(dialogOptions(),
                           [self, cancels = cancels_, file](std::optional<QString> path) {
                               // cancel() has already finished the export behind an outdated
                               // answer; going on would lower running_ a second time. self is
                               // tested first because cancels_ can only be read while the exporter
                               // exists.
                               if (!self || self->cancels_ != cancels) {
                                   return;
                               }
                               if (!path) {
                                   self->finish(false);
                                   return;
                               }
                               self->writeTo(*path, file);
                           });
}

void Exporter::writeTo(const QString& path, std::shared_ptr<const GltfTerrainFile> file) {
    jobs_.start(
        "Failed to save the file",
        [this, path, file](JobContext& job) {
            qint64 reported = -1;
            auto report = [&](std::uint64_t done, std::uint64_t total) {
                // Limits the deliveries to one per thousandth of the file: with a total of 4000000
                // bytes, done = 3999 gives 0 and 4000 gives 1. The start value of -1 lets the
                // first 0 through. This runs on the pipe's producer thread, so done counts encoded
                // bytes and can be ahead of the sink.
                const qint64 permille = static_cast<qint64>(done * 1000 / total);
                if (permille != reported) {
                    reported = permille;
                    job.deliver([this, done, total] {
                        emit progress(static_cast<qint64>(done), static_cast<qint64>(total));
                    });
                }
            };
            try {
                // Encoding on one thread and writing on this one overlap.
                writer_.write(path, [&](const FileWriter::Sink& sink) {
                    pipeInBlocks(
                        [&](const FileWriter::Sink& encoded) { file->write(encoded, report); },
                        [&](const char* data, std::size_t size) {
                            // Checked once per block, on the thread that writes. The throw closes
                            // the pipe, which also stops the encoding thread at its next push.
                            job.throwIfCancelled();
                            sink(data, size);
                        });
                });
            } catch (const std::exception&) {
                // The writer has discarded its temporary file; a cancel is no failure.
                job.throwIfCancelled();
                // Reached only when the job was not cancelled, so the error goes on to the handler
                // below.
                throw;
            }
            job.deliver([this] { finish(true); });
        },
        [this](const std::string& error) {
            fail(ExportFailure::Save, QString::fromStdString(error));
        });
}

void Exporter::cancel() {
    ++cancels_;
    jobs_.cancelAll();
    // running_ also counts exports that wait for a dialog and have no job, so these are finished
    // here too.
    while (running_ > 0) {
        finish(false);
    }
}

void Exporter::fail(ExportFailure step, const QString& cause) {
    logError(logPrefix(step) + cause.toStdString());
    emit failed(step);
    finish(false);
}

void Exporter::finish(bool written) {
    // Lowered before the signal, so a slot that reads running() no longer counts this export.
    --running_;
    emit finished(written);
}

}  // namespace ridgemere
