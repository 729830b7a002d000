/*
 * One macro list pairs each OpenGL entry point with its pointer type, and the struct expands that
 * list into one function pointer member per pair. The load method expands the same list again to
 * fill the members through a resolver the caller supplies, so declaration and loading cannot drift
 * apart. A new instance holds only null pointers, and no call may go through it until load has
 * returned normally. Calls are then written as gl.glEnable(...), through the table and not through
 * symbols linked into the program.
 */
#pragma once

// Private to the renderer: the OpenGL 3.3 core entry points it calls, resolved at run time on
// whatever context is current (a Qt widget's, or an EGL context in tests and benchmarks).
// Kept out of public headers because glcorearb.h clashes with the GL headers Qt includes.

#include <functional>
#include <string>

#include <GL/glcorearb.h>

namespace ridgemere {

// To call another OpenGL function, add one line here; the member and its loading both follow. The
// type must be the one glcorearb.h declares for that function, because load casts the resolved
// address to it unchecked, and a mismatch would compile and then call with the wrong signature.
// The name must be spelled as OpenGL spells it, since the same token becomes the member's name and
// the string given to the resolver. An entry is also a requirement: load throws when it cannot be
// resolved, so an optional extension function does not fit in this list.
#define RIDGEMERE_GL_FUNCTIONS(X)                                                \
    X(PFNGLGETSTRINGPROC, glGetString)                                           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                       \
    X(PFNGLGETERRORPROC, glGetError)                                             \
    X(PFNGLENABLEPROC, glEnable)                                                 \
    X(PFNGLDISABLEPROC, glDisable)                                               \
    X(PFNGLVIEWPORTPROC, glViewport)                                             \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                         \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                         \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                                     \
    X(PFNGLCLEARPROC, glClear)                                                   \
    X(PFNGLCOLORMASKPROC, glColorMask)                                           \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                           \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                   \
    X(PFNGLCULLFACEPROC, glCullFace)                                             \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                           \
    X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                       \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                       \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                         \
    X(PFNGLFINISHPROC, glFinish)                                                 \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                   \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                       \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                       \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                 \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                     \
    X(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements)                           \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)                       \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)                   \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                         \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation)                     \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                           \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib)                               \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                           \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                         \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                         \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                         \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                         \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                         \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                       \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                       \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                   \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                         \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                   \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                 \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                     \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                       \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                               \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                       \
    X(PFNGLREADBUFFERPROC, glReadBuffer)

// The addresses come from the resolver given to load, and on some platforms they hold only for the
// context that was current then, so a different context needs its own table or a new load.
// GlStateCache keeps a reference to the table, not a copy, so the table must outlive the cache and
// stay at one address. Copying a table copies just the pointers; it owns no OpenGL object and has
// nothing to release.
struct GlFunctions {
// For the glEnable entry this expands to PFNGLENABLEPROC glEnable = nullptr; and the initializer
// gives a table that was not loaded defined null members instead of indeterminate addresses.
#define RIDGEMERE_GL_MEMBER(type, name) type name = nullptr;
    // Each expansion brings its own semicolon, so none follows here. The helper macro is undefined
    // right after use to keep it out of the files that include this header, while the list macro
    // stays defined because load expands it in a source file.
    RIDGEMERE_GL_FUNCTIONS(RIDGEMERE_GL_MEMBER)
#undef RIDGEMERE_GL_MEMBER

    // Resolves every entry point; throws GlError naming the first one missing.
    void load(const std::function<void*(const char*)>& resolve);
};

}  // namespace ridgemere
