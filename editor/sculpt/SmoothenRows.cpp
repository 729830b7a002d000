/*
 * Moves a run of grid vertices toward the mean height of their eight neighbours, reading doubles
 * and writing floats. With SSE2 the vertices go two at a time; a pair that round3Lanes() declines,
 * and whatever the pair loop leaves, goes through neighbourSum() and smoothenedHeight() instead.
 * Both paths add the neighbours in the same order, because reordering floating-point additions can
 * change the last bits.
 */
#include "editor/sculpt/SmoothenRows.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace ridgemere {

namespace {

// Leaves out row[q], the vertex itself. Column q − 1 is read, so q must be at least 1.
double neighbourSum(const double* above, const double* row, const double* below, std::size_t q) {
    double sum = 0.0;
    sum += above[q - 1];
    sum += above[q];
    sum += above[q + 1];
    sum += row[q - 1];
    sum += row[q + 1];
    sum += below[q - 1];
    sum += below[q];
    sum += below[q + 1];
    return sum;
}

}  // namespace

void smoothenRowHeights(const double* above, const double* row, const double* below,
                        std::size_t first, std::size_t end, double pull, const double* pullWeights,
                        float* out) {
    std::size_t q = first;
#if defined(__SSE2__) || defined(_M_X64)
    // The last pair starts at end − 2, so its right-hand loads reach column end and no further.
    for (; q + 2 <= end; q += 2, out += 2) {
        __m128d sum = _mm_add_pd(_mm_setzero_pd(), _mm_loadu_pd(above + q - 1));
        sum = _mm_add_pd(sum, _mm_loadu_pd(above + q));
        sum = _mm_add_pd(sum, _mm_loadu_pd(above + q + 1));
        sum = _mm_add_pd(sum, _mm_loadu_pd(row + q - 1));
        sum = _mm_add_pd(sum, _mm_loadu_pd(row + q + 1));
        sum = _mm_add_pd(sum, _mm_loadu_pd(below + q - 1));
        sum = _mm_add_pd(sum, _mm_loadu_pd(below + q));
        sum = _mm_add_pd(sum, _mm_loadu_pd(below + q + 1));
        const __m128d z = _mm_loadu_pd(row + q);
        const __m128d weight =
            pullWeights != nullptr ? _mm_loadu_pd(pullWeights + q) : _mm_set1_pd(pull);
        // A sum over eight scales by an eighth exactly, as the division does.
        const __m128d mean = _mm_mul_pd(sum, _mm_set1_pd(0.125));
        // With z = 10, a sum of 96 and a weight of 0.5, the mean is 12 and the height becomes 11.
        const __m128d moved = _mm_add_pd(z, _mm_mul_pd(weight, _mm_sub_pd(mean, z)));
        __m128 rounded;
        if (round3Lanes(moved, rounded)) {
            _mm_storel_pi(reinterpret_cast<__m64*>(out), rounded);
        } else {
            for (std::size_t k = 0; k < 2; ++k) {
                out[k] = smoothenedHeight(row[q + k], neighbourSum(above, row, below, q + k), 8,
                                          pullWeights != nullptr ? pullWeights[q + k] : pull);
            }
        }
    }
#endif
    // Takes the odd last vertex, or the full range where SSE2 is not compiled in.
    for (; q < end; ++q, ++out) {
        *out = smoothenedHeight(row[q], neighbourSum(above, row, below, q), 8,
                                pullWeights != nullptr ? pullWeights[q] : pull);
    }
}

}  // namespace ridgemere
