#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include "editor/io/export/Exporter.h"
#include "editor/io/export/GltfExport.h"
#include "editor/terrain/TerrainChunk.h"

namespace ridgemere::testing {

using Json = nlohmann::ordered_json;

// A flat terrain as the editor builds it (with hierarchies, so indices are in their reordered
// order), as the export's snapshot.
inline std::vector<ExportPart> terrainParts(double size, double grid) {
    const auto chunks = buildTerrainChunks(size, grid);
    return snapshotChunks(*chunks);
}

// A geometry with the terrain's three attributes; `normals` defaults to (0, 0, 1) each.
inline std::shared_ptr<Geometry> syntheticGeometry(std::vector<float> positions,
                                                   std::vector<std::uint16_t> indices,
                                                   std::vector<float> normals = {}) {
    const std::size_t vertices = positions.size() / 3;
    if (normals.empty()) {
        for (std::size_t i = 0; i < vertices; ++i) {
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        }
    }
    std::vector<float> uvs(vertices * 2, 0.5f);
    auto g = std::make_shared<Geometry>();
    g->setAttribute("position", std::move(positions), 3);
    g->setAttribute("normal", std::move(normals), 3);
    g->setAttribute("uv", std::move(uvs), 2);
    g->setIndex16(std::move(indices));
    return g;
}

// A strip of `vertices` vertices along x with triangles over consecutive triples.
inline std::shared_ptr<Geometry> stripGeometry(std::size_t vertices,
                                               std::vector<std::uint16_t> indices) {
    std::vector<float> positions;
    positions.reserve(vertices * 3);
    for (std::size_t i = 0; i < vertices; ++i) {
        positions.insert(positions.end(), {static_cast<float>(i), static_cast<float>(i % 2), 0.0f});
    }
    return syntheticGeometry(std::move(positions), std::move(indices));
}

// The buffer embedded in a file's text.
inline QByteArray embeddedBuffer(const Json& doc) {
    const std::string uri = doc["buffers"][0]["uri"].get<std::string>();
    const std::string prefix = "data:application/octet-stream;base64,";
    if (uri.rfind(prefix, 0) != 0) {
        return {};
    }
    return QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(prefix.size())),
                                  QByteArray::AbortOnBase64DecodingErrors);
}

template <class T>
T readAt(const QByteArray& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

}  // namespace ridgemere::testing
