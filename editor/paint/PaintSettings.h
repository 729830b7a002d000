#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "editor/paint/Texel.h"

namespace ridgemere {

enum class PaintMode {
    Paint,    // the material takes over, its share rising to strength × brush weight
    Spray,    // the material builds up as an overlay, a little each step
    Smooth,   // mixes even out between neighbouring vertices
    Replace,  // one material becomes another
};

// "paint", "spray", "smooth", "replace"; nothing for any other name.
std::optional<PaintMode> parsePaintMode(std::string_view name);
const char* paintModeName(PaintMode mode);

// Both bounds belong to the range.
struct ValueRange {
    double low = 0.0;
    double high = 0.0;
};

// Where a step may paint; each filter is optional.
struct PaintFilters {
    // Slope in degrees from the horizontal, from the vertex normal. A bound holds vertices
    // within kSlopeTolerance of it, whatever the rounding of their 32-bit normals.
    std::optional<ValueRange> slopeDegrees{};
    // World height in metres, compared to the millimetre the heights are kept to.
    std::optional<ValueRange> heightMetres{};
    // Only where this material shows (Texel::shows()) before the step.
    std::optional<int> whereShows{};
};

inline constexpr double kSlopeTolerance = 0.01;  // degrees

// The chisel and paint settings a paint step reads.
struct PaintSettings {
    PaintMode mode = PaintMode::Paint;
    int material = 0;              // what Paint and Spray put on and Replace puts in
    int replaced = 0;              // what Replace takes away
    double chiselSize = 32.0;      // diameter in metres
    double chiselHardness = 0.25;  // inner radius / radius; shapes the step only with softEdge
    double chiselStrength = 0.5;   // above 1 counts as 1
    bool softEdge = false;
    PaintFilters filters;
};

// What makes the settings unusable, naming the value and what was expected; empty when a step
// can run with them.
std::string paintSettingsProblem(const PaintSettings& settings);

// The filters of a step, made ready to test many vertices.
class VertexFilter {
  public:
    explicit VertexFilter(const PaintFilters& filters);

    bool active() const { return shows_ >= 0 || slope_ || height_; }
    bool testsSlope() const { return slope_; }
    bool testsHeight() const { return height_; }

    // Whether a vertex of this texel, world height and world normal may be painted.
    bool passes(Texel texel, double worldHeight, const glm::dvec3& worldNormal) const {
        return (shows_ < 0 || texel.shows(shows_)) && (!height_ || heightPasses(worldHeight)) &&
               (!slope_ || slopePasses(worldNormal));
    }
    bool heightPasses(double worldHeight) const;
    bool slopePasses(const glm::dvec3& worldNormal) const;

  private:
    int shows_ = -1;
    bool height_ = false;
    double heightLow_ = 0.0, heightHigh_ = 0.0;  // to the millimetre
    bool slope_ = false;
    // The slope lies in the range when the cosine of its angle lies between these; a bound at
    // or beyond the ends of the angles tests nothing.
    bool slopeLowTested_ = false, slopeHighTested_ = false;
    double cosLow_ = 1.0, cosHigh_ = -1.0;
};

}  // namespace ridgemere
