#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "editor/scene/Geometry.h"

namespace ridgemere {

// One terrain chunk as the export takes it: a geometry that nothing else changes while the
// export runs (a snapshot), and the world position of the chunk's origin.
struct ExportPart {
    std::shared_ptr<const Geometry> geometry;
    glm::dvec3 origin{0.0};
};

// The chunk geometries do not agree (reported as "Failed to export the scene:").
struct GltfMergeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The merged terrain cannot be written as a file (reported as "Failed to save the file:").
struct GltfEncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The chunks merged into one geometry. Nothing is copied: the merged arrays are the parts'
// arrays one after the other, and each part's indices are shifted by the vertices before it.
class MergedTerrain {
  public:
    // Checks that the geometries agree: all indexed or none, the same attribute names, and per
    // name the same components per vertex and normalised flag. Throws GltfMergeError.
    static MergedTerrain merge(std::vector<ExportPart> parts);

    const std::vector<ExportPart>& parts() const { return parts_; }
    // Vertices of all parts before part i.
    std::uint64_t vertexBase(std::size_t i) const { return vertexBase_[i]; }
    std::uint64_t vertexCount() const { return vertexCount_; }
    std::uint64_t indexCount() const { return indexCount_; }
    bool indexed() const { return indexed_; }

  private:
    std::vector<ExportPart> parts_;
    std::vector<std::uint64_t> vertexBase_;
    std::uint64_t vertexCount_ = 0;
    std::uint64_t indexCount_ = 0;
    bool indexed_ = false;
};

// The terrain as one glTF 2.0 JSON file with its buffer embedded as a base64 data URI. The
// constructor works out everything but the buffer's bytes; write() then streams the text, so
// the file never has to be held in memory.
class GltfTerrainFile {
  public:
    static constexpr const char* generator = "Ridgemere glTF exporter";
    // Quarter turn about -X: the chunks' local frame has z up, glTF viewers have +Y up.
    static constexpr double nodeRotation[4] = {-0.7071068, 0.0, 0.0, 0.7071068};

    using TextSink = std::function<void(const char* data, std::size_t size)>;
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

    // Throws GltfEncodeError.
    explicit GltfTerrainFile(MergedTerrain terrain);

    std::uint64_t vertexCount() const { return terrain_.vertexCount(); }
    std::uint64_t indexCount() const { return terrain_.indexCount(); }
    bool wideIndices() const { return wideIndices_; }
    bool normalsRenormalized() const { return renormalizeNormals_; }
    std::uint64_t byteLength() const { return byteLength_; }
    // Length of the whole text in bytes.
    std::uint64_t textSize() const;

    // Hands the text to `sink` front to back; `progress` hears the bytes written so far. A
    // sink throws to stop.
    void write(const TextSink& sink, const Progress& progress = {}) const;
    std::string text() const;
    // The buffer's bytes (views 0 to 3 with their padding), as the data URI encodes them.
    std::vector<std::uint8_t> bufferBytes() const;

  private:
    class BufferStream;

    MergedTerrain terrain_;
    bool wideIndices_ = false;
    bool renormalizeNormals_ = false;
    std::uint64_t byteLength_ = 0;
    std::string head_;  // up to and including the data URI's prefix
    std::string tail_;  // after the base64 text
};

// Merges and encodes in one go, to text (used by tests and the benchmarks).
std::string exportTerrainText(std::vector<ExportPart> parts);

}  // namespace ridgemere
