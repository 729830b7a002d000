// One sculpt step (gather, move, normals, hierarchy refit) in the cases that matter, for every
// effect; the hierarchy rebuild that ends a stroke; and a whole stroke through the per-frame
// update.
#include <array>

#include <benchmark/benchmark.h>

#include "editor/scene/Camera.h"
#include "editor/scene/Object3D.h"
#include "editor/sculpt/Chisel.h"
#include "editor/sculpt/ChiselUpdate.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/ChunkQueries.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {
namespace {

constexpr std::array<const char*, 5> kEffects{"rise", "lower", "ramp", "smoothen", "flatten"};

// Rise and lower alternate with their opposite, so the surface stays near the ground however
// long the benchmark runs.
void runSteps(benchmark::State& state, ChunkList& chunks, SculptSettings settings,
              const glm::dvec3& at, const glm::dvec3& camera) {
    const char* effect = kEffects[static_cast<std::size_t>(state.range(0))];
    const bool parallel = state.range(1) != 0;
    Sculptor sculptor;
    sculptor.setParallel(parallel);
    std::size_t touched = 0;
    bool forth = true;
    // The first write of a chunk copies the surface it shares, and the first step of an effect
    // sizes the sculptor's scratch for it; neither is a step's cost.
    settings.chiselEffect = effect;
    sculptor.applyChisel(at, settings, camera, &chunks);
    for (auto _ : state) {
        settings.chiselEffect = effect;
        if (settings.chiselEffect == "rise" || settings.chiselEffect == "lower") {
            settings.chiselEffect = forth == (settings.chiselEffect == "rise") ? "rise" : "lower";
            forth = !forth;
        }
        sculptor.applyChisel(at, settings, camera, &chunks);
        touched = sculptor.lastSelection().size();
    }
    state.counters["chunks"] = static_cast<double>(touched);
    state.SetLabel(std::string(effect) + (parallel ? ", shared" : ", one thread"));
}

void effects(benchmark::internal::Benchmark* b, std::initializer_list<int> threads) {
    for (int effect = 0; effect < int(kEffects.size()); ++effect) {
        for (const int shared : threads) {
            b->Args({effect, shared});
        }
    }
}

// Default terrain (512 m, 4 m grid) and chisel, the camera where the default view puts it.
void BM_SculptStepDefault(benchmark::State& state) {
    ChunkList chunks = *buildTerrainChunks(512, 4);
    runSteps(state, chunks, {}, glm::dvec3(10, 0, -20), glm::dvec3(313.5, 443.4, 313.5));
}
BENCHMARK(BM_SculptStepDefault)
    ->Apply([](auto* b) { effects(b, {1}); }) -> Unit(benchmark::kMicrosecond);

// The default chisel on the corner where four chunks of a 768 m terrain meet.
void BM_SculptStepFourChunks(benchmark::State& state) {
    ChunkList chunks = *buildTerrainChunks(768, 4);
    runSteps(state, chunks, {}, glm::dvec3(0), glm::dvec3(313.5, 443.4, 313.5));
}
BENCHMARK(BM_SculptStepFourChunks)
    ->Apply([](auto* b) { effects(b, {1}); }) -> Unit(benchmark::kMicrosecond);

// The largest chisel (2560 m) in the middle of the largest 1 m terrain: hundreds of chunks.
void BM_SculptStepLargestChisel(benchmark::State& state) {
    static ChunkList chunks = *buildTerrainChunks(5120, 1);
    SculptSettings settings;
    settings.chiselSize = 2560;
    runSteps(state, chunks, settings, glm::dvec3(0), glm::dvec3(1828.6, 2586.0, 1828.6));
}
BENCHMARK(BM_SculptStepLargestChisel)
    ->Apply([](auto* b) {
        effects(b, {1});
        b->Args({0, 0});
    }) -> Unit(benchmark::kMillisecond) -> Iterations(6) -> UseRealTime();

// The pointer's ray at the chisel right after a step of the largest chisel: the first query
// fits the boxes the step left owed in the chunks the ray enters.
void BM_PointerRayAfterLargestStep(benchmark::State& state) {
    static ChunkList chunks = *buildTerrainChunks(5120, 1);
    SculptSettings settings;
    settings.chiselSize = 2560;
    const glm::dvec3 camera(1828.6, 2586.0, 1828.6);
    Sculptor sculptor;
    ChunkTransforms transforms;
    bool rise = true;
    for (auto _ : state) {
        state.PauseTiming();
        settings.chiselEffect = rise ? "rise" : "lower";
        rise = !rise;
        sculptor.applyChisel(glm::dvec3(0), settings, camera, &chunks);
        state.ResumeTiming();
        const auto hit =
            raycastChunks(chunks, {camera, glm::normalize(glm::dvec3(0.0) - camera)}, transforms);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PointerRayAfterLargestStep)->Unit(benchmark::kMillisecond)->Iterations(6);

// A stroke of the default chisel across the default view of the default terrain, press to
// release, its pointer reported in 2, 10 or 60 frames. "sculpted" counts the frames that ran
// steps.
void BM_StrokeAcrossTheView(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    PerspectiveCamera camera(50.0f, 16.0f / 9.0f, 0.1f, 102400.0f);
    camera.position = glm::vec3(313.5f, 443.4f, 313.5f);
    camera.lookAt(glm::vec3(0.0f));
    int sculpted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChunkList chunks = *buildTerrainChunks(512, 4);
        chunks[0]->positions();  // its own copy of the flat surface, made before the stroke
        Chisel brush;
        bool controlsEnabled = false;
        ChiselUpdate update;
        ChiselFrame frame;
        frame.camera = &camera;
        frame.chunks = &chunks;
        frame.brush = &brush;
        frame.controlsEnabled = &controlsEnabled;
        frame.seconds = 1.0 / 60;
        frame.mainButtonHeld = true;
        sculpted = 0;
        state.ResumeTiming();
        for (int i = 0; i <= frames; ++i) {
            frame.pointer = glm::vec2(-0.6f + 1.2f * float(i) / float(frames), -0.2f);
            sculpted += update.update(frame) == ChiselUpdate::Outcome::Sculpted ? 1 : 0;
        }
        frame.mainButtonHeld = false;
        update.update(frame);
    }
    state.counters["sculpted"] = sculpted;
}
BENCHMARK(BM_StrokeAcrossTheView)->Arg(2)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ridgemere
