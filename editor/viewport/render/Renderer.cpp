/*
 * Draws a scene into an offscreen target with OpenGL and copies the result into a framebuffer of
 * the host. For render, control runs from collecting the scene through the shadow maps to
 * drawScene, which culls, merges, sorts and draws, and then to a resolved image that present and
 * readPixels use. Impl holds the shared state: cached GL state, programs, uploaded resources,
 * lights and the pass and frame counters. The context must be current on the calling thread for
 * every call that reaches OpenGL, including construction and destruction.
 */
#include "editor/viewport/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "editor/scene/Material.h"
#include "editor/scene/Mesh.h"
#include "editor/scene/Texture.h"
#include "editor/viewport/render/TileMerge.h"
#include "editor/viewport/render/detail/GlFunctions.h"
#include "editor/viewport/render/detail/GlStateCache.h"
#include "editor/viewport/render/detail/GpuResources.h"
#include "editor/viewport/render/detail/LightSetup.h"
#include "editor/viewport/render/detail/MaterialBinding.h"
#include "editor/viewport/render/detail/MeshDraw.h"
#include "editor/viewport/render/detail/ProgramCache.h"
#include "editor/viewport/render/detail/RenderTarget.h"
#include "editor/viewport/render/detail/SceneCollect.h"
#include "editor/viewport/render/detail/ShadowPass.h"
#include "editor/viewport/render/detail/TextureUnits.h"
#include "editor/viewport/render/detail/TileLevels.h"
#include "editor/viewport/render/detail/WarnOnce.h"

namespace ridgemere {

namespace {

// What one pass needs to know of its camera. renderCube reuses one of these for six passes and
// changes just the view matrix, since position and projection are the same for each face.
struct PassView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    ScreenScale scale;  // for the choice of detail levels
};

// One mesh waiting to be drawn in the current pass. The pointers are borrowed: entry points into
// the Collected list, the others into the mesh and the renderer's caches, so an item must not
// outlive its drawScene call.
struct DrawItem {
    const MeshEntry* entry;
    Material* material;
    Program* program;
    GeometryRecord* geometry;
    float depth;  // distance along the view direction
    int level;    // of the mesh's detail levels; -1 for its own list
    glm::mat4 world;
    std::vector<glm::mat4> instances;  // of tiles drawn as one (TileMerge.h)
};

// Version first, so that an old context is reported as such rather than as a missing call.
GlContextInfo probeContext(const GlProcResolver& resolve) {
    // These two calls are resolved by hand because the full function table is loaded only after
    // the version has been accepted.
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(resolve("glGetString"));
    auto getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(resolve("glGetIntegerv"));
    if (getString == nullptr || getIntegerv == nullptr || getString(GL_VERSION) == nullptr) {
        throw GlError("no OpenGL context is current");
    }
    auto text = [&](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(getString(name));
        return std::string(s != nullptr ? s : "");
    };
    GlContextInfo info;
    info.version = text(GL_VERSION);
    info.renderer = text(GL_RENDERER);
    info.vendor = text(GL_VENDOR);
    // GL_MAJOR_VERSION exists from 3.0 on; older contexts leave the values untouched.
    getIntegerv(GL_MAJOR_VERSION, &info.major);
    getIntegerv(GL_MINOR_VERSION, &info.minor);
    // 3.2 fails on its minor number, while 4.0 passes because its major number alone is enough.
    if (info.major < 3 || (info.major == 3 && info.minor < 3)) {
        throw GlError("OpenGL 3.3 core is needed; found OpenGL " + info.version + " on " +
                      info.renderer);
    }
    getIntegerv(GL_MAX_SAMPLES, &info.maxSamples);
    getIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
    return info;
}

GlFunctions loadFunctions(const GlProcResolver& resolve) {
    GlFunctions gl;
    gl.load(resolve);
    gl.glGetError();  // whatever the host left behind is not ours
    return gl;
}

// The material names the side to show and the result names the side to drop, so the two are
// opposites: Front drops back faces, and Back, as on the sky cube, drops front faces.
CullMode mainPassCull(const Material& material, bool lines) {
    // Wireframe shows every edge, including those of faces turned away.
    if (lines || material.side == Side::Double) {
        return CullMode::None;
    }
    return material.side == Side::Front ? CullMode::Back : CullMode::Front;
}

// Flat tiles side by side become one instanced draw, as near as the nearest of them.
void mergeTiles(std::vector<DrawItem>& items) {
    // The first function states what the merge may compare about a tile, and the second folds a
    // merged tile into the item that draws it. Tiles at depths 40 and 25 end up as one item at
    // depth 25, which keeps the front-to-back order useful.
    mergeFlatTiles(
        items,
        [](const DrawItem& item) {
            return TileCandidate{item.entry->mesh, item.world, item.level, item.program};
        },
        [](DrawItem& drawer, const DrawItem& item) {
            drawer.depth = std::min(drawer.depth, item.depth);
        });
}

// Opaque meshes by render order, then program (fewer switches), then front to back;
// transparent ones by render order, then back to front.
void sortForDrawing(std::vector<DrawItem>& opaque, std::vector<DrawItem>& transparent) {
    auto order = [](const DrawItem& item) { return item.entry->mesh->renderOrder; };
    // A stable sort keeps scene order between items that tie, so equal depths do not swap from
    // frame to frame.
    std::stable_sort(opaque.begin(), opaque.end(), [&](const DrawItem& a, const DrawItem& b) {
        if (order(a) != order(b)) {
            return order(a) < order(b);
        }
        if (a.program != b.program) {
            return a.program->id < b.program->id;
        }
        return a.depth < b.depth;
    });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [&](const DrawItem& a, const DrawItem& b) {
                         if (order(a) != order(b)) {
                             return order(a) < order(b);
                         }
                         // Programs are not grouped here, because blending gives the right picture
                         // only when farther surfaces are drawn first.
                         return a.depth > b.depth;
                     });
}

}  // namespace

// Member order matters, since C++ initialises members in the order declared. The context is probed
// first, because later members read its texture limit and renderer name, and gl comes before the
// members that take a reference to it. Destruction runs in reverse, so gl outlives its users.
struct Renderer::Impl {
    GlContextInfo info;
    GlFunctions gl;
    RenderStats stats;
    WarnOnce warn;
    GlStateCache state{gl};
    ProgramCache programs{gl, state};
    GpuResources resources{gl, state, warn, info.maxTextureSize};
    ShadowPass shadows{{gl, state, programs, resources, warn, info.renderer, info.maxTextureSize}};
    RenderTarget target;
    // A core profile refuses to draw without a vertex array bound, even when the shader reads no
    // attributes, as in present.
    GLuint emptyVao = 0;

    float exposure = 1.0f;
    glm::vec4 clearColor{0.0f};
    // Number of the drawScene call in progress. It is raised before anything uses it, so the first
    // pass is 1, and programs compare against it to tell whether their camera and light uniforms
    // are current.
    std::uint64_t pass = 0;
    // Finished frames, counted in finishFrame. Draws pass it along and the resource sweep receives
    // it.
    std::uint64_t frame = 0;
    PassLights lights;
    TileLevels tiles;  // of the pass being drawn

    // The presentation shader is built here so that a driver that cannot compile it fails at
    // construction, with the compiler's message, and not at the first present.
    Impl(const GlProcResolver& resolve, int samples)
        : info(probeContext(resolve)),
          gl(loadFunctions(resolve)),
          target(gl, state, warn, info, samples) {
        gl.glGenVertexArrays(1, &emptyVao);
        ProgramKey present;
        present.flags = kPresent;
        if (programs.programFor(present, nullptr).failed) {
            throw GlError("the presentation shader does not build on " + info.renderer + ": " +
                          programs.errors().back());
        }
        checkErrors();
    }

    ~Impl() { gl.glDeleteVertexArrays(1, &emptyVao); }

    // The host may have used the same context since the last call, so the cached state is dropped
    // and the settings the passes rely on are made again.
    void beginPass() {
        state.reset();
        gl.glDisable(GL_FRAMEBUFFER_SRGB);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glBlendEquation(GL_FUNC_ADD);
        // Colour blends as usual; alpha accumulates coverage, so the target holds
        // premultiplied colour that composes correctly over the window behind it.
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                               GL_ONE_MINUS_SRC_ALPHA);
        state.setClockwise(false);
    }

    void clearTarget() {
        // glClear obeys the depth mask. If writes were still off, the old depths would survive and
        // hide new geometry.
        state.setDepthWrite(true);
        gl.glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    void checkErrors() {
        // glGetError hands back one recorded error per call, so it is called until none is left.
        // The limit of 16 ends the loop if a broken context keeps reporting errors.
        for (int i = 0; i < 16; ++i) {
            const GLenum error = gl.glGetError();
            if (error == GL_NO_ERROR) {
                return;
            }
            // This total runs over the renderer's life; render resets the drawing counters but not
            // this one.
            ++stats.glErrors;
            char code[16];
            std::snprintf(code, sizeof code, "0x%04x", error);
            warn(std::string("OpenGL reported error ") + code + " while drawing");
        }
    }

    void countResources() {
        stats.programs = programs.size();
        stats.textures = resources.textureCount();
        stats.geometries = resources.geometryCount();
    }

    void finishFrame() {
        // The sweeps run at frames 60, 120 and so on, after drawing is done, so nothing the
        // current frame uses is removed under it.
        if (++frame % 60 == 0) {
            resources.sweep(frame);
            programs.sweep();
        }
        countResources();
        // Without this, a buffer bound by the host afterwards could alter the vertex array of the
        // last mesh drawn.
        state.bindVao(0);
        checkErrors();
    }

    // Uniform values stay with a program, so they are sent once per program and pass, however many
    // meshes share it. The program must already be in use, because glUniform writes to the current
    // one.
    void setPassUniforms(Program& program, const PassView& view) {
        if (program.lightsPass == pass) {
            return;
        }
        program.lightsPass = pass;
        // Forgetting the last material keeps bindMaterial from taking one bound in an earlier pass
        // as still in place.
        program.lastMaterial = nullptr;
        const auto& loc = program.location;
        gl.glUniformMatrix4fv(loc[Uniform::viewMatrix], 1, GL_FALSE, glm::value_ptr(view.view));
        gl.glUniformMatrix4fv(loc[Uniform::projectionMatrix], 1, GL_FALSE,
                              glm::value_ptr(view.projection));
        gl.glUniform3fv(loc[Uniform::cameraPosition], 1, glm::value_ptr(view.cameraPosition));
        gl.glUniform1f(loc[Uniform::toneMappingExposure], exposure);
        // A location of -1 means the linked program has no such uniform. The camera uniforms above
        // need no such test, as OpenGL ignores writes to -1.
        if (loc[Uniform::ambientLightColor] < 0) {
            return;  // no lights in this program
        }
        setLightUniforms(gl, program, lights);
        shadows.setUniforms(program);
    }

    // Meshes inside the view with a program that builds, split into opaque and transparent.
    void collectDrawItems(const Collected& scene, const PassView& view,
                          std::vector<DrawItem>& opaque, std::vector<DrawItem>& transparent) {
        // Multiplying projection by view gives planes in world space, which matches the world
        // matrices they are tested with.
        const auto planes = frustumPlanes(view.projection * view.view);
        // The counts are part of each program key, so lights must have been gathered and shadows
        // prepared before this.
        const LightCounts counts = lights.counts(shadows.count());
        for (const auto& entry : scene.meshes) {
            Mesh& mesh = *entry.mesh;
            // The record comes before the culling test because it holds the bounds that the test
            // needs.
            GeometryRecord& record = resources.geometryFor(mesh.geometry);
            if (cullable(mesh, record) && outside(planes, record, entry.world)) {
                ++stats.culled;
                continue;
            }
            const ProgramKey key =
                programs.keyFor(mesh, *mesh.geometry, mesh.receiveShadow, counts);
            Program& program = programs.programFor(key, mesh.material.get());
            // A program that does not build costs the picture this mesh alone; the others are
            // still drawn.
            if (program.failed) {
                continue;
            }
            const glm::vec3 center = record.hasBounds
                                         ? glm::vec3(entry.world * glm::vec4(record.center, 1))
                                         : glm::vec3(entry.world[3]);
            // The camera looks along -Z in view space, so a centre at z = -30 has depth 30. Meshes
            // without bounds use their origin instead.
            const float depth = -(view.view * glm::vec4(center, 1.0f)).z;
            const DrawItem item{
                &entry,      mesh.material.get(),
                &program,    &record,
                depth,       chooseLevel(mesh, record, view.view * entry.world, view.scale),
                entry.world, {}};
            (mesh.material->transparent ? transparent : opaque).push_back(item);
        }
    }

    // Draws the collected meshes through a view into the bound framebuffer.
    void drawScene(const Collected& scene, const PassView& view) {
        ++pass;
        lights = gatherLights(scene, view.view, shadows.count(), warn);
        std::vector<DrawItem> opaque, transparent;
        collectDrawItems(scene, view, opaque, transparent);
        tiles.clear();
        // Levels are recorded for all items before any are merged or drawn. levelDraw consults
        // this table for each mesh, and merging may take tiles out of the list.
        for (const auto* list : {&opaque, &transparent}) {
            for (const DrawItem& item : *list) {
                tiles.record(*item.entry->mesh, item.level);
            }
        }
        // Transparent items are left apart, since each needs its own place in the back-to-front
        // order.
        mergeTiles(opaque);
        // An item that now draws several tiles needs the instancing variant of its program. This
        // happens before sorting because the order depends on the program id.
        for (DrawItem& item : opaque) {
            if (!item.instances.empty()) {
                const Mesh& mesh = *item.entry->mesh;
                ProgramKey key = programs.keyFor(mesh, *mesh.geometry, mesh.receiveShadow,
                                                 lights.counts(shadows.count()));
                key.flags |= kInstancing;
                item.program = &programs.programFor(key, mesh.material.get());
            }
        }
        sortForDrawing(opaque, transparent);
        shadows.bind();
        // The sky shader places itself at depth 1.0, equal to the cleared buffer. A strict "less"
        // test would reject it everywhere.
        gl.glDepthFunc(GL_LEQUAL);
        for (const auto* list : {&opaque, &transparent}) {
            for (const DrawItem& item : *list) {
                drawItem(item, view);
            }
        }
        // These go back to their defaults because later steps, such as the next clear, should not
        // inherit the last material's settings.
        state.setPolygonLine(false);
        state.setDepthWrite(true);
        state.setClockwise(false);
    }

    // Sets all state for one item through the cache. The program comes first, as every uniform
    // written after it goes to the program in use.
    void drawItem(const DrawItem& item, const PassView& view) {
        Mesh& mesh = *item.entry->mesh;
        Material& material = *item.material;
        Program& program = *item.program;
        state.useProgram(program.id);
        setPassUniforms(program, view);
        bindMaterial(gl, state, resources, program, material, pass);
        const glm::mat4& model = item.world;
        const glm::mat4 modelView = view.view * model;
        // The inverse transpose keeps normals perpendicular under uneven scaling: with a scale of
        // 2 along X, the X part of a normal is halved. The model matrix must be invertible, so no
        // axis may be scaled to zero.
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(modelView)));
        const auto& loc = program.location;
        gl.glUniformMatrix4fv(loc[Uniform::modelMatrix], 1, GL_FALSE, glm::value_ptr(model));
        gl.glUniformMatrix4fv(loc[Uniform::modelViewMatrix], 1, GL_FALSE,
                              glm::value_ptr(modelView));
        gl.glUniformMatrix3fv(loc[Uniform::normalMatrix], 1, GL_FALSE,
                              glm::value_ptr(normalMatrix));

        state.setBlend(material.transparent);
        state.setDepthTest(material.depthTest);
        state.setDepthWrite(material.depthWrite);
        // Geometry that is not made of triangles has no faces to outline, so the wireframe flag
        // has no effect on it.
        const bool lines = material.wireframe && isTriangleMode(mesh.geometry->mode);
        state.setPolygonLine(lines);
        state.setCull(mainPassCull(material, lines));
        // A mirroring scale such as (-1, 1, 1) has a negative determinant and reverses the winding
        // of each triangle. Swapping the front-face rule keeps culling on the intended side.
        state.setClockwise(glm::determinant(glm::mat3(model)) < 0.0f);
        stats.triangles += issueDraw(gl, state, resources, mesh, *item.geometry, program, frame,
                                     levelDraw(resources, mesh, item.level, tiles), item.instances);
        // Merged tiles count as one call, while the triangle total grows by what issueDraw
        // returns.
        ++stats.drawCalls;
    }

    // Uploads and builds what drawing the mesh will need.
    void warmUp(Mesh& mesh) {
        resources.geometryFor(mesh.geometry);
        const ProgramKey key = programs.keyFor(mesh, *mesh.geometry, mesh.receiveShadow,
                                               lights.counts(shadows.count()));
        programs.programFor(key, mesh.material.get());
        // The depth program is used for shadow maps, so it is built just for meshes that cast a
        // shadow while a map exists.
        if (mesh.castShadow && shadows.count() > 0) {
            programs.programFor(ProgramCache::depthKey(mesh), nullptr);
        }
        std::vector<const TextureSlot*> slots;
        // Each material type keeps its textures in different places. A type outside these three
        // has its program built here but no textures uploaded.
        if (auto* standard = dynamic_cast<StandardMaterial*>(mesh.material.get())) {
            slots = {&standard->map, &standard->metalRoughnessMap, &standard->normalMap,
                     &standard->occlusionMap, &standard->emissiveMap};
        } else if (auto* basic = dynamic_cast<BasicMaterial*>(mesh.material.get())) {
            slots = {&basic->map};
        } else if (auto* custom = dynamic_cast<ShaderMaterial*>(mesh.material.get())) {
            for (const auto& [name, value] : custom->uniforms) {
                if (const auto* texture = std::get_if<std::shared_ptr<Texture>>(&value);
                    texture != nullptr && *texture) {
                    resources.textureFor(*texture);
                }
            }
        }
        for (const TextureSlot* slot : slots) {
            if (*slot) {
                resources.textureFor(slot->texture);
            }
        }
    }
};

Renderer::Renderer(const GlProcResolver& resolve, int samples)
    : impl_(std::make_unique<Impl>(resolve, samples)) {}

Renderer::~Renderer() = default;

const GlContextInfo& Renderer::contextInfo() const {
    return impl_->info;
}

void Renderer::setExposure(float exposure) {
    impl_->exposure = exposure;
}
float Renderer::exposure() const {
    return impl_->exposure;
}

// Negative sizes count as zero, and a zero in either direction releases the target, after which
// render returns early. Repeating the current size does nothing, so this may be called on every
// layout change.
void Renderer::setSize(int width, int height) {
    RenderTarget& target = impl_->target;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0) {
        target.release();
        return;
    }
    if (width != target.width() || height != target.height() || !target.exists()) {
        target.create(width, height);
    }
}

int Renderer::width() const {
    return impl_->target.width();
}
int Renderer::height() const {
    return impl_->target.height();
}
int Renderer::samples() const {
    return impl_->target.samples();
}

void Renderer::setClearColor(const glm::vec4& rgba) {
    impl_->clearColor = rgba;
}

// Renders one frame into the renderer's own target; nothing reaches the host until present. The
// scene is collected once and the same list feeds the shadow maps and the main pass, so both see
// the same world matrices.
void Renderer::render(Object3D& scene, const Camera& camera) {
    Impl& d = *impl_;
    // The counters are cleared before the early return, so a frame with no target reports zeros
    // and not the previous frame's numbers.
    d.stats.drawCalls = 0;
    d.stats.triangles = 0;
    d.stats.culled = 0;
    d.stats.shadowMaps = 0;
    d.stats.shadowMapsDrawn = 0;
    if (!d.target.exists()) {
        return;  // no drawing buffer while the size is zero
    }
    d.beginPass();
    const Collected collected = collectScene(scene);
    d.shadows.prepare(collected);
    // Shadows come before the framebuffer and viewport are set below, so whatever this step binds
    // does not affect the main pass.
    d.shadows.render(collected, d.frame);
    d.stats.shadowMaps = d.shadows.count();
    d.stats.shadowMapsDrawn = d.shadows.drawnCount();

    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, d.target.drawFramebuffer());
    d.gl.glViewport(0, 0, d.target.width(), d.target.height());
    d.clearTarget();
    PassView view;
    view.view = camera.viewMatrix();
    view.projection = camera.projectionMatrix();
    view.cameraPosition = camera.worldPosition();
    view.scale = screenScale(view.projection, d.target.height());
    d.drawScene(collected, view);
    // After this, the image is in the resolved texture that present samples and readPixels reads.
    d.target.resolve();
    d.finishFrame();
}

// Clears the whole of the host's framebuffer to the underlay and lays the last rendered image over
// it. It can be called again without a new render, for instance when just the window needs
// repainting.
void Renderer::present(unsigned framebuffer, int width, int height, const glm::vec4& underlay) {
    Impl& d = *impl_;
    d.state.reset();
    d.gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    d.gl.glViewport(0, 0, width, height);
    d.gl.glDisable(GL_FRAMEBUFFER_SRGB);
    d.gl.glDisable(GL_SCISSOR_TEST);
    d.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    d.gl.glClearColor(underlay.r, underlay.g, underlay.b, underlay.a);
    d.gl.glClear(GL_COLOR_BUFFER_BIT);
    // With no image to show, the host is left with the plain underlay.
    if (d.target.resolvedTexture() == 0) {
        return;
    }
    // The image holds premultiplied colour: "over" is one plus (1 - alpha) of what is below.
    d.state.setBlend(true);
    d.gl.glBlendEquation(GL_FUNC_ADD);
    // Half-covered red is stored as (0.5, 0, 0, 0.5); over opaque blue it gives (0.5, 0, 0.5, 1).
    // Multiplying by alpha again would darken soft edges.
    d.gl.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    d.state.setDepthTest(false);
    d.state.setCull(CullMode::None);
    d.state.setPolygonLine(false);
    ProgramKey key;
    key.flags = kPresent;
    // The constructor has already built this program and throws if it fails, so its result is not
    // tested here.
    d.state.useProgram(d.programs.programFor(key, nullptr).id);
    d.state.bindTexture(kUnitImage, GL_TEXTURE_2D, d.target.resolvedTexture());
    d.state.bindVao(d.emptyVao);
    d.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    d.state.bindVao(0);
    d.state.setBlend(false);
    // Leaves texture unit 0 active, the OpenGL default, for host code that binds textures without
    // choosing a unit.
    d.gl.glActiveTexture(GL_TEXTURE0);
    d.checkErrors();
}

// Builds programs and uploads resources ahead of the first frame without drawing. Shadows and
// lights are prepared as in render because their counts are part of the program keys; other counts
// would build variants that the frame does not use.
void Renderer::compile(Object3D& scene, const Camera& camera) {
    Impl& d = *impl_;
    d.state.reset();
    const Collected collected = collectScene(scene);
    d.shadows.prepare(collected);
    d.lights = gatherLights(collected, camera.viewMatrix(), d.shadows.count(), d.warn);
    for (const auto& entry : collected.meshes) {
        d.warmUp(*entry.mesh);
    }
    d.state.bindVao(0);
    d.countResources();
    d.checkErrors();
}

// Draws the scene into the six faces of a temporary cube map and deletes it at the end, so the
// caller gets no image. Programs, uploads and statistics remain, and the draws add to the counters
// because only render clears them.
void Renderer::renderCube(Object3D& scene, const glm::vec3& position, float near, float far,
                          int faceSize) {
    Impl& d = *impl_;
    const GlFunctions& gl = d.gl;
    // The lower limit avoids an empty framebuffer and the upper one keeps within the context's
    // texture limit.
    faceSize = std::clamp(faceSize, 1, d.info.maxTextureSize);
    d.beginPass();
    const Collected collected = collectScene(scene);
    d.shadows.prepare(collected);
    d.shadows.render(collected, d.frame);

    GLuint cube = 0, depth = 0, fbo = 0;
    gl.glGenTextures(1, &cube);
    d.state.bindTexture(kUnitScratch, GL_TEXTURE_CUBE_MAP, cube);
    for (int face = 0; face < 6; ++face) {
        gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, faceSize, faceSize, 0,
                        GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glGenRenderbuffers(1, &depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, faceSize, faceSize);
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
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
    // A 90° square view covers exactly one cube face, so the six views meet without gap or
    // overlap.
    view.projection = glm::perspective(glm::radians(90.0f), 1.0f, near, far);
    view.cameraPosition = position;
    view.scale = screenScale(view.projection, faceSize);
    for (int face = 0; face < 6; ++face) {
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, cube, 0);
        gl.glViewport(0, 0, faceSize, faceSize);
        // All faces share one depth buffer, so it must be cleared for each or the previous face
        // would hide parts of this one.
        d.clearTarget();
        view.view = glm::lookAt(position, position + faces[face].first, faces[face].second);
        d.drawScene(collected, view);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &fbo);
    gl.glDeleteRenderbuffers(1, &depth);
    // OpenGL may give this id to a later texture. If the cache still held it as bound, that
    // texture's first bind could be skipped.
    d.state.forgetTexture(cube);
    gl.glDeleteTextures(1, &cube);
    d.finishFrame();
}

// Returns four bytes per pixel, starting with the bottom row, so 2 by 3 pixels give 24 bytes.
// Negative sizes give an empty result, and without a rendered image the bytes are all zero. Colour
// is premultiplied by alpha, as in the target.
std::vector<std::uint8_t> Renderer::readPixels(int x, int y, int width, int height) {
    Impl& d = *impl_;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(width, 0)) *
                                     static_cast<std::size_t>(std::max(height, 0)) * 4);
    if (d.target.resolvedFramebuffer() == 0 || pixels.empty()) {
        return pixels;
    }
    d.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, d.target.resolvedFramebuffer());
    // A host may have left a larger alignment. At 8, rows of one pixel would be padded from 4 to 8
    // bytes and run past the end of the vector.
    d.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    d.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    d.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    d.checkErrors();
    return pixels;
}

glm::u8vec4 Renderer::readPixel(int x, int y) {
    // A 1 by 1 request yields four bytes even without an image, so the indexing holds and the
    // answer is then zero.
    const auto p = readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
const std::vector<std::string>& Renderer::programErrors() const {
    return impl_->programs.errors();
}

}  // namespace ridgemere
