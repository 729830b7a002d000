#pragma once

// Private to the renderer: the OpenGL state it sets most often, remembered so that a terrain
// of many chunks does not repeat the same calls.

#include <array>

#include "editor/viewport/render/detail/GlFunctions.h"

namespace ridgemere {

enum class CullMode { None, Back, Front };

class GlStateCache {
  public:
    explicit GlStateCache(const GlFunctions& gl) : gl_(gl) { reset(); }

    // Forgets everything: the next call of each kind reaches OpenGL. For when another party
    // (the host, a pass with raw calls) may have changed the state.
    void reset();

    void setBlend(bool on);
    void setDepthTest(bool on);
    void setDepthWrite(bool on);
    void setCull(CullMode mode);
    void setPolygonLine(bool on);
    // A mirroring transform turns the winding around.
    void setClockwise(bool on);
    void useProgram(GLuint id);
    void bindVao(GLuint id);
    void bindTexture(int unit, GLenum target, GLuint id);

    // An object about to be deleted: its name may be reused by the next one made.
    void forgetVao(GLuint id);
    void forgetTexture(GLuint id);

  private:
    static constexpr int kUnknown = -1;
    static constexpr GLuint kNoObject = ~0u;

    const GlFunctions& gl_;
    int blend_ = kUnknown;
    int depthTest_ = kUnknown;
    int depthWrite_ = kUnknown;
    int cull_ = kUnknown;
    int polygonLine_ = kUnknown;
    int clockwise_ = kUnknown;
    GLuint program_ = kNoObject;
    GLuint vao_ = kNoObject;
    std::array<GLuint, 32> texture_{};
    int activeUnit_ = kUnknown;
};

}  // namespace ridgemere
