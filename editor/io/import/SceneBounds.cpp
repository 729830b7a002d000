/*
 * Computes the box around the meshes below a root object, in double precision. The vertices of a
 * geometry are scanned once into a local box, and the eight corners of that box are then carried
 * into the root's space for each mesh or instance that uses it. The result encloses the vertices
 * but can be larger than the tightest box when a mesh is rotated.
 */
#include "editor/io/import/SceneBounds.h"

#include <cmath>
#include <map>
#include <string>

#include "editor/scene/Mesh.h"

namespace ridgemere {

namespace {

// min and max mean something once empty is false; the first finite point sets both.
struct Box {
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
    bool empty = true;
    bool nonFinite = false;

    void add(const glm::dvec3& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            nonFinite = true;
            return;
        }
        min = empty ? p : glm::min(min, p);
        max = empty ? p : glm::max(max, p);
        empty = false;
    }
};

Box localBox(const Geometry& geometry) {
    Box box;
    const Attribute* position = geometry.attribute("position");
    if (position == nullptr || position->itemSize < 3) {
        return box;
    }
    // Components after the third are stepped over.
    const auto stride = static_cast<std::size_t>(position->itemSize);
    for (std::size_t v = 0; v < position->count(); ++v) {
        const float* p = position->data.data() + v * stride;
        box.add({p[0], p[1], p[2]});
    }
    return box;
}

// The bits of corner choose between min and max: corner 5, binary 101, is max.x, min.y, max.z.
void addTransformed(Box& into, const Box& box, const glm::dmat4& matrix) {
    for (int corner = 0; corner < 8; ++corner) {
        const glm::dvec3 p((corner & 1) ? box.max.x : box.min.x,
                           (corner & 2) ? box.max.y : box.min.y,
                           (corner & 4) ? box.max.z : box.min.z);
        into.add(glm::dvec3(matrix * glm::dvec4(p, 1.0)));
    }
}

}  // namespace

SceneBounds measureBounds(Object3D& root) {
    Box scene;
    std::string nonFinite;
    // Keyed by address, so meshes that share a geometry share one scan.
    std::map<const Geometry*, Box> boxes;
    const glm::dmat4 rootInverse = glm::inverse(glm::dmat4(root.worldMatrix()));
    root.traverseVisible([&](Object3D& object) {
        const auto* mesh = dynamic_cast<const Mesh*>(&object);
        if (mesh == nullptr || !mesh->geometry) {
            return;
        }
        auto [it, added] = boxes.try_emplace(mesh->geometry.get());
        if (added) {
            it->second = localBox(*mesh->geometry);
        }
        // Comparing the flag before and after this object finds the one that first raised it,
        // whether through a vertex or through a transform that overflowed.
        const bool hadNonFinite = scene.nonFinite;
        scene.nonFinite = scene.nonFinite || it->second.nonFinite;
        if (!it->second.empty) {
            const glm::dmat4 world = rootInverse * glm::dmat4(object.worldMatrix());
            if (mesh->instanceMatrices.empty()) {
                addTransformed(scene, it->second, world);
            }
            // An instance matrix applies within the object's own space, hence to the right of the
            // world matrix.
            for (const glm::mat4& instance : mesh->instanceMatrices) {
                addTransformed(scene, it->second, world * glm::dmat4(instance));
            }
        }
        if (!hadNonFinite && scene.nonFinite) {
            nonFinite = object.name.empty() ? std::string("node")
                                            : "node \"" + printable(object.name, 60) + "\"";
        }
    });
    return {scene.min, scene.max, scene.empty, nonFinite};
}

}  // namespace ridgemere
