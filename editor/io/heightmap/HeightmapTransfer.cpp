#include "editor/io/heightmap/HeightmapTransfer.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <optional>

#include "editor/base/Log.h"
#include "editor/io/heightmap/PngHeightmap.h"
#include "editor/io/heightmap/Resample.h"
#include "editor/io/heightmap/TerrainHeights.h"

namespace ridgemere {

struct HeightmapTransfer::Job {
    QString what;
    QString path;
    QString fileName;
    HeightmapFormat format = HeightmapFormat::Png16;
    TerrainLayout layout;
    std::shared_ptr<ChunkList> chunks;
    // Which chunks the job was made for: a rebuilt terrain has new ones.
    std::vector<std::uint64_t> serials;
};

namespace {

// Shares of a job's progress: the file's part first, then the terrain's.
constexpr double kFileShare = 0.4;

// The layout the settings ask for, when the chunk list holds all of its chunks.
std::optional<TerrainLayout> completeLayout(const Stores& stores) {
    const auto& settings = stores.settings.state();
    const auto& chunks = stores.chunks.state().chunks;
    try {
        const TerrainLayout layout =
            TerrainLayout::compute(settings.geometrySize, settings.geometryGridSize);
        if (chunks && chunks->size() == layout.chunkCount &&
            std::none_of(chunks->begin(), chunks->end(), [](const auto& c) { return !c; })) {
            return layout;
        }
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

std::vector<std::uint64_t> serialsOf(const ChunkList& chunks) {
    std::vector<std::uint64_t> serials;
    serials.reserve(chunks.size());
    for (const auto& chunk : chunks) {
        serials.push_back(chunk ? chunk->serial() : 0);
    }
    return serials;
}

}  // namespace

HeightmapTransfer::HeightmapTransfer(Stores& stores, ReplaceSurfaces replace, QObject* parent)
    : QObject(parent), stores_(stores), replace_(std::move(replace)) {
    allowHeightmapImageAllocations();
}

HeightmapTransfer::~HeightmapTransfer() = default;

std::shared_ptr<HeightmapTransfer::Job> HeightmapTransfer::startJob(const QString& what) {
    auto job = std::make_shared<Job>();
    job->what = what;
    ++running_;
    emit progress(what, 0.0);
    return job;
}

void HeightmapTransfer::finishJob(const Job& job, bool done) {
    --running_;
    emit progress(job.what, 1.0);
    emit finished(done);
}

void HeightmapTransfer::fail(const Job& job, const QString& text) {
    logError(QStringLiteral("Failed to transfer the heightmap %1: %2")
                 .arg(job.path, text)
                 .toStdString());
    emit notice(text);
    finishJob(job, false);
}

void HeightmapTransfer::exportTerrain(const QString& path, HeightmapFormat format) {
    if (path.isEmpty()) {
        return;
    }
    auto job = startJob(tr("Exporting the heightmap"));
    job->path = heightmapPathFor(path, format);
    job->fileName = QFileInfo(job->path).fileName();
    job->format = format;
    const std::optional<TerrainLayout> layout = completeLayout(stores_);
    if (!layout) {
        fail(*job, tr("The heightmap was not exported: the terrain is still being built."));
        return;
    }
    job->layout = *layout;
    // Holding the geometries costs nothing until the chunks are next written; they copy then.
    std::vector<std::shared_ptr<const Geometry>> geometries;
    for (const auto& chunk : *stores_.chunks.state().chunks) {
        geometries.push_back(chunk->geometry);
    }
    jobs_.start(
        "Heightmap export",
        [this, job, geometries = std::move(geometries)](JobContext& context) {
            const HeightGrid grid = sampleTerrainHeights(job->layout, geometries);
            context.deliver([this, job] { emit progress(job->what, kFileShare); });
            const HeightmapWritten written = writeHeightmapFile(job->path, job->format, grid);
            context.deliver([this, job, written] {
                if (written.range) {
                    stores_.heightmap.setExportedRange(written.range->low, written.range->high);
                }
                finishJob(*job, true);
            });
        },
        [this, job](const std::string& error) {
            fail(*job, tr("Heightmap \"%1\" was not written: %2.")
                           .arg(job->fileName, QString::fromStdString(error)));
        });
}

void HeightmapTransfer::importTerrain(const QString& path, HeightmapFormat format) {
    if (path.isEmpty()) {
        return;
    }
    auto job = startJob(tr("Importing the heightmap"));
    job->path = path;
    job->fileName = QFileInfo(path).fileName();
    job->format = format;
    const std::optional<TerrainLayout> layout = completeLayout(stores_);
    if (!layout) {
        fail(*job, tr("The heightmap was not imported: the terrain is still being built."));
        return;
    }
    job->layout = *layout;
    job->chunks = stores_.chunks.state().chunks;
    job->serials = serialsOf(*job->chunks);
    const double heightWithoutRange = stores_.heightmap.state().heightmapHeight;
    jobs_.start(
        "Heightmap import",
        [this, job, heightWithoutRange](JobContext& context) {
            HeightGrid grid = readHeightmapFile(job->path, job->format, heightWithoutRange);
            const int columns = grid.columns;
            const int rows = grid.rows;
            const int side = heightmapSide(job->layout);
            grid = resampleBilinear(std::move(grid), side, side);
            int lastPercent = -1;
            auto surfaces = std::make_shared<std::vector<ChunkSurface>>(buildChunkSurfaces(
                job->layout, grid,
                [&](double fraction) {
                    const double total = kFileShare + (1.0 - kFileShare) * fraction;
                    const int percent = static_cast<int>(total * 100.0);
                    if (percent != lastPercent && total < 1.0) {
                        lastPercent = percent;
                        context.deliver([this, job, total] { emit progress(job->what, total); });
                    }
                },
                &context.cancelFlag()));
            context.throwIfCancelled();
            context.deliver([this, job, columns, rows, surfaces] {
                if (columns != rows) {
                    emit notice(tr("Heightmap \"%1\" is %2 x %3 samples; it was stretched onto "
                                   "the square terrain.")
                                    .arg(job->fileName)
                                    .arg(columns)
                                    .arg(rows));
                }
                install(job, std::move(*surfaces));
            });
        },
        [this, job](const std::string& error) {
            fail(*job, tr("Heightmap \"%1\" was not imported: %2.")
                           .arg(job->fileName, QString::fromStdString(error)));
        });
}

void HeightmapTransfer::install(const std::shared_ptr<Job>& job,
                                std::vector<ChunkSurface> surfaces) {
    if (stores_.chunks.state().chunks != job->chunks || serialsOf(*job->chunks) != job->serials) {
        fail(*job, tr("Heightmap \"%1\" was not imported: the terrain was rebuilt while it was "
                      "read.")
                       .arg(job->fileName));
        return;
    }
    try {
        replace_(std::move(surfaces));
    } catch (const std::exception& e) {
        fail(*job, tr("Heightmap \"%1\" was not imported: %2.")
                       .arg(job->fileName, QString::fromStdString(e.what())));
        return;
    }
    finishJob(*job, true);
}

}  // namespace ridgemere
