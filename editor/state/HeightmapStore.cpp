#include "editor/state/HeightmapStore.h"

#include <algorithm>
#include <cmath>

namespace ridgemere {

void HeightmapStore::setHeightmapHeight(double value) {
    if (std::isnan(value)) {
        return;
    }
    const double whole = std::clamp(std::round(value), kMinHeightmapHeight, kMaxHeightmapHeight);
    set([&](HeightmapState& s) { s.heightmapHeight = whole; });
}

void HeightmapStore::setExportedRange(double low, double high) {
    set([&](HeightmapState& s) {
        s.hasExportedRange = true;
        s.exportedLow = low;
        s.exportedHigh = high;
    });
}

}  // namespace ridgemere
