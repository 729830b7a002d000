/*
 * Maps the editor's persisted state records to JSON and back through tables that pair each stored
 * name with a struct member and, where needed, a range or a check. The same tables serve both
 * directions: recordText() writes a record with them, and each store hands its table to
 * PersistedStore, which reads the stored record on construction. Two rules depend on more than one
 * value and sit outside the tables: checkTerrain() judges size and grid as a pair, and
 * sculptingReadFields() derives the chisel range from the terrain width.
 */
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
using stored::named;
using stored::recordTextOf;

// The stored names of the enumerations; nothing else turns them into text.
constexpr stored::NameTable<ChiselEffect, 5> chiselEffectNames{{
    {ChiselEffect::Rise, "rise"},
    {ChiselEffect::Lower, "lower"},
    {ChiselEffect::Ramp, "ramp"},
    {ChiselEffect::Smoothen, "smoothen"},
    {ChiselEffect::Flatten, "flatten"},
}};
constexpr stored::NameTable<MaterialType, 2> materialTypeNames{{
    {MaterialType::Environment, "environment"},
    {MaterialType::Matcap, "matcap"},
}};
// Compares only the counts, so an effect added to chiselEffects without a stored name stops the
// build instead of failing when a record is written.
static_assert(chiselEffectNames.size() == chiselEffects.size());

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The match is exact: "fi" passes, "FI" does not.
bool usableLanguage(std::string_view value) {
    return hasTextTable(value);
}
bool usableMatcapImage(std::string_view value) {
    return oneOf(matcapImagePaths, value);
}

// Rows stand in record order. A new member of SettingsState needs a row here to be stored. The two
// geometry rows carry no range because checkTerrain() judges them together.
const Field<SettingsState> settingsFields[] = {
    {"language", &SettingsState::language, std::nullopt, usableLanguage},
    {"renderScale", &SettingsState::renderScale, renderScaleRange},
    {"toneMappingExposure", &SettingsState::toneMappingExposure, toneMappingExposureRange},
    {"skybox", &SettingsState::skybox},
    {"sunIntensity", &SettingsState::sunIntensity, sunIntensityRange},
    {"sunHeight", &SettingsState::sunHeight, sunHeightRange},
    {"ctrlToApply", &SettingsState::ctrlToApply},
    {"flatShading", &SettingsState::flatShading},
    {"wireframe", &SettingsState::wireframe},
    {"geometrySize", &SettingsState::geometrySize},
    {"geometryGridSize", &SettingsState::geometryGridSize},
};

// sculptingReadFields() finds the size row by the text "chiselSize", so renaming it here alone
// would leave a stored size without its range.
const Field<SculptingState> sculptingFields[] = {
    {"chiselEffect", named<&SculptingState::chiselEffect, chiselEffectNames>()},
    {"chiselSize", &SculptingState::chiselSize},  // its range depends on the terrain size
    {"chiselHardness", &SculptingState::chiselHardness, chiselHardnessRange},
    {"chiselStrength", &SculptingState::chiselStrength, chiselStrengthRange},
    {"xAxis", &SculptingState::xAxis},
    {"yAxis", &SculptingState::yAxis},
    {"zAxis", &SculptingState::zAxis},
};

const Field<BrushState> brushFields[] = {
    {"softEdge", &BrushState::softEdge},
};

// Both fields accept only a closed set of values: a name from the table above or one of the listed
// image paths.
const Field<SceneState> sceneFields[] = {
    {"materialType", named<&SceneState::materialType, materialTypeNames>()},
    {"geometryMaterialImage", &SceneState::geometryMaterialImage, std::nullopt, usableMatcapImage},
};

// Size and grid size fall back together, so that a stored pair never asks for a terrain that
// cannot be built.
void checkTerrain(SettingsState& state) {
    const auto listed = [](const auto& list, double value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    // Both values can be listed and still fail as a pair: 20480 with grid 2 gives 10240 cells,
    // over the 5120 allowed, so the record falls back to 512 and 4.
    if (listed(terrainSizes, state.geometrySize) && listed(gridSizes, state.geometryGridSize) &&
        isAllowedTerrain(state.geometrySize, state.geometryGridSize)) {
        return;
    }
    const SettingsState defaults;
    // Logged before the assignments below, while the state still holds the rejected values.
    logWarning(
        "Stored \"settings\" fields \"geometrySize\" and \"geometryGridSize\" have the "
        "values " +
        formatNumber(state.geometrySize) + " and " + formatNumber(state.geometryGridSize) +
        ", a terrain the editor does not offer; using " + formatNumber(defaults.geometrySize) +
        " and " + formatNumber(defaults.geometryGridSize) + " instead");
    state.geometrySize = defaults.geometrySize;
    state.geometryGridSize = defaults.geometryGridSize;
}

// The sculpting fields as a record is read at a terrain `terrainSize` wide: the chisel size
// within what the slider offers there.
std::array<Field<SculptingState>, std::size(sculptingFields)> sculptingReadFields(
    double terrainSize) {
    // A copy, so the range set below never reaches the shared table that recordText() writes with.
    auto fields = std::to_array(sculptingFields);
    for (auto& field : fields) {
        if (field.name == "chiselSize") {
            field.range = NumberRange{1, chiselSizeMaximum(terrainSize)};
        }
    }
    return fields;
}

}  // namespace

// A width of 512 gives 256; from 5120 upwards the result stays at 2560.
double chiselSizeMaximum(double terrainSize) {
    return roundHalfUp(std::min(terrainSize / 2, 2560.0));
}

double chiselSizeFitting(double chiselSize, double terrainSize) {
    // std::clamp needs its lower bound not to exceed the upper one, and a very narrow terrain can
    // round down to a maximum of 0; the inner max keeps the bounds in order. A size of 300 on a
    // 512 terrain becomes 256.
    return std::clamp(chiselSize, 1.0, std::max(1.0, chiselSizeMaximum(terrainSize)));
}

bool isAllowedTerrain(double size, double gridSize) {
    // The sign test comes first, so a zero or negative grid is refused before the division. The
    // limit itself is allowed: 20480 / 4 is exactly 5120.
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

// ---- Persisted stores ----

SettingsStore::SettingsStore(KeyValueStorage* storage)
    : PersistedStore(persistName, settingsFields, storage, {.correct = checkTerrain}) {}

// The read fields are a temporary that lives until the base has read the record.
SculptingStore::SculptingStore(KeyValueStorage* storage, double terrainSize)
    : PersistedStore(persistName, sculptingFields, storage,
                     {.fields = sculptingReadFields(terrainSize)}) {}

void SculptingStore::fitChiselToTerrain(double terrainSize) {
    const double fitted = chiselSizeFitting(state().chiselSize, terrainSize);
    // Each set writes the whole record, so an unchanged size skips the call.
    if (fitted != state().chiselSize) {
        set(&SculptingState::chiselSize, fitted);
    }
}

// No correction step is passed, since each scene field can be judged alone.
SceneStore::SceneStore(KeyValueStorage* storage)
    : PersistedStore(persistName, sceneFields, storage) {}

BrushStore::BrushStore(KeyValueStorage* storage)
    : PersistedStore(persistName, brushFields, storage) {}

}  // namespace ridgemere
