#pragma once

// Private to the renderer: the depth maps of the shadow-casting directional lights, rendered
// from each light before the main pass and sampled by the lit programs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "editor/viewport/render/detail/GpuResources.h"
#include "editor/viewport/render/detail/ProgramCache.h"
#include "editor/viewport/render/detail/SceneCollect.h"
#include "editor/viewport/render/detail/Shaders.h"
#include "editor/viewport/render/detail/TileLevels.h"

namespace ridgemere {

class ShadowPass {
  public:
    struct Context {
        const GlFunctions& gl;
        GlStateCache& state;
        ProgramCache& programs;
        GpuResources& resources;
        WarnOnce& warn;
        std::string rendererName;  // for errors
        int maxTextureSize;
    };

    explicit ShadowPass(Context context);
    ~ShadowPass();
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;

    // Places a map for each shadow-casting directional light (up to kMaxShadowMaps; more are
    // left out with a warning), making or resizing its texture. Throws GlError when a map
    // cannot be made.
    void prepare(const Collected& scene);
    // Renders the depth of every shadow caster into the maps placed by prepare(). A map whose
    // light and casters are as they were when it was last rendered keeps its depth.
    void render(const Collected& scene, std::uint64_t frame);

    // Maps placed by the last prepare().
    int count() const { return count_; }
    // Maps the last render() actually drew.
    int drawnCount() const { return drawn_; }
    // Binds the maps to their units (an always-lit stand-in where there is none).
    void bind();
    // Sets the shadow uniforms of a program that samples the maps (the one in use).
    void setUniforms(const Program& program) const;

  private:
    struct ShadowMap {
        GLuint texture = 0;
        GLuint fbo = 0;
        int width = 0;
        int height = 0;
        glm::mat4 matrix{1.0f};  // world to texture space and depth
        glm::mat4 view{1.0f};    // world to the light's view
        ScreenScale scale;       // texels per metre, for the choice of detail levels
        float bias = 0.0f;
        float normalBias = 0.0f;
        bool drawn = false;  // holds the depth of drawnMatrix and casters_
        glm::mat4 drawnMatrix{1.0f};
    };

    // A mesh that writes depth, as far as its depth depends on it.
    struct CasterState {
        std::uint64_t geometry = 0;  // GeometryRecord::serial
        std::uint32_t positionVersion = 0;
        std::uint32_t indexVersion = 0;
        std::size_t indexCount = 0;
        std::size_t vertexCount = 0;
        DrawMode mode = DrawMode::Triangles;
        Side side = Side::Front;
        glm::mat4 world{1.0f};
        std::size_t instances = 0;  // hash of the instance matrices
        // Levels built again for the same positions draw a new picture as well.
        std::shared_ptr<const DetailLevels> levels;
        bool operator==(const CasterState&) const = default;
    };
    struct Caster {
        const MeshEntry* entry;
        GeometryRecord* record;
    };
    // A caster inside a map's frustum, with the level it is drawn at there and, when flat
    // tiles share its draw, theirs as instances.
    struct DrawnCaster {
        Caster caster;
        Program* program;
        int level;
        std::vector<glm::mat4> instances;
    };

    static CasterState casterState(const Mesh& mesh, const GeometryRecord& record,
                                   const glm::mat4& world);
    void createMap(ShadowMap& map, int width, int height);
    void setSampling();
    void renderMap(const ShadowMap& map, const std::vector<Caster>& casters, std::uint64_t frame);

    Context c_;
    GLuint standIn_ = 0;
    std::array<ShadowMap, shaders::kMaxShadowMaps> maps_;
    int count_ = 0;
    int drawn_ = 0;
    std::uint64_t pass_ = 0;
    std::vector<CasterState> casters_;       // as the drawn maps saw them
    std::vector<DrawnCaster> drawnCasters_;  // of the map being drawn
    TileLevels tiles_;                       // of the map being drawn
};

}  // namespace ridgemere
