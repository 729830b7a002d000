#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

#include "editor/base/JobRunner.h"
#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/io/heightmap/HeightmapFiles.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {

// Heightmap export and import of the document's terrain, reading and writing files on a
// worker thread so that the window keeps drawing, with progress. Jobs run one after another in
// the order they were asked for. Results reach the terrain on the thread that made the transfer
// (the UI thread), between two frames.
class HeightmapTransfer : public QObject {
    Q_OBJECT

  public:
    // An import puts its surfaces in place of the document's chunks' own as one undo step.
    HeightmapTransfer(SettingsStore& settings, HeightmapStore& heightmap, TerrainDocument& document,
                      QObject* parent = nullptr);
    // Cancels what is still running and waits for it; its results are dropped.
    ~HeightmapTransfer() override;

    // Writes the terrain as it is now. On success a 16-bit export's range goes to the heightmap
    // store.
    void exportTerrain(const QString& path, HeightmapFormat format);
    // Replaces the terrain's heights with the file's, resampled to the terrain's vertices;
    // 16-bit samples without a range span the heightmap store's height. On success the range of
    // the last export no longer describes the terrain and is cleared from the store.
    void importTerrain(const QString& path, HeightmapFormat format);

    int running() const { return running_; }

  signals:
    // The job's name for the user and its progress, 0 to 1; 1 ends it.
    void progress(const QString& what, double fraction);
    // A short text for the user in their language: a failure, or a stretched import.
    void notice(const QString& text);
    // After each job, on the UI thread: whether it wrote the file or changed the terrain.
    void finished(bool done);

  private:
    struct Job;
    QString textOf(std::string_view key) const;
    // Null, with the failure told, while the terrain is still being built.
    std::shared_ptr<Job> startJob(const QString& path, bool importing, HeightmapFormat format);
    void finishJob(const Job& job, bool done);
    // Tells the user the problem under problemKey and logs the details.
    void fail(const Job& job, std::string_view problemKey, const std::string& detail);
    void readAndBuild(const std::shared_ptr<Job>& job, double heightWithoutRange,
                      JobContext& context);
    void install(const std::shared_ptr<Job>& job, std::vector<ChunkSurface> surfaces);

    // The language and the terrain layout; the heightmap's height and exported range.
    struct {
        SettingsStore& settings;
        HeightmapStore& heightmap;
    } stores_;
    TerrainDocument& document_;
    int running_ = 0;
    // One job at a time: two imports of the largest terrain never need their memory at once.
    JobRunner jobs_;  // last: its deliveries use the members above
};

}  // namespace ridgemere
