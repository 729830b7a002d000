// Frame time of the renderer on this machine's OpenGL (Mesa llvmpipe here): one 129 × 129
// terrain-like grid, the sun's 5120 × 5120 shadow map, a 1920 × 1080 target with 4× MSAA; with
// nothing moving, with the camera orbiting, and with a shadow caster moving. Then the editor's
// default view of its terrains, drawn at their detail levels: the default terrain beside the
// largest one, flat and sculpted.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "editor/scene/Color.h"
#include "editor/scene/Light.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Primitives.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/ChunkLevels.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/viewport/camera/CameraRig.h"
#include "editor/viewport/content/ChunkLevelRefresh.h"
#include "editor/viewport/lighting/LightingRules.h"
#include "editor/viewport/render/HeadlessContext.h"
#include "editor/viewport/render/Renderer.h"

namespace ridgemere {
namespace {

struct TerrainFrame {
    Scene scene;
    PerspectiveCamera camera{50.0f, 1920.0f / 1080.0f, 0.1f, 102400.0f};
    std::shared_ptr<DirectionalLight> sun = std::make_shared<DirectionalLight>();

    TerrainFrame() {
        auto material = std::make_shared<StandardMaterial>();
        material->color = hexColor("#7a6359");
        material->metalness = 0.2f;
        material->roughness = 0.64f;
        // 128 × 128 cells: 129 × 129 vertices, 32,768 triangles, a gentle relief.
        auto grid = makePlaneGeometry(512, 512, 128, 128);
        auto& positions = grid->attribute("position")->data;
        for (std::size_t i = 0; i < positions.size(); i += 3) {
            positions[i + 2] =
                8.0f * std::sin(positions[i] * 0.03f) * std::cos(positions[i + 1] * 0.02f);
        }
        grid->computeVertexNormals();
        auto terrain = std::make_shared<Mesh>(grid, material);
        terrain->setRotation({-1.5707963f, 0, 0});
        terrain->castShadow = true;
        terrain->receiveShadow = true;
        scene.add(terrain);

        sun->position = {-85.33f, 128.0f, -85.33f};
        sun->castShadow = true;
        sun->shadow.mapWidth = sun->shadow.mapHeight = 5120;
        sun->shadow.bias = -0.00001f;
        sun->shadow.camera.left = sun->shadow.camera.bottom = -410;
        sun->shadow.camera.right = sun->shadow.camera.top = 410;
        sun->shadow.camera.near = -1024;
        sun->shadow.camera.far = 1024;
        scene.add(sun);
        scene.add(std::make_shared<HemisphereLight>());

        camera.position = {0, 300, 400};
        camera.lookAt({0, 0, 0});
    }
};

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What changes between two frames.
enum class Motion {
    None,         // nothing: the shadow map is kept
    Orbit,        // the camera turns about the terrain: the shadow map is kept
    CasterMoves,  // a shadow caster moves, as under a stroke: the shadow map is drawn again
};

// Draws frame after frame of the scene, `move` changing it before each (given a growing
// turn), and counts what they cost.
void measureFrames(benchmark::State& state, Renderer& renderer, Scene& scene,
                   PerspectiveCamera& camera, const std::function<void(float turn)>& move) {
    renderer.render(scene, camera);  // programs, uploads, targets
    renderer.readPixel(0, 0);
    const double cpuBefore = processCpuSeconds();
    int shadowMapsDrawn = 0;
    float turn = 0.0f;
    for (auto _ : state) {
        turn += 0.01f;
        move(turn);
        renderer.render(scene, camera);
        shadowMapsDrawn += renderer.stats().shadowMapsDrawn;
        // Reading a pixel waits for the frame to be finished.
        benchmark::DoNotOptimize(renderer.readPixel(1, 1));
    }
    // CPU time of every thread of the process (the software rasteriser's included): on a busy
    // machine a steadier figure than wall-clock time. Divided by the cores, it estimates the
    // frame time of an idle machine.
    state.counters["cpu_ms_all_threads"] =
        (processCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(renderer.stats().triangles);
    state.counters["draw_calls"] = renderer.stats().drawCalls;
    state.counters["shadow_maps_drawn_per_frame"] =
        static_cast<double>(shadowMapsDrawn) / static_cast<double>(state.iterations());
    state.counters["samples"] = renderer.samples();
}

void runFrames(benchmark::State& state, bool shadows, int width, int height, int samples,
               Motion motion = Motion::None) {
    HeadlessContext context;
    Renderer renderer(context.resolver(), samples);
    renderer.setSize(width, height);
    renderer.setExposure(1.2f);
    TerrainFrame frame;
    frame.sun->castShadow = shadows;
    measureFrames(state, renderer, frame.scene, frame.camera, [&](float turn) {
        if (motion == Motion::Orbit) {
            frame.camera.position = {500.0f * std::sin(turn), 300.0f, 500.0f * std::cos(turn)};
            frame.camera.lookAt({0, 0, 0});
        } else if (motion == Motion::CasterMoves) {
            frame.scene.children().front()->position.y = std::sin(turn);
        }
    });
}

// The editor's frame: the figure that matters. Nothing moves between frames here; the shadow
// map is drawn once and kept.
void BM_Frame1080pWithShadowMap(benchmark::State& state) {
    runFrames(state, true, 1920, 1080, 4);
}
// The camera orbits (the shadow map is kept), and a caster moves as under a stroke (the
// shadow map is drawn every frame: what every frame cost before it was kept).
void BM_Frame1080pOrbit(benchmark::State& state) {
    runFrames(state, true, 1920, 1080, 4, Motion::Orbit);
}
void BM_Frame1080pCasterMoves(benchmark::State& state) {
    runFrames(state, true, 1920, 1080, 4, Motion::CasterMoves);
}
// Where the time goes: without the shadow map, without multisampling, and the shadow map alone
// (a target too small to cost anything).
void BM_Frame1080pNoShadows(benchmark::State& state) {
    runFrames(state, false, 1920, 1080, 4);
}
void BM_Frame1080pNoShadowsNoMsaa(benchmark::State& state) {
    runFrames(state, false, 1920, 1080, 0);
}
void BM_ShadowMapOnly(benchmark::State& state) {
    runFrames(state, true, 16, 16, 4);
}

// The GPU works on its own threads: wall-clock time is the measure.
BENCHMARK(BM_Frame1080pWithShadowMap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Frame1080pOrbit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Frame1080pCasterMoves)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Frame1080pNoShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Frame1080pNoShadowsNoMsaa)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ShadowMapOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The editor's terrain of one size and grid under its default sun and camera (render scale 1),
// optionally after a few strokes of the default chisel around the middle of the view, with the
// levels of the written chunks built again as the editor does once a stroke is over.
struct EditorView {
    Scene scene;
    std::shared_ptr<DirectionalLight> sun = std::make_shared<DirectionalLight>();
    CameraRig rig;
    ChunkList chunks;

    EditorView(double size, double grid, bool sculpted) : rig(size) {
        chunks = *buildTerrainChunks(size, grid, {}, nullptr, earthMaterial());
        if (sculpted) {
            sculpt(size);
        }
        for (const auto& chunk : chunks) {
            scene.add(chunk);
        }
        sun->position = sunPosition(size, 128);
        sun->castShadow = true;
        const SunShadowSetup setup = sunShadowSetup(size);
        sun->shadow.mapWidth = sun->shadow.mapHeight = setup.mapSize;
        sun->shadow.camera.left = sun->shadow.camera.bottom = static_cast<float>(-setup.halfSize);
        sun->shadow.camera.right = sun->shadow.camera.top = static_cast<float>(setup.halfSize);
        sun->shadow.camera.near = static_cast<float>(setup.near);
        sun->shadow.camera.far = static_cast<float>(setup.far);
        sun->shadow.bias = static_cast<float>(setup.bias);
        scene.add(sun);
        auto sky = std::make_shared<HemisphereLight>();
        sky->color = sky->groundColor = glm::vec3(1.0f);
        scene.add(sky);
        rig.setViewportSize(1920, 1080);
        rig.update();
    }

    static std::shared_ptr<Material> earthMaterial() {
        auto material = std::make_shared<StandardMaterial>();
        material->color = hexColor("#7a6359");
        material->metalness = 0.2f;
        material->roughness = 0.64f;
        return material;
    }

    // Five strokes of 20 steps, rising and lowering, each a few chisel widths long.
    void sculpt(double size) {
        Sculptor sculptor;
        SculptSettings settings;
        settings.chiselSize = size / 16;
        const glm::dvec3 camera = CameraRig::creationPosition(size);
        for (int stroke = 0; stroke < 5; ++stroke) {
            settings.chiselEffect = stroke % 2 == 0 ? "rise" : "lower";
            const double z = (stroke - 2) * size / 10;
            for (int step = 0; step < 20; ++step) {
                const double x = (step - 10) * size / 100;
                sculptor.applyChisel({x, 0, z}, settings, camera, &chunks);
            }
        }
        for (const auto& chunk : chunks) {
            if (!chunk->detailLevels->fits(*chunk->geometry)) {
                chunk->detailLevels = buildChunkLevels(chunk->geometry);
            }
        }
    }
};

// The editor's frame of its default view. Nothing moves: the shadow map is drawn once and kept;
// the camera orbits: the main pass chooses other levels, the shadow map is kept; the sun moves:
// the shadow map is drawn every frame as well.
void BM_EditorViewFrame(benchmark::State& state) {
    const double size = static_cast<double>(state.range(0));
    const double grid = static_cast<double>(state.range(1));
    const bool sculpted = state.range(2) != 0;
    const auto motion = static_cast<Motion>(state.range(3));
    HeadlessContext context;
    Renderer renderer(context.resolver(), 4);
    renderer.setSize(1920, 1080);
    renderer.setExposure(1.2f);
    EditorView view(size, grid, sculpted);
    PerspectiveCamera& camera = *view.rig.camera();
    const glm::vec3 start = camera.position;
    const glm::vec3 sunStart = view.sun->position;
    measureFrames(state, renderer, view.scene, camera, [&](float turn) {
        if (motion == Motion::Orbit) {
            const float c = std::cos(turn), s = std::sin(turn);
            camera.position = {c * start.x + s * start.z, start.y, -s * start.x + c * start.z};
            camera.lookAt({0, 0, 0});
        } else if (motion == Motion::CasterMoves) {
            view.sun->position = sunStart + glm::vec3(std::sin(turn), 0, 0);
        }
    });
    std::size_t full = 0;
    for (const auto& chunk : view.chunks) {
        full += chunk->geometry->index.count() / 3;
    }
    state.counters["triangles_in_full"] = static_cast<double>(full);
    state.SetLabel(std::to_string(static_cast<int>(size)) + " m / " +
                   std::to_string(static_cast<int>(grid)) + " m" +
                   (sculpted ? ", sculpted" : ", flat") +
                   (motion == Motion::None    ? ""
                    : motion == Motion::Orbit ? ", orbit"
                                              : ", sun moves"));
}
BENCHMARK(BM_EditorViewFrame)
    ->ArgsProduct({{512}, {4}, {0, 1}, {0, 1, 2}})
    ->ArgsProduct({{5120}, {1}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The frame right after every chunk of the largest terrain was written (a project opened over
// it, or a stroke of the largest chisel): how long it holds the UI thread making the chunks'
// levels fit, and drawing. Waiting: the frame has every stale chunk built before it draws.
// Not waiting: it builds the few nearest the eye and draws the rest in full
// while the worker builds them (taken over after the frame, as between frames).
void BM_FrameAfterEveryChunkWritten(benchmark::State& state) {
    const bool waits = state.range(0) != 0;
    int argc = 1;
    char name[] = "bench_render";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    HeadlessContext context;
    Renderer renderer(context.resolver(), 4);
    renderer.setSize(1920, 1080);
    renderer.setExposure(1.2f);
    EditorView view(5120, 1, true);
    PerspectiveCamera& camera = *view.rig.camera();
    ChunkLevelRefresh refresh;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double levelsMs = 0;
    double drawMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        refresh.finishNow();
        for (const auto& chunk : view.chunks) {
            chunk->positionAttribute().markChanged();  // its own surface from the first round
        }
        state.ResumeTiming();
        auto start = Clock::now();
        if (waits) {
            refresh.refresh(view.chunks);
            refresh.finishNow();
        } else {
            refresh.refreshForFrame(view.chunks, camera.worldPosition());
        }
        levelsMs += since(start);
        start = Clock::now();
        renderer.render(view.scene, camera);
        benchmark::DoNotOptimize(renderer.readPixel(1, 1));
        drawMs += since(start);
    }
    refresh.finishNow();
    const auto frames = static_cast<double>(state.iterations());
    state.counters["levels_ms"] = levelsMs / frames;
    state.counters["draw_ms"] = drawMs / frames;
    state.counters["triangles"] = static_cast<double>(renderer.stats().triangles);
    state.counters["draw_calls"] = renderer.stats().drawCalls;
    state.SetLabel(waits ? "waits for every chunk's levels" : "builds the nearest, rest later");
}
BENCHMARK(BM_FrameAfterEveryChunkWritten)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);

}  // namespace
}  // namespace ridgemere
