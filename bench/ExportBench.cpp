// glTF export: the default terrain to text, and the largest terrain streamed to a file.
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "editor/io/export/Exporter.h"
#include "editor/io/export/GltfExport.h"
#include "editor/terrain/TerrainChunk.h"
#include "host/bridge/AtomicFileWrite.h"

using namespace ridgemere;

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 where there is none.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Lets VmHWM measure from now on (Linux: writing 5 to clear_refs resets the peak).
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// From the press of the button to the finished text: snapshot, merge, encoding.
void BM_ExportDefaultTerrainToText(benchmark::State& state) {
    const auto chunks = buildTerrainChunks(512, 4);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = exportTerrainText(snapshotMeshes(*chunks));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["file_MB"] = bytes / 1e6;
}
BENCHMARK(BM_ExportDefaultTerrainToText)->Unit(benchmark::kMillisecond);

// The largest terrain (5120 m, 1 m grid: 1600 chunks, 26.6 million vertices) from the press
// to the file on disk, through the atomic write. Peak extra memory is the resident-set peak
// above what the process held before the press; the snapshot is counted in it.
void BM_ExportLargestTerrainToFile(benchmark::State& state) {
    const auto chunks = buildTerrainChunks(5120, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("largest.gltf");
    double peakExtraMb = 0, snapshotMb = 0, fileMb = 0;
    double snapshotS = 0, snapshotCpuS = 0, encodeS = 0, writeS = 0;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        const bool peakReset = resetPeak();
        const auto t0 = Clock::now();
        const double cpu0 = cpuSeconds();
        std::vector<ExportPart> parts = snapshotMeshes(*chunks);
        snapshotCpuS = cpuSeconds() - cpu0;
        const auto t1 = Clock::now();
        snapshotMb = (statusKb("VmRSS") - before) / 1024.0;
        const GltfTerrainFile file(MergedTerrain::merge(std::move(parts)));
        const auto t2 = Clock::now();
        bridge::writeFileAtomically(path, [&file](QIODevice& out) {
            file.write([&out](const char* data, std::size_t size) {
                bridge::writeAll(out, data, static_cast<qint64>(size));
            });
        });
        const auto t3 = Clock::now();
        peakExtraMb = peakReset ? (statusKb("VmHWM") - before) / 1024.0 : -1;
        fileMb = QFileInfo(path).size() / 1e6;
        snapshotS = seconds(t0, t1);
        encodeS = seconds(t1, t2);
        writeS = seconds(t2, t3);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fileMb * 1e6) * state.iterations());
    state.counters["file_MB"] = fileMb;
    state.counters["snapshot_MB"] = snapshotMb;
    state.counters["peak_extra_MB"] = peakExtraMb;
    state.counters["snapshot_s"] = snapshotS;  // on the UI thread
    state.counters["snapshot_cpu_s"] = snapshotCpuS;
    state.counters["merge_encode_s"] = encodeS;
    state.counters["stream_write_s"] = writeS;  // base64, write, flush to disk, rename
}
BENCHMARK(BM_ExportLargestTerrainToFile)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
