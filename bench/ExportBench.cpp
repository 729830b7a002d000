// glTF export: the default terrain to text, and the largest terrain from the press of the
// button to the file on disk, beside a plain write of as many bytes to the same folder.
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "editor/io/export/Exporter.h"
#include "editor/io/export/GltfExport.h"
#include "editor/terrain/TerrainChunk.h"
#include "host/files/ChosenFiles.h"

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

// CPU time of the calling thread: unlike the wall clock, it leaves out the time other programs
// on a shared machine take the core away.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double processCpuSeconds() {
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

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_export";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The user picks the same path every time.
class FixedDialog : public SaveDialog {
  public:
    explicit FixedDialog(QString path) : path_(std::move(path)) {}
    void showSaveDialog(const SaveDialogOptions&, Done done) override { done(path_); }

  private:
    QString path_;
};

struct Cost {
    double seconds = 0;
    double cpuSeconds = 0;  // all threads of the process
};

// The reference: `bytes` bytes in blocks of the encoder's size, flushed to disk, as the
// atomic write does before its rename.
Cost plainWrite(const QString& path, qint64 bytes) {
    const QByteArray block(65536, 'A');
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = processCpuSeconds();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {-1, -1};
    }
    for (qint64 left = bytes; left > 0; left -= block.size()) {
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    file.flush();
    ::fsync(file.handle());
    file.close();
    const Cost cost{static_cast<double>(timer.nsecsElapsed()) * 1e-9, processCpuSeconds() - cpu0};
    QFile::remove(path);
    return cost;
}

// From the press of the button to the finished text: snapshot, merge, encoding.
void BM_ExportDefaultTerrainToText(benchmark::State& state) {
    const auto chunks = buildTerrainChunks(512, 4);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = exportTerrainText(snapshotChunks(*chunks));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["file_MB"] = bytes / 1e6;
}
BENCHMARK(BM_ExportDefaultTerrainToText)->Unit(benchmark::kMillisecond);

// The largest terrain (5120 m, 1 m grid: 1600 chunks, 26.6 million vertices) through the
// editor's exporter: snapshot on this (the UI) thread, the rest on the exporter's worker into
// the atomic write. A 2 ms timer on the UI thread finds the longest hold of it, in the thread's
// CPU time and on the wall clock. Peak extra memory is the resident-set peak above what the
// process held before the press.
void BM_ExportLargestTerrainToFile(benchmark::State& state) {
    application();
    const auto chunks = buildTerrainChunks(5120, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("largest.gltf");
    ChosenFiles files(std::make_unique<FixedDialog>(path));
    Exporter exporter([&] { return snapshotChunks(*chunks); }, files, files);
    double peakExtraMb = 0, fileMb = 0, exportS = 0, exportCpuS = 0, pressMs = 0, holdMs = 0;
    double gapMs = 0;
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        const bool peakReset = resetPeak();
        QSignalSpy finished(&exporter, &Exporter::finished);
        QElapsedTimer sinceTick;
        double tickCpuMs = 0;
        qint64 longestGap = 0;
        QTimer ticks;
        ticks.setInterval(2);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double cpuMs = threadCpuMs();
            holdMs = std::max(holdMs, cpuMs - tickCpuMs);
            tickCpuMs = cpuMs;
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        QElapsedTimer total;
        total.start();
        const double cpu0 = processCpuSeconds();
        exporter.exportTerrain();
        pressMs = static_cast<double>(total.nsecsElapsed()) * 1e-6;
        sinceTick.start();
        tickCpuMs = threadCpuMs();
        ticks.start();
        QEventLoop loop;
        QObject::connect(&exporter, &Exporter::finished, &loop, &QEventLoop::quit);
        if (finished.isEmpty()) {
            loop.exec();  // sleeps between events, as the editor's loop does
        }
        exportS = static_cast<double>(total.nsecsElapsed()) * 1e-9;
        exportCpuS = processCpuSeconds() - cpu0;
        ticks.stop();
        gapMs = static_cast<double>(longestGap) * 1e-6;
        peakExtraMb = peakReset ? (statusKb("VmHWM") - before) / 1024.0 : -1;
        fileMb = static_cast<double>(QFileInfo(path).size()) / 1e6;
        if (!finished.first().first().toBool()) {
            state.SkipWithError("the export failed");
        }
    }
    // The plain write right after the export, into the same folder, under the same load.
    const Cost plain = plainWrite(dir.filePath("plain.bin"), static_cast<qint64>(fileMb * 1e6));
    state.SetBytesProcessed(static_cast<std::int64_t>(fileMb * 1e6) * state.iterations());
    state.counters["file_MB"] = fileMb;
    state.counters["peak_extra_MB"] = peakExtraMb;  // budget 64
    state.counters["press_ms"] = pressMs;           // snapshot on the UI thread
    state.counters["ui_hold_ms"] = holdMs;          // budget 50
    state.counters["ui_gap_wall_ms"] = gapMs;       // the same on the wall clock
    state.counters["export_MBps"] = fileMb / exportS;
    state.counters["plain_write_MBps"] = fileMb / plain.seconds;
    state.counters["export_vs_plain"] = plain.seconds / exportS;  // budget >= 0.67
    // CPU seconds of both: what a machine shared with other work makes of them.
    state.counters["export_cpu_s"] = exportCpuS;
    state.counters["plain_cpu_s"] = plain.cpuSeconds;
}
BENCHMARK(BM_ExportLargestTerrainToFile)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
