#include "editor/state/Stores.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "editor/base/JsonText.h"
#include "editor/base/Log.h"
#include "editor/base/Numeric.h"
#include "editor/state/StoredRecord.h"
#include "editor/state/Texts.h"

namespace ridgemere {
namespace {

using stored::Field;
using stored::hydrate;
using stored::recordTextOf;
using stored::writeRecordText;

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool usableLanguage(std::string_view value) {
    return hasTextTable(value);
}
bool usableChiselEffect(std::string_view value) {
    return oneOf(selectableChiselEffects, value);
}
bool usableMaterialType(std::string_view value) {
    return oneOf(materialTypes, value);
}
bool usableMatcapImage(std::string_view value) {
    return oneOf(matcapImagePaths, value);
}

const Field<SettingsState> settingsFields[] = {
    {"language", &SettingsState::language, nullptr, usableLanguage},
    {"renderScale", &SettingsState::renderScale, &renderScaleRange},
    {"toneMappingExposure", &SettingsState::toneMappingExposure, &toneMappingExposureRange},
    {"skybox", &SettingsState::skybox},
    {"sunIntensity", &SettingsState::sunIntensity, &sunIntensityRange},
    {"sunHeight", &SettingsState::sunHeight, &sunHeightRange},
    {"ctrlToApply", &SettingsState::ctrlToApply},
    {"flatShading", &SettingsState::flatShading},
    {"wireframe", &SettingsState::wireframe},
    {"geometrySize", &SettingsState::geometrySize},
    {"geometryGridSize", &SettingsState::geometryGridSize},
};

const Field<SculptingState> sculptingFields[] = {
    {"chiselEffect", &SculptingState::chiselEffect, nullptr, usableChiselEffect},
    {"chiselSize", &SculptingState::chiselSize},  // its range depends on the terrain size
    {"chiselHardness", &SculptingState::chiselHardness, &chiselHardnessRange},
    {"chiselStrength", &SculptingState::chiselStrength, &chiselStrengthRange},
    {"xAxis", &SculptingState::xAxis},
    {"yAxis", &SculptingState::yAxis},
    {"zAxis", &SculptingState::zAxis},
};

const Field<BrushState> brushFields[] = {
    {"softEdge", &BrushState::softEdge},
};

const Field<SceneState> sceneFields[] = {
    {"materialType", &SceneState::materialType, nullptr, usableMaterialType},
    {"geometryMaterialImage", &SceneState::geometryMaterialImage, nullptr, usableMatcapImage},
};

// Size and grid size fall back together, so that a stored pair never asks for a terrain that
// cannot be built.
void checkTerrain(SettingsState& state) {
    const auto listed = [](const auto& list, double value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    if (listed(terrainSizes, state.geometrySize) && listed(gridSizes, state.geometryGridSize) &&
        isAllowedTerrain(state.geometrySize, state.geometryGridSize)) {
        return;
    }
    const SettingsState defaults;
    logWarning(
        "Stored \"settings\" fields \"geometrySize\" and \"geometryGridSize\" have the "
        "values " +
        formatNumber(state.geometrySize) + " and " + formatNumber(state.geometryGridSize) +
        ", a terrain the editor does not offer; using " + formatNumber(defaults.geometrySize) +
        " and " + formatNumber(defaults.geometryGridSize) + " instead");
    state.geometrySize = defaults.geometrySize;
    state.geometryGridSize = defaults.geometryGridSize;
}

}  // namespace

double chiselSizeMaximum(double terrainSize) {
    return roundHalfUp(std::min(terrainSize / 2, 2560.0));
}

double chiselSizeFitting(double chiselSize, double terrainSize) {
    return std::clamp(chiselSize, 1.0, std::max(1.0, chiselSizeMaximum(terrainSize)));
}

bool isAllowedTerrain(double size, double gridSize) {
    return gridSize > 0 && size / gridSize <= maxGridCells;
}

std::string recordText(const SettingsState& state) {
    return recordTextOf<SettingsState>(state, settingsFields);
}
std::string recordText(const SculptingState& state) {
    return recordTextOf<SculptingState>(state, sculptingFields);
}
std::string recordText(const SceneState& state) {
    return recordTextOf<SceneState>(state, sceneFields);
}
std::string recordText(const BrushState& state) {
    return recordTextOf<BrushState>(state, brushFields);
}

// ---- SettingsStore ----

SettingsStore::SettingsStore(KeyValueStorage* storage) : storage_(storage) {
    if (auto state = hydrate<SettingsState>(storage_, persistName, settingsFields)) {
        checkTerrain(*state);
        replaceState(std::move(*state));
        persist(this->state());
    }
}

void SettingsStore::persist(const SettingsState& state) {
    writeRecordText(storage_, persistName, [&] { return recordText(state); });
}

void SettingsStore::setLanguage(std::string value) {
    set([&](SettingsState& s) { s.language = std::move(value); });
}
void SettingsStore::setRenderScale(double value) {
    set([&](SettingsState& s) { s.renderScale = value; });
}
void SettingsStore::setToneMappingExposure(double value) {
    set([&](SettingsState& s) { s.toneMappingExposure = value; });
}
void SettingsStore::setSkybox(bool value) {
    set([&](SettingsState& s) { s.skybox = value; });
}
void SettingsStore::setSunIntensity(double value) {
    set([&](SettingsState& s) { s.sunIntensity = value; });
}
void SettingsStore::setSunHeight(double value) {
    set([&](SettingsState& s) { s.sunHeight = value; });
}
void SettingsStore::setCtrlToApply(bool value) {
    set([&](SettingsState& s) { s.ctrlToApply = value; });
}
void SettingsStore::setFlatShading(bool value) {
    set([&](SettingsState& s) { s.flatShading = value; });
}
void SettingsStore::setWireframe(bool value) {
    set([&](SettingsState& s) { s.wireframe = value; });
}
void SettingsStore::setGeometrySize(double value) {
    set([&](SettingsState& s) { s.geometrySize = value; });
}
void SettingsStore::setGeometryGridSize(double value) {
    set([&](SettingsState& s) { s.geometryGridSize = value; });
}

// ---- SculptingStore ----

SculptingStore::SculptingStore(KeyValueStorage* storage, double terrainSize) : storage_(storage) {
    const NumberRange chiselSizes{1, chiselSizeMaximum(terrainSize)};
    auto fields = std::to_array(sculptingFields);
    for (auto& field : fields) {
        if (field.name == "chiselSize") {
            field.range = &chiselSizes;
        }
    }
    if (auto state = hydrate<SculptingState>(storage_, persistName, std::span(fields))) {
        replaceState(std::move(*state));
        persist(this->state());
    }
}

void SculptingStore::persist(const SculptingState& state) {
    writeRecordText(storage_, persistName, [&] { return recordText(state); });
}

void SculptingStore::setChiselEffect(std::string value) {
    set([&](SculptingState& s) { s.chiselEffect = std::move(value); });
}
void SculptingStore::setChiselSize(double value) {
    set([&](SculptingState& s) { s.chiselSize = value; });
}
void SculptingStore::fitChiselToTerrain(double terrainSize) {
    const double fitted = chiselSizeFitting(state().chiselSize, terrainSize);
    if (fitted != state().chiselSize) {
        setChiselSize(fitted);
    }
}
void SculptingStore::setChiselHardness(double value) {
    set([&](SculptingState& s) { s.chiselHardness = value; });
}
void SculptingStore::setChiselStrength(double value) {
    set([&](SculptingState& s) { s.chiselStrength = value; });
}
void SculptingStore::setXAxis(bool value) {
    set([&](SculptingState& s) { s.xAxis = value; });
}
void SculptingStore::setYAxis(bool value) {
    set([&](SculptingState& s) { s.yAxis = value; });
}
void SculptingStore::setZAxis(bool value) {
    set([&](SculptingState& s) { s.zAxis = value; });
}

// ---- SceneStore ----

SceneStore::SceneStore(KeyValueStorage* storage) : storage_(storage) {
    if (auto state = hydrate<SceneState>(storage_, persistName, sceneFields)) {
        replaceState(std::move(*state));
        persist(this->state());
    }
}

void SceneStore::persist(const SceneState& state) {
    writeRecordText(storage_, persistName, [&] { return recordText(state); });
}

void SceneStore::setMaterialType(std::string value) {
    set([&](SceneState& s) { s.materialType = std::move(value); });
}
void SceneStore::setGeometryMaterialImage(std::string value) {
    set([&](SceneState& s) { s.geometryMaterialImage = std::move(value); });
}

// ---- BrushStore ----

BrushStore::BrushStore(KeyValueStorage* storage) : storage_(storage) {
    if (auto state = hydrate<BrushState>(storage_, persistName, brushFields)) {
        replaceState(std::move(*state));
        persist(this->state());
    }
}

void BrushStore::persist(const BrushState& state) {
    writeRecordText(storage_, persistName, [&] { return recordText(state); });
}

void BrushStore::setSoftEdge(bool value) {
    set([&](BrushState& s) { s.softEdge = value; });
}

// ---- Transient stores ----

void PanelStore::setProperty(std::string value) {
    set([&](PanelState& s) { s.property = std::move(value); });
}

}  // namespace ridgemere
