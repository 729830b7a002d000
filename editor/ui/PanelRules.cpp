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

ChiselEffect nextChiselEffect(ChiselEffect current) {
    const auto at = std::find(chiselEffects.begin(), chiselEffects.end(), current);
    return at + 1 < chiselEffects.end() ? *(at + 1) : chiselEffects.front();
}

std::string_view chiselEffectTextKey(ChiselEffect effect) {
    switch (effect) {
        case ChiselEffect::Rise:
            return "geometry.options.chiselEffect.rise";
        case ChiselEffect::Lower:
            return "geometry.options.chiselEffect.lower";
        case ChiselEffect::Ramp:
            return "geometry.options.chiselEffect.ramp";
        case ChiselEffect::Smoothen:
            return "geometry.options.chiselEffect.smoothen";
        case ChiselEffect::Flatten:
            return "geometry.options.chiselEffect.flatten";
    }
    return {};
}

std::string_view materialTypeTextKey(MaterialType type) {
    switch (type) {
        case MaterialType::Environment:
            return "geometry.options.environment";
        case MaterialType::Matcap:
            return "geometry.options.matcap";
    }
    return {};
}

double sunHeightPercent(double sunHeight) {
    return roundHalfUp(sunHeight / 384 * 100);
}

double sunHeightFromFraction(double fraction) {
    return roundHalfUp(fraction * 384);
}

}  // namespace ridgemere
