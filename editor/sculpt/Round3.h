#pragma once

#include <cmath>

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

}  // namespace ridgemere
