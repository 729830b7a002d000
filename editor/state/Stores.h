#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/sculpt/ChiselEffect.h"
#include "editor/state/KeyValueStorage.h"
#include "editor/state/MaterialType.h"
#include "editor/state/NumberRange.h"
#include "editor/state/PanelId.h"
#include "editor/state/PersistedStore.h"
#include "editor/state/Store.h"

namespace ridgemere {

// ---- Values the editor can use (stored values outside them fall back to the defaults) ----

// Terrain sizes and grid sizes offered by the Information panel, in metres, in list order.
inline constexpr std::array<double, 20> terrainSizes{
    64,   128,  256,  384,   512,   768,   1024,  1536,   2048,   2560,
    3072, 5120, 8192, 10240, 20480, 30720, 51200, 102400, 153600, 204800};
inline constexpr std::array<double, 6> gridSizes{1, 2, 4, 8, 16, 32};
// A size/grid pair is allowed when size / grid does not exceed this many cells.
inline constexpr double maxGridCells = 5120;
bool isAllowedTerrain(double size, double gridSize);

// Matcap image paths in menu order: Rust (the default), Cream, DeepGlossyBlue, Ivory, Starlight.
inline constexpr std::array<std::string_view, 5> matcapImagePaths{
    "/assets/6D3B1C_895638_502A0D_844C31-512px-CK0wnw5p.png",
    "/assets/705B4B_312821_AF927B_44342C-512px-BtIUQnj5.png",
    "/assets/191514_6D5145_4E3324_3B564D-qc_xaTmE.png",
    "/assets/8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png",
    "/assets/8A6565_2E214D_D48A5F_ADA59C-BXMtZ2rJ.png",
};

// Ranges of the slider controls; stored numbers outside them are clamped into them.
inline constexpr NumberRange renderScaleRange{0.25, 2};
inline constexpr NumberRange toneMappingExposureRange{0.1, 2};
inline constexpr NumberRange sunIntensityRange{0, 4};
inline constexpr NumberRange sunHeightRange{0, 384};
inline constexpr NumberRange chiselHardnessRange{0.1, 1};
inline constexpr NumberRange chiselStrengthRange{0.1, 1};
// Largest chisel size the Geometry panel's slider offers at a terrain size: half of it, at
// most 2560, in whole metres. The smallest is 1.
double chiselSizeMaximum(double terrainSize);
// The chisel size kept through a change of the terrain size to `terrainSize`: the same size,
// clamped into 1 … chiselSizeMaximum(terrainSize) when it no longer fits.
double chiselSizeFitting(double chiselSize, double terrainSize);

// ---- State records, fields in record order ----

struct SettingsState {
    std::string language = "en";
    double renderScale = 1;
    double toneMappingExposure = 1.2;
    bool skybox = true;
    double sunIntensity = 1;
    double sunHeight = 128;
    bool ctrlToApply = false;
    bool flatShading = false;
    bool wireframe = false;
    double geometrySize = 512;
    double geometryGridSize = 4;
    // Stored members without a field, kept and written back after the fields.
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
};

struct SculptingState {
    ChiselEffect chiselEffect = ChiselEffect::Rise;
    double chiselSize = 32;
    double chiselHardness = 0.25;
    double chiselStrength = 0.5;
    bool xAxis = false;
    bool yAxis = false;
    bool zAxis = true;
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
};

// How the brush shapes a step, kept apart from "sculpting" so that its record stays as it is.
struct BrushState {
    bool softEdge = false;  // fade the step out beyond the inner sphere
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
};

struct SceneState {
    MaterialType materialType = MaterialType::Environment;
    std::string geometryMaterialImage = std::string(matcapImagePaths[0]);
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
};

struct PanelState {
    PanelId panel = PanelId::Geometry;
};

// Compact JSON text of a persisted record: {"state":{...fields...,...extras...},"version":0}.
std::string recordText(const SettingsState& state);
std::string recordText(const SculptingState& state);
std::string recordText(const SceneState& state);
std::string recordText(const BrushState& state);

// ---- Persisted stores ----
//
// Each writes its whole record under its persist name on every set (see PersistedStore); fields
// are set with the generic set(&State::field, value).

class SettingsStore : public PersistedStore<SettingsState> {
  public:
    static constexpr std::string_view persistName = "settings";
    explicit SettingsStore(KeyValueStorage* storage = nullptr);
};

class SculptingStore : public PersistedStore<SculptingState> {
  public:
    static constexpr std::string_view persistName = "sculpting";
    // A stored chisel size is clamped to what the slider offers on a terrain `terrainSize` wide.
    explicit SculptingStore(KeyValueStorage* storage = nullptr,
                            double terrainSize = SettingsState{}.geometrySize);

    // Clamps the chisel size into what a terrain `terrainSize` wide offers; a size that fits
    // stays as it is, unwritten.
    void fitChiselToTerrain(double terrainSize);
};

class SceneStore : public PersistedStore<SceneState> {
  public:
    static constexpr std::string_view persistName = "scene";
    explicit SceneStore(KeyValueStorage* storage = nullptr);
};

class BrushStore : public PersistedStore<BrushState> {
  public:
    static constexpr std::string_view persistName = "brush";
    explicit BrushStore(KeyValueStorage* storage = nullptr);
};

// ---- Transient stores: defaults at every start ----

using PanelStore = Store<PanelState>;

}  // namespace ridgemere
