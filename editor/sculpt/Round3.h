#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace ridgemere {

// floor() without a call into the maths library, for the sculpt step's inner loops: exact, as
// a double below 2^52 in magnitude converts to a 64-bit integer exactly, and one from 2^52 on
// (or not a number, or infinite) is its own floor.
inline double floorInline(double v) {
    if (!(std::abs(v) < 4503599627370496.0)) {
        return v;
    }
    const double whole = static_cast<double>(static_cast<long long>(v));
    return whole > v ? whole - 1.0 : std::copysign(whole, v);  // −0 stays −0
}

// Rounds to the nearest thousandth, halves toward +∞, in double: floor(v × 1000 + 0.5) / 1000.
// 1.2345 → 1.235, −12.3455 → −12.345, −0.0005 → 0 (never −0). Callers keep what they round in
// double: a coordinate first narrowed to 32 bits may sit on the other side of a half.
inline double round3(double v) {
    if (!std::isfinite(v)) {
        return v;
    }
    return floorInline(v * 1000.0 + 0.5) / 1000.0 + 0.0;  // + 0.0 turns −0 into 0
}

#if defined(__SSE2__) || defined(_M_X64)
// round3() of both lanes, narrowed to float in the low two lanes of rounded, or false when
// either lies where the 32-bit conversion cannot floor it (beyond ±2^31 thousandths, or not
// finite). Flooring by truncation needs no sign fix-up: round3() turns −0 into 0 anyway.
inline bool round3Lanes(__m128d v, __m128& rounded) {
    const __m128d scaled = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(1000.0)), _mm_set1_pd(0.5));
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), scaled);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483647.0))) != 3) {
        return false;
    }
    const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(scaled));
    const __m128d above = _mm_and_pd(_mm_cmpgt_pd(whole, scaled), _mm_set1_pd(1.0));
    const __m128d floor = _mm_sub_pd(whole, above);
    rounded = _mm_cvtpd_ps(_mm_add_pd(_mm_div_pd(floor, _mm_set1_pd(1000.0)), _mm_setzero_pd()));
    return true;
}
#endif

#if defined(__SSE2__) || defined(_M_X64)
// round3() of both lanes of v, narrowed to float: at once where the lanes allow.
inline void round3Pair(__m128d v, float& roundedLow, float& roundedHigh) {
    __m128 rounded;
    if (round3Lanes(v, rounded)) {
        roundedLow = _mm_cvtss_f32(rounded);
        roundedHigh = _mm_cvtss_f32(_mm_shuffle_ps(rounded, rounded, 1));
        return;
    }
    roundedLow = static_cast<float>(round3(_mm_cvtsd_f64(v)));
    roundedHigh = static_cast<float>(round3(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v))));
}
#endif

// round3() of two values, narrowed to float: both at once where the processor allows.
inline void round3Pair(double a, double b, float& roundedA, float& roundedB) {
#if defined(__SSE2__) || defined(_M_X64)
    round3Pair(_mm_set_pd(b, a), roundedA, roundedB);
#else
    roundedA = static_cast<float>(round3(a));
    roundedB = static_cast<float>(round3(b));
#endif
}

}  // namespace ridgemere
