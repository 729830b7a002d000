/*
 * Turns directional lights that cast shadows into depth textures which lit programs sample with a
 * depth comparison. prepare() gives each such light a slot in maps_ and works out its matrices,
 * render() fills the slots whose matrix or casters have changed, and bind() and setUniforms() hand
 * the first count_ slots to a program. The calls depend on that order, because count_ and the
 * matrices come from the latest prepare(). Detail levels are picked per map, and tiles_ holds them
 * for the map being drawn so that a tile can look up its neighbours.
 */
#include "editor/viewport/render/detail/ShadowPass.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "editor/viewport/render/Renderer.h"
#include "editor/viewport/render/TileMerge.h"
#include "editor/viewport/render/detail/MeshDraw.h"
#include "editor/viewport/render/detail/TextureUnits.h"

namespace ridgemere {

namespace {

namespace sh = shaders;

// glm::lookAt breaks down when eye and target coincide or when the view direction is parallel to
// up, since both cases normalize a zero vector. The first case falls back to a plain translation,
// which looks along -z. The second swaps up: for forward (0, -5, 0) and up (0, 1, 0) the cross
// product is zero and |z| = 0 is below 4.5, so up becomes (0, 0, 1).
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

// Returns null both for lights of another type and for directional lights with shadows switched
// off, so the caller needs just one test.
DirectionalLight* shadowCaster(const LightEntry& entry) {
    auto* light = dynamic_cast<DirectionalLight*>(entry.light);
    return light != nullptr && light->castShadow ? light : nullptr;
}

// Clip space to texture space and depth.
const glm::mat4 kBias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f,  //
                      0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f);
// Inverse of kBias: it takes 0..1 back to -1..1, for example 0.75 to 2 * 0.75 - 1 = 0.5.
// renderMap() uses it to recover clip space from the stored texture matrix.
const glm::mat4 kUnbias(2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f,  //
                        0.0f, 0.0f, 2.0f, 0.0f, -1.0f, -1.0f, -1.0f, 1.0f);

}  // namespace

// Gathers what render() compares to decide whether a map can be kept. Anything new that alters a
// caster's depth has to be added here and to CasterState, or maps will go on showing the old
// shape.
ShadowPass::CasterState ShadowPass::casterState(const Mesh& mesh, const GeometryRecord& record,
                                                const glm::mat4& world) {
    const Geometry& geometry = *mesh.geometry;
    const Attribute* positions = geometry.attribute("position");
    CasterState state;
    state.geometry = record.serial;
    state.positionVersion = positions != nullptr ? positions->version : 0;
    state.indexVersion = geometry.index.version;
    state.indexCount = geometry.index.count();
    state.vertexCount = geometry.vertexCount();
    state.mode = geometry.mode;
    state.side = mesh.material->side;
    state.world = world;
    // Compared by pointer. Holding a share keeps the old levels alive, so newly built ones cannot
    // turn up at the same address and pass for unchanged.
    state.levels = mesh.detailLevels;
    // The raw matrix bytes are hashed instead of copied, which keeps the state small. A mesh
    // without instances leaves the hash at 0.
    if (!mesh.instanceMatrices.empty()) {
        const auto* bytes = reinterpret_cast<const char*>(mesh.instanceMatrices.data());
        state.instances = std::hash<std::string_view>()(
            std::string_view(bytes, mesh.instanceMatrices.size() * sizeof(glm::mat4)));
    }
    return state;
}

ShadowPass::ShadowPass(Context context) : c_(std::move(context)) {
    // Shadow samplers need a depth texture bound even when no light casts a shadow.
    const std::uint32_t far = 0xffffffffu;
    c_.gl.glGenTextures(1, &standIn_);
    c_.state.bindTexture(kUnitScratch, GL_TEXTURE_2D, standIn_);
    // One texel with all bits set is depth 1.0, the far end, so the less-or-equal comparison
    // passes for any reference up to 1 and the surface counts as lit.
    c_.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT,
                       GL_UNSIGNED_INT, &far);
    setSampling();
}

// Slots that never held a light still have zero names and are skipped. The GL context that made
// the objects must be current here.
ShadowPass::~ShadowPass() {
    for (auto& map : maps_) {
        if (map.texture != 0) {
            c_.gl.glDeleteTextures(1, &map.texture);
        }
        if (map.fbo != 0) {
            c_.gl.glDeleteFramebuffers(1, &map.fbo);
        }
    }
    c_.gl.glDeleteTextures(1, &standIn_);
}

// Acts on whichever texture is bound to the active unit, so callers bind theirs first. The linear
// minifying filter is required as well as smooth: GL's default expects mipmaps, and these textures
// have level 0 alone.
void ShadowPass::setSampling() {
    const GlFunctions& gl = c_.gl;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a shadow sampler return the outcome of "reference <= stored depth" instead of the
    // depth itself.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

// Serves both first use and resizing: the GL names are made once, and later calls only give the
// texture new storage. Leaves the map's framebuffer bound.
void ShadowPass::createMap(ShadowMap& map, int w, int h) {
    const GlFunctions& gl = c_.gl;
    if (map.texture == 0) {
        gl.glGenTextures(1, &map.texture);
        gl.glGenFramebuffers(1, &map.fbo);
    }
    c_.state.bindTexture(kUnitScratch, GL_TEXTURE_2D, map.texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT,
                    GL_UNSIGNED_INT, nullptr);
    setSampling();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
    // There is no colour attachment, so drawing to and reading from colour buffers are both turned
    // off.
    const GLenum none = GL_NONE;
    gl.glDrawBuffers(1, &none);
    gl.glReadBuffer(GL_NONE);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw GlError("a shadow map of " + std::to_string(w) + " x " + std::to_string(h) +
                      " cannot be made on " + c_.rendererName);
    }
    // The size is stored only after the completeness check. If that check throws, the old size
    // stays and the next prepare() with the same request tries again.
    map.width = w;
    map.height = h;
    // New storage has no defined contents, so render() must not keep this map even if its matrix
    // is unchanged.
    map.drawn = false;
}

void ShadowPass::prepare(const Collected& scene) {
    count_ = 0;
    for (const auto& entry : scene.lights) {
        DirectionalLight* light = shadowCaster(entry);
        if (light == nullptr) {
            continue;
        }
        if (count_ == sh::kMaxShadowMaps) {
            c_.warn("more than " + std::to_string(sh::kMaxShadowMaps) +
                    " directional lights cast shadows; the others cast none");
            break;
        }
        // Slots are filled in the order lights are met, so removing one light can move a later one
        // into its slot. The matrix comparison in render() notices the move.
        ShadowMap& map = maps_[count_];
        // A requested size of 0 or less becomes 1, and one above the limit becomes maxTextureSize.
        const int w = std::clamp(light->shadow.mapWidth, 1, c_.maxTextureSize);
        const int h = std::clamp(light->shadow.mapHeight, 1, c_.maxTextureSize);
        if (map.width != w || map.height != h) {
            createMap(map, w, h);
        }
        const glm::vec3 position(entry.world[3]);
        const glm::mat4 view = lookAtSafe(position, light->target, glm::vec3(0, 1, 0));
        const glm::mat4 projection = light->shadow.camera.projectionMatrix();
        // Read from right to left: world to light view, to clip space, then to the 0..1 range used
        // for lookups.
        map.matrix = kBias * projection * view;
        map.view = view;
        map.scale = screenScale(projection, h);
        map.bias = light->shadow.bias;
        map.normalBias = light->shadow.normalBias;
        ++count_;
    }
}

void ShadowPass::render(const Collected& scene, std::uint64_t frame) {
    drawn_ = 0;
    if (count_ == 0) {
        return;
    }
    std::vector<Caster> casters;
    std::vector<CasterState> states;
    // Casters are collected before any frustum test, because the list is shared by all maps. Lines
    // and points are left out, as are meshes that do not cast.
    for (const auto& entry : scene.meshes) {
        Mesh& mesh = *entry.mesh;
        if (!mesh.castShadow || !isTriangleMode(mesh.geometry->mode)) {
            continue;
        }
        GeometryRecord& record = c_.resources.geometryFor(mesh.geometry);
        casters.push_back({&entry, &record});
        states.push_back(casterState(mesh, record, entry.world));
    }
    // The comparison covers the whole list in order, so one moved, added or reordered caster
    // redraws every map in use. With the casters unchanged, a map is redrawn only for a new matrix
    // or new storage.
    const bool sameCasters = states == casters_;
    for (int i = 0; i < count_; ++i) {
        ShadowMap& map = maps_[i];
        if (map.drawn && sameCasters && map.drawnMatrix == map.matrix) {
            continue;
        }
        renderMap(map, casters, frame);
        map.drawn = true;
        map.drawnMatrix = map.matrix;
        ++drawn_;
    }
    casters_ = std::move(states);
}

void ShadowPass::renderMap(const ShadowMap& map, const std::vector<Caster>& casters,
                           std::uint64_t frame) {
    const GlFunctions& gl = c_.gl;
    GlStateCache& state = c_.state;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    gl.glViewport(0, 0, map.width, map.height);
    // Must come before the clear, since glClear leaves depth untouched while depth writes are off.
    state.setDepthWrite(true);
    gl.glClearDepth(1.0);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    state.setDepthTest(true);
    gl.glDepthFunc(GL_LEQUAL);
    state.setBlend(false);
    state.setPolygonLine(false);
    const glm::mat4 lightViewProjection = kUnbias * map.matrix;
    const auto planes = frustumPlanes(lightViewProjection);
    // A fresh number for each map. Programs remember the number they last received the light
    // matrix for, so each gets it once per map however many casters use it.
    ++pass_;
    // Levels by the map's own texels: the choice does not follow the camera, so orbiting keeps
    // the map. Every level is known before the first draw, which needs its neighbours' levels.
    drawnCasters_.clear();
    tiles_.clear();
    for (const Caster& caster : casters) {
        Mesh& mesh = *caster.entry->mesh;
        const glm::mat4& world = caster.entry->world;
        GeometryRecord& record = *caster.record;
        if (cullable(mesh, record) && outside(planes, record, world)) {
            continue;
        }
        Program& program = c_.programs.programFor(ProgramCache::depthKey(mesh), nullptr);
        if (program.failed) {
            continue;
        }
        const int level = chooseLevel(mesh, record, map.view * world, map.scale);
        // Only casters that pass the frustum test and have a working program are recorded. A
        // culled neighbour therefore reads as kNotDrawn.
        tiles_.record(mesh, level);
        drawnCasters_.push_back({caster, &program, level, {}});
    }
    // Afterwards an entry may stand for several flat tiles, with their matrices in instances. The
    // second callback is empty because nothing else needs combining for depth.
    mergeFlatTiles(
        drawnCasters_,
        [](const DrawnCaster& drawn) {
            return TileCandidate{drawn.caster.entry->mesh, drawn.caster.entry->world, drawn.level,
                                 drawn.program};
        },
        [](DrawnCaster&, const DrawnCaster&) {});
    for (const DrawnCaster& drawn : drawnCasters_) {
        Mesh& mesh = *drawn.caster.entry->mesh;
        const glm::mat4& world = drawn.caster.entry->world;
        // A merged entry needs the instanced variant of its depth program. That is a separate
        // program which can fail on its own, hence the second check of failed.
        Program& program =
            drawn.instances.empty()
                ? *drawn.program
                : c_.programs.programFor({ProgramCache::depthKey(mesh).flags | kInstancing, 0},
                                         nullptr);
        if (program.failed) {
            continue;
        }
        state.useProgram(program.id);
        if (program.lightsPass != pass_) {
            gl.glUniformMatrix4fv(program.location[Uniform::lightViewProjection], 1, GL_FALSE,
                                  glm::value_ptr(lightViewProjection));
            program.lightsPass = pass_;
        }
        gl.glUniformMatrix4fv(program.location[Uniform::modelMatrix], 1, GL_FALSE,
                              glm::value_ptr(world));
        // Faces turned away from the light write the depth, which keeps lit surfaces free of
        // self-shadowing speckle.
        const Side side = mesh.material->side;
        state.setCull(side == Side::Double  ? CullMode::None
                      : side == Side::Front ? CullMode::Front
                                            : CullMode::Back);
        // A mirroring transform has a negative determinant and reverses the winding of triangles.
        // Without this switch, culling would drop the wrong faces, as with a scale of (-1, 1, 1).
        state.setClockwise(glm::determinant(glm::mat3(world)) < 0.0f);
        issueDraw(gl, state, c_.resources, mesh, *drawn.caster.record, program, frame,
                  levelDraw(c_.resources, mesh, drawn.level, tiles_), drawn.instances);
    }
}

// Unit numbers are counted up from kUnitShadow0, so the shadow units must be consecutive and as
// many as kMaxShadowMaps. With 2 maps they are 5 and 6; a third would land on kUnitImage.
void ShadowPass::bind() {
    for (int i = 0; i < sh::kMaxShadowMaps; ++i) {
        const GLuint texture = i < count_ ? maps_[i].texture : standIn_;
        c_.state.bindTexture(kUnitShadow0 + i, GL_TEXTURE_2D, texture);
    }
}

void ShadowPass::setUniforms(const Program& program) const {
    const auto& loc = program.location;
    // A location of -1 means the program does not use the shadow matrices, and the rest is
    // skipped.
    if (loc[Uniform::shadowMatrix] < 0) {
        return;
    }
    // The arrays are uploaded at full length, with zeros in slots beyond count_, so no values from
    // an earlier frame linger in the program.
    std::array<glm::mat4, sh::kMaxShadowMaps> matrices{};
    std::array<float, sh::kMaxShadowMaps> bias{}, normalBias{};
    std::array<glm::vec2, sh::kMaxShadowMaps> texel{};
    for (int i = 0; i < count_; ++i) {
        matrices[i] = maps_[i].matrix;
        bias[i] = maps_[i].bias;
        normalBias[i] = maps_[i].normalBias;
        texel[i] = glm::vec2(1.0f / static_cast<float>(maps_[i].width),
                             1.0f / static_cast<float>(maps_[i].height));
    }
    const GlFunctions& gl = c_.gl;
    gl.glUniformMatrix4fv(loc[Uniform::shadowMatrix], sh::kMaxShadowMaps, GL_FALSE,
                          glm::value_ptr(matrices[0]));
    gl.glUniform1fv(loc[Uniform::shadowBias], sh::kMaxShadowMaps, bias.data());
    gl.glUniform1fv(loc[Uniform::shadowNormalBias], sh::kMaxShadowMaps, normalBias.data());
    gl.glUniform2fv(loc[Uniform::shadowTexelSize], sh::kMaxShadowMaps, glm::value_ptr(texel[0]));
}

}  // namespace ridgemere
