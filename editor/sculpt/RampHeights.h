#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

#include "editor/sculpt/Round3.h"

namespace ridgemere {

// Ramp's new height of a vertex stored at p: moved along the plane's unit normal n toward the
// plane dot(n, x) = planeOffset, by scale (half the step's reach times the vertex's weight).
inline double rampHeight(const glm::dvec3& n, double scale, double planeOffset,
                         const glm::dvec3& p) {
    return p.z - n.z * (scale * (glm::dot(n, p) - planeOffset));
}

#if defined(__SSE2__) || defined(_M_X64)
// rampHeight() of the vertices at a and b (x, y, z each) with their scales, lane by lane the
// same operations: glm::dot sums the products from x on, (x + y) + z.
inline __m128d rampHeightPair(const glm::dvec3& n, __m128d scale, double planeOffset,
                              const float* a, const float* b) {
    const __m128d nz = _mm_set1_pd(n.z);
    const __m128d z = _mm_set_pd(b[2], a[2]);
    const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(n.x), _mm_set_pd(b[0], a[0])),
                                              _mm_mul_pd(_mm_set1_pd(n.y), _mm_set_pd(b[1], a[1]))),
                                   _mm_mul_pd(nz, z));
    return _mm_sub_pd(z,
                      _mm_mul_pd(nz, _mm_mul_pd(scale, _mm_sub_pd(dot, _mm_set1_pd(planeOffset)))));
}
#endif

// rampHeight() of the vertices first … end − 1 of xyz (x, y, z each), rounded to thousandths
// into their z; scaleOf(p) gives the scale of the vertex at p. Two vertices at a time where the
// processor allows; the same values either way.
template <typename ScaleOf>
void writeRampHeights(float* xyz, std::uint32_t first, std::uint32_t end, const glm::dvec3& n,
                      double planeOffset, ScaleOf&& scaleOf) {
    std::uint32_t v = first;
#if defined(__SSE2__) || defined(_M_X64)
    for (; v + 2 <= end; v += 2) {
        float* a = xyz + std::size_t(v) * 3;
        float* b = a + 3;
        round3Pair(rampHeightPair(n, _mm_set_pd(scaleOf(b), scaleOf(a)), planeOffset, a, b), a[2],
                   b[2]);
    }
#endif
    for (; v < end; ++v) {
        float* p = xyz + std::size_t(v) * 3;
        p[2] = static_cast<float>(
            round3(rampHeight(n, scaleOf(p), planeOffset, glm::dvec3(p[0], p[1], p[2]))));
    }
}

}  // namespace ridgemere
