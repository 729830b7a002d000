/*
 * Holds the import height, which is stored, beside the range of the last export, which is not. The
 * setters go through set(), which calls persist() whatever changed, so writtenHeight_ tracks the
 * last height loaded or passed on for writing and tells persist() when to skip.
 */
#include "editor/state/HeightmapStore.h"

#include <algorithm>
#include <cmath>

#include "editor/state/StoredRecord.h"

namespace ridgemere {
namespace {

constexpr NumberRange heightRange{kMinHeightmapHeight, kMaxHeightmapHeight};

const stored::Field<HeightmapState> heightmapFields[] = {
    {"heightmapHeight", &HeightmapState::heightmapHeight, heightRange},
};

// Rounds half away from zero, then clamps: 0.4 becomes 0 and then 1, 5120.6 ends at 5120. NaN
// would pass through both steps.
double wholeMetres(double value) {
    return std::clamp(std::round(value), kMinHeightmapHeight, kMaxHeightmapHeight);
}

}  // namespace

std::string recordText(const HeightmapState& state) {
    return stored::recordTextOf<HeightmapState>(state, heightmapFields);
}

HeightmapStore::HeightmapStore(KeyValueStorage* storage) : storage_(storage) {
    if (auto state = stored::hydrate<HeightmapState>(storage_, persistName, heightmapFields)) {
        // The field table only enforces the range, so a stored 256.5 arrives as it is and becomes
        // 257 here.
        state->heightmapHeight = wholeMetres(state->heightmapHeight);
        writtenHeight_ = state->heightmapHeight;
        replaceState(std::move(*state));
    }
}

void HeightmapStore::persist(const HeightmapState& state) {
    // The exported range is not stored: a change of it alone writes nothing.
    if (state.heightmapHeight == writtenHeight_) {
        return;
    }
    writtenHeight_ = state.heightmapHeight;
    stored::writeRecordText(storage_, persistName, [&] { return recordText(state); });
}

void HeightmapStore::setHeightmapHeight(double value) {
    // Infinities need no such check, since the clamp turns them into the nearest bound.
    if (std::isnan(value)) {
        return;
    }
    const double whole = wholeMetres(value);
    set([&](HeightmapState& s) { s.heightmapHeight = whole; });
}

void HeightmapStore::setExportedRange(double low, double high) {
    set([&](HeightmapState& s) {
        s.hasExportedRange = true;
        s.exportedLow = low;
        s.exportedHigh = high;
    });
}

void HeightmapStore::clearExportedRange() {
    set([&](HeightmapState& s) {
        s.hasExportedRange = false;
        s.exportedLow = 0;
        s.exportedHigh = 0;
    });
}

}  // namespace ridgemere
