#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace ridgemere {

// Which part of a buffer changed since the last upload, in elements (floats or indices).
// The renderer clears it after each upload.
struct UpdateRange {
    static constexpr std::size_t whole = static_cast<std::size_t>(-1);
    std::size_t offset = 0;
    std::size_t count = 0;  // 0: nothing pending (a newer version then still means everything)
};

// A vertex attribute held on the CPU as 32-bit floats, itemSize components per vertex.
struct Attribute {
    std::vector<float> data;
    int itemSize = 3;
    bool normalized = false;
    std::uint32_t version = 0;
    UpdateRange updateRange;

    std::size_t count() const { return itemSize > 0 ? data.size() / itemSize : 0; }
    // Marks elements [offset, offset + count) as changed; count 0 marks everything.
    void markChanged(std::size_t offset = 0, std::size_t count = 0);
};

enum class IndexType { None, U16, U32 };

struct IndexBuffer {
    IndexType type = IndexType::None;
    std::vector<std::uint16_t> u16;
    std::vector<std::uint32_t> u32;
    std::uint32_t version = 0;
    UpdateRange updateRange;

    std::size_t count() const;
    std::uint32_t at(std::size_t i) const { return type == IndexType::U16 ? u16[i] : u32[i]; }
    void markChanged(std::size_t offset = 0, std::size_t count = 0);
};

enum class DrawMode { Points, Lines, LineLoop, LineStrip, Triangles, TriangleStrip, TriangleFan };

// Named attributes in insertion order ("position", "normal", "uv", "color", "tangent", ...)
// plus an optional index list of 16- or 32-bit indices.
class Geometry {
  public:
    DrawMode mode = DrawMode::Triangles;
    IndexBuffer index;

    Attribute& setAttribute(const std::string& name, std::vector<float> data, int itemSize,
                            bool normalized = false);
    Attribute* attribute(const std::string& name);
    const Attribute* attribute(const std::string& name) const;
    bool removeAttribute(const std::string& name);
    const std::vector<std::pair<std::string, Attribute>>& attributes() const { return attributes_; }

    void setIndex16(std::vector<std::uint16_t> indices);
    void setIndex32(std::vector<std::uint32_t> indices);

    std::size_t vertexCount() const;

    // Axis-aligned bounds of the positions; empty when there are none.
    std::optional<std::pair<glm::vec3, glm::vec3>> bounds() const;

    // Area-weighted smooth normals from the triangles (indexed or not; lists, strips and fans
    // by the draw mode), as computeVertexNormals in VertexNormals.h computes them. Throws
    // std::out_of_range for an index that names no vertex.
    void computeVertexNormals();

  private:
    std::vector<std::pair<std::string, Attribute>> attributes_;
};

}  // namespace ridgemere
