#pragma once

#include <memory>
#include <string>

#include "editor/viewport/render/Renderer.h"

namespace ridgemere {

// An OpenGL 3.3 core context without any window or display server (Mesa's surfaceless EGL
// platform), for tests and benchmarks. It is current on the calling thread from construction
// on, and draws only into framebuffer objects; when it goes, the context that was current
// before it is current again.
class HeadlessContext {
  public:
    // Throws GlError naming the step that failed.
    HeadlessContext();
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    GlProcResolver resolver() const;

  private:
    void* previousDisplay_ = nullptr;
    void* previousContext_ = nullptr;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace ridgemere
