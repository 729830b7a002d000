// One paint step (gather, new texels, edge copies, writes) for every mode: the default chisel
// on the default terrain and the largest chisel on the largest terrain.
#include <array>
#include <string>

#include <benchmark/benchmark.h>

#include "editor/paint/Painter.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere {
namespace {

constexpr std::array<PaintMode, 4> kModes{PaintMode::Paint, PaintMode::Spray, PaintMode::Smooth,
                                          PaintMode::Replace};

// Every step changes the texels under the brush: paint and spray alternate between two
// materials, replace swaps them back and forth, and smooth evens out stripes of both.
void runSteps(benchmark::State& state, const ChunkList& chunks, double size, const glm::dvec3& at) {
    const PaintMode mode = kModes[static_cast<std::size_t>(state.range(0))];
    const bool parallel = state.range(1) != 0;
    PaintLayers layers(chunks);
    Painter painter;
    painter.setParallel(parallel);
    PaintSettings settings;
    settings.mode = mode;
    settings.chiselSize = size;
    settings.chiselStrength = 1.0;
    // Stripes of materials 1 and 2 under the brush; the copies of shared layers this takes
    // are no step's cost.
    for (int stripe = -4; stripe <= 4; ++stripe) {
        PaintSettings stripes;
        stripes.material = 1 + (stripe & 1);
        stripes.chiselSize = size / 8;
        stripes.chiselStrength = 1.0;
        for (int along = -4; along <= 4; ++along) {
            painter.applyChisel(at + glm::dvec3(stripe, 0, along) * (size / 8), stripes, chunks,
                                layers);
        }
    }
    painter.applyChisel(at, settings, chunks, layers);
    std::size_t touched = 0;
    bool forth = true;
    for (auto _ : state) {
        settings.material = forth ? 2 : 1;
        settings.replaced = forth ? 1 : 2;
        forth = !forth;
        painter.applyChisel(at, settings, chunks, layers);
        touched = painter.lastTouched().size();
    }
    state.counters["chunks"] = static_cast<double>(touched);
    state.SetLabel(std::string(paintModeName(mode)) + (parallel ? ", shared" : ", one thread"));
}

void modes(benchmark::internal::Benchmark* b) {
    for (int mode = 0; mode < int(kModes.size()); ++mode) {
        b->Args({mode, 1});
    }
}

// Default terrain (512 m, 4 m grid) and chisel (32 m), where the sculpt benchmark steps.
void BM_PaintStepDefault(benchmark::State& state) {
    const ChunkList chunks = *buildTerrainChunks(512, 4);
    runSteps(state, chunks, 32, glm::dvec3(10, 0, -20));
}
BENCHMARK(BM_PaintStepDefault)->Apply(modes)->Unit(benchmark::kMicrosecond);

// The largest chisel (2560 m) in the middle of the largest 1 m terrain: hundreds of chunks.
void BM_PaintStepLargestChisel(benchmark::State& state) {
    static const ChunkList chunks = *buildTerrainChunks(5120, 1);
    runSteps(state, chunks, 2560, glm::dvec3(0));
}
BENCHMARK(BM_PaintStepLargestChisel)
    ->Apply([](auto* b) {
        modes(b);
        b->Args({0, 0});
    }) -> Unit(benchmark::kMillisecond) -> Iterations(6) -> UseRealTime();

}  // namespace
}  // namespace ridgemere
