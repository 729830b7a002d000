// A change of look as the user makes it: wireframe toggled on the editor's own content (the
// default sun, sky, lights and materials of the default 512 m terrain, nearly flat), and the
// first frame after it drawn at 1920 × 1080 with 4× MSAA, at render scale 1 and 2. The time is
// from the toggle until that frame is finished, which is what the user waits for.
#include <chrono>
#include <memory>

#include <sys/resource.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"
#include "editor/terrain/ChunkQueries.h"
#include "editor/viewport/content/GeometryScene.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/widget/ContentSlot.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {
namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename Done>
void runEventsUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A few gentle dabs: the terrain is nearly flat, as a new user's is.
void sculptGently(TerrainGroup& terrain) {
    SculptSettings settings;
    settings.chiselSize = 64;
    settings.chiselStrength = 0.3;
    settings.softEdge = true;
    for (int i = 0; i < 6; ++i) {
        const double x = -120.0 + 48.0 * i;
        const Ray down{{x, 1000.0, 0.3 * x}, {0.0, -1.0, 0.0}};
        auto& sculptor = terrain.chiselUpdate().sculptor();
        if (const auto hit = raycastChunks(terrain.chunkList(), down, sculptor.transforms())) {
            sculptor.applyChisel(hit->point, settings, glm::dvec3(256, 512, 256),
                                 &terrain.chunkList());
        }
    }
}

void BM_WireframeToggleFrame(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0)) / 100.0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_render";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    setLogSink([](LogLevel, const std::string&) {});  // memory-only stores warn on every set

    const int width = static_cast<int>(1920 * scale);
    const int height = static_cast<int>(1080 * scale);
    HeadlessContext context;
    Renderer renderer(context.resolver(), 4);
    renderer.setSize(width, height);
    Stores stores(nullptr);
    TerrainDocument document(stores.settings);
    RenderContext render(stores.sceneGraph.state().scene);
    render.setSize({1920, 1080, 0, 0});
    ContentSlot slot(render, [] { return 0.5; });
    auto scene = std::make_unique<GeometryScene>(stores, document, slot, assetBytes);
    runEventsUntil([&] { return scene->mounted() && !slot.waiting() && !document.building(); });
    sculptGently(*scene->terrain());
    auto frame = [&] {
        render.runFrame(1.0 / 60.0);
        renderer.setExposure(static_cast<float>(stores.settings.state().toneMappingExposure));
        renderer.render(*stores.sceneGraph.state().scene, *render.camera());
        benchmark::DoNotOptimize(renderer.readPixel(1, 1));
    };
    // Levels, programs of both looks and the shadow map, as after a while in the editor.
    for (int i = 0; i < 2; ++i) {
        frame();
        scene->terrain()->levelRefresh().finishNow();
        frame();
        stores.settings.setWireframe(!stores.settings.state().wireframe);
    }
    frame();

    int shadowMapsDrawn = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        stores.settings.setWireframe(!stores.settings.state().wireframe);
        frame();
        shadowMapsDrawn += renderer.stats().shadowMapsDrawn;
    }
    // CPU time of every thread (the software rasteriser's included): steadier than wall-clock
    // time on a busy machine; divided by the cores, it estimates an idle machine's wait.
    state.counters["cpu_ms_all_threads"] =
        (processCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
    state.counters["shadow_maps_drawn_per_frame"] =
        static_cast<double>(shadowMapsDrawn) / static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(renderer.stats().triangles);
    state.SetLabel(std::to_string(width) + " x " + std::to_string(height));
    scene.reset();
}
// The GPU works on its own threads: wall-clock time is the measure.
BENCHMARK(BM_WireframeToggleFrame)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace ridgemere
