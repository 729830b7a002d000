// Heightmaps of the 5120 m / 1 m terrain (5,121 x 5,121 samples): export from the chunks to a
// file, and import from a file to new chunk surfaces put in place, per format. Both run off
// the UI thread in the editor, the import packing the surfaces it replaces for the undo step;
// read_ms is the file read to heights; install_ms is the part the UI thread does: the surfaces
// swapped in, the undo step made of the packed surfaces, the replaced ones released.
#include <chrono>
#include <cmath>
#include <optional>

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "editor/document/TerrainEdits.h"
#include "editor/io/heightmap/HeightmapFiles.h"
#include "editor/io/heightmap/PngHeightmap.h"
#include "editor/io/heightmap/Resample.h"
#include "editor/io/heightmap/TerrainHeights.h"

using namespace ridgemere;

namespace {

constexpr double kSize = 5120;
constexpr double kGrid = 1;

// Rolling hills to the thousandth, as sculpting leaves them: no format gets an easy flat file.
HeightGrid hills(int side) {
    HeightGrid grid;
    grid.columns = grid.rows = side;
    grid.heights.resize(grid.sampleCount());
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const double h = 120.0 * std::sin(i * 0.004) * std::cos(j * 0.003) +
                             8.0 * std::sin(i * 0.05 + j * 0.07);
            grid.heights[static_cast<std::size_t>(j) * side + i] =
                static_cast<float>(std::round(h * 1000.0) / 1000.0);
        }
    }
    return grid;
}

struct Terrain {
    TerrainLayout layout = TerrainLayout::compute(kSize, kGrid);
    ChunkList chunks = *buildTerrainChunks(kSize, kGrid);
    Terrain() {
        swapChunkSurfaces(chunks, buildChunkSurfaces(layout, hills(heightmapSide(layout))));
    }
};

Terrain& terrain() {
    static Terrain shared;
    return shared;
}

QString fileFor(const QTemporaryDir& dir, HeightmapFormat format) {
    return heightmapPathFor(dir.filePath(QStringLiteral("terrain")), format);
}

// From the press of the button: the chunks' heights sampled, encoded and written.
void exportTerrain(benchmark::State& state, HeightmapFormat format) {
    Terrain& t = terrain();
    QTemporaryDir dir;
    const QString path = fileFor(dir, format);
    for (auto _ : state) {
        std::vector<std::shared_ptr<const Geometry>> geometries;
        for (const auto& chunk : t.chunks) {
            geometries.push_back(chunk->geometry);
        }
        writeHeightmapFile(path, format, sampleTerrainHeights(t.layout, geometries));
    }
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}

// From the chosen file to the new surfaces in place.
void importTerrain(benchmark::State& state, HeightmapFormat format) {
    Terrain& t = terrain();
    QTemporaryDir dir;
    const QString path = fileFor(dir, format);
    writeHeightmapFile(path, format, hills(heightmapSide(t.layout)));
    double readSeconds = 0.0;
    double installSeconds = 0.0;
    double stepBytes = 0.0;
    for (auto _ : state) {
        const auto readStart = std::chrono::steady_clock::now();
        HeightGrid grid = readHeightmapFile(path, format, 256.0);
        readSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();
        const int side = heightmapSide(t.layout);
        std::vector<ChunkSurface> surfaces =
            buildChunkSurfaces(t.layout, resampleBilinear(std::move(grid), side, side));
        const auto start = std::chrono::steady_clock::now();
        StrokeRecorder recorder;
        recorder.begin(t.chunks);
        std::optional<std::vector<ChunkSurface>> previous =
            swapChunkSurfaces(t.chunks, std::move(surfaces));
        std::optional<EditStep> step = recorder.finish(t.chunks, {kSize, kGrid});
        previous.reset();  // the replaced surfaces go on the UI thread too
        installSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        stepBytes = step ? double(step->bytes()) : 0.0;
        step.reset();  // kept by the history in the editor
        state.ResumeTiming();
    }
    state.counters["read_ms"] = readSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["install_ms"] = installSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
    state.counters["undo_step_MB"] = stepBytes / 1e6;
}

void registerAll() {
    allowHeightmapImageAllocations();
    const std::pair<const char*, HeightmapFormat> formats[] = {
        {"png16", HeightmapFormat::Png16},
        {"raw16", HeightmapFormat::Raw16},
        {"exr32", HeightmapFormat::Exr32},
    };
    for (const auto& [name, format] : formats) {
        benchmark::RegisterBenchmark((std::string("BM_ExportHeightmap5120/") + name).c_str(),
                                     exportTerrain, format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("BM_ImportHeightmap5120/") + name).c_str(),
                                     importTerrain, format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
}

const bool registered = (registerAll(), true);

}  // namespace
