/*
 * Keeps OpenGL copies of geometries, textures, level index lists and instance matrices in step
 * with the scene objects they come from. Records are found by the object's address, and all but
 * the instance buffers also hold a weak pointer that tells a live owner from a reused address.
 * Requests for geometry and textures compare stored versions and sizes with the object's and
 * upload on a difference. The sweep then frees what belongs to dead objects and instance buffers
 * long unused. Binding of vertex arrays and textures goes through the shared state cache, and the
 * OpenGL context must be current throughout, destruction included.
 */
#include "editor/viewport/render/detail/GpuResources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/viewport/render/detail/Shaders.h"
#include "editor/viewport/render/detail/TextureUnits.h"

namespace ridgemere {

namespace {

namespace sh = shaders;

GLint glWrap(Wrap w) {
    switch (w) {
        case Wrap::Repeat:
            return GL_REPEAT;
        case Wrap::ClampToEdge:
            return GL_CLAMP_TO_EDGE;
        case Wrap::MirroredRepeat:
            return GL_MIRRORED_REPEAT;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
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

// Any filter but these two reads the smaller levels, which exist only after glGenerateMipmap.
bool usesMipmaps(Filter f) {
    return f != Filter::Nearest && f != Filter::Linear;
}

// Negative sides count as 0, since casting them directly would wrap to a huge size. Widening
// before the multiplication keeps large sides from overflowing int.
std::size_t rgbaBytes(const Texture& texture) {
    return static_cast<std::size_t>(std::max(texture.width, 0)) *
           static_cast<std::size_t>(std::max(texture.height, 0)) * 4;
}

// Rows top-down for a texture that asks for it; OpenGL takes them bottom-up.
std::vector<std::uint8_t> flippedRows(const Texture& texture) {
    // Needs positive sides and at least rgbaBytes of pixels, which textureFor checks before it
    // uploads. With three rows, row 0 is copied to row 2 and row 1 stays in place.
    const std::size_t row = static_cast<std::size_t>(texture.width) * 4;
    std::vector<std::uint8_t> flipped(rgbaBytes(texture));
    for (int y = 0; y < texture.height; ++y) {
        std::memcpy(flipped.data() + row * (texture.height - 1 - y), texture.rgba.data() + row * y,
                    row);
    }
    return flipped;
}

}  // namespace

GpuResources::GpuResources(const GlFunctions& gl, GlStateCache& state, WarnOnce& warn,
                           int maxTextureSize)
    : gl_(gl), state_(state), warn_(warn), maxTextureSize_(maxTextureSize) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // One opaque white texel, returned by textureFor when a texture cannot be uploaded;
    // multiplying by its sample leaves a colour unchanged.
    gl_.glGenTextures(1, &whiteTexture_);
    state_.bindTexture(kUnitScratch, GL_TEXTURE_2D, whiteTexture_);
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter reads mipmaps, and with level 0 alone the texture would count
    // as incomplete.
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Frees the records of objects that are still alive too. Names that are still 0 do no harm, as
// OpenGL ignores 0 in its delete calls.
GpuResources::~GpuResources() {
    for (auto& [geometry, record] : geometries_) {
        releaseGeometry(record);
    }
    for (auto& [texture, record] : textures_) {
        gl_.glDeleteTextures(1, &record.id);
    }
    for (auto& [mesh, buffer] : instanceBuffers_) {
        gl_.glDeleteBuffers(1, &buffer.id);
    }
    for (auto& [levels, buffer] : levelBuffers_) {
        gl_.glDeleteBuffers(1, &buffer.id);
    }
    if (scratchInstances_ != 0) {
        gl_.glDeleteBuffers(1, &scratchInstances_);
    }
    gl_.glDeleteTextures(1, &whiteTexture_);
}

// ---- Geometry ----

void GpuResources::uploadBuffer(GpuBuffer& buffer, GLenum target, const void* data,
                                std::size_t bytes, std::size_t elementSize, std::uint32_t version,
                                UpdateRange& range) {
    // The name is made once and kept; later uploads replace the storage behind it, so vertex
    // arrays that refer to this name stay valid.
    if (buffer.id == 0) {
        gl_.glGenBuffers(1, &buffer.id);
    }
    gl_.glBindBuffer(target, buffer.id);
    // A partial write needs existing storage of exactly the same size. A count of 0 or the whole
    // marker sends everything.
    const bool partial = buffer.uploaded && buffer.bytes == bytes && range.count != 0 &&
                         range.count != UpdateRange::whole;
    if (partial) {
        // The range counts elements, not bytes: offset 6 and count 3 with 4-byte elements write
        // bytes 24 up to 36. Both ends are clamped to the buffer, so a range past the end writes
        // less or nothing.
        const std::size_t begin = std::min(range.offset * elementSize, bytes);
        const std::size_t end = std::min((range.offset + range.count) * elementSize, bytes);
        if (end > begin) {
            gl_.glBufferSubData(target, static_cast<GLintptr>(begin),
                                static_cast<GLsizeiptr>(end - begin),
                                static_cast<const std::uint8_t*>(data) + begin);
        }
    } else {
        gl_.glBufferData(target, static_cast<GLsizeiptr>(bytes), bytes > 0 ? data : nullptr,
                         GL_STATIC_DRAW);
    }
    buffer.bytes = bytes;
    buffer.version = version;
    buffer.uploaded = true;
    // The range is used up here, even after a full upload, so it cannot narrow the upload of some
    // later change.
    range = {};
}

// Leaves an empty record, ready either to be erased or to be filled for another geometry at the
// same address.
void GpuResources::releaseGeometry(GeometryRecord& record) {
    for (auto& [name, buffer] : record.attributes) {
        gl_.glDeleteBuffers(1, &buffer.id);
    }
    if (record.index.id != 0) {
        gl_.glDeleteBuffers(1, &record.index.id);
    }
    if (record.vao != 0) {
        state_.forgetVao(record.vao);
        gl_.glDeleteVertexArrays(1, &record.vao);
    }
    for (auto& [program, vao] : record.customVaos) {
        state_.forgetVao(vao.first);
        gl_.glDeleteVertexArrays(1, &vao.first);
    }
    record = GeometryRecord{};
}

void GpuResources::uploadAttributes(GeometryRecord& record, Geometry& geometry) {
    for (const auto& entry : geometry.attributes()) {
        const std::string& name = entry.first;
        Attribute& attribute = *geometry.attribute(name);
        // A new attribute gets an empty buffer entry here, and its unset uploaded flag triggers
        // the first upload.
        GpuBuffer& buffer = record.attributes[name];
        if (!buffer.uploaded || buffer.version != attribute.version ||
            buffer.bytes != attribute.data.size() * sizeof(float)) {
            // The element is one float, so an attribute's update range counts floats, not
            // vertices: with three components, vertex 2 starts at offset 6.
            uploadBuffer(buffer, GL_ARRAY_BUFFER, attribute.data.data(),
                         attribute.data.size() * sizeof(float), sizeof(float), attribute.version,
                         attribute.updateRange);
        }
    }
    // Attributes removed from the geometry.
    for (auto it = record.attributes.begin(); it != record.attributes.end();) {
        if (geometry.attribute(it->first) == nullptr) {
            // The name also drops out of the list that setupVertexArray compares, which makes it
            // respecify the vertex array if the attribute was in use there.
            gl_.glDeleteBuffers(1, &it->second.id);
            it = record.attributes.erase(it);
        } else {
            ++it;
        }
    }
}

void GpuResources::uploadIndex(GeometryRecord& record, IndexBuffer& index) {
    if (index.type == IndexType::None) {
        return;
    }
    const std::size_t elementSize =
        index.type == IndexType::U16 ? sizeof(std::uint16_t) : sizeof(std::uint32_t);
    const void* data = index.type == IndexType::U16 ? static_cast<const void*>(index.u16.data())
                                                    : static_cast<const void*>(index.u32.data());
    const std::size_t bytes = index.count() * elementSize;
    if (!record.index.uploaded || record.index.version != index.version ||
        record.index.bytes != bytes || record.indexType != index.type) {
        // Forces a full upload when the index width changes. Six 16-bit and three 32-bit indices
        // both take 12 bytes, so the size alone would allow a partial write that leaves old
        // indices in the other format.
        if (record.indexType != index.type) {
            record.index.uploaded = false;
        }
        uploadBuffer(record.index, GL_ELEMENT_ARRAY_BUFFER, data, bytes, elementSize, index.version,
                     index.updateRange);
        record.indexType = index.type;
    }
}

void GpuResources::updateBounds(GeometryRecord& record, const Geometry& geometry) {
    const Attribute* positions = geometry.attribute("position");
    // A geometry without positions counts as version 0.
    const std::uint32_t positionVersion = positions != nullptr ? positions->version : 0;
    if (record.boundsKnown && record.boundsVersion == positionVersion) {
        return;
    }
    // Set before the outcome is known, so a geometry with empty or non-finite bounds is not
    // measured again until its positions change version.
    record.boundsKnown = true;
    record.boundsVersion = positionVersion;
    record.hasBounds = false;
    if (auto box = geometry.bounds()) {
        // A sphere around the box: the middle and half the diagonal. Corners (0, 0, 0) and (2, 4,
        // 4) give centre (1, 2, 2) and radius 3.
        const glm::vec3 center = (box->first + box->second) * 0.5f;
        const float radius = glm::length(box->second - box->first) * 0.5f;
        // One NaN or infinite value would spoil later arithmetic with the sphere, so such a
        // geometry is recorded as having no bounds.
        if (std::isfinite(radius) && std::isfinite(center.x) && std::isfinite(center.y) &&
            std::isfinite(center.z)) {
            record.hasBounds = true;
            record.center = center;
            record.radius = radius;
        }
    }
}

// Brings buffers, vertex array and bounds up to date, and leaves the geometry's own vertex array
// bound. The pointer must not be null. An unchanged geometry costs comparisons but no upload.
GeometryRecord& GpuResources::geometryFor(const std::shared_ptr<Geometry>& geometryPtr) {
    Geometry& geometry = *geometryPtr;
    GeometryRecord& record = geometries_[&geometry];
    if (record.source.lock() != geometryPtr) {
        // New, or an address reused after the old geometry died.
        releaseGeometry(record);
        record.source = geometryPtr;
        // Tells apart geometries that occupy the same address one after the other.
        record.serial = ++lastSerial_;
    }
    // The vertex array holds the element buffer binding: bind it before touching that.
    if (record.vao == 0) {
        gl_.glGenVertexArrays(1, &record.vao);
    }
    state_.bindVao(record.vao);
    // Uploads come before the vertex array setup, because they create the buffer names that the
    // setup compares and binds.
    uploadAttributes(record, geometry);
    uploadIndex(record, geometry.index);
    setupVertexArray(record, geometry, record.vao, record.layout, nullptr);
    updateBounds(record, geometry);
    return record;
}

// (Re)specifies the vertex array when the attribute set changed since the last time.
void GpuResources::setupVertexArray(GeometryRecord& record, const Geometry& geometry, GLuint vao,
                                    std::vector<std::uint64_t>& layout, const Program* program) {
    // Every attribute that feeds this vertex array, with its location.
    std::vector<std::pair<GLuint, const std::string*>> fed;
    for (const auto& [name, attribute] : geometry.attributes()) {
        // A negative location means the name has no fixed slot; it can still be fed as one of the
        // program's extra attributes.
        const int location = sh::standardAttributeLocation(name);
        if (location >= 0) {
            fed.emplace_back(static_cast<GLuint>(location), &name);
        }
    }
    if (program != nullptr) {
        for (const auto& [name, location] : program->extraAttributes) {
            if (geometry.attribute(name) != nullptr) {
                fed.emplace_back(location, &name);
            }
        }
    }
    std::vector<std::uint64_t> wanted;
    for (const auto& [location, name] : fed) {
        const Attribute& attribute = *geometry.attribute(*name);
        // Packs what the vertex array depends on into one number: location from bit 48, component
        // count from bit 40, the normalized flag at bit 39 and the buffer name in the low 32 bits.
        // Location 1 with three components, not normalized, from buffer 7 gives
        // 0x0001030000000007.
        wanted.push_back((static_cast<std::uint64_t>(location) << 48) |
                         (static_cast<std::uint64_t>(attribute.itemSize) << 40) |
                         (static_cast<std::uint64_t>(attribute.normalized) << 39) |
                         record.attributes[*name].id);
    }
    // With the index buffer's name in the list, a geometry that gains an index is set up again.
    wanted.push_back(record.index.id);
    if (wanted == layout) {
        return;
    }
    state_.bindVao(vao);
    // Starts from nothing enabled, so an attribute that has gone does not keep reading its old
    // buffer. OpenGL 3.3 guarantees at least these 16 locations.
    for (GLuint location = 0; location < 16; ++location) {
        gl_.glDisableVertexAttribArray(location);
    }
    for (const auto& [location, name] : fed) {
        const Attribute& attribute = *geometry.attribute(*name);
        // glVertexAttribPointer takes sizes 1 to 4 only. The layout is still stored below, so a
        // skipped attribute does not cause a new setup on the next call.
        if (attribute.itemSize < 1 || attribute.itemSize > 4) {
            warn_("the attribute \"" + *name + "\" has " + std::to_string(attribute.itemSize) +
                  " components; 1 to 4 can be drawn");
            continue;
        }
        // The pointer call records whichever buffer is bound to the array target at that moment,
        // so this bind must come first.
        gl_.glBindBuffer(GL_ARRAY_BUFFER, record.attributes[*name].id);
        gl_.glEnableVertexAttribArray(location);
        gl_.glVertexAttribPointer(location, attribute.itemSize, GL_FLOAT,
                                  attribute.normalized ? GL_TRUE : GL_FALSE, 0, nullptr);
    }
    // Stored in the vertex array itself; the name 0 leaves it without an index buffer.
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record.index.id);
    layout = std::move(wanted);
}

// Programs without extra attributes share the geometry's own vertex array. Others get one each,
// since their extra names may sit at different locations. It uses the buffers geometryFor has
// uploaded, so that must run first. The caller has to bind the result: an unchanged layout returns
// without binding it.
GLuint GpuResources::vertexArrayFor(GeometryRecord& record, const Geometry& geometry,
                                    const Program& program) {
    if (program.extraAttributes.empty()) {
        return record.vao;
    }
    auto& [vao, layout] = record.customVaos[program.id];
    if (vao == 0) {
        gl_.glGenVertexArrays(1, &vao);
    }
    setupVertexArray(record, geometry, vao, layout, &program);
    return vao;
}

GLuint GpuResources::levelBufferFor(const std::shared_ptr<const LevelIndices>& levels) {
    LevelBuffer& buffer = levelBuffers_[levels.get()];
    // The indices themselves are not compared, so a list must not change once it has been
    // uploaded.
    if (buffer.id != 0 && buffer.source.lock() == levels) {
        return buffer.id;
    }
    if (buffer.id == 0) {
        gl_.glGenBuffers(1, &buffer.id);
    }
    // If another list now lives at this address, the buffer name is reused and its contents are
    // replaced below.
    buffer.source = levels;
    // Through the array target: binding an element buffer now would change whichever vertex
    // array is bound.
    gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
    gl_.glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(levels->indices.size() * sizeof(std::uint16_t)),
                     levels->indices.empty() ? nullptr : levels->indices.data(), GL_STATIC_DRAW);
    return buffer.id;
}

// Writes into whichever vertex array is bound, so the one to be drawn must be bound first.
void GpuResources::bindInstances(const Mesh& mesh, std::uint64_t frame) {
    InstanceBuffer& buffer = instanceBuffers_[&mesh];
    if (buffer.id == 0) {
        gl_.glGenBuffers(1, &buffer.id);
    }
    // Refreshed even when nothing is uploaded, since sweep judges by it whether the buffer is
    // still in use.
    buffer.lastFrame = frame;
    gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
    // Uploaded once and again only when changed: a scene may hold instances by the hundred
    // thousand, drawn in every pass of every frame.
    if (!buffer.uploaded || buffer.version != mesh.instancesVersion ||
        buffer.count != mesh.instanceMatrices.size()) {
        gl_.glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(mesh.instanceMatrices.size() * sizeof(glm::mat4)),
                         mesh.instanceMatrices.data(), GL_STATIC_DRAW);
        buffer.uploaded = true;
        buffer.version = mesh.instancesVersion;
        buffer.count = mesh.instanceMatrices.size();
    }
    pointInstanceMatrices();
}

// For matrices that belong to no mesh. All such calls share one buffer and replace its contents,
// so draw before calling again.
void GpuResources::bindInstances(const std::vector<glm::mat4>& matrices) {
    if (scratchInstances_ == 0) {
        gl_.glGenBuffers(1, &scratchInstances_);
    }
    gl_.glBindBuffer(GL_ARRAY_BUFFER, scratchInstances_);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(matrices.size() * sizeof(glm::mat4)),
                     matrices.data(), GL_STREAM_DRAW);
    pointInstanceMatrices();
}

// A mat4 attribute fills four consecutive locations, one per column. The stride is 64 bytes and
// the columns start at bytes 0, 16, 32 and 48; a divisor of 1 moves to the next matrix once per
// instance instead of once per vertex.
void GpuResources::pointInstanceMatrices() {
    for (GLuint column = 0; column < 4; ++column) {
        const GLuint location = sh::kInstanceMatrix + column;
        gl_.glEnableVertexAttribArray(location);
        gl_.glVertexAttribPointer(
            location, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(column) * sizeof(glm::vec4)));
        gl_.glVertexAttribDivisor(location, 1);
    }
}

// Must run while the same vertex array is bound as in bindInstances. These settings live in that
// array and would otherwise carry over to its next draw without instances.
void GpuResources::unbindInstances() {
    for (GLuint column = 0; column < 4; ++column) {
        gl_.glVertexAttribDivisor(sh::kInstanceMatrix + column, 0);
        gl_.glDisableVertexAttribArray(sh::kInstanceMatrix + column);
    }
}

// ---- Textures ----

GLuint GpuResources::textureFor(const std::shared_ptr<Texture>& texturePtr) {
    const Texture& texture = *texturePtr;
    // Spare bytes are accepted; too few would make OpenGL read beyond the end of the pixel array.
    if (texture.width <= 0 || texture.height <= 0 || texture.rgba.size() < rgbaBytes(texture) ||
        texture.width > maxTextureSize_ || texture.height > maxTextureSize_) {
        warn_("a texture of " + std::to_string(texture.width) + " x " +
              std::to_string(texture.height) + " pixels with " +
              std::to_string(texture.rgba.size()) + " bytes cannot be uploaded (RGBA8 up to " +
              std::to_string(maxTextureSize_) + " per side expected); drawing white instead");
        return whiteTexture_;
    }
    TextureRecord& record = textures_[&texture];
    if (record.source.lock() != texturePtr) {
        if (record.id != 0) {
            gl_.glDeleteTextures(1, &record.id);
        }
        record = TextureRecord{};
        record.source = texturePtr;
    }
    if (record.id == 0) {
        gl_.glGenTextures(1, &record.id);
    }
    const bool wantsMipmaps = texture.generateMipmaps && usesMipmaps(texture.minFilter);
    // The sRGB flag and the wish for mipmaps are compared too, because either can change what has
    // to be uploaded while the version stays the same.
    if (!record.uploaded || record.version != texture.version || record.srgb != texture.srgb ||
        record.mipmapped != wantsMipmaps) {
        uploadTexture(record, texture, wantsMipmaps);
    }
    // Runs on each request, as wrap modes and filters are compared by value and need no new
    // version.
    setSampling(record, texture);
    return record.id;
}

void GpuResources::uploadTexture(TextureRecord& record, const Texture& texture, bool wantsMipmaps) {
    state_.bindTexture(kUnitScratch, GL_TEXTURE_2D, record.id);
    // Rows are tightly packed. At an alignment of 8, a row of 3 pixels (12 bytes) would be read as
    // 16.
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Declared outside the branch so that the flipped pixels live until the upload below has read
    // them.
    std::vector<std::uint8_t> flipped;
    const std::uint8_t* pixels = texture.rgba.data();
    if (texture.flipY) {
        flipped = flippedRows(texture);
        pixels = flipped.data();
    }
    // With the sRGB format the GPU decodes colour to linear when sampling; alpha is stored linear
    // either way.
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, texture.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, texture.width,
                     texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (wantsMipmaps) {
        // Builds the smaller levels from level 0, so it has to follow the upload.
        gl_.glGenerateMipmap(GL_TEXTURE_2D);
    }
    record.uploaded = true;
    record.version = texture.version;
    record.srgb = texture.srgb;
    record.mipmapped = wantsMipmaps;
    // No wrap mode or filter equals -1, so the next setSampling call sets all four parameters
    // again.
    record.sampling.fill(-1);
}

void GpuResources::setSampling(TextureRecord& record, const Texture& texture) {
    // Without mipmaps a mipmapped filter would leave the texture incomplete (black).
    const GLint minFilter = record.mipmapped || !usesMipmaps(texture.minFilter)
                                ? glFilter(texture.minFilter)
                                : GL_LINEAR;
    // OpenGL accepts only nearest and linear for magnification, so a mipmapped choice there
    // becomes linear.
    const std::array<GLint, 4> sampling{
        glWrap(texture.wrapS), glWrap(texture.wrapT), minFilter,
        glFilter(texture.magFilter) == GL_NEAREST ? GL_NEAREST : GL_LINEAR};
    if (sampling == record.sampling) {
        return;
    }
    state_.bindTexture(kUnitScratch, GL_TEXTURE_2D, record.id);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampling[0]);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampling[1]);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling[2]);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling[3]);
    record.sampling = sampling;
}

// Scene objects can die at any time without touching OpenGL; their GPU side is freed here instead.
// Taking the iterator from erase keeps the loops valid while entries are removed.
void GpuResources::sweep(std::uint64_t frame) {
    for (auto it = geometries_.begin(); it != geometries_.end();) {
        if (it->second.source.expired()) {
            releaseGeometry(it->second);
            it = geometries_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            state_.forgetTexture(it->second.id);
            gl_.glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = levelBuffers_.begin(); it != levelBuffers_.end();) {
        if (it->second.source.expired()) {
            gl_.glDeleteBuffers(1, &it->second.id);
            it = levelBuffers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = instanceBuffers_.begin(); it != instanceBuffers_.end();) {
        // These records hold no weak pointer to their mesh, so age decides: a buffer last used in
        // frame 10 survives frame 130 and goes in frame 131. A mesh drawn again later gets a new
        // buffer and a full upload. The subtraction is unsigned, so frame numbers must not run
        // backwards.
        if (frame - it->second.lastFrame > 120) {
            gl_.glDeleteBuffers(1, &it->second.id);
            it = instanceBuffers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ridgemere
