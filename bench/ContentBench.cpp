// The terrain build as the editor runs it: chunks made on a worker thread, taken over by the
// document on the UI thread in batches between frames and put into the scene. Reports the time
// until every chunk is in the scene, and the longest times the UI thread was held (no frame can be
// drawn meanwhile): by the change itself (starting the worker), by releasing the terrain built, and
// by one batch of taking over.
#include <algorithm>
#include <chrono>
#include <memory>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/document/TerrainDocument.h"
#include "editor/viewport/content/TerrainMeshes.h"

namespace ridgemere {
namespace {

void BM_TerrainChunksBackgroundBuild(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench_content";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    setLogSink([](LogLevel, const std::string&) {});  // memory-only stores warn on every set
    const double size = static_cast<double>(state.range(0));
    const double grid = static_cast<double>(state.range(1));

    Stores stores(nullptr);
    stores.settings.set(&SettingsState::geometrySize, 64);
    stores.settings.set(&SettingsState::geometryGridSize, 32);
    TerrainDocument chunks(stores.settings);
    TerrainMeshes meshes(chunks, stores.sceneGraph);
    while (chunks.building()) {
        QCoreApplication::processEvents();
    }

    double longestRelease = 0;
    double longestChange = 0;
    double longestBatch = 0;
    std::size_t batches = 0;
    using Clock = std::chrono::steady_clock;
    auto held = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        // From a one-chunk terrain each time, so that every round is a real change.
        state.PauseTiming();
        auto start = Clock::now();
        stores.settings.set(&SettingsState::geometryGridSize, 32);  // releases the big terrain
        longestRelease = std::max(longestRelease, held(start));
        stores.settings.set(&SettingsState::geometrySize, 64);
        while (chunks.building()) {
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();

        // The change itself releases the old chunks and starts the worker on the UI thread.
        start = Clock::now();
        stores.settings.set(&SettingsState::geometryGridSize, grid);
        stores.settings.set(&SettingsState::geometrySize, size);
        longestChange = std::max(longestChange, held(start));
        while (chunks.building()) {
            start = Clock::now();
            QCoreApplication::processEvents();
            longestBatch = std::max(longestBatch, held(start));
            ++batches;
        }
        benchmark::DoNotOptimize(chunks.chunks().data());
    }
    state.counters["release_ms"] = longestRelease;
    state.counters["change_ms"] = longestChange;
    state.counters["longest_batch_ms"] = longestBatch;
    state.counters["event_rounds"] =
        benchmark::Counter(static_cast<double>(batches), benchmark::Counter::kAvgIterations);
    state.counters["chunks"] = static_cast<double>(chunkCount(size, grid));
    setLogSink({});
}
BENCHMARK(BM_TerrainChunksBackgroundBuild)
    ->Args({512, 4})
    ->Args({5120, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace ridgemere
