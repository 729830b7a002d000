/*
 * Stateless rules the panels call to decide which terrain and grid sizes to offer, how many chunks
 * to report, which chisel effect comes next, and how a sun height becomes a percentage and back.
 */
#include "editor/ui/PanelRules.h"
#include "editor/base/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "editor/document/EditorStores.h"
#include "editor/terrain/TerrainLayout.h"
#include "editor/ui/widgets/SliderSteps.h"

namespace ridgemere {

std::vector<double> offeredTerrainSizes(double gridSize) {
    std::vector<double> sizes;
    for (double size : terrainSizes) {
        if (isAllowedTerrain(size, gridSize)) {
            sizes.push_back(size);
        }
    }
    return sizes;
}

std::vector<double> offeredGridSizes(double terrainSize) {
    std::vector<double> grids;
    for (double grid : gridSizes) {
        if (isAllowedTerrain(terrainSize, grid)) {
            grids.push_back(grid);
        }
    }
    return grids;
}

std::uint64_t terrainChunkCount(double terrainSize, double gridSize) {
    try {
        return chunkCount(terrainSize, gridSize);
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

std::string nextChiselEffect(std::string_view current) {
    const auto& cycle = selectableChiselEffects;
    const auto at = std::find(cycle.begin(), cycle.end(), current);
    // An unknown effect counts as position -1, so adding one lands on the first entry; the modulo
    // brings the last entry back there too.
    const std::ptrdiff_t position = at == cycle.end() ? -1 : at - cycle.begin();
    return std::string(cycle[std::size_t(position + 1) % cycle.size()]);
}

double sunHeightPercent(double sunHeight) {
    // A height of 100 is 26.04 percent and gives 26; sunHeightFromFraction(0.26) then gets 99.84
    // and returns 100.
    return roundHalfUp(sunHeight / 384 * 100);
}

double sunHeightFromFraction(double fraction) {
    return roundHalfUp(fraction * 384);
}

}  // namespace ridgemere
