/*
 * Runs heightmap exports and imports as background jobs and brings their outcome back to the
 * document's thread. Both start on the caller's thread, where startJob checks the terrain and
 * fills a Job; the file and height work then runs in jobs_. The worker leaves stores, signals and
 * the running count alone and reaches them through context.deliver. Success and failure both end
 * in finishJob, a failure by way of fail. An import also remembers the chunks it was made for, so
 * that install can refuse surfaces computed for a terrain rebuilt in the meantime.
 */
#include "editor/io/heightmap/HeightmapTransfer.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "editor/base/Log.h"
#include "editor/document/TerrainEdits.h"
#include "editor/io/heightmap/PngHeightmap.h"
#include "editor/io/heightmap/Resample.h"
#include "editor/io/heightmap/TerrainHeights.h"
#include "editor/state/Texts.h"

namespace ridgemere {

// Filled before the work is queued and only read afterwards, so the worker and the deliveries can
// share it without a lock.
struct HeightmapTransfer::Job {
    bool importing = false;
    QString what;
    QString path;
    QString fileName;
    HeightmapFormat format = HeightmapFormat::Png16;
    TerrainLayout layout;
    // Set by imports only. Holding the list keeps its address from being reused, so install can
    // tell a new list by comparing pointers.
    std::shared_ptr<const ChunkList> chunks;
    // Which chunks the job was made for: a rebuilt terrain has new ones.
    std::vector<std::uint64_t> serials;
};

namespace {

// Share of a job's progress: the file's part first, then the terrain's.
constexpr double kFileShare = 0.4;

// The layout the settings ask for, when the chunk list holds all of its chunks.
std::optional<TerrainLayout> completeLayout(const SettingsStore& settingsStore,
                                            const TerrainDocument& document) {
    const auto& settings = settingsStore.state();
    const auto& chunks = document.state().chunks;
    try {
        const TerrainLayout layout =
            TerrainLayout::compute(settings.geometrySize, settings.geometryGridSize);
        // The settings can ask for another terrain than the one built so far, so the list must
        // exist, have the expected count and hold no empty slot.
        if (chunks && chunks->size() == layout.chunkCount &&
            std::none_of(chunks->begin(), chunks->end(), [](const auto& c) { return !c; })) {
            return layout;
        }
    } catch (const std::invalid_argument&) {
    }
    // Reached for an incomplete list and also for settings the layout refuses with
    // invalid_argument.
    return std::nullopt;
}

// fail looks these keys up through textOf, so a key changed here must change in the text tables
// too.
const char* problemKey(HeightmapProblem problem) {
    switch (problem) {
        case HeightmapProblem::Unreadable:
            return "heightmap.problems.unreadable";
        case HeightmapProblem::WriteFailed:
            return "heightmap.problems.writeFailed";
        case HeightmapProblem::WrongFormat:
            return "heightmap.problems.wrongFormat";
        case HeightmapProblem::Damaged:
            return "heightmap.problems.damaged";
        case HeightmapProblem::TooLarge:
            return "heightmap.problems.tooLarge";
        case HeightmapProblem::BadRange:
            return "heightmap.problems.badRange";
        case HeightmapProblem::RawSize:
            return "heightmap.problems.rawSize";
        case HeightmapProblem::NotFinite:
            return "heightmap.problems.notFinite";
        case HeightmapProblem::UnknownChannels:
            return "heightmap.problems.unknownChannels";
    }
    return "heightmap.problems.unexpected";
}

// The problem key and the details for the log of what left a job's work.
std::pair<std::string, std::string> describeFailure() {
    try {
        // Rethrows the exception being handled to sort it by type, so this may only be called from
        // inside a catch block; elsewhere the bare throw would terminate the program.
        throw;
    } catch (const HeightmapError& e) {
        return {problemKey(e.problem()), e.what()};
    } catch (const std::exception& e) {
        return {"heightmap.problems.unexpected", e.what()};
    }
}

std::vector<std::uint64_t> serialsOf(const ChunkList& chunks) {
    std::vector<std::uint64_t> serials;
    serials.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        // An empty slot counts as 0, which keeps each serial at its chunk's position.
        serials.push_back(chunk ? chunk->serial() : 0);
    }
    return serials;
}

}  // namespace

HeightmapTransfer::HeightmapTransfer(SettingsStore& settings, HeightmapStore& heightmap,
                                     TerrainDocument& document, QObject* parent)
    : QObject(parent), stores_{settings, heightmap}, document_(document) {
    // checkSize measures images against QImageReader's limit, which is one for the whole process.
    // A limit below the 2049 MB of a 16385 × 16385 image at 64 bits per pixel is raised here,
    // before an import can run.
    allowHeightmapImageAllocations();
}

HeightmapTransfer::~HeightmapTransfer() = default;

QString HeightmapTransfer::textOf(std::string_view key) const {
    return QString::fromStdString(text(textTable(stores_.settings.state().language), key));
}

std::shared_ptr<HeightmapTransfer::Job> HeightmapTransfer::startJob(const QString& path,
                                                                    bool importing,
                                                                    HeightmapFormat format) {
    auto job = std::make_shared<Job>();
    job->importing = importing;
    // Looked up once, so a job keeps the same name in its progress even if the language changes
    // while it runs.
    job->what = textOf(importing ? "heightmap.progress.importing" : "heightmap.progress.exporting");
    job->path = path;
    job->fileName = QFileInfo(path).fileName();
    job->format = format;
    // Counted before the layout check, because a failure there already goes through finishJob,
    // which takes the count back.
    ++running_;
    emit progress(job->what, 0.0);
    const std::optional<TerrainLayout> layout = completeLayout(stores_.settings, document_);
    if (!layout) {
        fail(*job, "heightmap.problems.building", "the terrain is still being built");
        return nullptr;
    }
    job->layout = *layout;
    return job;
}

// To be called once for each startJob, on the transfer's thread. The count drops before the
// signals go out, so a slot that asks running() no longer sees this job.
void HeightmapTransfer::finishJob(const Job& job, bool done) {
    --running_;
    emit progress(job.what, 1.0);
    emit finished(done);
}

void HeightmapTransfer::fail(const Job& job, std::string_view problemKey,
                             const std::string& detail) {
    logError("Failed to " + std::string(job.importing ? "import" : "export") + " the heightmap " +
             job.path.toStdString() + ": " + detail);
    const QString text =
        textOf(job.importing ? "heightmap.notices.importFailed" : "heightmap.notices.exportFailed")
            .replace(QStringLiteral("{file}"), job.fileName)
            .replace(QStringLiteral("{problem}"), textOf(problemKey));
    emit notice(text);
    finishJob(job, false);
}

void HeightmapTransfer::exportTerrain(const QString& path, HeightmapFormat format) {
    if (path.isEmpty()) {
        return;
    }
    // The suffix is added before the job is made, so that messages name the file really written.
    auto job = startJob(heightmapPathFor(path, format), false, format);
    if (!job) {
        return;
    }
    // Holding the geometries costs nothing until the chunks are next written; they copy then.
    std::vector<std::shared_ptr<const Geometry>> geometries;
    // startJob returned a job, so no chunk in the list is null.
    for (const auto& chunk : document_.chunks()) {
        geometries.push_back(chunk->geometry);
    }
    jobs_.start(
        "Heightmap export", [this, job, geometries = std::move(geometries)](JobContext& context) {
            try {
                const HeightGrid grid = sampleTerrainHeights(job->layout, geometries);
                // An export reports one step between 0 and 1: 0.4 once the heights are sampled,
                // which then stands while the file is written.
                context.deliver([this, job] { emit progress(job->what, kFileShare); });
                const HeightmapWritten written = writeHeightmapFile(job->path, job->format, grid);
                context.deliver([this, job, written] {
                    // EXR gives no range, and the store's is then left as it is. The store is set
                    // before finishJob so that slots of finished see the new range.
                    if (written.range) {
                        stores_.heightmap.setExportedRange(written.range->low, written.range->high);
                    }
                    finishJob(*job, true);
                });
            } catch (const std::exception&) {
                // The failure is described here on the worker, while the exception is still being
                // handled; by the time the delivery runs it is gone.
                context.deliver([this, job, failure = describeFailure()] {
                    fail(*job, failure.first, failure.second);
                });
            }
        });
}

void HeightmapTransfer::importTerrain(const QString& path, HeightmapFormat format) {
    if (path.isEmpty()) {
        return;
    }
    auto job = startJob(path, true, format);
    if (!job) {
        return;
    }
    job->chunks = document_.state().chunks;
    job->serials = serialsOf(*job->chunks);
    // Read now, so the worker never touches the store and a later change does not affect a waiting
    // import.
    const double heightWithoutRange = stores_.heightmap.state().heightmapHeight;
    jobs_.start("Heightmap import", [this, job, heightWithoutRange](JobContext& context) {
        try {
            readAndBuild(job, heightWithoutRange, context);
        } catch (const JobCancelled&) {
            // A cancelled import goes on to the job runner and sends the user no failure notice.
            throw;
        } catch (const std::exception&) {
            context.deliver([this, job, failure = describeFailure()] {
                fail(*job, failure.first, failure.second);
            });
        }
    });
}

void HeightmapTransfer::readAndBuild(const std::shared_ptr<Job>& job, double heightWithoutRange,
                                     JobContext& context) {
    HeightGrid grid = readHeightmapFile(job->path, job->format, heightWithoutRange);
    // The file's own size is kept because resampling replaces the grid with a square one, and the
    // stretch notice needs both sides.
    const int columns = grid.columns;
    const int rows = grid.rows;
    const int side = heightmapSide(job->layout);
    grid = resampleBilinear(std::move(grid), side, side);
    int lastPercent = -1;
    auto report = [&](double total) {
        // Sends a report only when the whole percent changes: a build fraction of 0.25 gives 0.55,
        // and 0.255 gives 0.553, still 55 and not sent. A total of 1 is held back because
        // finishJob sends it as the job's end.
        const int percent = static_cast<int>(total * 100.0);
        if (percent != lastPercent && total < 1.0) {
            lastPercent = percent;
            context.deliver([this, job, total] { emit progress(job->what, total); });
        }
    };
    const double buildShare = 1.0 - kFileShare;
    // Shared so that copying the delivery does not copy the surfaces; install moves them out, so
    // the delivery can run only once.
    auto surfaces = std::make_shared<std::vector<ChunkSurface>>(buildChunkSurfaces(
        job->layout, grid, [&](double f) { report(kFileShare + buildShare * f); },
        &context.cancelFlag()));
    // Without this check, whatever a cancelled build returned would go on to install.
    context.throwIfCancelled();
    context.deliver([this, job, columns, rows, surfaces] {
        if (columns != rows) {
            emit notice(textOf("heightmap.notices.stretched")
                            .replace(QStringLiteral("{file}"), job->fileName)
                            .replace(QStringLiteral("{columns}"), QString::number(columns))
                            .replace(QStringLiteral("{rows}"), QString::number(rows)));
        }
        install(job, std::move(*surfaces));
    });
}

void HeightmapTransfer::install(const std::shared_ptr<Job>& job,
                                std::vector<ChunkSurface> surfaces) {
    // The same list may still hold a chunk whose serial has changed, so the serials are compared
    // as well as the pointer.
    if (document_.state().chunks != job->chunks || serialsOf(*job->chunks) != job->serials) {
        fail(*job, "heightmap.problems.rebuilt", "the terrain was rebuilt while it was read");
        return;
    }
    // This runs in a delivery, outside the worker's try block, so a failure has to be caught and
    // told here.
    try {
        document_.replaceSurfaces(std::move(surfaces));
    } catch (const std::exception&) {
        const auto [key, detail] = describeFailure();
        fail(*job, key, detail);
        return;
    }
    // The panel's range told what the last export's file spans; the terrain now is another.
    stores_.heightmap.clearExportedRange();
    finishJob(*job, true);
}

}  // namespace ridgemere
