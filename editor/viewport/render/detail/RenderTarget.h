#pragma once

// Private to the renderer: the offscreen multisampled target the scene is drawn into and the
// single-sampled texture it is resolved to, which present() and readPixels() read.

#include <string>

#include "editor/viewport/render/detail/GlStateCache.h"
#include "editor/viewport/render/detail/WarnOnce.h"

namespace ridgemere {

struct GlContextInfo;

class RenderTarget {
  public:
    RenderTarget(const GlFunctions& gl, GlStateCache& state, WarnOnce& warn,
                 const GlContextInfo& info, int requestedSamples);
    ~RenderTarget() { release(); }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Makes the target of the size (clamped to what the context allows, with a warning);
    // throws GlError when it cannot be made.
    void create(int width, int height);
    void release();

    bool exists() const { return msaaFbo_ != 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    GLuint drawFramebuffer() const { return msaaFbo_; }
    GLuint resolvedFramebuffer() const { return resolveFbo_; }
    GLuint resolvedTexture() const { return resolveTexture_; }

    // Copies the multisampled image into the resolved texture.
    void resolve();

  private:
    const GlFunctions& gl_;
    GlStateCache& state_;
    WarnOnce& warn_;
    const GlContextInfo& info_;
    int requestedSamples_;
    int width_ = 0;
    int height_ = 0;
    int samples_ = 0;
    GLuint msaaFbo_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
    GLuint resolveFbo_ = 0, resolveTexture_ = 0;
};

}  // namespace ridgemere
