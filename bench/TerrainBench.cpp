// Terrain build, chunk hierarchy build and the pointer ray, with the same work done by Embree
// for comparison when it is installed.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "editor/base/Parallel.h"
#include "editor/scene/Camera.h"
#include "editor/terrain/ChunkLevels.h"
#include "editor/terrain/ChunkQueries.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/terrain/TerrainGrid.h"

#ifdef RIDGEMERE_WITH_EMBREE
#include <embree3/rtcore.h>
#endif

namespace ridgemere {
namespace {

// A full chunk (128 × 128 cells, 32,768 triangles), flat or with rolling hills.
std::shared_ptr<TerrainChunk> fullChunk(bool hills) {
    auto chunk = std::make_shared<TerrainChunk>(makeTerrainGrid(512, 128), nullptr, glm::dvec3(0));
    if (hills) {
        auto p = chunk->positions();
        for (std::size_t v = 0; v < p.size() / 3; ++v) {
            p[v * 3 + 2] = static_cast<float>(30.0 * std::sin(p[v * 3] / 50.0) *
                                              std::cos(p[v * 3 + 1] / 70.0));
        }
        chunk->rebuildHierarchy();
    }
    return chunk;
}

void BM_HierarchyBuildFullChunk(benchmark::State& state) {
    const bool hills = state.range(0) != 0;
    auto chunk = fullChunk(hills);
    const std::vector<std::uint16_t> gridOrder = makeTerrainGrid(512, 128)->index.u16;
    std::vector<std::uint16_t> indices(gridOrder.size());
    ChunkHierarchy hierarchy;
    for (auto _ : state) {
        // Start from the grid's own order each time, as a freshly created chunk does.
        std::memcpy(indices.data(), gridOrder.data(), indices.size() * sizeof(std::uint16_t));
        hierarchy.build(chunk->positions(), indices, ChunkHierarchy::kRebuildDepthLimit);
        benchmark::DoNotOptimize(hierarchy.nodes().data());
    }
    state.SetLabel(hills ? "hills" : "flat");
}
BENCHMARK(BM_HierarchyBuildFullChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TerrainBuild(benchmark::State& state) {
    const double size = static_cast<double>(state.range(0));
    const double grid = static_cast<double>(state.range(1));
    for (auto _ : state) {
        auto chunks = buildTerrainChunks(size, grid);
        benchmark::DoNotOptimize(chunks->data());
        state.PauseTiming();
        chunks.reset();  // releasing the old terrain is not part of the build
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerrainBuild)->Args({512, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainBuild)
    ->Args({5120, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// Detail levels of chunks that each have a surface of their own (rolling hills), shared out over
// the cores as the editor builds them: one chunk; the chunks a default-size stroke on the
// largest terrain writes (4); those of a 2,560 m chisel there (about 400); every chunk of the
// largest terrain, sculpted all over. A flat terrain builds one chunk's levels for all.
void BM_ChunkLevels(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    // One surface measured again for every chunk: the same work without 1,600 copies in memory.
    const std::shared_ptr<const Geometry> surface = fullChunk(true)->geometry;
    std::vector<std::shared_ptr<const DetailLevels>> levels(count);
    for (auto _ : state) {
        parallelFor(count, [&](std::size_t i, int) { levels[i] = buildChunkLevels(surface); });
        benchmark::DoNotOptimize(levels.data());
    }
    state.counters["chunks"] = static_cast<double>(count);
}
BENCHMARK(BM_ChunkLevels)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunkLevels)
    ->Arg(4)
    ->Arg(400)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The default camera of a 5120 m terrain, after the orbit controls' 45° polar angle.
std::unique_ptr<PerspectiveCamera> defaultCamera(double size) {
    auto camera = std::make_unique<PerspectiveCamera>(50.0f, 16.0f / 9.0f, 0.1f, 102400.0f);
    const double distance = std::sqrt(2 * (size / 2) * (size / 2) + 512.0 * 512.0);
    const double across = distance * std::sqrt(0.5);
    camera->position = glm::vec3(across * std::sqrt(0.5), across, across * std::sqrt(0.5));
    camera->lookAt(glm::vec3(0));
    return camera;
}

std::vector<Ray> pointerRays(const Camera& camera, int count) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> ndc(-1.0f, 1.0f);
    std::vector<Ray> rays;
    const glm::dmat4 world(camera.worldMatrix());
    const glm::dmat4 unproject = world * glm::inverse(glm::dmat4(camera.projectionMatrix()));
    for (int i = 0; i < count; ++i) {
        const glm::dvec4 p = unproject * glm::dvec4(ndc(rng), ndc(rng), 0.5, 1.0);
        const glm::dvec3 origin(world[3]);
        rays.push_back({origin, glm::normalize(glm::dvec3(p) / p.w - origin)});
    }
    return rays;
}

struct LargeTerrain {
    ChunkList chunks = *buildTerrainChunks(5120, 1);
    std::vector<Ray> rays = pointerRays(*defaultCamera(5120), 1024);
};

LargeTerrain& largeTerrain() {
    static LargeTerrain terrain;
    return terrain;
}

void BM_PointerRay1600Chunks(benchmark::State& state) {
    LargeTerrain& t = largeTerrain();
    ChunkTransforms transforms;
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto hit = raycastChunks(t.chunks, t.rays[i++ % t.rays.size()], transforms);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PointerRay1600Chunks)->Unit(benchmark::kMicrosecond);

// Rays from the default camera of a 512 m terrain into its one full chunk, in its frame.
std::vector<Ray> chunkRays(const TerrainChunk& chunk) {
    const auto worldRays = pointerRays(*defaultCamera(512), 1024);
    const glm::dmat4 inverse = glm::inverse(glm::dmat4(chunk.worldMatrix()));
    std::vector<Ray> local;
    for (const Ray& r : worldRays) {
        local.push_back({glm::dvec3(inverse * glm::dvec4(r.origin, 1.0)),
                         glm::dvec3(inverse * glm::dvec4(r.direction, 0.0))});
    }
    return local;
}

void BM_NearestHitOneChunk(benchmark::State& state) {
    auto chunk = fullChunk(state.range(0) != 0);
    const auto rays = chunkRays(*chunk);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chunk->raycastLocal(rays[i++ % rays.size()]));
    }
    state.SetLabel(state.range(0) ? "hills" : "flat");
}
BENCHMARK(BM_NearestHitOneChunk)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

#ifdef RIDGEMERE_WITH_EMBREE

// Embree reads 16 bytes at the last vertex: one float of padding.
struct EmbreeBuffers {
    std::vector<float> vertices;
    std::vector<unsigned> indices;
    explicit EmbreeBuffers(const TerrainChunk& chunk)
        : vertices(chunk.positions().begin(), chunk.positions().end()),
          indices(chunk.indices().begin(), chunk.indices().end()) {
        vertices.push_back(0.0f);
    }
};

RTCScene embreeScene(RTCDevice device, EmbreeBuffers& buffers) {
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                               buffers.vertices.data(), 0, 3 * sizeof(float),
                               (buffers.vertices.size() - 1) / 3);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                               buffers.indices.data(), 0, 3 * sizeof(unsigned),
                               buffers.indices.size() / 3);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

// threads=1 matches our build, which uses one core per chunk; 0 lets Embree use every core.
void BM_EmbreeBuildFullChunk(benchmark::State& state) {
    const bool hills = state.range(0) != 0;
    const bool oneThread = state.range(1) != 0;
    auto chunk = fullChunk(hills);
    EmbreeBuffers buffers(*chunk);
    RTCDevice device = rtcNewDevice(oneThread ? "threads=1" : nullptr);
    for (auto _ : state) {
        RTCScene scene = embreeScene(device, buffers);
        benchmark::DoNotOptimize(scene);
        rtcReleaseScene(scene);
    }
    rtcReleaseDevice(device);
    state.SetLabel(std::string(hills ? "hills" : "flat") +
                   (oneThread ? ", 1 thread" : ", all threads"));
}
BENCHMARK(BM_EmbreeBuildFullChunk)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

RTCRayHit embreeRay(const Ray& r) {
    RTCRayHit rh{};
    rh.ray.org_x = static_cast<float>(r.origin.x);
    rh.ray.org_y = static_cast<float>(r.origin.y);
    rh.ray.org_z = static_cast<float>(r.origin.z);
    rh.ray.dir_x = static_cast<float>(r.direction.x);
    rh.ray.dir_y = static_cast<float>(r.direction.y);
    rh.ray.dir_z = static_cast<float>(r.direction.z);
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.mask = 0xffffffffu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

void BM_EmbreeNearestHitOneChunk(benchmark::State& state) {
    auto chunk = fullChunk(state.range(0) != 0);
    EmbreeBuffers buffers(*chunk);
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = embreeScene(device, buffers);
    const auto rays = chunkRays(*chunk);
    std::size_t i = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (auto _ : state) {
        RTCRayHit rh = embreeRay(rays[i++ % rays.size()]);
        rtcIntersect1(scene, &context, &rh);
        benchmark::DoNotOptimize(rh.hit.primID);
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    state.SetLabel(state.range(0) ? "hills" : "flat");
}
BENCHMARK(BM_EmbreeNearestHitOneChunk)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// 1600 instances of one flat chunk scene at the chunks' places: every chunk of a flat
// terrain has the same local geometry, so this is the same query as ours.
void BM_EmbreePointerRay1600Chunks(benchmark::State& state) {
    LargeTerrain& t = largeTerrain();
    EmbreeBuffers buffers(*t.chunks.front());
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene chunkScene = embreeScene(device, buffers);
    RTCScene top = rtcNewScene(device);
    for (const auto& chunk : t.chunks) {
        RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
        rtcSetGeometryInstancedScene(instance, chunkScene);
        const glm::mat4 world = chunk->worldMatrix();
        rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, &world[0][0]);
        rtcCommitGeometry(instance);
        rtcAttachGeometry(top, instance);
        rtcReleaseGeometry(instance);
    }
    rtcCommitScene(top);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        RTCRayHit rh = embreeRay(t.rays[i++ % t.rays.size()]);
        rtcIntersect1(top, &context, &rh);
        hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        benchmark::DoNotOptimize(rh.hit.primID);
    }
    rtcReleaseScene(top);
    rtcReleaseScene(chunkScene);
    rtcReleaseDevice(device);
    state.counters["hit share"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EmbreePointerRay1600Chunks)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
}  // namespace ridgemere
