#include "editor/io/export/Exporter.h"

#include <QThreadPool>

#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/terrain/TerrainChunk.h"
#include "host/bridge/HostCalls.h"

namespace ridgemere {

namespace {
const char* logPrefix(ExportFailure step) {
    return step == ExportFailure::Export ? "Failed to export the scene: "
                                         : "Failed to save the file: ";
}
}  // namespace

Exporter::Exporter(Snapshot snapshot, bridge::BridgeClient& bridge, QObject* parent)
    : QObject(parent),
      snapshot_(std::move(snapshot)),
      bridge_(bridge),
      link_(std::make_shared<Link>()) {
    link_->exporter = this;
}

std::vector<ExportPart> snapshotChunks(const ChunkList& chunks) {
    std::vector<ExportPart> parts;
    parts.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        parts.push_back({chunk->geometry, glm::dvec3(chunk->position)});
    }
    return parts;
}

Exporter::Exporter(const ChunkStore& chunks, bridge::BridgeClient& bridge, QObject* parent)
    : Exporter(
          [&chunks] {
              const auto& list = chunks.state().chunks;
              return list ? snapshotChunks(*list) : std::vector<ExportPart>{};
          },
          bridge, parent) {}

Exporter::~Exporter() {
    std::lock_guard lock(link_->mutex);
    link_->exporter = nullptr;
}

bridge::SaveDialogOptions Exporter::dialogOptions() {
    bridge::SaveDialogOptions options;
    options.filters.push_back(
        {QStringLiteral("Graphics Library Transmission Format"), {QStringLiteral("gltf")}});
    return options;
}

void Exporter::post(const std::shared_ptr<Link>& link, std::function<void(Exporter&)> work) {
    std::lock_guard lock(link->mutex);
    if (Exporter* exporter = link->exporter) {
        // Queued to the exporter's thread; dropped by Qt if the exporter is gone by then.
        QMetaObject::invokeMethod(
            exporter, [exporter, work = std::move(work)] { work(*exporter); },
            Qt::QueuedConnection);
    }
}

void Exporter::exportTerrain() {
    std::vector<ExportPart> parts;
    try {
        parts = snapshot_();
    } catch (const std::exception& e) {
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
    QThreadPool::globalInstance()->start([link = link_, parts = std::move(parts)]() mutable {
        std::shared_ptr<const GltfTerrainFile> file;
        ExportFailure step = ExportFailure::Export;
        QString cause;
        try {
            MergedTerrain merged = MergedTerrain::merge(std::move(parts));
            step = ExportFailure::Save;
            file = std::make_shared<const GltfTerrainFile>(std::move(merged));
        } catch (const std::exception& e) {
            cause = QString::fromUtf8(e.what());
        }
        post(link, [file, step, cause](Exporter& self) {
            if (file) {
                self.encoded(file);
            } else {
                self.fail(step, cause);
            }
        });
    });
}

void Exporter::encoded(std::shared_ptr<const GltfTerrainFile> file) {
    auto link = link_;
    auto onError = [link](const QString& error) {
        post(link, [error](Exporter& self) { self.fail(ExportFailure::Save, error); });
    };
    bridge::requestSavePath(
        bridge_, dialogOptions(),
        [this, link, file, onError](std::optional<QString> path) {
            if (!path) {
                post(link, [](Exporter& self) { self.finish(false); });
                return;
            }
            // The text streams into the host's atomic write: never the whole file in memory.
            bridge::Attachment contents;
            contents.producer = [file, link](QIODevice& out) {
                qint64 reported = -1;
                file->write(
                    [&out](const char* data, std::size_t size) {
                        bridge::writeAll(out, data, static_cast<qint64>(size));
                    },
                    [&](std::uint64_t done, std::uint64_t total) {
                        const qint64 permille = static_cast<qint64>(done * 1000 / total);
                        if (permille != reported) {
                            reported = permille;
                            post(link, [done, total](Exporter& self) {
                                emit self.progress(static_cast<qint64>(done),
                                                   static_cast<qint64>(total));
                            });
                        }
                    });
            };
            // The client outlives no exporter that uses it; `this` is still checked through
            // the link because the dialog can outlast a closing editor.
            std::lock_guard lock(link->mutex);
            if (link->exporter == nullptr) {
                return;
            }
            bridge::requestWriteFile(
                bridge_, *path, std::move(contents),
                [link] { post(link, [](Exporter& self) { self.finish(true); }); }, onError);
        },
        onError);
}

void Exporter::fail(ExportFailure step, const QString& cause) {
    logError(logPrefix(step) + cause.toStdString());
    emit failed(step);
    finish(false);
}

void Exporter::finish(bool written) {
    --running_;
    emit finished(written);
}

}  // namespace ridgemere
