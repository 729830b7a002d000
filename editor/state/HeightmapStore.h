#pragma once

#include "editor/state/Store.h"

namespace ridgemere {

// Heights that a heightmap without a range of its own spans, in whole metres.
inline constexpr double kDefaultHeightmapHeight = 256;
inline constexpr double kMinHeightmapHeight = 1;
inline constexpr double kMaxHeightmapHeight = 5120;

struct HeightmapState {
    // What the top 16-bit (or 8-bit) value of an imported heightmap without a range stands for.
    double heightmapHeight = kDefaultHeightmapHeight;
    // The heights 0 and 65535 stood for in the last 16-bit export of this run.
    bool hasExportedRange = false;
    double exportedLow = 0;
    double exportedHigh = 0;
};

// The Heightmap section's values: transient, defaults at every start.
class HeightmapStore : public Store<HeightmapState> {
  public:
    // Rounds to whole metres and keeps within kMinHeightmapHeight … kMaxHeightmapHeight; a value
    // that is not a number leaves the field as it was.
    void setHeightmapHeight(double value);
    void setExportedRange(double low, double high);
};

}  // namespace ridgemere
