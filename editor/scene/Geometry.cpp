/*
 * Stores mesh data on the CPU and records what changed in it. Every setter ends in markChanged,
 * which widens the buffer's pending range and raises its version; a reader compares versions to
 * notice a change and uses the range to limit the upload. Code that writes into the data directly
 * has to call markChanged itself. Bounds and normals are computed from the "position" attribute on
 * request and are not refreshed when positions change.
 */
#include "editor/scene/Geometry.h"

#include <algorithm>

#include "editor/scene/VertexNormals.h"

namespace ridgemere {

namespace {
// Merges one change into the pending range. A count of 0 means everything as an argument, but
// nothing pending in the stored range.
void widenRange(UpdateRange& range, std::uint32_t& version, std::size_t offset, std::size_t count) {
    // A whole-buffer change pending stays whole: a later partial change must not shrink it.
    if (count == 0 || range.count == UpdateRange::whole) {
        range = {0, UpdateRange::whole};
    } else if (range.count == 0) {
        range = {offset, count};
    } else {
        // One range spans both changes and the gap between them: {10, 5} joined with offset 20,
        // count 4 runs from 10 to 24, giving {10, 14}.
        const std::size_t begin = std::min(range.offset, offset);
        const std::size_t end = std::max(range.offset + range.count, offset + count);
        range = {begin, end - begin};
    }
    ++version;
}
}  // namespace

void Attribute::markChanged(std::size_t offset, std::size_t count) {
    widenRange(updateRange, version, offset, count);
}

std::size_t IndexBuffer::count() const {
    switch (type) {
        case IndexType::U16:
            return u16.size();
        case IndexType::U32:
            return u32.size();
        case IndexType::None:
            break;
    }
    return 0;
}

void IndexBuffer::markChanged(std::size_t offset, std::size_t count) {
    widenRange(updateRange, version, offset, count);
}

Attribute& Geometry::setAttribute(const std::string& name, std::vector<float> data, int itemSize,
                                  bool normalized) {
    Attribute* existing = attribute(name);
    // An existing attribute is overwritten in place, so its version keeps counting up and its
    // position in the order stays. A new name may reallocate the vector, which invalidates
    // references and pointers to attributes obtained earlier.
    Attribute& target =
        existing != nullptr ? *existing : attributes_.emplace_back(name, Attribute{}).second;
    target.data = std::move(data);
    target.itemSize = itemSize;
    target.normalized = normalized;
    target.markChanged();
    return target;
}

Attribute* Geometry::attribute(const std::string& name) {
    for (auto& [n, a] : attributes_) {
        if (n == name) {
            return &a;
        }
    }
    return nullptr;
}

const Attribute* Geometry::attribute(const std::string& name) const {
    // Casting const away is sound because the other overload only searches and modifies nothing.
    return const_cast<Geometry*>(this)->attribute(name);
}

bool Geometry::removeAttribute(const std::string& name) {
    auto it = std::find_if(attributes_.begin(), attributes_.end(),
                           [&](const auto& entry) { return entry.first == name; });
    if (it == attributes_.end()) {
        return false;
    }
    // Later attributes move down one place, so pointers to them no longer refer to the same
    // attribute.
    attributes_.erase(it);
    return true;
}

void Geometry::setIndex16(std::vector<std::uint16_t> indices) {
    index.type = IndexType::U16;
    index.u16 = std::move(indices);
    // Only the list named by type holds indices; the other is emptied so that no stale copy
    // remains.
    index.u32.clear();
    index.markChanged();
}

void Geometry::setIndex32(std::vector<std::uint32_t> indices) {
    index.type = IndexType::U32;
    index.u32 = std::move(indices);
    index.u16.clear();
    index.markChanged();
}

std::size_t Geometry::vertexCount() const {
    const Attribute* p = attribute("position");
    return p != nullptr ? p->count() : 0;
}

std::optional<std::pair<glm::vec3, glm::vec3>> Geometry::bounds() const {
    const Attribute* p = attribute("position");
    // Fewer than three components per vertex would make the reads below run past the data.
    if (p == nullptr || p->count() == 0 || p->itemSize < 3) {
        return std::nullopt;
    }
    // Starting from the first vertex rather than zero keeps the origin out of the box when the
    // mesh lies away from it.
    glm::vec3 lo(p->data[0], p->data[1], p->data[2]);
    glm::vec3 hi = lo;
    for (std::size_t i = 0; i < p->count(); ++i) {
        const glm::vec3 v(p->data[i * p->itemSize], p->data[i * p->itemSize + 1],
                          p->data[i * p->itemSize + 2]);
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return std::make_pair(lo, hi);
}

void Geometry::computeVertexNormals() {
    const Attribute* p = attribute("position");
    // The positions are handed on as a plain float array, so they must be tightly packed triples.
    if (p == nullptr || p->itemSize != 3) {
        return;
    }
    CornerList corners;
    if (index.type == IndexType::U16) {
        corners = std::span<const std::uint16_t>(index.u16);
    } else if (index.type == IndexType::U32) {
        corners = std::span<const std::uint32_t>(index.u32);
    }
    const TriangleOrder order = mode == DrawMode::TriangleStrip ? TriangleOrder::Strip
                                : mode == DrawMode::TriangleFan ? TriangleOrder::Fan
                                                                : TriangleOrder::List;
    // Filled apart from the geometry, so an index that throws leaves the old normals in place. It
    // also matters that p is not used after setAttribute, which may move the attributes.
    std::vector<float> normals(p->data.size());
    // The qualified name is needed: unqualified, it would find this member function instead of the
    // free one.
    ridgemere::computeVertexNormals(p->data, corners, order, normals);
    setAttribute("normal", std::move(normals), 3);
}

}  // namespace ridgemere
