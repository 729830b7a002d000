// Undo and redo of strokes, the history's memory, and saving and opening projects.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <numeric>

#include "editor/document/EditHistory.h"
#include "editor/document/ProjectFile.h"
#include "editor/document/TerrainEdits.h"
#include "editor/scene/Object3D.h"
#include "editor/sculpt/Sculptor.h"

namespace ridgemere {
namespace {

// A terrain, one recorded stroke and its history.
struct StrokeFixture {
    TerrainShape shape;
    ChunkList chunks;
    EditHistory history;
    std::size_t touched = 0;

    // `strokes` recorded strokes of `steps` sculpt steps each, of a chisel of `size` metres
    // from x = from to x = to along z = 0.
    StrokeFixture(TerrainShape terrain, double size, double from, double to, int steps,
                  glm::dvec3 camera, int strokes = 1)
        : shape(terrain), chunks(*buildTerrainChunks(terrain.size, terrain.grid)) {
        Sculptor sculptor;
        SculptSettings settings;
        settings.chiselSize = size;
        StrokeRecorder recorder;
        for (int stroke = 0; stroke < strokes; ++stroke) {
            recorder.begin(chunks);
            for (int s = 0; s < steps; ++s) {
                const double x = from + (to - from) * s / std::max(1, steps - 1);
                sculptor.applyChisel({x, 0.0, 0.0}, settings, camera, &chunks);
            }
            auto step = recorder.finish(chunks, shape);
            touched = step->chunks.size();
            history.record(std::move(*step));
            pack(history.stateId());
        }
    }

    // An exchange leaves the step live; the editor packs it on a worker soon after, so every
    // measured undo and redo starts from a packed step, as one a moment old does.
    void undo() {
        const auto id = history.stateId();
        history.undo([this](EditStep& step) { exchangeSurfaces(chunks, step); });
        pack(id);
    }
    void redo() {
        history.redo([this](EditStep& step) { exchangeSurfaces(chunks, step); });
        pack(history.stateId());
    }
    void pack(std::uint64_t id) { history.revise(id, packLiveSurfaces); }
};

StrokeFixture& defaultStroke() {
    // The default chisel dragged 40 m over the default terrain in 20 steps.
    static StrokeFixture fixture({512, 4}, 32, -20, 20, 20, {313.5, 443.4, 313.5});
    return fixture;
}

StrokeFixture& largestStroke() {
    // The 2,560 m chisel dragged 256 m over the middle of the 5120 m / 1 m terrain.
    static StrokeFixture fixture({5120, 1}, 2560, -128, 128, 3, {1828.6, 2586.0, 1828.6});
    return fixture;
}

StrokeFixture& strokeOverSculpted() {
    // The largest stroke made twice: the second one's undo restores sculpted ground.
    static StrokeFixture fixture({5120, 1}, 2560, -128, 128, 3, {1828.6, 2586.0, 1828.6}, 2);
    return fixture;
}

// The first exchange of a process may get its chunk memory fresh from the system, page by
// page; later ones reuse what earlier steps freed, as an editor that has run a while does. Both
// are reported: first_ms, and later_ms over the other iterations.
void runUndoRedo(benchmark::State& state, StrokeFixture& fixture) {
    const bool undo = state.range(0) == 0;
    double firstMs = -1.0, laterMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!undo) {
            fixture.undo();
        }
        const auto id = fixture.history.stateId();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        if (undo) {
            fixture.history.undo([&](EditStep& step) { exchangeSurfaces(fixture.chunks, step); });
        } else {
            fixture.history.redo([&](EditStep& step) { exchangeSurfaces(fixture.chunks, step); });
        }
        state.PauseTiming();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (firstMs < 0.0) {
            firstMs = ms;
        } else {
            laterMs += ms;
        }
        fixture.pack(undo ? id : fixture.history.stateId());
        if (undo) {
            fixture.redo();
        }
        state.ResumeTiming();
    }
    state.SetLabel(undo ? "undo" : "redo");
    state.counters["first_ms"] = firstMs;
    if (state.iterations() > 1) {
        state.counters["later_ms"] = laterMs / static_cast<double>(state.iterations() - 1);
    }
    state.counters["chunks"] = static_cast<double>(fixture.touched);
    state.counters["historyMiB"] =
        static_cast<double>(fixture.history.memoryBytes()) / (1024.0 * 1024.0);
}

void BM_UndoRedoDefaultStroke(benchmark::State& state) {
    runUndoRedo(state, defaultStroke());
}
BENCHMARK(BM_UndoRedoDefaultStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Undo (0) and redo (1) of a large stroke, a few of each.
void largeExchanges(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
}

void BM_UndoRedoLargestStroke(benchmark::State& state) {
    runUndoRedo(state, largestStroke());
}
BENCHMARK(BM_UndoRedoLargestStroke)->Apply(largeExchanges);

void BM_UndoRedoLargestStrokeOverSculpted(benchmark::State& state) {
    runUndoRedo(state, strokeOverSculpted());
}
BENCHMARK(BM_UndoRedoLargestStrokeOverSculpted)->Apply(largeExchanges);

// What the end of the largest stroke costs on the UI thread (finish), and on a worker soon
// after (packing the touched chunks' surfaces at the press).
void BM_RecordLargestStroke(benchmark::State& state) {
    const bool packing = state.range(0) == 1;
    StrokeFixture& fixture = largestStroke();
    StrokeRecorder recorder;
    for (auto _ : state) {
        state.PauseTiming();
        recorder.begin(fixture.chunks);
        fixture.undo();  // writes every touched chunk, as the stroke did
        state.ResumeTiming();
        auto step = recorder.finish(fixture.chunks, fixture.shape);
        if (packing) {
            benchmark::DoNotOptimize(packSurfaces(liveSurfaces(*step)));
        }
        benchmark::DoNotOptimize(step);
        state.PauseTiming();
        fixture.redo();
        state.ResumeTiming();
    }
    state.SetLabel(packing ? "finish and pack" : "finish");
}
BENCHMARK(BM_RecordLargestStroke)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

std::filesystem::path projectPath() {
    return std::filesystem::temp_directory_path() /
           ("ridgemere-bench-" + std::to_string(::getpid()) + ".ridgemere");
}

std::vector<std::size_t> allChunks(const ChunkList& chunks) {
    std::vector<std::size_t> all(chunks.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

void setBytes(benchmark::State& state, const std::filesystem::path& file) {
    state.counters["fileMiB"] =
        static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
}

// The whole 5120 m / 1 m terrain, after the largest stroke, into a new file.
void BM_SaveLargestInFull(benchmark::State& state) {
    StrokeFixture& fixture = largestStroke();
    const auto file = projectPath();
    for (auto _ : state) {
        writeProject(file,
                     snapshotChunks(fixture.shape, fixture.chunks, allChunks(fixture.chunks)));
    }
    setBytes(state, file);
}
BENCHMARK(BM_SaveLargestInFull)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same file after one more default stroke: only the chunks it touched.
void BM_SaveLargestAfterOneStroke(benchmark::State& state) {
    StrokeFixture& fixture = largestStroke();
    const auto file = projectPath();
    writeProject(file, snapshotChunks(fixture.shape, fixture.chunks, allChunks(fixture.chunks)));
    Sculptor sculptor;
    StrokeRecorder recorder;
    recorder.begin(fixture.chunks);
    sculptor.applyChisel({1000, 0, 1000}, {}, {1313.5, 443.4, 1313.5}, &fixture.chunks);
    const auto step = recorder.finish(fixture.chunks, fixture.shape);
    std::vector<std::size_t> touched;
    for (const auto& record : step->chunks) {
        touched.push_back(record.chunk);
    }
    for (auto _ : state) {
        updateProject(file, snapshotChunks(fixture.shape, fixture.chunks, touched));
    }
    state.counters["chunks"] = static_cast<double>(touched.size());
    setBytes(state, file);
}
BENCHMARK(BM_SaveLargestAfterOneStroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenLargest(benchmark::State& state) {
    StrokeFixture& fixture = largestStroke();
    const auto file = projectPath();
    writeProject(file, snapshotChunks(fixture.shape, fixture.chunks, allChunks(fixture.chunks)));
    for (auto _ : state) {
        auto loaded = readProject(file);
        benchmark::DoNotOptimize(loaded);
    }
    setBytes(state, file);
    std::filesystem::remove(file);
}
BENCHMARK(BM_OpenLargest)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace ridgemere
