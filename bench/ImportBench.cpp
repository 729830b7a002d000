// glTF import: time from the file's bytes (or the file) to the built scene graph, for a mesh of
// one million triangles made when the benchmark starts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <QByteArray>
#include <nlohmann/json.hpp>

#include "editor/io/import/GltfImport.h"
#include "editor/scene/Camera.h"
#include "editor/viewport/render/HeadlessContext.h"

namespace {

using ridgemere::ImportStatus;

// Cells, not vertices: the grid has 1001 x 501 = 501,501 vertices, more than 16-bit indices can
// address, which is why the indices are 32-bit.
constexpr int kCellsX = 1000;
constexpr int kCellsZ = 500;  // 1000 x 500 quads: 1,000,000 triangles

// Copies the values' memory as it lies, so T must be trivially copyable, and the bytes come out in
// the host's order; glTF expects little-endian.
template <typename T>
void append(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
    out.insert(out.end(), p, p + values.size() * sizeof(T));
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

// The glTF description and the binary buffer it points into. The byte offsets and lengths in doc
// hold only for bin as makeGrid laid it out.
struct Grid {
    nlohmann::json doc;
    std::vector<std::uint8_t> bin;
};

// A gently waved grid with positions, normals, texture coordinates and 32-bit indices.
Grid makeGrid() {
    const int nx = kCellsX + 1, nz = kCellsZ + 1;
    std::vector<float> positions, normals, uvs;
    positions.reserve(static_cast<std::size_t>(nx * nz) * 3);
    for (int z = 0; z < nz; ++z) {
        for (int x = 0; x < nx; ++x) {
            // Heights step through 0 to 0.16 in a repeating pattern: x = 1, z = 1 gives 10 % 17,
            // so 0.10, and x = 2, z = 1 gives 17 % 17, so 0.
            positions.insert(positions.end(), {static_cast<float>(x),
                                               0.01f * static_cast<float>((x * 7 + z * 3) % 17),
                                               static_cast<float>(z)});
            // Straight up at every vertex: the waves are too shallow for the normals to follow
            // them here.
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(),
                       {static_cast<float>(x) / kCellsX, static_cast<float>(z) / kCellsZ});
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(kCellsX) * kCellsZ * 6);
    for (int z = 0; z < kCellsZ; ++z) {
        for (int x = 0; x < kCellsX; ++x) {
            // a is the cell's corner at (x, z) and b the one a row further in z. For x = 2, z = 1
            // they are 1003 and 2004, giving triangles 1003, 2004, 1004 and 1004, 2004, 2005. Both
            // wind counter-clockwise seen from above, so the faces agree with the upward normals.
            const auto a = static_cast<std::uint32_t>(z * nx + x);
            const auto b = a + static_cast<std::uint32_t>(nx);
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    Grid g;
    append(g.bin, positions);
    // Byte length of the positions, 501,501 x 12 = 6,018,012. The normals take exactly as much, so
    // n also serves as their offset and length.
    const std::size_t n = g.bin.size();
    append(g.bin, normals);
    append(g.bin, uvs);
    // What is left after positions and normals is the texture coordinates, 501,501 x 8 = 4,012,008
    // bytes. This must be taken before the indices are appended.
    const std::size_t u = g.bin.size() - 2 * n;
    append(g.bin, indices);
    const std::size_t count = positions.size() / 3;
    // In these nested lists, pairs led by a string become an object, and one more pair of braces
    // around it makes an array of one object. Accessors 0 to 3 use the buffer views of the same
    // number, in the order the data was appended. The buffer has no uri, which in a GLB means the
    // binary chunk.
    g.doc = {{"asset", {{"version", "2.0"}}},
             {"scene", 0},
             {"scenes", {{{"nodes", {0}}}}},
             {"nodes", {{{"mesh", 0}}}},
             {"meshes",
              {{{"primitives",
                 {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}},
                   {"indices", 3},
                   {"material", 0}}}}}}},
             {"materials",
              {{{"pbrMetallicRoughness", {{"metallicFactor", 0}, {"roughnessFactor", 0.8}}}}}},
             {"accessors",
              {{{"bufferView", 0}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}},
               {{"bufferView", 1}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}},
               {{"bufferView", 2}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}},
               {{"bufferView", 3},
                {"componentType", 5125},
                {"count", indices.size()},
                {"type", "SCALAR"}}}},
             {"bufferViews",
              {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", n}},
               {{"buffer", 0}, {"byteOffset", n}, {"byteLength", n}},
               {{"buffer", 0}, {"byteOffset", 2 * n}, {"byteLength", u}},
               {{"buffer", 0}, {"byteOffset", 2 * n + u}, {"byteLength", indices.size() * 4}}}},
             {"buffers", {{{"byteLength", g.bin.size()}}}}};
    return g;
}

const Grid& grid() {
    // Built on the first call and shared by both encodings, so they carry the same mesh.
    static const Grid g = makeGrid();
    return g;
}

// Writes the least significant byte first whatever the host's order: 2 becomes 02 00 00 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

const std::vector<std::uint8_t>& glbBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::string text = grid().doc.dump();
        // GLB chunks must end on a 4-byte boundary, and JSON is padded with spaces: 701 bytes
        // become 704. The lengths below are taken after this. The binary chunk needs no padding,
        // being made of 4-byte values only.
        text.resize((text.size() + 3) / 4 * 4, ' ');
        const auto& bin = grid().bin;
        std::vector<std::uint8_t> out = {'g', 'l', 'T', 'F'};
        putU32(out, 2);
        // Total length: the 12-byte file header, then an 8-byte length and type before each of the
        // two chunks.
        putU32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
        putU32(out, static_cast<std::uint32_t>(text.size()));
        // The chunk type, whose bytes in the file read JSON; the one further down reads BIN and a
        // zero byte.
        putU32(out, 0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        putU32(out, static_cast<std::uint32_t>(bin.size()));
        putU32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }();
    return bytes;
}

// The same mesh the way the editor's export writes files: JSON with one base64 data URI.
const std::vector<std::uint8_t>& embeddedBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        // A copy, because the shared document must stay without a uri for the GLB.
        nlohmann::json doc = grid().doc;
        doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64(grid().bin);
        const std::string text = doc.dump(2);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    return bytes;
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        // The result lives for one iteration, so releasing it is part of the measured time.
        auto result = ridgemere::importGltf(bytes, {});
        if (result.status != ImportStatus::Imported) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.scene);
    }
    state.counters["triangles"] = static_cast<double>(kCellsX) * kCellsZ * 2;
    state.counters["MB"] = static_cast<double>(bytes.size()) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ImportGlbMillionTriangles(benchmark::State& state) {
    // The bytes are made while the argument is evaluated, before the timed loop in run starts.
    run(state, glbBytes());
}
BENCHMARK(BM_ImportGlbMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the file on disk, reading included.
void BM_ImportGlbFileMillionTriangles(benchmark::State& state) {
    // The process id keeps two runs at the same time from writing the same file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("ridgemere-import-bench-" + std::to_string(::getpid()) + ".glb");
    {
        // The inner scope closes the stream, so everything is flushed before the first import
        // reads the file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(glbBytes().data()),
                  static_cast<std::streamsize>(glbBytes().size()));
    }
    for (auto _ : state) {
        auto result = ridgemere::importGltfFile(file);
        if (result.status != ImportStatus::Imported) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.scene);
    }
    // Reached after a failed import too, since the loop is left with break.
    std::filesystem::remove(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * glbBytes().size()));
}
BENCHMARK(BM_ImportGlbFileMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportEmbeddedGltfMillionTriangles(benchmark::State& state) {
    run(state, embeddedBytes());
}
BENCHMARK(BM_ImportEmbeddedGltfMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The imported scene as the viewport shows it: the first frame (programs compiled, buffers
// uploaded) and the frames after it, at 1920 x 1080 with 4x multisampling.
struct ShownScene {
    // Declared before the renderer, which takes its resolver, and so destroyed after it.
    ridgemere::HeadlessContext context;
    ridgemere::Renderer renderer{context.resolver(), 4};
    ridgemere::Scene root;
    ridgemere::PerspectiveCamera camera{50.0f, 1920.0f / 1080.0f, 0.1f, 102400.0f};

    ShownScene() {
        renderer.setSize(1920, 1080);
        // The mesh spans 0 to 1000 in x and 0 to 500 in z; the camera looks at its centre from
        // above and beyond the z = 500 edge.
        camera.position = {500, 400, 900};
        camera.lookAt({500, 0, 250});
    }
    void draw() {
        renderer.render(root, camera);
        benchmark::DoNotOptimize(renderer.readPixel(960, 540));  // waits for the frame
    }
};

void BM_ImportGlbMillionTrianglesToShown(benchmark::State& state) {
    for (auto _ : state) {
        // Made anew in each iteration, so no programs or buffers carry over; setting up and
        // tearing down the context is timed as well.
        ShownScene shown;
        auto result = ridgemere::importGltf(glbBytes(), {});
        if (result.status != ImportStatus::Imported) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        ridgemere::replaceChildren(shown.root, result.scene);
        shown.draw();
    }
}
BENCHMARK(BM_ImportGlbMillionTrianglesToShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameShowingMillionTriangles(benchmark::State& state) {
    ShownScene shown;
    auto result = ridgemere::importGltf(glbBytes(), {});
    if (result.status != ImportStatus::Imported) {
        state.SkipWithError(result.error.c_str());
        return;
    }
    ridgemere::replaceChildren(shown.root, result.scene);
    // Takes the cost of the first frame before timing starts, leaving only repeat frames in the
    // loop.
    shown.draw();
    for (auto _ : state) {
        shown.draw();
    }
    // The renderer's own count for the last frame, not the mesh's computed size as in run.
    state.counters["triangles"] = static_cast<double>(shown.renderer.stats().triangles);
}
BENCHMARK(BM_FrameShowingMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
