/*
 * Builds the inputs of the import tests and inspects what comes out. Small documents start from
 * quadDoc, which joins the bytes of quadBin to the JSON of positionsAndIndicesDoc, and go through
 * importJson without touching the disk. Large ones come from gridGlb, which packs the same JSON
 * shape into a binary container with glb; tests write them into a TempDir with writeBytes. The
 * JSON and the bytes are made separately, so offsets, counts and padding have to agree between
 * them. The functions are inline or templates because several test sources include them.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "editor/io/import/GltfImport.h"

namespace ridgemere::test {

// The build must define this macro as the path of the folder with the sample files.
inline std::filesystem::path dataDir() {
    return RIDGEMERE_TEST_DATA_DIR;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Throws when the file is missing or malformed, since the parser accepts neither empty nor broken
// text.
inline nlohmann::json readJson(const std::string& name) {
    const auto bytes = readBytes(dataDir() / name);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> toBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

inline std::string dataUri(const std::string& mime, const std::vector<std::uint8_t>& bytes) {
    return "data:" + mime + ";base64," + base64(bytes);
}

// Appends the raw memory of the values, so T must be a plain number type, then pads with zeros
// until the whole of out is a multiple of four long. Three 16-bit indices after 48 bytes end at 54
// and are padded to 56; six end at 60 and need nothing.
template <typename T>
void append(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
    out.insert(out.end(), p, p + values.size() * sizeof(T));
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// Two triangles that share the diagonal from corner 0 to corner 2.
inline const std::vector<std::uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

// The bytes of quadDoc's buffer: four positions, then the indices.
inline std::vector<std::uint8_t> quadBin(const std::vector<std::uint16_t>& indices = kQuadIndices) {
    // Twelve floats take 48 bytes, so the indices start there; with the default six the buffer is
    // 60 bytes long.
    std::vector<std::uint8_t> bin;
    append(bin, std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    append(bin, indices);
    return bin;
}

// One triangle primitive: view 0 the positions (VEC3 floats) up to indexOffset, view 1 the
// indices (of the given component type) after them, both in buffer 0 of binSize bytes.
inline nlohmann::json positionsAndIndicesDoc(std::size_t vertices, std::size_t indexCount,
                                             int indexComponent, std::size_t indexOffset,
                                             std::size_t binSize) {
    // Only 5125 counts as four bytes an index; everything else is taken as two.
    const std::size_t indexSize = indexComponent == 5125 ? 4 : 2;
    // The number of braces decides the JSON type: a list of pairs that start with a string becomes
    // an object, and one more pair of braces makes it an array of objects. The buffer gets no uri,
    // so it means the container's binary chunk unless the caller adds one, as quadDoc does.
    return {
        {"asset", {{"version", "2.0"}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}},
          {{"bufferView", 1},
           {"componentType", indexComponent},
           {"count", indexCount},
           {"type", "SCALAR"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteLength", vertices * 12}},
          {{"buffer", 0}, {"byteOffset", indexOffset}, {"byteLength", indexCount * indexSize}}}},
        {"buffers", {{{"byteLength", binSize}}}}};
}

// One triangle primitive over a unit quad in the XY plane: view 0 positions (4 x VEC3), view 1
// indices (u16), accessors 0 and 1, buffer 0 embedded. Tests change what they need.
inline nlohmann::json quadDoc(const std::vector<std::uint16_t>& indices = kQuadIndices) {
    const std::vector<std::uint8_t> bin = quadBin(indices);
    // Four positions of three 4-byte floats; it must match where quadBin puts the indices.
    const std::size_t indexOffset = 48;
    nlohmann::json doc = positionsAndIndicesDoc(4, indices.size(), 5123, indexOffset, bin.size());
    doc["buffers"][0]["uri"] = dataUri("application/octet-stream", bin);
    return doc;
}

// Imports JSON held in memory; with no folder only embedded data can be read.
inline ImportResult importJson(const nlohmann::json& doc, const std::filesystem::path& folder = {},
                               const ImportOptions& options = {}) {
    return importGltf(toBytes(doc.dump()), folder, options);
}

// Writes the low byte first, as the container format requires: 0x01020304 becomes 04 03 02 01.
inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// One chunk as glb writes it. The data must already be padded to a multiple of four, because glb
// adds no padding.
struct Chunk {
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

// Written low byte first, the two types read as the letters JSON and BIN with a closing zero byte.
constexpr std::uint32_t kJson = 0x4E4F534A;
constexpr std::uint32_t kBin = 0x004E4942;

// A binary container from its chunks; length is the header's total (0: the true total).
inline std::vector<std::uint8_t> glb(const std::vector<Chunk>& chunks, std::uint32_t version = 2,
                                     std::uint32_t length = 0) {
    std::vector<std::uint8_t> out = {'g', 'l', 'T', 'F'};
    putU32(out, version);
    // Holds the place of the total length, which is known only after the chunks are written.
    putU32(out, 0);
    for (const auto& c : chunks) {
        putU32(out, static_cast<std::uint32_t>(c.data.size()));
        putU32(out, c.type);
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    const auto total = length != 0 ? length : static_cast<std::uint32_t>(out.size());
    // Byte 8 follows the four letters and the version. A length given by the caller goes in
    // unchecked, so a test can make the header disagree with the data.
    std::memcpy(out.data() + 8, &total, 4);
    return out;
}

// A flat grid of cells x cells quads in a binary container, for imports that take a while.
inline std::vector<std::uint8_t> gridGlb(int cells) {
    // A row of n cells has n + 1 corners: 400 cells give 401 * 401 = 160801 vertices and 960000
    // indices.
    const int side = cells + 1;
    std::vector<float> positions;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            positions.insert(positions.end(), {static_cast<float>(x), 0.0f, static_cast<float>(z)});
        }
    }
    // 32 bits wide, since 160801 vertices are more than 16-bit indices can address.
    std::vector<std::uint32_t> indices;
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            // a is the cell's corner in this row and b the one below it in the next. With 2 cells
            // a side is 3, so the first cell has a = 0 and b = 3 and gives the triangles 0, 3, 1
            // and 1, 3, 4, both facing up.
            const auto a = static_cast<std::uint32_t>(z * side + x);
            const auto b = a + static_cast<std::uint32_t>(side);
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    std::vector<std::uint8_t> bin;
    append(bin, positions);
    const auto indexOffset = bin.size();
    append(bin, indices);
    const nlohmann::json doc = positionsAndIndicesDoc(
        static_cast<std::size_t>(side * side), indices.size(), 5125, indexOffset, bin.size());
    std::string text = doc.dump();
    // Chunks must end on a multiple of four, and spaces after the JSON do not change its meaning:
    // 701 characters become 704. The binary part was already padded by append.
    text.resize((text.size() + 3) / 4 * 4, ' ');
    return glb({{kJson, toBytes(text)}, {kBin, bin}});
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // folders within one process apart.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("ridgemere-import-test-" + std::to_string(::getpid()) + "-" +
                 std::to_string(++counter));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    // An output stream creates the file but not its folders.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Collects by dynamic_cast, so objects of derived classes match too: asking for Light also finds a
// PointLight if it derives from it. The pointers do not own anything and are valid only while the
// tree keeps the objects.
template <typename T>
std::vector<T*> findAll(Object3D& root) {
    std::vector<T*> out;
    root.traverse([&](Object3D& o) {
        if (auto* t = dynamic_cast<T*>(&o)) {
            out.push_back(t);
        }
    });
    return out;
}

}  // namespace ridgemere::test
