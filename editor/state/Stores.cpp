#include "editor/state/Stores.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <variant>

#include "editor/base/JsonText.h"
#include "editor/base/Log.h"
#include "editor/base/Numeric.h"
#include "editor/state/Texts.h"

namespace ridgemere {
namespace {

using Json = nlohmann::ordered_json;

// Stored texts beyond these limits are treated as not being JSON: no settings record comes
// near them, and refusing them early keeps a damaged or hostile file from exhausting memory
// or the stack.
constexpr std::size_t maxRecordBytes = 1024 * 1024;
constexpr int maxRecordDepth = 32;

constexpr const char* migrationError =
    "State loaded from storage couldn't be migrated since no migrate function was provided";

template <class State>
struct Field {
    std::string_view name;
    std::variant<std::string State::*, double State::*, bool State::*> member;
    const NumberRange* range = nullptr;          // numbers are clamped into it
    bool (*usable)(std::string_view) = nullptr;  // strings outside it fall back
};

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

// A stored value as it appears in a log line; long values are cut short.
std::string shown(const Json& value) {
    std::string text = toJsonText(value, JsonLayout::Compact);
    constexpr std::size_t limit = 80;
    if (text.size() > limit) {
        text.resize(limit);
        text += "...";
    }
    return text;
}

void warnUnusable(std::string_view persistName, std::string_view field, const Json& value,
                  const std::string& why, const Json& used) {
    logWarning("Stored \"" + std::string(persistName) + "\" field \"" + std::string(field) +
               "\" has the value " + shown(value) + ", " + why + "; using " + shown(used) +
               " instead");
}

template <class State>
Json stateJson(const State& state, std::span<const Field<State>> fields) {
    Json json = Json::object();
    for (const auto& field : fields) {
        std::visit([&](auto member) { json[std::string(field.name)] = state.*member; },
                   field.member);
    }
    for (const auto& [name, value] : state.extras.items()) {
        json[name] = value;
    }
    return json;
}

template <class State>
std::string recordTextOf(const State& state, std::span<const Field<State>> fields) {
    Json record = Json::object();
    record["state"] = stateJson(state, fields);
    record["version"] = 0;
    return toJsonText(record, JsonLayout::Compact);
}

// Takes one stored value into the field, or leaves the field's default with a warning when the
// editor cannot use the value.
template <class State>
void takeStoredValue(State& state, const Field<State>& field, const Json& value,
                     std::string_view persistName) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_reference_t<decltype(state.*member)>;
            Value& target = state.*member;
            if constexpr (std::is_same_v<Value, bool>) {
                if (!value.is_boolean()) {
                    warnUnusable(persistName, field.name, value, "which is not a boolean", target);
                    return;
                }
                target = value.get<bool>();
            } else if constexpr (std::is_same_v<Value, double>) {
                const double number = value.is_number() ? value.get<double>() : NAN;
                if (!std::isfinite(number)) {
                    warnUnusable(persistName, field.name, value, "which is not a finite number",
                                 target);
                    return;
                }
                if (field.range && (number < field.range->min || number > field.range->max)) {
                    target = std::clamp(number, field.range->min, field.range->max);
                    warnUnusable(persistName, field.name, value,
                                 "outside " + formatNumber(field.range->min) + " to " +
                                     formatNumber(field.range->max),
                                 target);
                    return;
                }
                target = number;
            } else {
                if (!value.is_string()) {
                    warnUnusable(persistName, field.name, value, "which is not a string", target);
                    return;
                }
                const auto& text = value.get_ref<const std::string&>();
                if (field.usable && !field.usable(text)) {
                    warnUnusable(persistName, field.name, value, "which the editor does not offer",
                                 target);
                    return;
                }
                target = text;
            }
        },
        field.member);
}

// Merge step: defaults, then every stored member over the field of its name; members without
// a field are kept, after the fields, in their stored order.
template <class State>
State mergeStored(const Json& stored, std::span<const Field<State>> fields,
                  std::string_view persistName) {
    State state;
    if (!stored.is_object()) {
        return state;
    }
    for (const auto& [name, value] : stored.items()) {
        // Clang before 16 cannot capture a structured binding, hence the named capture.
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&key = name](const auto& f) { return f.name == key; });
        if (field != fields.end()) {
            takeStoredValue(state, *field, value, persistName);
        } else {
            state.extras[name] = value;
        }
    }
    return state;
}

enum class LoadOutcome {
    Unavailable,  // work in memory only
    Invalid,      // keep the defaults, write nothing
    Merge,        // merge `state` (null: nothing stored) and write the record back
};

struct Loaded {
    LoadOutcome outcome;
    Json state;
};

// Reads and parses the stored record; logs what goes wrong.
Loaded loadRecord(KeyValueStorage* storage, std::string_view persistName) {
    if (!storage) {
        return {LoadOutcome::Unavailable, nullptr};
    }
    const std::string name(persistName);
    std::optional<std::string> text;
    try {
        text = storage->read(name);
    } catch (const StorageError& error) {
        // Writing defaults over a record that could not be read would destroy it.
        logError(std::string(error.what()) + "; \"" + name + "\" is kept in memory for this run");
        return {LoadOutcome::Unavailable, nullptr};
    }
    if (!text) {
        return {LoadOutcome::Merge, nullptr};
    }

    const auto invalid = [&](const std::string& why) {
        logWarning("Stored \"" + name + "\" record is not valid JSON (" + why +
                   "); using the defaults until the next change replaces it");
        return Loaded{LoadOutcome::Invalid, nullptr};
    };
    if (text->size() > maxRecordBytes) {
        return invalid("larger than " + std::to_string(maxRecordBytes) + " bytes");
    }
    if (scanJsonShape(*text).depth > maxRecordDepth) {
        return invalid("nested deeper than " + std::to_string(maxRecordDepth) + " levels");
    }
    Json record;
    try {
        record = Json::parse(*text);
    } catch (const Json::exception& error) {
        return invalid(error.what());
    }

    if (!record.is_object()) {
        return {LoadOutcome::Merge, nullptr};
    }
    if (const auto version = record.find("version");
        version != record.end() && version->is_number() && version->get<double>() != 0) {
        logError(migrationError);
        return {LoadOutcome::Merge, nullptr};
    }
    const auto state = record.find("state");
    if (state == record.end()) {
        return {LoadOutcome::Merge, nullptr};
    }
    if (!state->is_object()) {
        logWarning("Stored \"" + name + "\" record has the state " + shown(*state) +
                   ", which is not an object; using the defaults");
        return {LoadOutcome::Merge, nullptr};
    }
    return {LoadOutcome::Merge, *state};
}

// Writes the whole record of a persisted store; failures are logged, never retried.
template <class State>
void writeRecord(KeyValueStorage* storage, std::string_view persistName, const State& state) {
    const std::string name(persistName);
    if (!storage) {
        logWarning("Unable to update item \"" + name + "\": the storage is currently unavailable");
        return;
    }
    try {
        storage->write(name, recordText(state));
    } catch (const StorageError& error) {
        // The state stays in force in memory; the next set writes the whole record again.
        logError("Failed to store \"" + name + "\": " + error.what());
    } catch (const Json::exception& error) {
        logError("Failed to store \"" + name + "\": " + error.what());
    }
}

// Rehydration of one persisted store; returns the merged state, or nothing when the defaults
// stay without a write. Clears `storage` when the store has to work in memory.
template <class State>
std::optional<State> hydrate(KeyValueStorage*& storage, std::string_view persistName,
                             std::span<const Field<State>> fields) {
    Loaded loaded = loadRecord(storage, persistName);
    switch (loaded.outcome) {
        case LoadOutcome::Unavailable:
            storage = nullptr;
            return std::nullopt;
        case LoadOutcome::Invalid:
            return std::nullopt;
        case LoadOutcome::Merge:
            break;
    }
    return mergeStored(loaded.state, fields, persistName);
}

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
    writeRecord(storage_, persistName, state);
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
    writeRecord(storage_, persistName, state);
}

void SculptingStore::setChiselEffect(std::string value) {
    set([&](SculptingState& s) { s.chiselEffect = std::move(value); });
}
void SculptingStore::setChiselSize(double value) {
    set([&](SculptingState& s) { s.chiselSize = value; });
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
    writeRecord(storage_, persistName, state);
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
    writeRecord(storage_, persistName, state);
}

void BrushStore::setSoftEdge(bool value) {
    set([&](BrushState& s) { s.softEdge = value; });
}

// ---- Transient stores ----

void PanelStore::setProperty(std::string value) {
    set([&](PanelState& s) { s.property = std::move(value); });
}

}  // namespace ridgemere
