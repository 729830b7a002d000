#pragma once

namespace ridgemere {

// Rounds to the nearest thousandth, halves toward +∞: 1.2345 → 1.235, −12.3455 → −12.345,
// −0.0005 → 0 (never −0). Computed in double. Coordinates are stored as 32-bit floats, whose
// nearest value to a half is a little off it (the float nearest −0.0005 lies just below it),
// so a value that is a half once stored in 32 bits counts as that half: the same decimal
// input rounds the same way whether it arrives as a double or as a stored float.
double round3(double v);

}  // namespace ridgemere
