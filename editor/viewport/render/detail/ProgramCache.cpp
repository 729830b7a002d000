/*
 * Builds GL shader programs on demand and keeps them by ProgramKey. keyFor or depthKey turns a
 * mesh into a key, and programFor looks that key up, compiling and linking on the first request
 * and returning the stored entry after that. Some key bits choose the shader bodies, others become
 * #define lines that switch code on inside them. Failed builds are stored too, so each is logged
 * once and not retried. Building and destroying both call GL, so the context must be current for
 * them.
 */
#include "editor/viewport/render/detail/ProgramCache.h"

#include <algorithm>
#include <functional>

#include "editor/base/Log.h"
#include "editor/viewport/render/ToneMapping.h"
#include "editor/viewport/render/detail/Shaders.h"

namespace ridgemere {

namespace {

namespace sh = shaders;

// Light counts compiled into lit programs, above the flags.
constexpr int kDirectionalShift = 20;  // 3 bits
// Directional counts fill bits 20 to 22, point counts 23 to 26 and spot counts 27 to 29. Two
// directional lights and one point light give 0x200000 | 0x800000 = 0xA00000. A count above its
// field's maximum (7, 15, 7) would spill into the next bits.
constexpr int kPointShift = 23;        // 4 bits
constexpr int kSpotShift = 27;         // 3 bits

// kCustom, kDepth and kPresent have no row: they pick the shader bodies in programFor and the GLSL
// never tests them.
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

std::string definesFor(std::uint32_t flags) {
    // GLSL wants #version ahead of everything but comments and blank space, so this header has to
    // be the first part of each shader.
    std::string header = "#version 330 core\n";
    header += "#define MAX_SHADOW_MAPS " + std::to_string(sh::kMaxShadowMaps) + "\n";
    for (const auto& [flag, define] : kFlagDefines) {
        if ((flags & flag) != 0) {
            header += std::string("#define ") + define + "\n";
        }
    }
    // The counts are written even when zero, because the shaders test them with #if and size their
    // arrays by them.
    header += "#define NUM_DIRECTIONAL_LIGHTS " +
              std::to_string((flags >> kDirectionalShift) & 7u) + "\n#define NUM_POINT_LIGHTS " +
              std::to_string((flags >> kPointShift) & 15u) + "\n#define NUM_SPOT_LIGHTS " +
              std::to_string((flags >> kSpotShift) & 7u) + "\n";
    return header;
}

std::uint32_t materialFlags(const Material& material, const Geometry& geometry) {
    std::uint32_t flags = 0;
    if (const auto* standard = dynamic_cast<const StandardMaterial*>(&material)) {
        flags |= kStandard;
        const std::pair<const TextureSlot*, ProgramFlag> maps[] = {
            {&standard->map, kUseMap},
            {&standard->metalRoughnessMap, kUseMetalRoughnessMap},
            {&standard->normalMap, kUseNormalMap},
            {&standard->occlusionMap, kUseOcclusionMap},
            {&standard->emissiveMap, kUseEmissiveMap}};
        for (const auto& [slot, flag] : maps) {
            if (*slot) {
                flags |= flag;
            }
        }
        // Tangents matter only to normal mapping. Without the attribute the flag stays off and the
        // fragment shader derives the tangent frame from screen-space derivatives.
        if (standard->normalMap && geometry.attribute("tangent") != nullptr) {
            flags |= kUseTangent;
        }
    } else {
        // Whatever is not a StandardMaterial is drawn unlit, even a type that is not a
        // BasicMaterial; such a type just gets no map.
        flags |= kBasic;
        if (const auto* basic = dynamic_cast<const BasicMaterial*>(&material);
            basic && basic->map) {
            flags |= kUseMap;
        }
    }
    return flags;
}

std::uint32_t renderStateFlags(const Mesh& mesh, const Material& material,
                               const Geometry& geometry) {
    std::uint32_t flags = 0;
    // Both the material's wish and the geometry's data are needed; with no colour attribute the
    // shader would multiply by a value the mesh never supplied.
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
    // Makes the shader write alpha 1, whatever the base colour or map holds.
    if (!material.transparent) {
        flags |= kOpaque;
    }
    if (!mesh.instanceMatrices.empty()) {
        flags |= kInstancing;
    }
    return flags;
}

std::string infoLog(GLint length, const std::function<void(GLsizei, GLchar*)>& read) {
    // GL's length counts the terminating NUL. At least one byte is kept so that a length of 0
    // still leaves a terminated buffer, and the copy through c_str() drops the NUL and anything
    // after it.
    std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
    read(length, text.data());
    return std::string(text.c_str());
}

}  // namespace

ProgramCache::~ProgramCache() {
    for (auto& [key, program] : programs_) {
        if (program.id != 0) {
            gl_.glDeleteProgram(program.id);
        }
    }
}

// Returns 0 on failure and appends the reason to log, so one log can gather the errors of both
// stages.
GLuint ProgramCache::compileShader(GLenum type, const std::vector<std::string_view>& parts,
                                   std::string& log) {
    const GLuint shader = gl_.glCreateShader(type);
    std::vector<const GLchar*> texts;
    std::vector<GLint> lengths;
    for (auto part : parts) {
        texts.push_back(part.data());
        // A string_view need not end in NUL, so GL is given explicit lengths.
        lengths.push_back(static_cast<GLint>(part.size()));
    }
    gl_.glShaderSource(shader, static_cast<GLsizei>(texts.size()), texts.data(), lengths.data());
    gl_.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl_.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) {
        return shader;
    }
    GLint length = 0;
    gl_.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    log += (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
           infoLog(length, [&](GLsizei n, GLchar* out) {
               gl_.glGetShaderInfoLog(shader, n, nullptr, out);
           });
    gl_.glDeleteShader(shader);
    return 0;
}

// Puts the variant's header and the shared preludes before the bodies and links the two stages.
// Returns 0 when any step fails.
GLuint ProgramCache::linkProgram(std::uint32_t flags, std::string_view vertexBody,
                                 std::string_view fragmentBody, std::string& log) {
    const std::string header = definesFor(flags);
    const GLuint vs =
        compileShader(GL_VERTEX_SHADER, {header, sh::vertexPrelude(), vertexBody}, log);
    // The fragment stage is compiled even if the vertex stage failed, so that log reports both.
    // The #line directive restarts line numbering at the body, and the newline before it
    // guarantees that it begins a line.
    const GLuint fs = compileShader(
        GL_FRAGMENT_SHADER,
        {header, sh::fragmentPrelude(), colorOutputGlsl(), "\n#line 1\n", fragmentBody}, log);
    GLuint id = 0;
    if (vs != 0 && fs != 0) {
        id = gl_.glCreateProgram();
        gl_.glAttachShader(id, vs);
        gl_.glAttachShader(id, fs);
        gl_.glLinkProgram(id);
        GLint ok = GL_FALSE;
        gl_.glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            GLint length = 0;
            gl_.glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
            log += "link: " + infoLog(length, [&](GLsizei n, GLchar* out) {
                       gl_.glGetProgramInfoLog(id, n, nullptr, out);
                   });
            gl_.glDeleteProgram(id);
            id = 0;
        }
    }
    // A linked program keeps what it needs: attached shaders are only marked here and GL frees
    // them along with the program.
    if (vs != 0) {
        gl_.glDeleteShader(vs);
    }
    if (fs != 0) {
        gl_.glDeleteShader(fs);
    }
    return id;
}

Program ProgramCache::buildProgram(std::uint32_t flags, std::string_view vertexBody,
                                   std::string_view fragmentBody, const std::string& name) {
    Program program;
    std::string log;
    program.id = linkProgram(flags, vertexBody, fragmentBody, log);
    if (program.id == 0) {
        // The entry is returned with id 0 and failed set, and programFor stores it like any other.
        program.failed = true;
        const std::string message = "the shader program " + name + " does not build: " + log;
        errors_.push_back(message);
        logError(message);
        return program;
    }
    for (std::size_t row = 0; row < kUniformCount; ++row) {
        // Uniforms that this variant does not declare or does not use get -1.
        program.location[row] = gl_.glGetUniformLocation(program.id, kUniformTable[row].name);
    }
    findExtraAttributes(program);
    // glUniform1i writes to the program in use, so the new one is bound first, through the state
    // cache to keep its record right. Sampler units are stored in the program and need setting
    // only once. The program stays bound on return.
    state_.useProgram(program.id);
    for (std::size_t row = 0; row < kUniformCount; ++row) {
        const int unit = kUniformTable[row].samplerUnit;
        if (unit != kNotSampler && program.location[row] >= 0) {
            gl_.glUniform1i(program.location[row], unit);
        }
    }
    return program;
}

// Collects the active inputs that a custom vertex shader declares beyond the prelude's, with the
// locations the linker gave them.
void ProgramCache::findExtraAttributes(Program& program) {
    GLint attributeCount = 0;
    gl_.glGetProgramiv(program.id, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    for (GLint i = 0; i < attributeCount; ++i) {
        char attributeName[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl_.glGetActiveAttrib(program.id, static_cast<GLuint>(i), sizeof attributeName, &length,
                              &size, &type, attributeName);
        const std::string n(attributeName, static_cast<std::size_t>(length));
        // Standard names have fixed locations, instanceMatrix is fixed by the prelude, and
        // built-ins such as gl_VertexID are listed as active but have no location.
        if (sh::standardAttributeLocation(n) < 0 && n != "instanceMatrix" &&
            n.rfind("gl_", 0) != 0) {
            // The index i of an active attribute is not its location, so the location is asked for
            // by name.
            const GLint location = gl_.glGetAttribLocation(program.id, n.c_str());
            if (location >= 0) {
                program.extraAttributes.emplace_back(n, static_cast<GLuint>(location));
            }
        }
    }
}

Program& ProgramCache::programFor(const ProgramKey& key, const Material* material) {
    auto it = programs_.find(key);
    if (it != programs_.end()) {
        return it->second;
    }
    Program program;
    // The order decides when several kind bits are set: custom, then depth, then present, then the
    // mesh shaders.
    if ((key.flags & kCustom) != 0) {
        // Unchecked cast: a key with kCustom must come with its ShaderMaterial, which is read only
        // when the program is not cached yet.
        const auto* custom = static_cast<const ShaderMaterial*>(material);
        const std::string name =
            "\"" + (custom->programKey.empty() ? custom->name : custom->programKey) + "\"";
        program = buildProgram(key.flags, custom->vertexShader, custom->fragmentShader, name);
    } else if ((key.flags & kDepth) != 0) {
        program = buildProgram(key.flags, sh::depthVertex(), sh::depthFragment(), "depth");
    } else if ((key.flags & kPresent) != 0) {
        program = buildProgram(key.flags, sh::presentVertex(), sh::presentFragment(), "present");
    } else {
        program = buildProgram(key.flags, sh::meshVertex(), sh::meshFragment(),
                               (key.flags & kBasic) != 0 ? "basic" : "standard");
    }
    // Entries are never erased and unordered_map does not move its elements, so the returned
    // reference stays valid while later programs are added.
    return programs_.emplace(key, std::move(program)).first->second;
}

std::size_t ProgramCache::customHash(ShaderMaterial& material,
                                     const std::shared_ptr<Material>& owner) {
    auto& entry = customSources_[&material];
    // The map is keyed by address, which a new material can reuse after the old one dies.
    // Comparing the weak pointer with the owner catches that, version catches edited sources, and
    // hash 0 marks an entry not filled in yet.
    if (entry.source.lock() != owner || entry.version != material.version || entry.hash == 0) {
        entry.source = owner;
        entry.version = material.version;
        // Multiplying by 31 makes the hash depend on which source is the vertex one; the 1 keeps
        // two zero hashes from looking like an empty entry.
        entry.hash = std::hash<std::string>()(material.vertexShader) * 31 +
                     std::hash<std::string>()(material.fragmentShader) + 1;
    }
    return entry.hash;
}

// mesh.material must not be null. Materials with equal flags share one program, and so do custom
// ones whose sources and flags match.
ProgramKey ProgramCache::keyFor(const Mesh& mesh, const Geometry& geometry, bool receivesShadows,
                                const LightCounts& lights) {
    const std::shared_ptr<Material>& owner = mesh.material;
    ProgramKey key;
    std::uint32_t flags = 0;
    if (auto* custom = dynamic_cast<ShaderMaterial*>(owner.get())) {
        flags |= kCustom;
        key.sourceHash = customHash(*custom, owner);
    } else {
        flags |= materialFlags(*owner, geometry);
        // Only the standard shader has light loops. Leaving the counts out of other keys lets a
        // basic or custom material keep its program when lights are added or removed.
        if ((flags & kStandard) != 0) {
            if (receivesShadows && lights.shadowMaps > 0) {
                flags |= kShadowMap;
            }
            flags |= static_cast<std::uint32_t>(lights.directional) << kDirectionalShift;
            flags |= static_cast<std::uint32_t>(lights.point) << kPointShift;
            flags |= static_cast<std::uint32_t>(lights.spot) << kSpotShift;
        }
    }
    key.flags = flags | renderStateFlags(mesh, *owner, geometry);
    return key;
}

// No material flag enters, so the depth pass needs two programs at most: with and without
// instancing.
ProgramKey ProgramCache::depthKey(const Mesh& mesh) {
    ProgramKey key;
    key.flags = kDepth | (mesh.instanceMatrices.empty() ? 0u : kInstancing);
    return key;
}

void ProgramCache::sweep() {
    for (auto it = customSources_.begin(); it != customSources_.end();) {
        // Drops just the remembered hash; the program stays cached. erase returns the next
        // iterator, which keeps the loop valid.
        it = it->second.source.expired() ? customSources_.erase(it) : std::next(it);
    }
}

}  // namespace ridgemere
