/*
 * Holds the values shared by the vertices of one sculpt step and turns a vertex's old position
 * into its new height. A caller takes the chisel centre into a chunk's space with localCentre(),
 * gets a vertex's share of the step from weight(), and passes that share to heightFor() or
 * height(). The effect is chosen once through withEffect(), so the formula itself is picked at
 * compile time. Heights come back as unrounded doubles.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <type_traits>

#include <glm/glm.hpp>

#include "editor/sculpt/RampHeights.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/ChunkQueries.h"

namespace ridgemere {

// What every vertex of a step needs.
struct Sculptor::Step {
    enum class Effect { Rise, Lower, Ramp, Smoothen, Flatten, Other };

    Effect effect = Effect::Other;
    // Not owned; must be set before localCentre() is called and outlive its use.
    const ChunkTransforms* transforms = nullptr;
    glm::dvec3 centre{0.0};
    double radius = 0.0;
    double hardness = 0.0;
    bool softEdge = false;
    bool zAxis = true;
    bool xAxis = false;
    bool yAxis = false;
    bool sideways = false;
    double direction = 1.0;  // along the normal: −1 to lower
    double reach = 0.0;
    double pull = 0.0;
    glm::dvec3 normal{0.0};         // the selection's average, unit length
    glm::dvec3 worldCentroid{0.0};  // ramp only
    double median = 0.0;            // flatten only

    // The match is exact and case-sensitive: "Rise" gives Other, for which heightFor() returns the
    // old height.
    static Effect parse(const std::string& name) {
        if (name == "rise") {
            return Effect::Rise;
        }
        if (name == "lower") {
            return Effect::Lower;
        }
        if (name == "ramp") {
            return Effect::Ramp;
        }
        if (name == "smoothen") {
            return Effect::Smoothen;
        }
        if (name == "flatten") {
            return Effect::Flatten;
        }
        return Effect::Other;
    }

    // Moving the centre once per chunk spares transforming each vertex to world space. The fourth
    // component of 1 makes the chunk's translation count.
    glm::dvec3 localCentre(std::size_t chunk) const {
        return glm::dvec3(transforms->entry(chunk).inverse * glm::dvec4(centre, 1.0));
    }
    // Both points must be in the same chunk's space. The distance is compared with the radius as
    // it stands, so the chunk transform has to keep lengths.
    double weight(const glm::dvec3& local, const glm::dvec3& p) const {
        return softEdge ? softEdgeWeight(std::sqrt(distanceSquared(local, p)), radius, hardness)
                        : 1.0;
    }
    // The new height of a vertex stored at p, for every effect but smoothen.
    template <Effect E>
    double heightFor(const glm::dvec3& p, double w, double planeOffset) const {
        const glm::dvec3& n = normal;
        if constexpr (E == Effect::Rise) {
            // The sign of rise and lower is fixed in these branches; direction is not read here.
            // With n.z = 0.8, reach 2 and w 0.5, the vertex rises by 0.8.
            return p.z + n.z * reach * w;
        } else if constexpr (E == Effect::Lower) {
            return p.z - n.z * reach * w;
        } else if constexpr (E == Effect::Ramp) {
            return rampHeight(n, 0.5 * reach * w, planeOffset, p);
        } else if constexpr (E == Effect::Flatten) {
            // From height 10 with median 14, pull 0.5 and w 1, the vertex goes to 12; pull × w of
            // 1 would land it on the median.
            return p.z + pull * w * (median - p.z);
        } else {
            return p.z;
        }
    }
    // Calls run(std::integral_constant<Effect, effect>()): loops over many vertices then know
    // the effect when compiled, with no branch on it per vertex.
    template <typename Run>
    void withEffect(Run&& run) const {
        switch (effect) {
            case Effect::Rise:
                return run(std::integral_constant<Effect, Effect::Rise>());
            case Effect::Lower:
                return run(std::integral_constant<Effect, Effect::Lower>());
            case Effect::Ramp:
                return run(std::integral_constant<Effect, Effect::Ramp>());
            case Effect::Flatten:
                return run(std::integral_constant<Effect, Effect::Flatten>());
            // Smoothen shares the unchanged height because its result depends on neighbouring
            // vertices, which heightFor() does not receive.
            case Effect::Smoothen:
            case Effect::Other:
                return run(std::integral_constant<Effect, Effect::Other>());
        }
    }
    // Chooses the effect anew on each call, so it suits single vertices; long loops belong inside
    // withEffect().
    double height(const glm::dvec3& p, double w, double planeOffset) const {
        double h = p.z;
        withEffect([&](auto e) { h = heightFor<decltype(e)::value>(p, w, planeOffset); });
        return h;
    }
};

}  // namespace ridgemere
