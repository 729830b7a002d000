#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/state/KeyValueStorage.h"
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
    // Stored members without a field, kept and written back after the fields.
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();
};

// The Heightmap section's values. The height is the user's and persists under "heightmap"
// (written when it changes); the exported range belongs to this run.
class HeightmapStore : public Store<HeightmapState> {
  public:
    static constexpr std::string_view persistName = "heightmap";
    explicit HeightmapStore(KeyValueStorage* storage = nullptr);

    // Rounds to whole metres and keeps within kMinHeightmapHeight … kMaxHeightmapHeight; a value
    // that is not a number leaves the field as it was.
    void setHeightmapHeight(double value);
    void setExportedRange(double low, double high);
    // The terrain no longer is what the last export wrote (a heightmap was imported over it).
    void clearExportedRange();

  private:
    void persist(const HeightmapState& state) override;
    KeyValueStorage* storage_ = nullptr;
    double writtenHeight_ = kDefaultHeightmapHeight;
};

// {"state":{"heightmapHeight":256},"version":0}: the persisted part only.
std::string recordText(const HeightmapState& state);

}  // namespace ridgemere
