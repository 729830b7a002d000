#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "editor/io/import/ImportError.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

// Bounds on what one import may read, build and ask the GPU to draw, so that no file can exhaust
// memory or stall the viewport. Each is checked before the work it bounds is done, and a file
// beyond one is refused with the bound named. Data URIs are decoded out of the JSON before it is
// parsed, and the file's bytes and any reassembled copy are freed once it is parsed, so that the
// scene build holds the parsed buffers (at most maxInputBytes) beside what it builds (at most
// maxDecodedBytes, and 4 bytes per pixel of maxImagePixels).
struct ImportLimits {
    std::uint64_t maxInputBytes = 2ull << 30;      // the file and every file it refers to
    std::uint64_t maxDecodedBytes = 3ull << 30;    // vertex, index and instance data built
    std::uint64_t maxObjects = 4'000'000;          // glTF objects of all kinds, primitives included
    std::uint64_t maxJsonValues = 16'000'000;      // values in the JSON: numbers, strings, ...
    std::uint64_t maxExtensionValues = 1'000'000;  // of those, inside extensions the import reads
    int maxJsonDepth = 128;                        // nesting of JSON arrays and objects
    int maxNodeDepth = 256;                        // nesting of nodes below a scene root
    int maxImageSide = 16384;
    // Decoded RGBA pixels of all images and textures together, each texture counted as its
    // own copy (it is one upload to the GPU): 1 GiB at most on either side.
    std::uint64_t maxImagePixels = 256ull << 20;
    // Points, lines and triangles that one frame draws: each mesh times its instances.
    std::uint64_t maxDrawnPrimitives = 100'000'000;
    std::uint64_t maxInstances = 1'000'000;  // EXT_mesh_gpu_instancing copies in all
};

enum class ImportStatus {
    Imported,    // scene holds the built scene
    NoScene,     // a valid file without any scene: there is no object to add
    Refused,     // not a glTF 2.0 scene this reader can show; error says why
    Unreadable,  // the file could not be opened or read; error says why
    Cancelled,
};

// The axis-aligned box around every vertex of an imported scene, in its world space.
struct SceneBounds {
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
    bool empty = true;  // no finite vertex at all
    // The first object with a vertex at an infinite or undefined place (node "its name", or
    // node), which no view can frame; empty when there is none.
    std::string nonFinite;
};

struct ImportResult {
    ImportStatus status = ImportStatus::Refused;
    std::shared_ptr<Group> scene;
    SceneBounds bounds;
    std::size_t punctualLights = 0;  // lights of the file's own in the shown scene
    std::string error;
    ImportProblem problem;  // for Refused: what the user is told
    std::vector<std::string> warnings;
};

struct ImportOptions {
    ImportLimits limits;
    // Called on the importing thread with the fraction done, 0 to 1.
    std::function<void(double)> progress;
    // Checked between steps; when it becomes true the import stops with Cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// Reads a glTF 2.0 file held in memory: the binary container when it starts with "glTF",
// otherwise UTF-8 JSON text. Files that it refers to by relative URI are read from folder
// and never from outside it; with an empty folder only data URIs and the container's own
// buffer are available. Never throws.
ImportResult importGltf(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
                        const ImportOptions& options = {});

// Reads the whole file (within limits.maxInputBytes) and imports it with its own folder.
ImportResult importGltfFile(const std::filesystem::path& file, const ImportOptions& options = {});

// A short sentence for the user about an import that showed nothing new, such as
// "Could not import “a.gltf”: the file is glTF 1.0; only glTF 2.0 can be imported."
std::string importNotice(const std::string& fileName, const ImportResult& result);

// Detaches the root's children one by one, always the first remaining, then adds imported (when
// not null) as its only child. Detached objects stay alive while someone else holds them.
void replaceChildren(Scene& root, std::shared_ptr<Object3D> imported);

}  // namespace ridgemere
