#pragma once

// Private to the renderer: the depth maps of the shadow-casting directional lights, rendered
// from each light before the main pass and sampled by the lit programs.

#include <array>
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "editor/viewport/render/GpuResources.h"
#include "editor/viewport/render/ProgramCache.h"
#include "editor/viewport/render/SceneCollect.h"
#include "editor/viewport/render/Shaders.h"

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
    // Renders the depth of every shadow caster into the maps placed by prepare().
    void render(const Collected& scene, std::uint64_t frame);

    // Maps placed by the last prepare().
    int count() const { return count_; }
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
        float bias = 0.0f;
        float normalBias = 0.0f;
    };

    void createMap(ShadowMap& map, int width, int height);
    void setSampling();
    void renderMap(const ShadowMap& map, const Collected& scene, std::uint64_t frame);

    Context c_;
    GLuint standIn_ = 0;
    std::array<ShadowMap, shaders::kMaxShadowMaps> maps_;
    int count_ = 0;
    std::uint64_t pass_ = 0;
};

}  // namespace ridgemere
