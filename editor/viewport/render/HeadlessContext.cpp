/*
 * Creates an OpenGL context through EGL with no surface, and puts the earlier context back on
 * destruction. The constructor records what was current, opens the display, selects desktop
 * OpenGL, creates the context and makes it current, throwing at the first step that fails. Nested
 * objects must be destroyed in reverse order of creation, on the thread that made them.
 */
#include "editor/viewport/render/HeadlessContext.h"

#include <cstdio>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace ridgemere {

namespace {
std::string eglErrorText() {
    char code[16];
    // eglGetError also resets the stored error, so call this once, directly after the failing
    // call.
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return code;
}
}  // namespace

HeadlessContext::HeadlessContext()
    : previousDisplay_(eglGetCurrentDisplay()), previousContext_(eglGetCurrentContext()) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        throw GlError("EGL has no eglGetPlatformDisplayEXT");
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
        throw GlError("the surfaceless EGL display does not initialise (EGL error " +
                      eglErrorText() + ")");
    }
    display_ = display;
    // The API choice belongs to the thread and defaults to OpenGL ES, so it has to precede
    // eglCreateContext.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        throw GlError("EGL offers no desktop OpenGL (EGL error " + eglErrorText() + ")");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        const std::string error = eglErrorText();
        throw GlError("no OpenGL 3.3 core context can be made without a surface (EGL error " +
                      error + ")");
    }
    context_ = context;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        // The text is taken first because eglDestroyContext would overwrite the error.
        const std::string error = eglErrorText();
        // A constructor that throws never reaches the destructor, so the context is released here.
        eglDestroyContext(display, context);
        throw GlError("the surfaceless context cannot be made current (EGL error " + error + ")");
    }
}

HeadlessContext::~HeadlessContext() {
    if (previousContext_ != EGL_NO_CONTEXT) {
        // Nested contexts: the outer one is current again, as it was before this one.
        eglMakeCurrent(previousDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, previousContext_);
    } else {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // The context is destroyed after another, or none, has been made current, since EGL puts off
    // destroying a current one.
    eglDestroyContext(display_, context_);
    // The display stays initialised: EGL hands every caller the same one, and terminating it
    // would pull it from under any other context still in use.
}

GlProcResolver HeadlessContext::resolver() const {
    return [](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); };
}

}  // namespace ridgemere
