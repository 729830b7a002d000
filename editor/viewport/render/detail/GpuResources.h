#pragma once

// Private to the renderer: GPU copies of the scene's geometries and textures, uploaded when
// their source changed and released once the scene graph no longer holds the source.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "editor/scene/DetailLevels.h"
#include "editor/scene/Geometry.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Texture.h"
#include "editor/viewport/render/detail/GlStateCache.h"
#include "editor/viewport/render/detail/ProgramCache.h"
#include "editor/viewport/render/detail/WarnOnce.h"

namespace ridgemere {

struct GpuBuffer {
    GLuint id = 0;
    std::size_t bytes = 0;
    std::uint32_t version = 0;
    bool uploaded = false;
};

struct GeometryRecord {
    std::weak_ptr<Geometry> source;
    std::uint64_t serial = 0;  // new for every geometry uploaded, even at a reused address
    std::map<std::string, GpuBuffer, std::less<>> attributes;
    GpuBuffer index;
    IndexType indexType = IndexType::None;
    GLuint vao = 0;
    std::vector<std::uint64_t> layout;  // what the vertex array was last set up with
    std::map<GLuint, std::pair<GLuint, std::vector<std::uint64_t>>> customVaos;
    // A bounding sphere in model space, following the positions.
    std::uint32_t boundsVersion = 0;
    bool boundsKnown = false;
    bool hasBounds = false;
    glm::vec3 center{0.0f};
    float radius = 0.0f;
};

class GpuResources {
  public:
    GpuResources(const GlFunctions& gl, GlStateCache& state, WarnOnce& warn, int maxTextureSize);
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // The geometry's record with its buffers up to date; leaves its vertex array bound.
    GeometryRecord& geometryFor(const std::shared_ptr<Geometry>& geometry);
    // The vertex array that feeds the program: the geometry's own, or one that also binds
    // the program's custom attributes.
    GLuint vertexArrayFor(GeometryRecord& record, const Geometry& geometry, const Program& program);
    // The element buffer holding every level of the list, uploaded once (the lists never
    // change) and shared by every mesh that draws them.
    GLuint levelBufferFor(const std::shared_ptr<const LevelIndices>& levels);
    // The texture uploaded and sampled as it asks; white when it cannot be uploaded.
    GLuint textureFor(const std::shared_ptr<Texture>& texture);
    // The mesh's instance matrices uploaded to the bound vertex array's instance locations.
    void bindInstances(const Mesh& mesh, std::uint64_t frame);
    // These matrices, uploaded now, as the bound vertex array's instances (tiles drawn as one).
    void bindInstances(const std::vector<glm::mat4>& matrices);
    void unbindInstances();

    GLuint whiteTexture() const { return whiteTexture_; }

    // Releases what the scene no longer holds, and instance buffers unused for a while.
    void sweep(std::uint64_t frame);

    int geometryCount() const { return static_cast<int>(geometries_.size()); }
    int textureCount() const { return static_cast<int>(textures_.size()); }

  private:
    struct TextureRecord {
        std::weak_ptr<Texture> source;
        GLuint id = 0;
        bool uploaded = false;
        std::uint32_t version = 0;
        bool srgb = false;
        bool mipmapped = false;
        std::array<GLint, 4> sampling{-1, -1, -1, -1};
    };
    struct LevelBuffer {
        std::weak_ptr<const LevelIndices> source;
        GLuint id = 0;
    };
    struct InstanceBuffer {
        GLuint id = 0;
        std::uint64_t lastFrame = 0;
        bool uploaded = false;
        std::uint32_t version = 0;  // of the mesh's instance matrices when last uploaded
        std::size_t count = 0;
    };

    // The instance matrices' locations read the bound array buffer, one matrix an instance.
    void pointInstanceMatrices();
    void uploadBuffer(GpuBuffer& buffer, GLenum target, const void* data, std::size_t bytes,
                      std::size_t elementSize, std::uint32_t version, UpdateRange& range);
    void uploadAttributes(GeometryRecord& record, Geometry& geometry);
    void uploadIndex(GeometryRecord& record, IndexBuffer& index);
    static void updateBounds(GeometryRecord& record, const Geometry& geometry);
    void releaseGeometry(GeometryRecord& record);
    void setupVertexArray(GeometryRecord& record, const Geometry& geometry, GLuint vao,
                          std::vector<std::uint64_t>& layout, const Program* program);
    void uploadTexture(TextureRecord& record, const Texture& texture, bool wantsMipmaps);
    void setSampling(TextureRecord& record, const Texture& texture);

    const GlFunctions& gl_;
    GlStateCache& state_;
    WarnOnce& warn_;
    int maxTextureSize_;
    GLuint whiteTexture_ = 0;
    std::uint64_t lastSerial_ = 0;
    std::unordered_map<const Geometry*, GeometryRecord> geometries_;
    std::unordered_map<const Texture*, TextureRecord> textures_;
    std::unordered_map<const Mesh*, InstanceBuffer> instanceBuffers_;
    std::unordered_map<const LevelIndices*, LevelBuffer> levelBuffers_;
    GLuint scratchInstances_ = 0;  // for bindInstances(matrices), filled anew each draw
};

}  // namespace ridgemere
