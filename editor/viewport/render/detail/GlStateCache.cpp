/*
 * Skips OpenGL calls that would set a value already in force. Each setter compares its argument
 * with the remembered value, calls OpenGL on a difference and then records the new one. This holds
 * only while state changes go through the cache; after raw calls, reset must run.
 */
#include "editor/viewport/render/detail/GlStateCache.h"

namespace ridgemere {

namespace {

void toggle(const GlFunctions& gl, GLenum capability, bool on) {
    on ? gl.glEnable(capability) : gl.glDisable(capability);
}

}  // namespace

// Makes no OpenGL call. The marker for objects is not 0, because binding 0 is a real request that
// must get through.
void GlStateCache::reset() {
    blend_ = depthTest_ = depthWrite_ = cull_ = polygonLine_ = clockwise_ = kUnknown;
    program_ = vao_ = kNoObject;
    texture_.fill(kNoObject);
    activeUnit_ = kUnknown;
}

void GlStateCache::setBlend(bool on) {
    // The field is an int: -1 for unknown equals neither false (0) nor true (1), so the first call
    // after a reset gets through.
    if (blend_ != on) {
        toggle(gl_, GL_BLEND, on);
        blend_ = on;
    }
}

void GlStateCache::setDepthTest(bool on) {
    if (depthTest_ != on) {
        toggle(gl_, GL_DEPTH_TEST, on);
        depthTest_ = on;
    }
}

void GlStateCache::setDepthWrite(bool on) {
    if (depthWrite_ != on) {
        gl_.glDepthMask(on ? GL_TRUE : GL_FALSE);
        depthWrite_ = on;
    }
}

void GlStateCache::setCull(CullMode mode) {
    const int value = static_cast<int>(mode);
    if (cull_ == value) {
        return;
    }
    if (mode == CullMode::None) {
        gl_.glDisable(GL_CULL_FACE);
    } else {
        gl_.glEnable(GL_CULL_FACE);
        gl_.glCullFace(mode == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    cull_ = value;
}

void GlStateCache::setPolygonLine(bool on) {
    if (polygonLine_ != on) {
        gl_.glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
        polygonLine_ = on;
    }
}

void GlStateCache::setClockwise(bool on) {
    if (clockwise_ != on) {
        gl_.glFrontFace(on ? GL_CW : GL_CCW);
        clockwise_ = on;
    }
}

void GlStateCache::useProgram(GLuint id) {
    if (program_ != id) {
        gl_.glUseProgram(id);
        program_ = id;
    }
}

void GlStateCache::bindVao(GLuint id) {
    if (vao_ != id) {
        gl_.glBindVertexArray(id);
        vao_ = id;
    }
}

void GlStateCache::bindTexture(int unit, GLenum target, GLuint id) {
    // Units beyond the 32 remembered ones still work, but bind anew on each call.
    const bool cached = unit >= 0 && unit < static_cast<int>(texture_.size());
    if (cached && texture_[unit] == id) {
        return;
    }
    if (activeUnit_ != unit) {
        gl_.glActiveTexture(GL_TEXTURE0 + unit);
        activeUnit_ = unit;
    }
    gl_.glBindTexture(target, id);
    if (cached) {
        texture_[unit] = id;
    }
}

// Deleting the bound vertex array makes OpenGL fall back to 0, so the remembered name would no
// longer be true.
void GlStateCache::forgetVao(GLuint id) {
    if (vao_ == id) {
        vao_ = kNoObject;
    }
}

void GlStateCache::forgetTexture(GLuint id) {
    for (auto& bound : texture_) {
        if (bound == id) {
            bound = kNoObject;
        }
    }
}

}  // namespace ridgemere
