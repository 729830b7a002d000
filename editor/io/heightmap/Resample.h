#pragma once

#include "editor/io/heightmap/HeightGrid.h"

namespace ridgemere {

// Bilinear resampling onto columns × rows samples, corners onto corners: target column i reads
// the source at x = i × (sourceColumns − 1) / (columns − 1), likewise for rows, so each side
// is stretched on its own. A grid of the same size comes back as it is, without a copy. Throws
// std::invalid_argument for an empty source or target.
HeightGrid resampleBilinear(HeightGrid source, int columns, int rows);

}  // namespace ridgemere
