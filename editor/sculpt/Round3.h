#pragma once

namespace ridgemere {

// Rounds to the nearest thousandth, halves toward +∞, in double: floor(v × 1000 + 0.5) / 1000.
// 1.2345 → 1.235, −12.3455 → −12.345, −0.0005 → 0 (never −0). Callers keep what they round in
// double: a coordinate first narrowed to 32 bits may sit on the other side of a half.
double round3(double v);

}  // namespace ridgemere
