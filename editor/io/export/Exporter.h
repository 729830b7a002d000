#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QObject>
#include <QString>

#include "editor/io/export/GltfExport.h"
#include "editor/scene/Mesh.h"
#include "editor/terrain/TerrainChunk.h"
#include "host/bridge/BridgeClient.h"
#include "host/bridge/SaveDialogService.h"

namespace ridgemere {

class ChunkStore;

// Which step of an export failed: making the file's text, or the save dialog and the write.
enum class ExportFailure { Export, Save };

// Copies each mesh's geometry and origin: the export's snapshot of the terrain. Runs on the UI
// thread, so that later sculpting never reaches the file.
template <class MeshPointers>
std::vector<ExportPart> snapshotMeshes(const MeshPointers& meshes) {
    std::vector<ExportPart> parts;
    parts.reserve(meshes.size());
    for (const auto& mesh : meshes) {
        ExportPart part;
        if (mesh && mesh->geometry) {
            part.geometry = std::make_shared<const Geometry>(*mesh->geometry);
        }
        if (mesh) {
            part.origin = glm::dvec3(mesh->position);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// The terrain's chunks as they are now, without copying: a chunk copies its geometry before it
// is next written while a snapshot holds it.
std::vector<ExportPart> snapshotChunks(const ChunkList& chunks);

// Runs one export per exportTerrain(): snapshot on the UI thread, merge and encoding on a
// worker, then the host's save dialog, then the host's atomic file write, into which the file
// text streams (the host runs it on its own thread). The window stays responsive throughout.
class Exporter : public QObject {
    Q_OBJECT

  public:
    // Gives the chunks to export, in chunk order; called on the UI thread.
    using Snapshot = std::function<std::vector<ExportPart>()>;

    Exporter(Snapshot snapshot, bridge::BridgeClient& bridge, QObject* parent = nullptr);
    // Exports the chunks that the store holds when the export starts. The store must outlive
    // the exporter.
    Exporter(const ChunkStore& chunks, bridge::BridgeClient& bridge, QObject* parent = nullptr);
    ~Exporter() override;

    // The dialog's one filter.
    static bridge::SaveDialogOptions dialogOptions();

    // Exports still running.
    int running() const { return running_; }

  public slots:
    // Returns at once; without chunks it does nothing at all.
    void exportTerrain();

  signals:
    void started();
    // Bytes of the file written so far and the file's size, while it is being written.
    void progress(qint64 done, qint64 total);
    // An export failed (a cancelled dialog is no failure); the cause is in the log.
    void failed(ridgemere::ExportFailure step);
    // Once per started export: whether a file was written.
    void finished(bool written);

  private:
    // Lets worker threads and late replies reach the exporter only while it exists.
    struct Link {
        std::mutex mutex;
        Exporter* exporter = nullptr;
    };
    static void post(const std::shared_ptr<Link>& link, std::function<void(Exporter&)> work);

    void encoded(std::shared_ptr<const GltfTerrainFile> file);
    void fail(ExportFailure step, const QString& cause);
    void finish(bool written);

    Snapshot snapshot_;
    bridge::BridgeClient& bridge_;
    std::shared_ptr<Link> link_;
    int running_ = 0;
};

}  // namespace ridgemere
