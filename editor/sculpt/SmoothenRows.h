#pragma once

#include <cstddef>

#include "editor/sculpt/Round3.h"

namespace ridgemere {

// A smoothened height: z moved toward the mean of its neighbours' heights (their sum over
// count) by pullWeight, rounded to thousandths.
inline float smoothenedHeight(double z, double neighbourSum, int count, double pullWeight) {
    return static_cast<float>(round3(z + pullWeight * (neighbourSum / count - z)));
}

// smoothenedHeight() for the vertices first … end − 1 of a grid row, each from its eight
// neighbours. above, row and below hold the heights of the three rows, columns first − 1 …
// end; the neighbours are summed from the upper left, row by row, as everywhere else.
// pullWeights gives each vertex's pull × weight (indexed like the rows), or is null for pull
// alone. Two vertices at a time where the processor allows; the same values either way.
void smoothenRowHeights(const double* above, const double* row, const double* below,
                        std::size_t first, std::size_t end, double pull, const double* pullWeights,
                        float* out);

}  // namespace ridgemere
