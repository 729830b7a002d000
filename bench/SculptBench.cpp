// One sculpt step (gather, move, normals, hierarchy rebuild) in the cases that matter.
#include <benchmark/benchmark.h>

#include "editor/scene/Object3D.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {
namespace {

// Alternate rise and lower, so the surface stays near the ground however long it runs.
void runSteps(benchmark::State& state, ChunkList& chunks, SculptSettings settings,
              const glm::dvec3& at, const glm::dvec3& camera, bool parallel) {
    Group brush;
    Sculptor sculptor;
    sculptor.setParallel(parallel);
    std::size_t touched = 0;
    bool rise = true;
    for (auto _ : state) {
        settings.chiselEffect = rise ? "rise" : "lower";
        rise = !rise;
        sculptor.applyChisel(at, settings, camera, &chunks, &brush);
        touched = sculptor.lastSelection().size();
    }
    state.counters["chunks"] = static_cast<double>(touched);
    state.SetLabel(parallel ? "two threads" : "one thread");
}

// Default terrain (512 m, 4 m grid) and chisel, the camera where the default view puts it.
void BM_SculptStepDefault(benchmark::State& state) {
    ChunkList chunks = *buildTerrainChunks(512, 4);
    runSteps(state, chunks, {}, glm::dvec3(10, 0, -20), glm::dvec3(313.5, 443.4, 313.5),
             state.range(0) != 0);
}
BENCHMARK(BM_SculptStepDefault)->Arg(1)->Unit(benchmark::kMicrosecond);

// The default chisel on the corner where four chunks of a 768 m terrain meet.
void BM_SculptStepFourChunks(benchmark::State& state) {
    ChunkList chunks = *buildTerrainChunks(768, 4);
    runSteps(state, chunks, {}, glm::dvec3(0), glm::dvec3(313.5, 443.4, 313.5),
             state.range(0) != 0);
}
BENCHMARK(BM_SculptStepFourChunks)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The largest chisel (2560 m) in the middle of the largest 1 m terrain: hundreds of chunks.
void BM_SculptStepLargestChisel(benchmark::State& state) {
    static ChunkList chunks = *buildTerrainChunks(5120, 1);
    SculptSettings settings;
    settings.chiselSize = 2560;
    runSteps(state, chunks, settings, glm::dvec3(0), glm::dvec3(1828.6, 2586.0, 1828.6),
             state.range(0) != 0);
}
BENCHMARK(BM_SculptStepLargestChisel)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();

}  // namespace
}  // namespace ridgemere
