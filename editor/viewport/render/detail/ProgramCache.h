#pragma once

// Private to the renderer: the programs it draws with, built once per variant. A variant is a
// set of flags (material kind, maps, sides, light counts) and, for custom shaders, the hash
// of their sources.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/scene/Geometry.h"
#include "editor/scene/Material.h"
#include "editor/scene/Mesh.h"
#include "editor/viewport/render/detail/GlStateCache.h"
#include "editor/viewport/render/detail/UniformTable.h"

namespace ridgemere {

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

// What the lit programs are compiled for.
struct LightCounts {
    int directional = 0;
    int point = 0;
    int spot = 0;
    int shadowMaps = 0;
};

struct Program {
    GLuint id = 0;
    bool failed = false;
    UniformLocations location;
    std::unordered_map<std::string, GLint> customLocation;
    std::vector<std::pair<std::string, GLuint>> extraAttributes;  // non-standard `in`s
    std::uint64_t lightsPass = 0;  // pass whose per-pass uniforms are set
    const Material* lastMaterial = nullptr;
    std::uint64_t lastMaterialPass = 0;
};

class ProgramCache {
  public:
    ProgramCache(const GlFunctions& gl, GlStateCache& state) : gl_(gl), state_(state) {}
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The program of the key, built on first use; a failed one stays failed (and is not
    // drawn with). material: the ShaderMaterial of a custom key, else unused.
    Program& programFor(const ProgramKey& key, const Material* material);

    ProgramKey keyFor(const Mesh& mesh, const Geometry& geometry, bool receivesShadows,
                      const LightCounts& lights);
    static ProgramKey depthKey(const Mesh& mesh);

    // Drops what it remembers of custom materials that are gone.
    void sweep();

    int size() const { return static_cast<int>(programs_.size()); }
    // One entry per program that failed to compile or link.
    const std::vector<std::string>& errors() const { return errors_; }

  private:
    struct CustomSource {
        std::weak_ptr<Material> source;
        std::uint32_t version = 0;
        std::size_t hash = 0;
    };

    GLuint compileShader(GLenum type, const std::vector<std::string_view>& parts, std::string& log);
    GLuint linkProgram(std::uint32_t flags, std::string_view vertexBody,
                       std::string_view fragmentBody, std::string& log);
    Program buildProgram(std::uint32_t flags, std::string_view vertexBody,
                         std::string_view fragmentBody, const std::string& name);
    void findExtraAttributes(Program& program);
    std::size_t customHash(ShaderMaterial& material, const std::shared_ptr<Material>& owner);

    const GlFunctions& gl_;
    GlStateCache& state_;
    std::unordered_map<ProgramKey, Program, ProgramKeyHash> programs_;
    std::unordered_map<const Material*, CustomSource> customSources_;
    std::vector<std::string> errors_;
};

}  // namespace ridgemere
