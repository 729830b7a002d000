#pragma once

#include "editor/io/heightmap/HeightGrid.h"

class QIODevice;

namespace ridgemere {

// Writes the heights as a scanline OpenEXR image with one 32-bit float channel "Y", exactly:
// zip-compressed when at least half the ground repeats its neighbour's height, otherwise
// uncompressed. Throws HeightmapError when the device fails.
void writeExrHeightmap(QIODevice& device, const HeightGrid& grid);

// Reads heights in metres from an OpenEXR image (half, float or unsigned int samples). The
// height is channel "Y" when there is one, else the Rec. 709 luminance of "R", "G" and "B",
// else the one channel besides alpha. Throws HeightmapError for data that is not OpenEXR, a
// truncated or damaged file, a side over kMaxHeightmapSide (refused by the header check,
// before any allocation of that size), subsampled or deep data, more than one channel of
// unknown meaning, and NaN or infinite heights.
HeightGrid readExrHeightmap(QIODevice& device);

}  // namespace ridgemere
