#pragma once

#include "editor/io/heightmap/HeightCodes.h"

class QIODevice;

namespace ridgemere {

// RAW heightmaps have no header: n × n unsigned 16-bit samples, little-endian, row by row
// from the first row, each row from its first column.

// Throws HeightmapError when the device takes fewer bytes than it is given.
void writeRawHeightmap(QIODevice& device, const HeightCodes& codes);

// Throws HeightmapError, before allocating anything, unless the device holds exactly 2 × n × n
// bytes with 1 ≤ n ≤ kMaxHeightmapSide, and when fewer bytes arrive than it said it holds.
HeightCodes readRawHeightmap(QIODevice& device);

}  // namespace ridgemere
