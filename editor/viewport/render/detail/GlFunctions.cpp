/*
 * Fills the function pointer table by expanding the shared entry point list into one lookup and
 * null check per name.
 */
#include "editor/viewport/render/detail/GlFunctions.h"

#include "editor/viewport/render/Renderer.h"

namespace ridgemere {

// Stops at the first missing name, leaving later members as they were, so a table whose load threw
// must not be used.
void GlFunctions::load(const std::function<void*(const char*)>& resolve) {
#define RIDGEMERE_GL_LOAD(type, name)                                                              \
    name = reinterpret_cast<type>(resolve(#name));                                                 \
    if (name == nullptr) {                                                                         \
        throw GlError("the OpenGL context does not provide " #name ", which OpenGL 3.3 core has"); \
    }
    RIDGEMERE_GL_FUNCTIONS(RIDGEMERE_GL_LOAD)
#undef RIDGEMERE_GL_LOAD
}

}  // namespace ridgemere
