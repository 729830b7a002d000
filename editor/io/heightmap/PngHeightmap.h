#pragma once

#include "editor/io/heightmap/HeightCodes.h"

class QIODevice;

namespace ridgemere {

// Raises Qt's image allocation limit (never lowers it) to what the largest heightmap needs;
// PNG heightmaps are held to it too. The limit is shared by every image reader: call on the
// UI thread before reading.
void allowHeightmapImageAllocations();

// Writes a 16-bit greyscale PNG of the codes with the range as the kHeightRangeKey text.
// Throws HeightmapError when the device refuses the image.
void writePngHeightmap(QIODevice& device, const EncodedHeights& heights);

// Reads a PNG heightmap: greyscale, or colour and palettes (their luminance with Rec. 709
// weights), interlaced or not; alpha and transparency are ignored. Depths below 16 bits are
// stretched onto the 16-bit scale by repeating their bits (8-bit v counts as v × 257). The
// range is the file's kHeightRangeKey text when it has one, otherwise `withoutRange`. Throws
// HeightmapError, having allocated nothing beyond what the checked header asks for, for data
// that is not a PNG, a truncated or damaged file, a side over kMaxHeightmapSide, a range
// text that cannot be read, or an image larger than the allocation limit.
HeightGrid readPngHeightmap(QIODevice& device, const HeightRange& withoutRange);

}  // namespace ridgemere
