/*
 * Owns two framebuffers of equal size: a multisampled one with colour and depth-stencil
 * renderbuffers, and one that wraps a plain texture. create must succeed before anything is drawn;
 * the scene then goes into the first, and resolve averages its samples into the texture. Both
 * create and resolve change the framebuffer binding, so callers bind their own afterwards.
 */
#include "editor/viewport/render/detail/RenderTarget.h"

#include <algorithm>

#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/render/detail/TextureUnits.h"

namespace ridgemere {

RenderTarget::RenderTarget(const GlFunctions& gl, GlStateCache& state, WarnOnce& warn,
                           const GlContextInfo& info, int requestedSamples)
    : gl_(gl), state_(state), warn_(warn), info_(info), requestedSamples_(requestedSamples) {}

// Can be called repeatedly and on a target never created: names are tested before deletion and
// zeroed after it.
void RenderTarget::release() {
    if (msaaFbo_ != 0) {
        gl_.glDeleteFramebuffers(1, &msaaFbo_);
    }
    if (resolveFbo_ != 0) {
        gl_.glDeleteFramebuffers(1, &resolveFbo_);
    }
    if (colorBuffer_ != 0) {
        gl_.glDeleteRenderbuffers(1, &colorBuffer_);
    }
    if (depthBuffer_ != 0) {
        gl_.glDeleteRenderbuffers(1, &depthBuffer_);
    }
    if (resolveTexture_ != 0) {
        // GL may hand a deleted name out again, so the state cache has to drop its record of this
        // texture first.
        state_.forgetTexture(resolveTexture_);
        gl_.glDeleteTextures(1, &resolveTexture_);
    }
    msaaFbo_ = resolveFbo_ = colorBuffer_ = depthBuffer_ = resolveTexture_ = 0;
    width_ = height_ = 0;
}

void RenderTarget::create(int w, int h) {
    release();
    GLint maxRenderbuffer = 0;
    gl_.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    // The same size serves renderbuffers and a texture, so the smaller limit counts. Each side is
    // clamped alone: with a limit of 8192, 10000 x 4000 becomes 8192 x 4000, and width() reports
    // 8192.
    const int limit = std::min(maxRenderbuffer, info_.maxTextureSize);
    if (w > limit || h > limit) {
        warn_("the drawing buffer of " + std::to_string(w) + " x " + std::to_string(h) +
              " exceeds the " + std::to_string(limit) + " pixels per side that " + info_.renderer +
              " allows; drawing at that limit");
        w = std::min(w, limit);
        h = std::min(h, limit);
    }
    samples_ = std::clamp(requestedSamples_, 0, info_.maxSamples);
    gl_.glGenFramebuffers(1, &msaaFbo_);
    gl_.glGenRenderbuffers(1, &colorBuffer_);
    gl_.glGenRenderbuffers(1, &depthBuffer_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    // Colour and depth must have the same sample count or the framebuffer is incomplete. With 0
    // samples the storage is single-sampled.
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, w, h);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, w, h);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  colorBuffer_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer_);
    // The check covers the framebuffer bound now, so it has to come before resolveFbo_ is bound.
    const GLenum msaaStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);

    gl_.glGenFramebuffers(1, &resolveFbo_);
    gl_.glGenTextures(1, &resolveTexture_);
    state_.bindTexture(kUnitImage, GL_TEXTURE_2D, resolveTexture_);
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture has one level; the default minification filter expects mipmaps and would leave
    // it incomplete.
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture_,
                               0);
    const GLenum resolveStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (msaaStatus != GL_FRAMEBUFFER_COMPLETE || resolveStatus != GL_FRAMEBUFFER_COMPLETE) {
        // Releasing before the throw leaves exists() false; w, h and samples_ survive it for the
        // message.
        release();
        throw GlError("a drawing buffer of " + std::to_string(w) + " x " + std::to_string(h) +
                      " with " + std::to_string(samples_) + " samples cannot be made on " +
                      info_.renderer);
    }
    width_ = w;
    height_ = h;
}

void RenderTarget::resolve() {
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    // A blit from a multisampled source needs equal rectangle sizes, so any scaling is left to the
    // present shader. Depth is not copied.
    gl_.glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace ridgemere
