/*
 * Converts paint modes to and from names, describes the first fault in a set of paint settings,
 * and tests vertices against height and slope filters. VertexFilter prepares its bounds once,
 * heights rounded and slopes as cosines, so that a vertex test needs no trigonometry. It does not
 * check the ranges itself, so the settings should have passed paintSettingsProblem first.
 */
#include "editor/paint/PaintSettings.h"

#include <cmath>
#include <numbers>

#include "editor/base/JsonText.h"
#include "editor/sculpt/Round3.h"

namespace ridgemere {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

std::string numberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "infinity" : "-infinity";
    }
    return formatNumber(value);
}

std::string materialProblem(const char* what, int material) {
    if (material < 0 || material > Texel::kMaxMaterial) {
        return std::string(what) + " is material " + std::to_string(material) +
               "; materials are numbered 0 to " + std::to_string(Texel::kMaxMaterial);
    }
    return {};
}

// An absent range is no problem, and equal bounds are accepted: 30 to 30 passes, 30 to 20 does
// not.
std::string rangeProblem(const char* what, const std::optional<ValueRange>& range) {
    if (!range) {
        return {};
    }
    if (!std::isfinite(range->low) || !std::isfinite(range->high) || range->low > range->high) {
        return std::string(what) + " runs from " + numberText(range->low) + " to " +
               numberText(range->high) + "; expected finite bounds, the lower first";
    }
    return {};
}

}  // namespace

std::optional<PaintMode> parsePaintMode(std::string_view name) {
    // Matching against paintModeName keeps both directions in step, but a new mode must also join
    // this list to be parsed. Case counts: "Paint" finds nothing.
    for (const PaintMode mode :
         {PaintMode::Paint, PaintMode::Spray, PaintMode::Smooth, PaintMode::Replace}) {
        if (name == paintModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

const char* paintModeName(PaintMode mode) {
    switch (mode) {
        case PaintMode::Paint:
            return "paint";
        case PaintMode::Spray:
            return "spray";
        case PaintMode::Smooth:
            return "smooth";
        case PaintMode::Replace:
            return "replace";
    }
    return "";
}

std::string paintSettingsProblem(const PaintSettings& s) {
    if (!(std::isfinite(s.chiselSize) && s.chiselSize > 0.0)) {
        return "chisel size " + numberText(s.chiselSize) + "; expected a size above 0 m";
    }
    if (!(std::isfinite(s.chiselHardness) && s.chiselHardness >= 0.0 && s.chiselHardness <= 1.0)) {
        return "chisel hardness " + numberText(s.chiselHardness) + "; expected a value from 0 to 1";
    }
    if (!(std::isfinite(s.chiselStrength) && s.chiselStrength >= 0.0)) {
        return "chisel strength " + numberText(s.chiselStrength) +
               "; expected a value of 0 or more";
    }
    // The order of the list decides which fault is reported. The replaced material is checked only
    // in Replace mode, so a bad number left there does not block the other modes.
    for (const std::string& problem :
         {materialProblem("the selected material", s.material),
          s.mode == PaintMode::Replace ? materialProblem("the replaced material", s.replaced)
                                       : std::string(),
          s.filters.whereShows ? materialProblem("the filter's material", *s.filters.whereShows)
                               : std::string(),
          rangeProblem("the slope range", s.filters.slopeDegrees),
          rangeProblem("the height range", s.filters.heightMetres)}) {
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

VertexFilter::VertexFilter(const PaintFilters& filters) {
    if (filters.whereShows) {
        shows_ = *filters.whereShows;
    }
    if (filters.heightMetres) {
        height_ = true;
        // The bounds get the same rounding as the height in heightPasses, so a vertex exactly on a
        // bound passes.
        heightLow_ = round3(filters.heightMetres->low);
        heightHigh_ = round3(filters.heightMetres->high);
    }
    if (filters.slopeDegrees) {
        slope_ = true;
        const double low = filters.slopeDegrees->low - kSlopeTolerance;
        const double high = filters.slopeDegrees->high + kSlopeTolerance;
        // An end widened past 0 or 180 degrees is not tested, because the cosine turns back there:
        // a low of -1 has the cosine of 1 degree and would reject level ground.
        slopeLowTested_ = low > 0.0;
        slopeHighTested_ = high < 180.0;
        cosLow_ = std::cos(low * kDegree);
        cosHigh_ = std::cos(high * kDegree);
    }
}

bool VertexFilter::heightPasses(double worldHeight) const {
    const double h = round3(worldHeight);
    return h >= heightLow_ && h <= heightHigh_;
}

bool VertexFilter::slopePasses(const glm::dvec3& n) const {
    // The cosine of the angle from the vertical, which is the slope's angle from the horizontal.
    const double c = n.y / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Without this test a zero normal would pass whenever neither end is tested.
    if (!std::isfinite(c)) {
        return false;  // a normal of zero length: no slope to compare
    }
    // The cosine falls as the slope grows, so the low angle gives the upper limit. For 30 to 45
    // degrees c must lie between about 0.707 and 0.866: normal (0.6, 0.8, 0) passes with 0.8,
    // level ground with 1 fails.
    return (!slopeLowTested_ || c <= cosLow_) && (!slopeHighTested_ || c >= cosHigh_);
}

}  // namespace ridgemere
