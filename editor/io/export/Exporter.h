#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "editor/base/JobRunner.h"
#include "editor/io/export/FileWriter.h"
#include "editor/io/export/GltfExport.h"
#include "editor/io/export/SaveDialog.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

class TerrainDocument;

// The terrain's chunks as they are now, without copying: a chunk copies its geometry before it
// is next written while a snapshot holds it.
std::vector<ExportPart> snapshotChunks(const ChunkList& chunks);

// Which step of an export failed: making the file's text, or the save dialog and the write.
enum class ExportFailure { Export, Save };

// Runs one export per exportTerrain(): the snapshot on the UI thread, merge and checks on a
// worker, then the save dialog, then the file write, into which the text streams chunk by
// chunk from the snapshot on the worker. The window stays responsive throughout and the file
// is never held in memory whole.
class Exporter : public QObject {
    Q_OBJECT

  public:
    // Gives the chunks to export, in chunk order; called on the UI thread.
    using Snapshot = std::function<std::vector<ExportPart>()>;

    Exporter(Snapshot snapshot, SaveDialog& dialog, FileWriter& writer, QObject* parent = nullptr);
    // Exports the document's chunks as they are when the export starts. The document must
    // outlive the exporter.
    Exporter(const TerrainDocument& document, SaveDialog& dialog, FileWriter& writer,
             QObject* parent = nullptr);
    // Cancels an export still running (see cancel()) and waits for its worker.
    ~Exporter() override;

    // The dialog's one filter.
    static SaveDialogOptions dialogOptions();

    // Exports still running.
    int running() const { return running_; }

  public slots:
    // Returns at once; without chunks it does nothing at all.
    void exportTerrain();
    // Stops the exports still running: the file being written is discarded and an earlier file
    // at its path stays as it was. Each ends with finished(false) and no notice.
    void cancel();

  signals:
    void started();
    // Bytes of the file written so far and the file's size, while it is being written.
    void progress(qint64 done, qint64 total);
    // An export failed (a cancelled dialog is no failure); the cause is in the log.
    void failed(ridgemere::ExportFailure step);
    // Once per started export: whether a file was written.
    void finished(bool written);

  private:
    void encoded(std::shared_ptr<const GltfTerrainFile> file);
    void writeTo(const QString& path, std::shared_ptr<const GltfTerrainFile> file);
    void fail(ExportFailure step, const QString& cause);
    void finish(bool written);

    Snapshot snapshot_;
    SaveDialog& dialog_;
    FileWriter& writer_;
    int running_ = 0;
    int cancels_ = 0;  // an answer of a dialog opened before a cancel is ignored
    JobRunner jobs_;   // last: its deliveries use the members above
};

}  // namespace ridgemere
