#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include <glm/glm.hpp>

#include "editor/sculpt/RampHeights.h"
#include "editor/sculpt/Sculptor.h"
#include "editor/terrain/ChunkQueries.h"

namespace ridgemere {

// What every vertex of a step needs.
struct Sculptor::Step {
    ChiselEffect effect = ChiselEffect::Rise;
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

    glm::dvec3 localCentre(std::size_t chunk) const {
        return glm::dvec3(transforms->entry(chunk).inverse * glm::dvec4(centre, 1.0));
    }
    double weight(const glm::dvec3& local, const glm::dvec3& p) const {
        return softEdge ? softEdgeWeight(std::sqrt(distanceSquared(local, p)), radius, hardness)
                        : 1.0;
    }
    // The new height of a vertex stored at p, for every effect but smoothen (which keeps it).
    template <ChiselEffect E>
    double heightFor(const glm::dvec3& p, double w, double planeOffset) const {
        const glm::dvec3& n = normal;
        if constexpr (E == ChiselEffect::Rise) {
            return p.z + n.z * reach * w;
        } else if constexpr (E == ChiselEffect::Lower) {
            return p.z - n.z * reach * w;
        } else if constexpr (E == ChiselEffect::Ramp) {
            return rampHeight(n, 0.5 * reach * w, planeOffset, p);
        } else if constexpr (E == ChiselEffect::Flatten) {
            return p.z + pull * w * (median - p.z);
        } else {
            return p.z;
        }
    }
    // Calls run(std::integral_constant<ChiselEffect, effect>()): loops over many vertices then know
    // the effect when compiled, with no branch on it per vertex.
    template <typename Run>
    void withEffect(Run&& run) const {
        switch (effect) {
            case ChiselEffect::Rise:
                return run(std::integral_constant<ChiselEffect, ChiselEffect::Rise>());
            case ChiselEffect::Lower:
                return run(std::integral_constant<ChiselEffect, ChiselEffect::Lower>());
            case ChiselEffect::Ramp:
                return run(std::integral_constant<ChiselEffect, ChiselEffect::Ramp>());
            case ChiselEffect::Flatten:
                return run(std::integral_constant<ChiselEffect, ChiselEffect::Flatten>());
            case ChiselEffect::Smoothen:
                return run(std::integral_constant<ChiselEffect, ChiselEffect::Smoothen>());
        }
    }
    double height(const glm::dvec3& p, double w, double planeOffset) const {
        double h = p.z;
        withEffect([&](auto e) { h = heightFor<decltype(e)::value>(p, w, planeOffset); });
        return h;
    }
};

}  // namespace ridgemere
