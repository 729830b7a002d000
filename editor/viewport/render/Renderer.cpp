#include "editor/viewport/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "editor/base/Log.h"
#include "editor/scene/Geometry.h"
#include "editor/scene/Light.h"
#include "editor/scene/Material.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Texture.h"
#include "editor/viewport/render/GlFunctions.h"
#include "editor/viewport/render/Shaders.h"
#include "editor/viewport/render/ToneMapping.h"

namespace ridgemere {

namespace {

namespace sh = shaders;

// Texture units: material maps, shadow maps, the presented image, then custom textures.
enum TextureUnit : int {
    kUnitMap = 0,
    kUnitMetalRoughness = 1,
    kUnitNormal = 2,
    kUnitOcclusion = 3,
    kUnitEmissive = 4,
    kUnitShadow0 = 5,
    kUnitShadow1 = 6,
    kUnitImage = 7,
    kUnitCustom = 8,
    kUnitScratch = 31,  // uploads only; never sampled
};

// Uniforms the renderer itself sets; the names must match the GLSL.
enum Uniform : int {
    uModelMatrix,
    uViewMatrix,
    uProjectionMatrix,
    uModelViewMatrix,
    uNormalMatrix,
    uCameraPosition,
    uToneMappingExposure,
    uBaseColor,
    uAlphaTest,
    uMetalness,
    uRoughness,
    uEmissive,
    uNormalScale,
    uOcclusionStrength,
    uMap,
    uMapTransform,
    uMapTexCoord,
    uMetalRoughnessMap,
    uMetalRoughnessMapTransform,
    uMetalRoughnessMapTexCoord,
    uNormalMap,
    uNormalMapTransform,
    uNormalMapTexCoord,
    uOcclusionMap,
    uOcclusionMapTransform,
    uOcclusionMapTexCoord,
    uEmissiveMap,
    uEmissiveMapTransform,
    uEmissiveMapTexCoord,
    uAmbientLightColor,
    uHemisphereSkyColor,
    uHemisphereGroundColor,
    uHemisphereDirection,
    uDirectionalLightDirection,
    uDirectionalLightColor,
    uDirectionalLightShadow,
    uPointLightPosition,
    uPointLightColor,
    uPointLightDistance,
    uPointLightDecay,
    uSpotLightPosition,
    uSpotLightDirection,
    uSpotLightColor,
    uSpotLightDistance,
    uSpotLightDecay,
    uSpotLightOuterCos,
    uSpotLightInnerCos,
    uShadowMap0,
    uShadowMap1,
    uShadowMatrix,
    uShadowBias,
    uShadowNormalBias,
    uShadowTexelSize,
    uLightViewProjection,
    uImage,
    kUniformCount
};

constexpr std::array<const char*, kUniformCount> kUniformNames = {
    "modelMatrix",
    "viewMatrix",
    "projectionMatrix",
    "modelViewMatrix",
    "normalMatrix",
    "cameraPosition",
    "toneMappingExposure",
    "baseColor",
    "alphaTest",
    "metalness",
    "roughness",
    "emissive",
    "normalScale",
    "occlusionStrength",
    "map",
    "mapTransform",
    "mapTexCoord",
    "metalRoughnessMap",
    "metalRoughnessMapTransform",
    "metalRoughnessMapTexCoord",
    "normalMap",
    "normalMapTransform",
    "normalMapTexCoord",
    "occlusionMap",
    "occlusionMapTransform",
    "occlusionMapTexCoord",
    "emissiveMap",
    "emissiveMapTransform",
    "emissiveMapTexCoord",
    "ambientLightColor",
    "hemisphereSkyColor",
    "hemisphereGroundColor",
    "hemisphereDirection",
    "directionalLightDirection",
    "directionalLightColor",
    "directionalLightShadow",
    "pointLightPosition",
    "pointLightColor",
    "pointLightDistance",
    "pointLightDecay",
    "spotLightPosition",
    "spotLightDirection",
    "spotLightColor",
    "spotLightDistance",
    "spotLightDecay",
    "spotLightOuterCos",
    "spotLightInnerCos",
    "shadowMap0",
    "shadowMap1",
    "shadowMatrix",
    "shadowBias",
    "shadowNormalBias",
    "shadowTexelSize",
    "lightViewProjection",
    "image",
};

// Program variants.
enum ProgramFlag : std::uint32_t {
    kStandard = 1u << 0,
    kBasic = 1u << 1,
    kCustom = 1u << 2,
    kDepth = 1u << 3,
    kPresent = 1u << 4,
    kUseMap = 1u << 5,
    kUseMetalRoughnessMap = 1u << 6,
    kUseNormalMap = 1u << 7,
    kUseOcclusionMap = 1u << 8,
    kUseEmissiveMap = 1u << 9,
    kUseTangent = 1u << 10,
    kUseVertexColor = 1u << 11,
    kFlatShaded = 1u << 12,
    kDoubleSided = 1u << 13,
    kFlipSided = 1u << 14,
    kAlphaTest = 1u << 15,
    kOpaque = 1u << 16,
    kInstancing = 1u << 17,
    kShadowMap = 1u << 18,
};

// Light counts compiled into lit programs, above the flags.
constexpr int kDirectionalShift = 20;  // 3 bits
constexpr int kPointShift = 23;        // 4 bits
constexpr int kSpotShift = 27;         // 3 bits

constexpr std::pair<ProgramFlag, const char*> kFlagDefines[] = {
    {kStandard, "MATERIAL_STANDARD"},
    {kBasic, "MATERIAL_BASIC"},
    {kUseMap, "USE_MAP"},
    {kUseMetalRoughnessMap, "USE_METALROUGHNESS_MAP"},
    {kUseNormalMap, "USE_NORMAL_MAP"},
    {kUseOcclusionMap, "USE_OCCLUSION_MAP"},
    {kUseEmissiveMap, "USE_EMISSIVE_MAP"},
    {kUseTangent, "USE_TANGENT"},
    {kUseVertexColor, "USE_VERTEX_COLOR"},
    {kFlatShaded, "FLAT_SHADED"},
    {kDoubleSided, "DOUBLE_SIDED"},
    {kFlipSided, "FLIP_SIDED"},
    {kAlphaTest, "ALPHA_TEST"},
    {kOpaque, "OPAQUE"},
    {kInstancing, "USE_INSTANCING"},
    {kShadowMap, "USE_SHADOWMAP"},
};

struct ProgramKey {
    std::uint32_t flags = 0;
    std::size_t sourceHash = 0;  // custom programs: their sources
    bool operator==(const ProgramKey&) const = default;
};

struct ProgramKeyHash {
    std::size_t operator()(const ProgramKey& k) const {
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(k.flags) << 32) ^
                                          k.sourceHash);
    }
};

struct Program {
    GLuint id = 0;
    bool failed = false;
    std::array<GLint, kUniformCount> location{};
    std::unordered_map<std::string, GLint> customLocation;
    std::vector<std::pair<std::string, GLuint>> extraAttributes;  // non-standard `in`s
    std::uint64_t lightsPass = 0;  // pass whose per-pass uniforms are set
    const Material* lastMaterial = nullptr;
    std::uint64_t lastMaterialPass = 0;
};

struct Buffer {
    GLuint id = 0;
    std::size_t bytes = 0;
    std::uint32_t version = 0;
    bool uploaded = false;
};

struct GeometryRecord {
    std::weak_ptr<Geometry> source;
    std::map<std::string, Buffer, std::less<>> attributes;
    Buffer index;
    IndexType indexType = IndexType::None;
    GLuint vao = 0;
    std::vector<std::uint64_t> layout;  // what the vertex array was last set up with
    std::map<GLuint, std::pair<GLuint, std::vector<std::uint64_t>>> customVaos;
    std::uint32_t boundsVersion = 0;
    bool boundsKnown = false;
    bool hasBounds = false;
    glm::vec3 center{0.0f};
    float radius = 0.0f;
};

struct TextureRecord {
    std::weak_ptr<Texture> source;
    GLuint id = 0;
    bool uploaded = false;
    std::uint32_t version = 0;
    bool srgb = false;
    bool mipmapped = false;
    std::array<GLint, 4> sampling{-1, -1, -1, -1};
};

struct InstanceBuffer {
    GLuint id = 0;
    std::uint64_t lastFrame = 0;
};

struct ShadowMap {
    GLuint texture = 0;
    GLuint fbo = 0;
    int width = 0;
    int height = 0;
    glm::mat4 matrix{1.0f};  // world to texture space and depth
    float bias = 0.0f;
    float normalBias = 0.0f;
};

struct MeshEntry {
    Mesh* mesh;
    glm::mat4 world;
};

struct LightEntry {
    Light* light;
    glm::mat4 world;
};

struct Collected {
    std::vector<MeshEntry> meshes;
    std::vector<LightEntry> lights;
};

struct PassView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};
};

// Light uniforms of one pass, in the pass's view space.
struct PassLights {
    glm::vec3 ambient{0.0f};
    glm::vec3 hemisphereSky{0.0f};
    glm::vec3 hemisphereGround{0.0f};
    glm::vec3 hemisphereDirection{0.0f, 1.0f, 0.0f};
    int directionalCount = 0;
    std::array<glm::vec3, sh::kMaxDirectionalLights> directionalDirection{};
    std::array<glm::vec3, sh::kMaxDirectionalLights> directionalColor{};
    std::array<GLint, sh::kMaxDirectionalLights> directionalShadow{};
    int pointCount = 0;
    std::array<glm::vec3, sh::kMaxPointLights> pointPosition{};
    std::array<glm::vec3, sh::kMaxPointLights> pointColor{};
    std::array<float, sh::kMaxPointLights> pointDistance{};
    std::array<float, sh::kMaxPointLights> pointDecay{};
    int spotCount = 0;
    std::array<glm::vec3, sh::kMaxSpotLights> spotPosition{};
    std::array<glm::vec3, sh::kMaxSpotLights> spotDirection{};
    std::array<glm::vec3, sh::kMaxSpotLights> spotColor{};
    std::array<float, sh::kMaxSpotLights> spotDistance{};
    std::array<float, sh::kMaxSpotLights> spotDecay{};
    std::array<float, sh::kMaxSpotLights> spotOuterCos{};
    std::array<float, sh::kMaxSpotLights> spotInnerCos{};
};

struct DrawItem {
    const MeshEntry* entry;
    Material* material;
    Program* program;
    GeometryRecord* geometry;
    float depth;  // distance along the view direction
    std::size_t order;
};

glm::mat4 lookAtSafe(const glm::vec3& eye, const glm::vec3& target, glm::vec3 up) {
    const glm::vec3 forward = target - eye;
    if (glm::dot(forward, forward) == 0.0f) {
        return glm::translate(glm::mat4(1.0f), -eye);
    }
    if (glm::length(glm::cross(glm::normalize(forward), up)) < 1e-6f) {
        up = std::abs(forward.z) < 0.9f * glm::length(forward) ? glm::vec3(0, 0, 1)
                                                               : glm::vec3(1, 0, 0);
    }
    return glm::lookAt(eye, target, up);
}

std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);  // rows of m as columns
    std::array<glm::vec4, 6> planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                       t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& p : planes) {
        const float len = glm::length(glm::vec3(p));
        if (len > 0.0f) {
            p /= len;
        }
    }
    return planes;
}

bool sphereOutside(const std::array<glm::vec4, 6>& planes, const glm::vec3& c, float r) {
    for (const auto& p : planes) {
        if (glm::dot(glm::vec3(p), c) + p.w < -r) {
            return true;
        }
    }
    return false;
}

GLenum glDrawMode(DrawMode mode) {
    switch (mode) {
        case DrawMode::Points:
            return GL_POINTS;
        case DrawMode::Lines:
            return GL_LINES;
        case DrawMode::LineLoop:
            return GL_LINE_LOOP;
        case DrawMode::LineStrip:
            return GL_LINE_STRIP;
        case DrawMode::Triangles:
            return GL_TRIANGLES;
        case DrawMode::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case DrawMode::TriangleFan:
            return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

bool isTriangleMode(DrawMode mode) {
    return mode == DrawMode::Triangles || mode == DrawMode::TriangleStrip ||
           mode == DrawMode::TriangleFan;
}

std::size_t triangleCount(DrawMode mode, std::size_t vertices) {
    switch (mode) {
        case DrawMode::Triangles:
            return vertices / 3;
        case DrawMode::TriangleStrip:
        case DrawMode::TriangleFan:
            return vertices >= 3 ? vertices - 2 : 0;
        default:
            return 0;
    }
}

GLint glWrap(Wrap w) {
    switch (w) {
        case Wrap::Repeat:
            return GL_REPEAT;
        case Wrap::ClampToEdge:
            return GL_CLAMP_TO_EDGE;
        case Wrap::MirroredRepeat:
            return GL_MIRRORED_REPEAT;
    }
    return GL_REPEAT;
}

GLint glFilter(Filter f) {
    switch (f) {
        case Filter::Nearest:
            return GL_NEAREST;
        case Filter::Linear:
            return GL_LINEAR;
        case Filter::NearestMipmapNearest:
            return GL_NEAREST_MIPMAP_NEAREST;
        case Filter::LinearMipmapNearest:
            return GL_LINEAR_MIPMAP_NEAREST;
        case Filter::NearestMipmapLinear:
            return GL_NEAREST_MIPMAP_LINEAR;
        case Filter::LinearMipmapLinear:
            return GL_LINEAR_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

bool usesMipmaps(Filter f) {
    return f != Filter::Nearest && f != Filter::Linear;
}

int standardLocation(std::string_view name) {
    if (name == "position") {
        return sh::kPosition;
    }
    if (name == "normal") {
        return sh::kNormal;
    }
    if (name == "uv") {
        return sh::kUv;
    }
    if (name == "uv1") {
        return sh::kUv1;
    }
    if (name == "color") {
        return sh::kColor;
    }
    if (name == "tangent") {
        return sh::kTangent;
    }
    return -1;
}

// Only the last error of each kind is worth a line; a broken frame repeats them every frame.
void warnOnce(std::set<std::string>& seen, const std::string& message) {
    if (seen.insert(message).second) {
        logWarning(message);
    }
}

}  // namespace

struct Renderer::Impl {
    GlFunctions gl;
    GlContextInfo info;
    RenderStats stats;
    std::vector<std::string> programErrors;
    std::set<std::string> warned;

    float exposure = 1.0f;
    glm::vec4 clearColor{0.0f};
    int requestedSamples = 4;

    // Offscreen target.
    int width = 0;
    int height = 0;
    int samples = 0;
    GLuint msaaFbo = 0, colorBuffer = 0, depthBuffer = 0;
    GLuint resolveFbo = 0, resolveTexture = 0;

    GLuint emptyVao = 0;
    GLuint whiteTexture = 0;
    GLuint dummyShadowTexture = 0;
    std::array<ShadowMap, sh::kMaxShadowMaps> shadowMaps;

    std::unordered_map<ProgramKey, Program, ProgramKeyHash> programs;
    std::unordered_map<const Geometry*, GeometryRecord> geometries;
    std::unordered_map<const Texture*, TextureRecord> textures;
    std::unordered_map<const Mesh*, InstanceBuffer> instanceBuffers;
    struct CustomSource {
        std::weak_ptr<Material> source;
        std::uint32_t version = 0;
        std::size_t hash = 0;
    };
    std::unordered_map<const Material*, CustomSource> customSources;

    std::uint64_t pass = 0;
    std::uint64_t frame = 0;
    PassLights lights;
    int shadowCount = 0;

    // Cached state, so that a terrain of many chunks does not repeat the same GL calls.
    struct State {
        int blend = -1, depthTest = -1, depthWrite = -1, cull = -1, polygonLine = -1;
        int clockwise = -1;
        GLuint program = ~0u;
        GLuint vao = ~0u;
        std::array<GLuint, 32> texture{};
        int activeUnit = -1;
    } state;

    void resetState() {
        state = State{};
        state.texture.fill(~0u);
    }

    void setBlend(bool on) {
        if (state.blend != on) {
            on ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND);
            state.blend = on;
        }
    }
    void setDepthTest(bool on) {
        if (state.depthTest != on) {
            on ? gl.glEnable(GL_DEPTH_TEST) : gl.glDisable(GL_DEPTH_TEST);
            state.depthTest = on;
        }
    }
    void setDepthWrite(bool on) {
        if (state.depthWrite != on) {
            gl.glDepthMask(on ? GL_TRUE : GL_FALSE);
            state.depthWrite = on;
        }
    }
    // 0: no culling, 1: cull back faces, 2: cull front faces.
    void setCull(int mode) {
        if (state.cull == mode) {
            return;
        }
        if (mode == 0) {
            gl.glDisable(GL_CULL_FACE);
        } else {
            gl.glEnable(GL_CULL_FACE);
            gl.glCullFace(mode == 1 ? GL_BACK : GL_FRONT);
        }
        state.cull = mode;
    }
    void setPolygonLine(bool on) {
        if (state.polygonLine != on) {
            gl.glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
            state.polygonLine = on;
        }
    }
    // A mirroring transform turns the winding around.
    void setClockwise(bool on) {
        if (state.clockwise != on) {
            gl.glFrontFace(on ? GL_CW : GL_CCW);
            state.clockwise = on;
        }
    }
    void useProgram(GLuint id) {
        if (state.program != id) {
            gl.glUseProgram(id);
            state.program = id;
        }
    }
    void bindVao(GLuint id) {
        if (state.vao != id) {
            gl.glBindVertexArray(id);
            state.vao = id;
        }
    }
    void bindTexture(int unit, GLenum target, GLuint id) {
        if (unit < static_cast<int>(state.texture.size()) && state.texture[unit] == id) {
            return;
        }
        if (state.activeUnit != unit) {
            gl.glActiveTexture(GL_TEXTURE0 + unit);
            state.activeUnit = unit;
        }
        gl.glBindTexture(target, id);
        if (unit < static_cast<int>(state.texture.size())) {
            state.texture[unit] = id;
        }
    }

    // ---- Programs ----

    GLuint compileShader(GLenum type, const std::vector<std::string_view>& parts,
                         std::string& log) {
        const GLuint shader = gl.glCreateShader(type);
        std::vector<const GLchar*> texts;
        std::vector<GLint> lengths;
        for (auto part : parts) {
            texts.push_back(part.data());
            lengths.push_back(static_cast<GLint>(part.size()));
        }
        gl.glShaderSource(shader, static_cast<GLsizei>(texts.size()), texts.data(), lengths.data());
        gl.glCompileShader(shader);
        GLint ok = GL_FALSE;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            GLint length = 0;
            gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
            gl.glGetShaderInfoLog(shader, length, nullptr, text.data());
            log += (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
                   std::string(text.c_str());
            gl.glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    Program buildProgram(std::uint32_t flags, std::string_view vertexBody,
                         std::string_view fragmentBody, const std::string& name) {
        std::string header = "#version 330 core\n";
        header += "#define MAX_SHADOW_MAPS " + std::to_string(sh::kMaxShadowMaps) + "\n";
        for (const auto& [flag, define] : kFlagDefines) {
            if ((flags & flag) != 0) {
                header += std::string("#define ") + define + "\n";
            }
        }
        header += "#define NUM_DIRECTIONAL_LIGHTS " +
                  std::to_string((flags >> kDirectionalShift) & 7u) +
                  "\n#define NUM_POINT_LIGHTS " + std::to_string((flags >> kPointShift) & 15u) +
                  "\n#define NUM_SPOT_LIGHTS " + std::to_string((flags >> kSpotShift) & 7u) + "\n";
        Program program;
        std::string log;
        const GLuint vs =
            compileShader(GL_VERTEX_SHADER, {header, sh::vertexPrelude(), vertexBody}, log);
        const GLuint fs = compileShader(
            GL_FRAGMENT_SHADER,
            {header, sh::fragmentPrelude(), colorOutputGlsl(), "\n#line 1\n", fragmentBody}, log);
        if (vs != 0 && fs != 0) {
            program.id = gl.glCreateProgram();
            gl.glAttachShader(program.id, vs);
            gl.glAttachShader(program.id, fs);
            gl.glLinkProgram(program.id);
            GLint ok = GL_FALSE;
            gl.glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
            if (ok != GL_TRUE) {
                GLint length = 0;
                gl.glGetProgramiv(program.id, GL_INFO_LOG_LENGTH, &length);
                std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
                gl.glGetProgramInfoLog(program.id, length, nullptr, text.data());
                log += "link: " + std::string(text.c_str());
                gl.glDeleteProgram(program.id);
                program.id = 0;
            }
        }
        if (vs != 0) {
            gl.glDeleteShader(vs);
        }
        if (fs != 0) {
            gl.glDeleteShader(fs);
        }
        if (program.id == 0) {
            program.failed = true;
            const std::string message = "the shader program " + name + " does not build: " + log;
            programErrors.push_back(message);
            logError(message);
            return program;
        }
        for (int u = 0; u < kUniformCount; ++u) {
            program.location[u] = gl.glGetUniformLocation(program.id, kUniformNames[u]);
        }
        GLint attributeCount = 0;
        gl.glGetProgramiv(program.id, GL_ACTIVE_ATTRIBUTES, &attributeCount);
        for (GLint i = 0; i < attributeCount; ++i) {
            char attributeName[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            gl.glGetActiveAttrib(program.id, static_cast<GLuint>(i), sizeof attributeName, &length,
                                 &size, &type, attributeName);
            const std::string n(attributeName, static_cast<std::size_t>(length));
            if (standardLocation(n) < 0 && n != "instanceMatrix" && n.rfind("gl_", 0) != 0) {
                const GLint location = gl.glGetAttribLocation(program.id, n.c_str());
                if (location >= 0) {
                    program.extraAttributes.emplace_back(n, static_cast<GLuint>(location));
                }
            }
        }
        useProgram(program.id);
        const std::pair<Uniform, int> samplers[] = {{uMap, kUnitMap},
                                                    {uMetalRoughnessMap, kUnitMetalRoughness},
                                                    {uNormalMap, kUnitNormal},
                                                    {uOcclusionMap, kUnitOcclusion},
                                                    {uEmissiveMap, kUnitEmissive},
                                                    {uShadowMap0, kUnitShadow0},
                                                    {uShadowMap1, kUnitShadow1},
                                                    {uImage, kUnitImage}};
        for (const auto& [uniform, unit] : samplers) {
            if (program.location[uniform] >= 0) {
                gl.glUniform1i(program.location[uniform], unit);
            }
        }
        return program;
    }

    Program* programFor(const ProgramKey& key, const Material* material) {
        auto it = programs.find(key);
        if (it != programs.end()) {
            return &it->second;
        }
        Program program;
        if ((key.flags & kCustom) != 0) {
            const auto* custom = static_cast<const ShaderMaterial*>(material);
            const std::string name =
                "\"" + (custom->programKey.empty() ? custom->name : custom->programKey) + "\"";
            program = buildProgram(key.flags, custom->vertexShader, custom->fragmentShader, name);
        } else if ((key.flags & kDepth) != 0) {
            program = buildProgram(key.flags, sh::depthVertex(), sh::depthFragment(), "depth");
        } else if ((key.flags & kPresent) != 0) {
            program =
                buildProgram(key.flags, sh::presentVertex(), sh::presentFragment(), "present");
        } else {
            program = buildProgram(key.flags, sh::meshVertex(), sh::meshFragment(),
                                   (key.flags & kBasic) != 0 ? "basic" : "standard");
        }
        return &programs.emplace(key, std::move(program)).first->second;
    }

    std::size_t customHash(ShaderMaterial& material, const std::shared_ptr<Material>& owner) {
        auto& entry = customSources[&material];
        if (entry.source.lock() != owner || entry.version != material.version || entry.hash == 0) {
            entry.source = owner;
            entry.version = material.version;
            entry.hash = std::hash<std::string>()(material.vertexShader) * 31 +
                         std::hash<std::string>()(material.fragmentShader) + 1;
        }
        return entry.hash;
    }

    ProgramKey keyFor(const Mesh& mesh, const std::shared_ptr<Material>& materialPtr,
                      const Geometry& geometry, bool receivesShadows) {
        Material& material = *materialPtr;
        std::uint32_t flags = 0;
        ProgramKey key;
        if (auto* custom = dynamic_cast<ShaderMaterial*>(&material)) {
            flags |= kCustom;
            key.sourceHash = customHash(*custom, materialPtr);
        } else if (auto* standard = dynamic_cast<StandardMaterial*>(&material)) {
            flags |= kStandard;
            if (standard->map) {
                flags |= kUseMap;
            }
            if (standard->metalRoughnessMap) {
                flags |= kUseMetalRoughnessMap;
            }
            if (standard->normalMap) {
                flags |= kUseNormalMap;
            }
            if (standard->occlusionMap) {
                flags |= kUseOcclusionMap;
            }
            if (standard->emissiveMap) {
                flags |= kUseEmissiveMap;
            }
            if (standard->normalMap && geometry.attribute("tangent") != nullptr) {
                flags |= kUseTangent;
            }
            if (receivesShadows && shadowCount > 0) {
                flags |= kShadowMap;
            }
            flags |= static_cast<std::uint32_t>(lights.directionalCount) << kDirectionalShift;
            flags |= static_cast<std::uint32_t>(lights.pointCount) << kPointShift;
            flags |= static_cast<std::uint32_t>(lights.spotCount) << kSpotShift;
        } else {
            flags |= kBasic;
            if (auto* basic = dynamic_cast<BasicMaterial*>(&material); basic && basic->map) {
                flags |= kUseMap;
            }
        }
        if (material.vertexColors && geometry.attribute("color") != nullptr) {
            flags |= kUseVertexColor;
        }
        if (material.flatShading) {
            flags |= kFlatShaded;
        }
        if (material.side == Side::Double) {
            flags |= kDoubleSided;
        }
        if (material.side == Side::Back) {
            flags |= kFlipSided;
        }
        if (material.alphaTest > 0.0f) {
            flags |= kAlphaTest;
        }
        if (!material.transparent) {
            flags |= kOpaque;
        }
        if (!mesh.instanceMatrices.empty()) {
            flags |= kInstancing;
        }
        key.flags = flags;
        return key;
    }

    // ---- Geometry ----

    void uploadBuffer(Buffer& buffer, GLenum target, const void* data, std::size_t bytes,
                      std::size_t elementSize, std::uint32_t version, UpdateRange& range) {
        if (buffer.id == 0) {
            gl.glGenBuffers(1, &buffer.id);
        }
        gl.glBindBuffer(target, buffer.id);
        const bool partial = buffer.uploaded && buffer.bytes == bytes && range.count != 0 &&
                             range.count != UpdateRange::whole;
        if (partial) {
            const std::size_t begin = std::min(range.offset * elementSize, bytes);
            const std::size_t end = std::min((range.offset + range.count) * elementSize, bytes);
            if (end > begin) {
                gl.glBufferSubData(target, static_cast<GLintptr>(begin),
                                   static_cast<GLsizeiptr>(end - begin),
                                   static_cast<const std::uint8_t*>(data) + begin);
            }
        } else {
            gl.glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes > 0 ? data : nullptr,
                            GL_STATIC_DRAW);
        }
        buffer.bytes = bytes;
        buffer.version = version;
        buffer.uploaded = true;
        range = {};
    }

    void releaseGeometry(GeometryRecord& record) {
        for (auto& [name, buffer] : record.attributes) {
            gl.glDeleteBuffers(1, &buffer.id);
        }
        if (record.index.id != 0) {
            gl.glDeleteBuffers(1, &record.index.id);
        }
        if (record.vao != 0) {
            if (state.vao == record.vao) {
                state.vao = ~0u;
            }
            gl.glDeleteVertexArrays(1, &record.vao);
        }
        for (auto& [program, vao] : record.customVaos) {
            if (state.vao == vao.first) {
                state.vao = ~0u;
            }
            gl.glDeleteVertexArrays(1, &vao.first);
        }
        record = GeometryRecord{};
    }

    GeometryRecord& geometryFor(const std::shared_ptr<Geometry>& geometryPtr) {
        Geometry& geometry = *geometryPtr;
        GeometryRecord& record = geometries[&geometry];
        if (record.source.lock() != geometryPtr) {
            // New, or an address reused after the old geometry died.
            releaseGeometry(record);
            record.source = geometryPtr;
        }
        // The vertex array holds the element buffer binding: bind it before touching that.
        if (record.vao == 0) {
            gl.glGenVertexArrays(1, &record.vao);
        }
        bindVao(record.vao);
        for (const auto& entry : geometry.attributes()) {
            const std::string& name = entry.first;
            Attribute& attribute = *geometry.attribute(name);
            Buffer& buffer = record.attributes[name];
            if (!buffer.uploaded || buffer.version != attribute.version ||
                buffer.bytes != attribute.data.size() * sizeof(float)) {
                uploadBuffer(buffer, GL_ARRAY_BUFFER, attribute.data.data(),
                             attribute.data.size() * sizeof(float), sizeof(float),
                             attribute.version, attribute.updateRange);
            }
        }
        // Attributes removed from the geometry.
        for (auto it = record.attributes.begin(); it != record.attributes.end();) {
            if (geometry.attribute(it->first) == nullptr) {
                gl.glDeleteBuffers(1, &it->second.id);
                it = record.attributes.erase(it);
            } else {
                ++it;
            }
        }
        IndexBuffer& index = geometry.index;
        if (index.type != IndexType::None) {
            const std::size_t elementSize =
                index.type == IndexType::U16 ? sizeof(std::uint16_t) : sizeof(std::uint32_t);
            const void* data = index.type == IndexType::U16
                                   ? static_cast<const void*>(index.u16.data())
                                   : static_cast<const void*>(index.u32.data());
            const std::size_t bytes = index.count() * elementSize;
            if (!record.index.uploaded || record.index.version != index.version ||
                record.index.bytes != bytes || record.indexType != index.type) {
                if (record.indexType != index.type) {
                    record.index.uploaded = false;
                }
                uploadBuffer(record.index, GL_ELEMENT_ARRAY_BUFFER, data, bytes, elementSize,
                             index.version, index.updateRange);
                record.indexType = index.type;
            }
        }
        setupVertexArray(record, geometry, record.vao, record.layout, nullptr);
        // Bounds follow the positions.
        const Attribute* positions = geometry.attribute("position");
        const std::uint32_t positionVersion = positions != nullptr ? positions->version : 0;
        if (!record.boundsKnown || record.boundsVersion != positionVersion) {
            record.boundsKnown = true;
            record.boundsVersion = positionVersion;
            record.hasBounds = false;
            if (auto box = geometry.bounds()) {
                const glm::vec3 center = (box->first + box->second) * 0.5f;
                const float radius = glm::length(box->second - box->first) * 0.5f;
                if (std::isfinite(radius) && std::isfinite(center.x) && std::isfinite(center.y) &&
                    std::isfinite(center.z)) {
                    record.hasBounds = true;
                    record.center = center;
                    record.radius = radius;
                }
            }
        }
        return record;
    }

    // (Re)specifies the vertex array when the attribute set changed since the last time.
    void setupVertexArray(GeometryRecord& record, const Geometry& geometry, GLuint vao,
                          std::vector<std::uint64_t>& layout, const Program* program) {
        std::vector<std::uint64_t> wanted;
        auto describe = [&](GLuint location, const Buffer& buffer, const Attribute& attribute) {
            wanted.push_back((static_cast<std::uint64_t>(location) << 48) |
                             (static_cast<std::uint64_t>(attribute.itemSize) << 40) |
                             (static_cast<std::uint64_t>(attribute.normalized) << 39) | buffer.id);
        };
        for (const auto& [name, attribute] : geometry.attributes()) {
            const int location = standardLocation(name);
            if (location >= 0) {
                describe(static_cast<GLuint>(location), record.attributes[name], attribute);
            }
        }
        if (program != nullptr) {
            for (const auto& [name, location] : program->extraAttributes) {
                if (const Attribute* attribute = geometry.attribute(name)) {
                    describe(location, record.attributes[name], *attribute);
                }
            }
        }
        wanted.push_back(record.index.id);
        if (wanted == layout) {
            return;
        }
        bindVao(vao);
        for (GLuint location = 0; location < 16; ++location) {
            gl.glDisableVertexAttribArray(location);
        }
        auto point = [&](GLuint location, const std::string& name, const Attribute& attribute) {
            if (attribute.itemSize < 1 || attribute.itemSize > 4) {
                warnOnce(warned, "the attribute \"" + name + "\" has " +
                                     std::to_string(attribute.itemSize) +
                                     " components; 1 to 4 can be drawn");
                return;
            }
            gl.glBindBuffer(GL_ARRAY_BUFFER, record.attributes[name].id);
            gl.glEnableVertexAttribArray(location);
            gl.glVertexAttribPointer(location, attribute.itemSize, GL_FLOAT,
                                     attribute.normalized ? GL_TRUE : GL_FALSE, 0, nullptr);
        };
        for (const auto& [name, attribute] : geometry.attributes()) {
            const int location = standardLocation(name);
            if (location >= 0) {
                point(static_cast<GLuint>(location), name, attribute);
            }
        }
        if (program != nullptr) {
            for (const auto& [name, location] : program->extraAttributes) {
                if (const Attribute* attribute = geometry.attribute(name)) {
                    point(location, name, *attribute);
                }
            }
        }
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.index.id);
        layout = std::move(wanted);
    }

    GLuint vertexArrayFor(GeometryRecord& record, const Geometry& geometry,
                          const Program& program) {
        if (program.extraAttributes.empty()) {
            return record.vao;
        }
        auto& [vao, layout] = record.customVaos[program.id];
        if (vao == 0) {
            gl.glGenVertexArrays(1, &vao);
        }
        setupVertexArray(record, geometry, vao, layout, &program);
        return vao;
    }

    // ---- Textures ----

    GLuint textureFor(const std::shared_ptr<Texture>& texturePtr) {
        const Texture& texture = *texturePtr;
        const std::size_t needed = static_cast<std::size_t>(std::max(texture.width, 0)) *
                                   static_cast<std::size_t>(std::max(texture.height, 0)) * 4;
        if (texture.width <= 0 || texture.height <= 0 || texture.rgba.size() < needed ||
            texture.width > info.maxTextureSize || texture.height > info.maxTextureSize) {
            warnOnce(warned, "a texture of " + std::to_string(texture.width) + " x " +
                                 std::to_string(texture.height) + " pixels with " +
                                 std::to_string(texture.rgba.size()) +
                                 " bytes cannot be uploaded (RGBA8 up to " +
                                 std::to_string(info.maxTextureSize) +
                                 " per side expected); drawing white instead");
            return whiteTexture;
        }
        TextureRecord& record = textures[&texture];
        if (record.source.lock() != texturePtr) {
            if (record.id != 0) {
                gl.glDeleteTextures(1, &record.id);
            }
            record = TextureRecord{};
            record.source = texturePtr;
        }
        if (record.id == 0) {
            gl.glGenTextures(1, &record.id);
        }
        const bool wantsMipmaps = texture.generateMipmaps && usesMipmaps(texture.minFilter);
        if (!record.uploaded || record.version != texture.version || record.srgb != texture.srgb ||
            record.mipmapped != wantsMipmaps) {
            bindTexture(kUnitScratch, GL_TEXTURE_2D, record.id);
            gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const std::uint8_t* pixels = texture.rgba.data();
            std::vector<std::uint8_t> flipped;
            if (texture.flipY) {
                const std::size_t row = static_cast<std::size_t>(texture.width) * 4;
                flipped.resize(needed);
                for (int y = 0; y < texture.height; ++y) {
                    std::memcpy(flipped.data() + row * (texture.height - 1 - y),
                                texture.rgba.data() + row * y, row);
                }
                pixels = flipped.data();
            }
            gl.glTexImage2D(GL_TEXTURE_2D, 0, texture.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8,
                            texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            if (wantsMipmaps) {
                gl.glGenerateMipmap(GL_TEXTURE_2D);
            }
            record.uploaded = true;
            record.version = texture.version;
            record.srgb = texture.srgb;
            record.mipmapped = wantsMipmaps;
            record.sampling.fill(-1);
        }
        // Without mipmaps a mipmapped filter would leave the texture incomplete (black).
        const GLint minFilter = record.mipmapped || !usesMipmaps(texture.minFilter)
                                    ? glFilter(texture.minFilter)
                                    : GL_LINEAR;
        const std::array<GLint, 4> sampling{
            glWrap(texture.wrapS), glWrap(texture.wrapT), minFilter,
            glFilter(texture.magFilter) == GL_NEAREST ? GL_NEAREST : GL_LINEAR};
        if (sampling != record.sampling) {
            bindTexture(kUnitScratch, GL_TEXTURE_2D, record.id);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampling[0]);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampling[1]);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling[2]);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling[3]);
            record.sampling = sampling;
        }
        return record.id;
    }

    void sweep() {
        for (auto it = geometries.begin(); it != geometries.end();) {
            if (it->second.source.expired()) {
                releaseGeometry(it->second);
                it = geometries.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                for (auto& bound : state.texture) {
                    if (bound == it->second.id) {
                        bound = ~0u;
                    }
                }
                gl.glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = instanceBuffers.begin(); it != instanceBuffers.end();) {
            if (frame - it->second.lastFrame > 120) {
                gl.glDeleteBuffers(1, &it->second.id);
                it = instanceBuffers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = customSources.begin(); it != customSources.end();) {
            it = it->second.source.expired() ? customSources.erase(it) : std::next(it);
        }
    }

    // ---- Scene ----

    void collect(Object3D& object, const glm::mat4& parentWorld, Collected& out) {
        if (!object.visible) {
            return;
        }
        const glm::mat4 world = parentWorld * object.localMatrix();
        if (auto* mesh = dynamic_cast<Mesh*>(&object)) {
            if (mesh->geometry && mesh->material && mesh->geometry->vertexCount() > 0) {
                out.meshes.push_back({mesh, world});
            }
        } else if (auto* light = dynamic_cast<Light*>(&object)) {
            out.lights.push_back({light, world});
        }
        for (const auto& child : object.children()) {
            collect(*child, world, out);
        }
    }

    Collected collectScene(Object3D& scene) {
        Collected out;
        const glm::mat4 parent =
            scene.parent() != nullptr ? scene.parent()->worldMatrix() : glm::mat4(1.0f);
        collect(scene, parent, out);
        return out;
    }

    void prepareShadowCameras(const Collected& scene) {
        shadowCount = 0;
        for (const auto& entry : scene.lights) {
            auto* light = dynamic_cast<DirectionalLight*>(entry.light);
            if (light == nullptr || !light->castShadow) {
                continue;
            }
            if (shadowCount == sh::kMaxShadowMaps) {
                warnOnce(warned, "more than " + std::to_string(sh::kMaxShadowMaps) +
                                     " directional lights cast shadows; the others cast none");
                break;
            }
            ShadowMap& map = shadowMaps[shadowCount];
            const int w = std::clamp(light->shadow.mapWidth, 1, info.maxTextureSize);
            const int h = std::clamp(light->shadow.mapHeight, 1, info.maxTextureSize);
            if (map.width != w || map.height != h) {
                createShadowMap(map, w, h);
            }
            const glm::vec3 position(entry.world[3]);
            const glm::mat4 view = lookAtSafe(position, light->target, glm::vec3(0, 1, 0));
            const glm::mat4 bias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f,  //
                                 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f);
            map.matrix = bias * light->shadow.camera.projectionMatrix() * view;
            map.bias = light->shadow.bias;
            map.normalBias = light->shadow.normalBias;
            ++shadowCount;
        }
    }

    void createShadowMap(ShadowMap& map, int w, int h) {
        if (map.texture == 0) {
            gl.glGenTextures(1, &map.texture);
            gl.glGenFramebuffers(1, &map.fbo);
        }
        bindTexture(kUnitScratch, GL_TEXTURE_2D, map.texture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT,
                        GL_UNSIGNED_INT, nullptr);
        setShadowSampling();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture,
                                  0);
        const GLenum none = GL_NONE;
        gl.glDrawBuffers(1, &none);
        gl.glReadBuffer(GL_NONE);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw GlError("a shadow map of " + std::to_string(w) + " x " + std::to_string(h) +
                          " cannot be made on " + info.renderer);
        }
        map.width = w;
        map.height = h;
    }

    void setShadowSampling() {
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }

    void renderShadowMaps(const Collected& scene) {
        int index = 0;
        for (const auto& entry : scene.lights) {
            auto* light = dynamic_cast<DirectionalLight*>(entry.light);
            if (light == nullptr || !light->castShadow || index >= shadowCount) {
                continue;
            }
            ShadowMap& map = shadowMaps[index++];
            gl.glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
            gl.glViewport(0, 0, map.width, map.height);
            setDepthWrite(true);
            gl.glClearDepth(1.0);
            gl.glClear(GL_DEPTH_BUFFER_BIT);
            setDepthTest(true);
            gl.glDepthFunc(GL_LEQUAL);
            setBlend(false);
            setPolygonLine(false);
            // Texture to clip space: undo the bias of the stored matrix.
            const glm::mat4 unbias(2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f,  //
                                   0.0f, 0.0f, 2.0f, 0.0f, -1.0f, -1.0f, -1.0f, 1.0f);
            const glm::mat4 lightViewProjection = unbias * map.matrix;
            const auto planes = frustumPlanes(lightViewProjection);
            ++pass;
            for (const auto& meshEntry : scene.meshes) {
                Mesh& mesh = *meshEntry.mesh;
                if (!mesh.castShadow || !isTriangleMode(mesh.geometry->mode)) {
                    continue;
                }
                GeometryRecord& record = geometryFor(mesh.geometry);
                if (cullable(mesh, record) && outside(planes, record, meshEntry.world)) {
                    continue;
                }
                ProgramKey key;
                key.flags = kDepth | (mesh.instanceMatrices.empty() ? 0u : kInstancing);
                Program* program = programFor(key, nullptr);
                if (program->failed) {
                    continue;
                }
                useProgram(program->id);
                if (program->lightsPass != pass) {
                    gl.glUniformMatrix4fv(program->location[uLightViewProjection], 1, GL_FALSE,
                                          glm::value_ptr(lightViewProjection));
                    program->lightsPass = pass;
                }
                gl.glUniformMatrix4fv(program->location[uModelMatrix], 1, GL_FALSE,
                                      glm::value_ptr(meshEntry.world));
                // Faces turned away from the light write the depth, which keeps lit
                // surfaces free of self-shadowing speckle.
                const Side side = mesh.material->side;
                setCull(side == Side::Double ? 0 : side == Side::Front ? 2 : 1);
                setClockwise(glm::determinant(glm::mat3(meshEntry.world)) < 0.0f);
                issueDraw(mesh, record, *program);
            }
        }
    }

    bool cullable(const Mesh& mesh, const GeometryRecord& record) const {
        return mesh.frustumCulled && mesh.instanceMatrices.empty() && record.hasBounds;
    }

    static bool outside(const std::array<glm::vec4, 6>& planes, const GeometryRecord& record,
                        const glm::mat4& world) {
        const glm::vec3 center(world * glm::vec4(record.center, 1.0f));
        const float scale =
            std::max({glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])),
                      glm::length(glm::vec3(world[2]))});
        return sphereOutside(planes, center, record.radius * scale);
    }

    void prepareLights(const Collected& scene, const glm::mat4& view) {
        lights = PassLights{};
        const glm::mat3 viewRotation(view);
        lights.hemisphereDirection = glm::normalize(viewRotation * glm::vec3(0, 1, 0));
        int shadowIndex = 0;
        for (const auto& entry : scene.lights) {
            Light* light = entry.light;
            const glm::vec3 radiance = light->color * light->intensity;
            const glm::vec3 position(entry.world[3]);
            if (dynamic_cast<AmbientLight*>(light) != nullptr) {
                lights.ambient += radiance;
            } else if (auto* hemisphere = dynamic_cast<HemisphereLight*>(light)) {
                lights.hemisphereSky += radiance;
                lights.hemisphereGround += hemisphere->groundColor * light->intensity;
            } else if (auto* directional = dynamic_cast<DirectionalLight*>(light)) {
                GLint shadow = -1;
                if (directional->castShadow && shadowIndex < shadowCount) {
                    shadow = shadowIndex++;
                }
                if (lights.directionalCount == sh::kMaxDirectionalLights) {
                    warnOnce(warned, "more than " + std::to_string(sh::kMaxDirectionalLights) +
                                         " directional lights; the others light nothing");
                    continue;
                }
                const int i = lights.directionalCount++;
                glm::vec3 toLight = position - directional->target;
                toLight = glm::dot(toLight, toLight) > 0.0f ? glm::normalize(toLight)
                                                            : glm::vec3(0, 1, 0);
                lights.directionalDirection[i] = glm::normalize(viewRotation * toLight);
                lights.directionalColor[i] = radiance;
                lights.directionalShadow[i] = shadow;
            } else if (auto* point = dynamic_cast<PointLight*>(light)) {
                if (lights.pointCount == sh::kMaxPointLights) {
                    warnOnce(warned, "more than " + std::to_string(sh::kMaxPointLights) +
                                         " point lights; the others light nothing");
                    continue;
                }
                const int i = lights.pointCount++;
                lights.pointPosition[i] = glm::vec3(view * glm::vec4(position, 1.0f));
                lights.pointColor[i] = radiance;
                lights.pointDistance[i] = point->distance;
                lights.pointDecay[i] = point->decay;
            } else if (auto* spot = dynamic_cast<SpotLight*>(light)) {
                if (lights.spotCount == sh::kMaxSpotLights) {
                    warnOnce(warned, "more than " + std::to_string(sh::kMaxSpotLights) +
                                         " spot lights; the others light nothing");
                    continue;
                }
                const int i = lights.spotCount++;
                lights.spotPosition[i] = glm::vec3(view * glm::vec4(position, 1.0f));
                const glm::vec3 forward = -glm::vec3(entry.world[2]);
                lights.spotDirection[i] = glm::normalize(viewRotation * forward);
                lights.spotColor[i] = radiance;
                lights.spotDistance[i] = spot->distance;
                lights.spotDecay[i] = spot->decay;
                lights.spotOuterCos[i] = std::cos(spot->outerConeAngle);
                lights.spotInnerCos[i] = std::cos(spot->innerConeAngle);
            }
        }
    }

    void setPassUniforms(Program& program, const PassView& view) {
        if (program.lightsPass == pass) {
            return;
        }
        program.lightsPass = pass;
        program.lastMaterial = nullptr;
        const auto& loc = program.location;
        gl.glUniformMatrix4fv(loc[uViewMatrix], 1, GL_FALSE, glm::value_ptr(view.view));
        gl.glUniformMatrix4fv(loc[uProjectionMatrix], 1, GL_FALSE, glm::value_ptr(view.projection));
        gl.glUniform3fv(loc[uCameraPosition], 1, glm::value_ptr(view.cameraPosition));
        gl.glUniform1f(loc[uToneMappingExposure], exposure);
        if (loc[uAmbientLightColor] < 0) {
            return;  // no lights in this program
        }
        const PassLights& l = lights;
        gl.glUniform3fv(loc[uAmbientLightColor], 1, glm::value_ptr(l.ambient));
        gl.glUniform3fv(loc[uHemisphereSkyColor], 1, glm::value_ptr(l.hemisphereSky));
        gl.glUniform3fv(loc[uHemisphereGroundColor], 1, glm::value_ptr(l.hemisphereGround));
        gl.glUniform3fv(loc[uHemisphereDirection], 1, glm::value_ptr(l.hemisphereDirection));
        if (const GLsizei n = l.directionalCount; n > 0) {
            gl.glUniform3fv(loc[uDirectionalLightDirection], n,
                            glm::value_ptr(l.directionalDirection[0]));
            gl.glUniform3fv(loc[uDirectionalLightColor], n, glm::value_ptr(l.directionalColor[0]));
            gl.glUniform1iv(loc[uDirectionalLightShadow], n, l.directionalShadow.data());
        }
        if (const GLsizei n = l.pointCount; n > 0) {
            gl.glUniform3fv(loc[uPointLightPosition], n, glm::value_ptr(l.pointPosition[0]));
            gl.glUniform3fv(loc[uPointLightColor], n, glm::value_ptr(l.pointColor[0]));
            gl.glUniform1fv(loc[uPointLightDistance], n, l.pointDistance.data());
            gl.glUniform1fv(loc[uPointLightDecay], n, l.pointDecay.data());
        }
        if (const GLsizei n = l.spotCount; n > 0) {
            gl.glUniform3fv(loc[uSpotLightPosition], n, glm::value_ptr(l.spotPosition[0]));
            gl.glUniform3fv(loc[uSpotLightDirection], n, glm::value_ptr(l.spotDirection[0]));
            gl.glUniform3fv(loc[uSpotLightColor], n, glm::value_ptr(l.spotColor[0]));
            gl.glUniform1fv(loc[uSpotLightDistance], n, l.spotDistance.data());
            gl.glUniform1fv(loc[uSpotLightDecay], n, l.spotDecay.data());
            gl.glUniform1fv(loc[uSpotLightOuterCos], n, l.spotOuterCos.data());
            gl.glUniform1fv(loc[uSpotLightInnerCos], n, l.spotInnerCos.data());
        }
        if (loc[uShadowMatrix] >= 0) {
            std::array<glm::mat4, sh::kMaxShadowMaps> matrices{};
            std::array<float, sh::kMaxShadowMaps> bias{}, normalBias{};
            std::array<glm::vec2, sh::kMaxShadowMaps> texel{};
            for (int i = 0; i < shadowCount; ++i) {
                matrices[i] = shadowMaps[i].matrix;
                bias[i] = shadowMaps[i].bias;
                normalBias[i] = shadowMaps[i].normalBias;
                texel[i] = glm::vec2(1.0f / static_cast<float>(shadowMaps[i].width),
                                     1.0f / static_cast<float>(shadowMaps[i].height));
            }
            gl.glUniformMatrix4fv(loc[uShadowMatrix], sh::kMaxShadowMaps, GL_FALSE,
                                  glm::value_ptr(matrices[0]));
            gl.glUniform1fv(loc[uShadowBias], sh::kMaxShadowMaps, bias.data());
            gl.glUniform1fv(loc[uShadowNormalBias], sh::kMaxShadowMaps, normalBias.data());
            gl.glUniform2fv(loc[uShadowTexelSize], sh::kMaxShadowMaps, glm::value_ptr(texel[0]));
        }
    }

    void bindMap(int unit, const TextureSlot& slot) {
        if (slot) {
            bindTexture(unit, GL_TEXTURE_2D, textureFor(slot.texture));
        }
    }

    void setMapUniforms(Uniform transform, Uniform texCoord, const Program& program,
                        const TextureSlot& slot) {
        if (!slot) {
            return;
        }
        const glm::mat3 m = slot.transform.matrix();
        gl.glUniformMatrix3fv(program.location[transform], 1, GL_FALSE, glm::value_ptr(m));
        gl.glUniform1i(program.location[texCoord], slot.transform.texCoord);
    }

    void setMaterialUniforms(Program& program, Material& material) {
        const auto& loc = program.location;
        if (auto* custom = dynamic_cast<ShaderMaterial*>(&material)) {
            // Custom uniforms change without notice (time, sun position): set them every draw.
            int unit = kUnitCustom;
            for (const auto& [name, value] : custom->uniforms) {
                auto found = program.customLocation.find(name);
                if (found == program.customLocation.end()) {
                    found = program.customLocation
                                .emplace(name, gl.glGetUniformLocation(program.id, name.c_str()))
                                .first;
                }
                const GLint location = found->second;
                if (location < 0) {
                    continue;
                }
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, float>) {
                            gl.glUniform1f(location, v);
                        } else if constexpr (std::is_same_v<T, int>) {
                            gl.glUniform1i(location, v);
                        } else if constexpr (std::is_same_v<T, glm::vec2>) {
                            gl.glUniform2fv(location, 1, glm::value_ptr(v));
                        } else if constexpr (std::is_same_v<T, glm::vec3>) {
                            gl.glUniform3fv(location, 1, glm::value_ptr(v));
                        } else if constexpr (std::is_same_v<T, glm::vec4>) {
                            gl.glUniform4fv(location, 1, glm::value_ptr(v));
                        } else if constexpr (std::is_same_v<T, glm::mat3>) {
                            gl.glUniformMatrix3fv(location, 1, GL_FALSE, glm::value_ptr(v));
                        } else if constexpr (std::is_same_v<T, glm::mat4>) {
                            gl.glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(v));
                        } else {
                            bindTexture(unit, GL_TEXTURE_2D, v ? textureFor(v) : whiteTexture);
                            gl.glUniform1i(location, unit);
                            ++unit;
                        }
                    },
                    value);
            }
            return;
        }
        // Texture units are shared by every program: bind the maps on every draw (the state
        // cache drops the repeats); the uniforms stay with the program.
        if (auto* standard = dynamic_cast<StandardMaterial*>(&material)) {
            bindMap(kUnitMap, standard->map);
            bindMap(kUnitMetalRoughness, standard->metalRoughnessMap);
            bindMap(kUnitNormal, standard->normalMap);
            bindMap(kUnitOcclusion, standard->occlusionMap);
            bindMap(kUnitEmissive, standard->emissiveMap);
        } else if (auto* basic = dynamic_cast<BasicMaterial*>(&material)) {
            bindMap(kUnitMap, basic->map);
        }
        if (program.lastMaterial == &material && program.lastMaterialPass == pass) {
            return;
        }
        program.lastMaterial = &material;
        program.lastMaterialPass = pass;
        gl.glUniform1f(loc[uAlphaTest], material.alphaTest);
        if (auto* standard = dynamic_cast<StandardMaterial*>(&material)) {
            const glm::vec4 base(standard->color, material.opacity);
            gl.glUniform4fv(loc[uBaseColor], 1, glm::value_ptr(base));
            gl.glUniform1f(loc[uMetalness], standard->metalness);
            gl.glUniform1f(loc[uRoughness], standard->roughness);
            const glm::vec3 emissive = standard->emissive * standard->emissiveIntensity;
            gl.glUniform3fv(loc[uEmissive], 1, glm::value_ptr(emissive));
            const glm::vec2 normalScale(standard->normalScale);
            gl.glUniform2fv(loc[uNormalScale], 1, glm::value_ptr(normalScale));
            gl.glUniform1f(loc[uOcclusionStrength], standard->occlusionStrength);
            setMapUniforms(uMapTransform, uMapTexCoord, program, standard->map);
            setMapUniforms(uMetalRoughnessMapTransform, uMetalRoughnessMapTexCoord, program,
                           standard->metalRoughnessMap);
            setMapUniforms(uNormalMapTransform, uNormalMapTexCoord, program, standard->normalMap);
            setMapUniforms(uOcclusionMapTransform, uOcclusionMapTexCoord, program,
                           standard->occlusionMap);
            setMapUniforms(uEmissiveMapTransform, uEmissiveMapTexCoord, program,
                           standard->emissiveMap);
        } else if (auto* basic = dynamic_cast<BasicMaterial*>(&material)) {
            const glm::vec4 base(basic->color, material.opacity);
            gl.glUniform4fv(loc[uBaseColor], 1, glm::value_ptr(base));
            setMapUniforms(uMapTransform, uMapTexCoord, program, basic->map);
        } else {
            const glm::vec4 base(1.0f, 1.0f, 1.0f, material.opacity);
            gl.glUniform4fv(loc[uBaseColor], 1, glm::value_ptr(base));
        }
    }

    void bindShadowMaps() {
        for (int i = 0; i < sh::kMaxShadowMaps; ++i) {
            const GLuint texture = i < shadowCount ? shadowMaps[i].texture : dummyShadowTexture;
            bindTexture(kUnitShadow0 + i, GL_TEXTURE_2D, texture);
        }
    }

    void issueDraw(Mesh& mesh, GeometryRecord& record, const Program& program) {
        Geometry& geometry = *mesh.geometry;
        bindVao(vertexArrayFor(record, geometry, program));
        const bool instanced = !mesh.instanceMatrices.empty();
        if (instanced) {
            InstanceBuffer& buffer = instanceBuffers[&mesh];
            if (buffer.id == 0) {
                gl.glGenBuffers(1, &buffer.id);
            }
            buffer.lastFrame = frame;
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
            gl.glBufferData(
                GL_ARRAY_BUFFER,
                static_cast<GLsizeiptr>(mesh.instanceMatrices.size() * sizeof(glm::mat4)),
                mesh.instanceMatrices.data(), GL_STREAM_DRAW);
            for (GLuint column = 0; column < 4; ++column) {
                const GLuint location = sh::kInstanceMatrix + column;
                gl.glEnableVertexAttribArray(location);
                gl.glVertexAttribPointer(
                    location, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                    reinterpret_cast<const void*>(static_cast<std::uintptr_t>(column) *
                                                  sizeof(glm::vec4)));
                gl.glVertexAttribDivisor(location, 1);
            }
        }
        const GLenum mode = glDrawMode(geometry.mode);
        const auto instances = static_cast<GLsizei>(mesh.instanceMatrices.size());
        std::size_t count = 0;
        if (geometry.index.type != IndexType::None) {
            count = geometry.index.count();
            const GLenum type =
                geometry.index.type == IndexType::U16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            if (instanced) {
                gl.glDrawElementsInstanced(mode, static_cast<GLsizei>(count), type, nullptr,
                                           instances);
            } else {
                gl.glDrawElements(mode, static_cast<GLsizei>(count), type, nullptr);
            }
        } else {
            count = geometry.vertexCount();
            if (instanced) {
                gl.glDrawArraysInstanced(mode, 0, static_cast<GLsizei>(count), instances);
            } else {
                gl.glDrawArrays(mode, 0, static_cast<GLsizei>(count));
            }
        }
        if (instanced) {
            for (GLuint column = 0; column < 4; ++column) {
                gl.glVertexAttribDivisor(sh::kInstanceMatrix + column, 0);
                gl.glDisableVertexAttribArray(sh::kInstanceMatrix + column);
            }
        }
        ++stats.drawCalls;
        stats.triangles +=
            triangleCount(geometry.mode, count) * static_cast<std::size_t>(std::max(instances, 1));
    }

    // Draws the collected meshes through a view into the bound framebuffer.
    void drawScene(const Collected& scene, const PassView& view) {
        ++pass;
        prepareLights(scene, view.view);
        const glm::mat4 viewProjection = view.projection * view.view;
        const auto planes = frustumPlanes(viewProjection);
        std::vector<DrawItem> opaque, transparent;
        std::size_t order = 0;
        for (const auto& entry : scene.meshes) {
            Mesh& mesh = *entry.mesh;
            GeometryRecord& record = geometryFor(mesh.geometry);
            if (cullable(mesh, record) && outside(planes, record, entry.world)) {
                ++stats.culled;
                continue;
            }
            const ProgramKey key = keyFor(mesh, mesh.material, *mesh.geometry, mesh.receiveShadow);
            Program* program = programFor(key, mesh.material.get());
            if (program->failed) {
                continue;
            }
            const glm::vec3 center = record.hasBounds
                                         ? glm::vec3(entry.world * glm::vec4(record.center, 1))
                                         : glm::vec3(entry.world[3]);
            const float depth = -(view.view * glm::vec4(center, 1.0f)).z;
            DrawItem item{&entry, mesh.material.get(), program, &record, depth, order++};
            (mesh.material->transparent ? transparent : opaque).push_back(item);
        }
        std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.entry->mesh->renderOrder != b.entry->mesh->renderOrder) {
                return a.entry->mesh->renderOrder < b.entry->mesh->renderOrder;
            }
            if (a.program != b.program) {
                return a.program->id < b.program->id;
            }
            return a.depth < b.depth;
        });
        std::stable_sort(transparent.begin(), transparent.end(),
                         [](const DrawItem& a, const DrawItem& b) {
                             if (a.entry->mesh->renderOrder != b.entry->mesh->renderOrder) {
                                 return a.entry->mesh->renderOrder < b.entry->mesh->renderOrder;
                             }
                             return a.depth > b.depth;
                         });
        bindShadowMaps();
        gl.glDepthFunc(GL_LEQUAL);
        for (const auto* list : {&opaque, &transparent}) {
            for (const DrawItem& item : *list) {
                drawItem(item, view);
            }
        }
        setPolygonLine(false);
        setDepthWrite(true);
        setClockwise(false);
    }

    void drawItem(const DrawItem& item, const PassView& view) {
        Mesh& mesh = *item.entry->mesh;
        Material& material = *item.material;
        Program& program = *item.program;
        useProgram(program.id);
        setPassUniforms(program, view);
        setMaterialUniforms(program, material);
        const glm::mat4& model = item.entry->world;
        const glm::mat4 modelView = view.view * model;
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(modelView)));
        const auto& loc = program.location;
        gl.glUniformMatrix4fv(loc[uModelMatrix], 1, GL_FALSE, glm::value_ptr(model));
        gl.glUniformMatrix4fv(loc[uModelViewMatrix], 1, GL_FALSE, glm::value_ptr(modelView));
        gl.glUniformMatrix3fv(loc[uNormalMatrix], 1, GL_FALSE, glm::value_ptr(normalMatrix));

        setBlend(material.transparent);
        setDepthTest(material.depthTest);
        setDepthWrite(material.depthWrite);
        const bool lines = material.wireframe && isTriangleMode(mesh.geometry->mode);
        setPolygonLine(lines);
        // Wireframe shows every edge, including those of faces turned away.
        setCull(lines || material.side == Side::Double ? 0 : material.side == Side::Front ? 1 : 2);
        setClockwise(glm::determinant(glm::mat3(model)) < 0.0f);
        issueDraw(mesh, *item.geometry, program);
    }

    // ---- Targets ----

    void releaseTarget() {
        if (msaaFbo != 0) {
            gl.glDeleteFramebuffers(1, &msaaFbo);
        }
        if (resolveFbo != 0) {
            gl.glDeleteFramebuffers(1, &resolveFbo);
        }
        if (colorBuffer != 0) {
            gl.glDeleteRenderbuffers(1, &colorBuffer);
        }
        if (depthBuffer != 0) {
            gl.glDeleteRenderbuffers(1, &depthBuffer);
        }
        if (resolveTexture != 0) {
            for (auto& bound : state.texture) {
                if (bound == resolveTexture) {
                    bound = ~0u;
                }
            }
            gl.glDeleteTextures(1, &resolveTexture);
        }
        msaaFbo = resolveFbo = colorBuffer = depthBuffer = resolveTexture = 0;
        width = height = 0;
    }

    void createTarget(int w, int h) {
        releaseTarget();
        GLint maxRenderbuffer = 0;
        gl.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
        const int limit = std::min(maxRenderbuffer, info.maxTextureSize);
        if (w > limit || h > limit) {
            warnOnce(warned, "the drawing buffer of " + std::to_string(w) + " x " +
                                 std::to_string(h) + " exceeds the " + std::to_string(limit) +
                                 " pixels per side that " + info.renderer +
                                 " allows; drawing at that limit");
            w = std::min(w, limit);
            h = std::min(h, limit);
        }
        samples = std::clamp(requestedSamples, 0, info.maxSamples);
        gl.glGenFramebuffers(1, &msaaFbo);
        gl.glGenRenderbuffers(1, &colorBuffer);
        gl.glGenRenderbuffers(1, &depthBuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                     colorBuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                     depthBuffer);
        const GLenum msaaStatus = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);

        gl.glGenFramebuffers(1, &resolveFbo);
        gl.glGenTextures(1, &resolveTexture);
        bindTexture(kUnitImage, GL_TEXTURE_2D, resolveTexture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  resolveTexture, 0);
        const GLenum resolveStatus = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (msaaStatus != GL_FRAMEBUFFER_COMPLETE || resolveStatus != GL_FRAMEBUFFER_COMPLETE) {
            releaseTarget();
            throw GlError("a drawing buffer of " + std::to_string(w) + " x " + std::to_string(h) +
                          " with " + std::to_string(samples) + " samples cannot be made on " +
                          info.renderer);
        }
        width = w;
        height = h;
    }

    void beginPass() {
        resetState();
        gl.glDisable(GL_FRAMEBUFFER_SRGB);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glBlendEquation(GL_FUNC_ADD);
        // Colour blends as usual; alpha accumulates coverage, so the target holds
        // premultiplied colour that composes correctly over the window behind it.
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                               GL_ONE_MINUS_SRC_ALPHA);
        setClockwise(false);
    }

    void clearTarget() {
        setDepthWrite(true);
        gl.glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    void checkErrors() {
        for (int i = 0; i < 16; ++i) {
            const GLenum error = gl.glGetError();
            if (error == GL_NO_ERROR) {
                return;
            }
            ++stats.glErrors;
            char code[16];
            std::snprintf(code, sizeof code, "0x%04x", error);
            warnOnce(warned, std::string("OpenGL reported error ") + code + " while drawing");
        }
    }

    void finishFrame() {
        if (++frame % 60 == 0) {
            sweep();
        }
        stats.programs = static_cast<int>(programs.size());
        stats.textures = static_cast<int>(textures.size());
        stats.geometries = static_cast<int>(geometries.size());
        bindVao(0);
        checkErrors();
    }
};

Renderer::Renderer(const GlProcResolver& resolve, int samples) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.requestedSamples = samples;
    // Version first, so that an old context is reported as such rather than as a missing call.
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(resolve("glGetString"));
    auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(resolve("glGetIntegerv"));
    if (getString == nullptr || getIntegerv == nullptr || getString(GL_VERSION) == nullptr) {
        throw GlError("no OpenGL context is current");
    }
    auto text = [&](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(getString(name));
        return std::string(s != nullptr ? s : "");
    };
    d.info.version = text(GL_VERSION);
    d.info.renderer = text(GL_RENDERER);
    d.info.vendor = text(GL_VENDOR);
    // GL_MAJOR_VERSION exists from 3.0 on; older contexts leave the values untouched.
    getIntegerv(GL_MAJOR_VERSION, &d.info.major);
    getIntegerv(GL_MINOR_VERSION, &d.info.minor);
    if (d.info.major < 3 || (d.info.major == 3 && d.info.minor < 3)) {
        throw GlError("OpenGL 3.3 core is needed; found OpenGL " + d.info.version + " on " +
                      d.info.renderer);
    }
    d.gl.load(resolve);
    d.gl.glGetError();  // whatever the host left behind is not ours
    d.gl.glGetIntegerv(GL_MAX_SAMPLES, &d.info.maxSamples);
    d.gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &d.info.maxTextureSize);
    d.resetState();

    d.gl.glGenVertexArrays(1, &d.emptyVao);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    d.gl.glGenTextures(1, &d.whiteTexture);
    d.bindTexture(kUnitScratch, GL_TEXTURE_2D, d.whiteTexture);
    d.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    d.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    d.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    d.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Shadow samplers need a depth texture bound even when no light casts a shadow.
    const std::uint32_t far = 0xffffffffu;
    d.gl.glGenTextures(1, &d.dummyShadowTexture);
    d.bindTexture(kUnitScratch, GL_TEXTURE_2D, d.dummyShadowTexture);
    d.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT,
                      GL_UNSIGNED_INT, &far);
    d.setShadowSampling();
    ProgramKey present;
    present.flags = kPresent;
    if (d.programFor(present, nullptr)->failed) {
        throw GlError("the presentation shader does not build on " + d.info.renderer + ": " +
                      d.programErrors.back());
    }
    d.checkErrors();
}

Renderer::~Renderer() {
    Impl& d = *impl_;
    d.releaseTarget();
    for (auto& [key, program] : d.programs) {
        if (program.id != 0) {
            d.gl.glDeleteProgram(program.id);
        }
    }
    for (auto& [geometry, record] : d.geometries) {
        d.releaseGeometry(record);
    }
    for (auto& [texture, record] : d.textures) {
        d.gl.glDeleteTextures(1, &record.id);
    }
    for (auto& [mesh, buffer] : d.instanceBuffers) {
        d.gl.glDeleteBuffers(1, &buffer.id);
    }
    for (auto& map : d.shadowMaps) {
        if (map.texture != 0) {
            d.gl.glDeleteTextures(1, &map.texture);
        }
        if (map.fbo != 0) {
            d.gl.glDeleteFramebuffers(1, &map.fbo);
        }
    }
    d.gl.glDeleteTextures(1, &d.whiteTexture);
    d.gl.glDeleteTextures(1, &d.dummyShadowTexture);
    d.gl.glDeleteVertexArrays(1, &d.emptyVao);
}

const GlContextInfo& Renderer::contextInfo() const {
    return impl_->info;
}

void Renderer::setExposure(float exposure) {
    impl_->exposure = exposure;
}
float Renderer::exposure() const {
    return impl_->exposure;
}

void Renderer::setSize(int width, int height) {
    Impl& d = *impl_;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0) {
        d.releaseTarget();
        return;
    }
    if (width != d.width || height != d.height || d.msaaFbo == 0) {
        d.createTarget(width, height);
    }
}

int Renderer::width() const {
    return impl_->width;
}
int Renderer::height() const {
    return impl_->height;
}
int Renderer::samples() const {
    return impl_->samples;
}

void Renderer::setClearColor(const glm::vec4& rgba) {
    impl_->clearColor = rgba;
}

void Renderer::render(Object3D& scene, const Camera& camera) {
    Impl& d = *impl_;
    d.stats.drawCalls = 0;
    d.stats.triangles = 0;
    d.stats.culled = 0;
    d.stats.shadowMaps = 0;
    if (d.msaaFbo == 0) {
        return;  // no drawing buffer while the size is zero
    }
    d.beginPass();
    const Collected collected = d.collectScene(scene);
    d.prepareShadowCameras(collected);
    d.renderShadowMaps(collected);
    d.stats.shadowMaps = d.shadowCount;
    d.stats.drawCalls = 0;
    d.stats.triangles = 0;

    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, d.msaaFbo);
    d.gl.glViewport(0, 0, d.width, d.height);
    d.clearTarget();
    PassView view;
    view.view = camera.viewMatrix();
    view.projection = camera.projectionMatrix();
    view.cameraPosition = camera.worldPosition();
    d.drawScene(collected, view);

    d.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaaFbo);
    d.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.resolveFbo);
    d.gl.glBlitFramebuffer(0, 0, d.width, d.height, 0, 0, d.width, d.height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.finishFrame();
}

void Renderer::present(unsigned framebuffer, int width, int height, const glm::vec4& underlay) {
    Impl& d = *impl_;
    d.resetState();
    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    d.gl.glViewport(0, 0, width, height);
    d.gl.glDisable(GL_FRAMEBUFFER_SRGB);
    d.gl.glDisable(GL_SCISSOR_TEST);
    d.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    d.gl.glClearColor(underlay.r, underlay.g, underlay.b, underlay.a);
    d.gl.glClear(GL_COLOR_BUFFER_BIT);
    if (d.resolveTexture == 0) {
        return;
    }
    // The image holds premultiplied colour: "over" is one plus (1 - alpha) of what is below.
    d.setBlend(true);
    d.gl.glBlendEquation(GL_FUNC_ADD);
    d.gl.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    d.setDepthTest(false);
    d.setCull(0);
    d.setPolygonLine(false);
    ProgramKey key;
    key.flags = kPresent;
    Program* program = d.programFor(key, nullptr);
    d.useProgram(program->id);
    d.bindTexture(kUnitImage, GL_TEXTURE_2D, d.resolveTexture);
    d.bindVao(d.emptyVao);
    d.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    d.bindVao(0);
    d.setBlend(false);
    d.gl.glActiveTexture(GL_TEXTURE0);
    d.checkErrors();
}

void Renderer::compile(Object3D& scene, const Camera& camera) {
    Impl& d = *impl_;
    d.resetState();
    const Collected collected = d.collectScene(scene);
    d.prepareShadowCameras(collected);
    d.prepareLights(collected, camera.viewMatrix());
    for (const auto& entry : collected.meshes) {
        Mesh& mesh = *entry.mesh;
        d.geometryFor(mesh.geometry);
        const ProgramKey key = d.keyFor(mesh, mesh.material, *mesh.geometry, mesh.receiveShadow);
        d.programFor(key, mesh.material.get());
        if (mesh.castShadow && d.shadowCount > 0) {
            ProgramKey depth;
            depth.flags = kDepth | (mesh.instanceMatrices.empty() ? 0u : kInstancing);
            d.programFor(depth, nullptr);
        }
        std::vector<const TextureSlot*> slots;
        if (auto* standard = dynamic_cast<StandardMaterial*>(mesh.material.get())) {
            slots = {&standard->map, &standard->metalRoughnessMap, &standard->normalMap,
                     &standard->occlusionMap, &standard->emissiveMap};
        } else if (auto* basic = dynamic_cast<BasicMaterial*>(mesh.material.get())) {
            slots = {&basic->map};
        } else if (auto* custom = dynamic_cast<ShaderMaterial*>(mesh.material.get())) {
            for (const auto& [name, value] : custom->uniforms) {
                if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&value);
                    texture != nullptr && *texture) {
                    d.textureFor(*texture);
                }
            }
        }
        for (const TextureSlot* slot : slots) {
            if (*slot) {
                d.textureFor(slot->texture);
            }
        }
    }
    d.bindVao(0);
    d.stats.programs = static_cast<int>(d.programs.size());
    d.stats.textures = static_cast<int>(d.textures.size());
    d.stats.geometries = static_cast<int>(d.geometries.size());
    d.checkErrors();
}

void Renderer::renderCube(Object3D& scene, const glm::vec3& position, float near, float far,
                          int faceSize) {
    Impl& d = *impl_;
    faceSize = std::clamp(faceSize, 1, d.info.maxTextureSize);
    d.beginPass();
    const Collected collected = d.collectScene(scene);
    d.prepareShadowCameras(collected);
    d.renderShadowMaps(collected);

    GLuint cube = 0, depth = 0, fbo = 0;
    d.gl.glGenTextures(1, &cube);
    d.gl.glActiveTexture(GL_TEXTURE0 + kUnitScratch);
    d.state.activeUnit = kUnitScratch;
    d.state.texture[kUnitScratch] = ~0u;
    d.gl.glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    for (int face = 0; face < 6; ++face) {
        d.gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, faceSize, faceSize, 0,
                          GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    d.gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    d.gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    d.gl.glGenRenderbuffers(1, &depth);
    d.gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    d.gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, faceSize, faceSize);
    d.gl.glGenFramebuffers(1, &fbo);
    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    d.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   depth);
    // The six faces of a cube camera: direction and up, in the usual cube-map order.
    const std::array<std::pair<glm::vec3, glm::vec3>, 6> faces = {{
        {{1, 0, 0}, {0, -1, 0}},
        {{-1, 0, 0}, {0, -1, 0}},
        {{0, 1, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, -1}},
        {{0, 0, 1}, {0, -1, 0}},
        {{0, 0, -1}, {0, -1, 0}},
    }};
    PassView view;
    view.projection = glm::perspective(glm::radians(90.0f), 1.0f, near, far);
    view.cameraPosition = position;
    for (int face = 0; face < 6; ++face) {
        d.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                    GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, cube, 0);
        d.gl.glViewport(0, 0, faceSize, faceSize);
        d.clearTarget();
        view.view = glm::lookAt(position, position + faces[face].first, faces[face].second);
        d.drawScene(collected, view);
    }
    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    d.gl.glDeleteFramebuffers(1, &fbo);
    d.gl.glDeleteRenderbuffers(1, &depth);
    d.gl.glDeleteTextures(1, &cube);
    d.finishFrame();
}

std::vector<std::uint8_t> Renderer::readPixels(int x, int y, int width, int height) {
    Impl& d = *impl_;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(width, 0)) *
                                     static_cast<std::size_t>(std::max(height, 0)) * 4);
    if (d.resolveFbo == 0 || pixels.empty()) {
        return pixels;
    }
    d.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.resolveFbo);
    d.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    d.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    d.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    d.checkErrors();
    return pixels;
}

glm::u8vec4 Renderer::readPixel(int x, int y) {
    const auto p = readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
const std::vector<std::string>& Renderer::programErrors() const {
    return impl_->programErrors;
}

}  // namespace ridgemere
