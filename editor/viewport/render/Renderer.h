#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "editor/scene/Camera.h"
#include "editor/scene/Object3D.h"

namespace ridgemere {

// Gives the address of an OpenGL entry point of the current context, or nullptr.
using GlProcResolver = std::function<void*(const char* name)>;

// The context cannot serve the renderer: an entry point or the OpenGL version is missing, or
// a render target cannot be made. The text names what was found.
class GlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct GlContextInfo {
    std::string version;   // GL_VERSION
    std::string renderer;  // GL_RENDERER
    std::string vendor;    // GL_VENDOR
    int major = 0;
    int minor = 0;
    int maxSamples = 0;
    int maxTextureSize = 0;
};

// What the last render() did, for tests and benchmarks.
struct RenderStats {
    int drawCalls = 0;
    std::size_t triangles = 0;  // of the main pass, instances included
    int culled = 0;             // meshes left out by the frustum test
    int shadowMaps = 0;         // shadow maps in use
    int shadowMapsDrawn = 0;    // of those, drawn anew (the others had not changed)
    int programs = 0;           // programs alive (compiled or failed)
    int textures = 0;           // textures uploaded and alive
    int geometries = 0;         // geometries uploaded and alive
    int glErrors = 0;           // OpenGL errors seen since the renderer was made
};

// Draws a Scene through a Camera with OpenGL 3.3 core into an offscreen multisampled target of
// the drawing-buffer size, resolves it and shows it stretched over any framebuffer.
//
// Every call, the destructor included, needs the context the renderer was made on to be
// current. The renderer keeps GPU copies of geometries, textures and programs it has drawn and
// releases each once the scene graph no longer holds its source.
//
// Colour: every fragment shader ends with ridgemereOutputColor() (see ToneMapping.h), so the
// target holds tone-mapped, sRGB-encoded colour with premultiplied alpha, cleared to (0,0,0,0).
//
// Lights: any number of ambient and hemisphere lights (summed; the sky direction is +Y), up to
// 4 directional, 8 point and 4 spot lights (more are left out with a warning), of which up to
// 2 directional lights cast shadows. Hidden lights, or lights under a hidden parent, light
// nothing. Light counts are compiled into the lit programs, so adding or removing a light
// builds new programs once.
//
// Custom shaders (ShaderMaterial): the renderer prepends "#version 330 core", the defines
// below, and then:
//   both stages:  uniform mat4 modelMatrix, viewMatrix, projectionMatrix, modelViewMatrix;
//                 uniform mat3 normalMatrix;      // of modelViewMatrix, for view-space normals
//                 uniform vec3 cameraPosition;    // world space
//   vertex stage: in vec3 position; in vec3 normal; in vec2 uv; in vec2 uv1; in vec4 color;
//                 in vec4 tangent; (locations 0-5; absent attributes read as (0, 0, 0, 1))
//                 in mat4 instanceMatrix;         // only with USE_INSTANCING
//                 Further geometry attributes bind by name to matching `in` variables.
//   fragment stage: out vec4 fragColor; uniform float toneMappingExposure;
//                 vec3 ridgemereToneMap(vec3), vec3 ridgemereLinearToSrgb(vec3),
//                 vec4 ridgemereOutputColor(vec4)  // write fragColor through this
//   defines:      USE_INSTANCING (Mesh::instanceMatrices not empty), FLAT_SHADED,
//                 DOUBLE_SIDED, OPAQUE (not transparent).
// ShaderMaterial::uniforms are set by name each draw; textures take units from 8 upwards.
class Renderer {
  public:
    // Throws GlError when the current context lacks OpenGL 3.3 core.
    explicit Renderer(const GlProcResolver& resolve, int samples = 4);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const GlContextInfo& contextInfo() const;

    void setExposure(float exposure);
    float exposure() const;

    // The drawing buffer in device pixels. A zero width or height releases the targets and
    // render() then draws nothing. Throws GlError when the target cannot be made.
    void setSize(int width, int height);
    int width() const;
    int height() const;
    // Samples per pixel actually granted for the target (0 when multisampling is not there).
    int samples() const;

    // (0, 0, 0, 0) unless set: wherever nothing is drawn, what lies behind shows through.
    void setClearColor(const glm::vec4& premultipliedRgba);

    // Renders the shadow maps whose light or casters changed since they were last drawn, then
    // the scene through the camera, then resolves the target.
    void render(Object3D& scene, const Camera& camera);

    // Draws the resolved image stretched over (0, 0)-(width, height) of the framebuffer with
    // linear filtering, composed over the underlay (premultiplied RGBA): with the default
    // transparent underlay the framebuffer gets the image as it is, alpha included; with an
    // opaque one it gets what a window of that colour would show behind the image.
    void present(unsigned framebuffer, int width, int height,
                 const glm::vec4& underlay = glm::vec4(0.0f));

    // Compiles the program of every visible mesh and uploads its geometry and textures now,
    // so that no first use stalls a frame.
    void compile(Object3D& scene, const Camera& camera);

    // Renders the scene once into each face of a temporary cube target of faceSize texels
    // (a cube camera at position with the given planes), then releases the target.
    void renderCube(Object3D& scene, const glm::vec3& position, float near, float far,
                    int faceSize);

    // Pixels of the resolved image, RGBA8, rows from the bottom up.
    std::vector<std::uint8_t> readPixels(int x, int y, int width, int height);
    glm::u8vec4 readPixel(int x, int y);

    const RenderStats& stats() const;
    // One entry per program that failed to compile or link (its meshes are not drawn).
    const std::vector<std::string>& programErrors() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ridgemere
