/*
 * Converts heights between 32-bit floats and 16-bit codes, and the range that links the two to and
 * from text. Encoding measures the grid's own range and returns it beside the codes; decoding
 * gives the same metres back only with that same range. The text form lets the range travel in a
 * file.
 */
#include "editor/io/heightmap/HeightCodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ridgemere {

namespace {

constexpr double kTopCode = 65535.0;

std::string shortestText(float value) {
    char buffer[32];
    // to_chars writes no terminating zero, so its end pointer bounds the text.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

EncodedHeights encodeHeights(const HeightGrid& grid) {
    EncodedHeights encoded;
    encoded.codes.columns = grid.columns;
    encoded.codes.rows = grid.rows;
    encoded.codes.codes.resize(grid.heights.size(), 0);
    if (grid.heights.empty()) {
        return encoded;
    }
    const auto [lowest, highest] = std::minmax_element(grid.heights.begin(), grid.heights.end());
    const double low = *lowest;
    const double high = *highest;
    encoded.range = {low, high};
    // Negated so that a NaN limit stops here as well; equal limits would divide by zero in the
    // scale. The codes keep the 0 that resize gave them.
    if (!(high > low)) {
        return encoded;
    }
    const double scale = kTopCode / (high - low);
    std::transform(grid.heights.begin(), grid.heights.end(), encoded.codes.codes.begin(),
                   [&](float h) {
                       // Heights from 0 to 10 give a scale of 6553.5, so 5 becomes floor(32767.5 +
                       // 0.5) = 32768.
                       const double code = std::floor((h - low) * scale + 0.5);
                       return static_cast<std::uint16_t>(std::clamp(code, 0.0, kTopCode));
                   });
    return encoded;
}

HeightGrid decodeHeights(const HeightCodes& codes, const HeightRange& range) {
    return decodeHeights(codes.codes, codes.columns, codes.rows, range);
}

HeightGrid decodeHeights(std::span<const std::uint16_t> codes, int columns, int rows,
                         const HeightRange& range) {
    HeightGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.heights.resize(codes.size());
    // Equal limits make the step 0, and every code then decodes to low.
    const double step = (range.high - range.low) / kTopCode;
    std::transform(codes.begin(), codes.end(), grid.heights.begin(),
                   [&](std::uint16_t c) { return static_cast<float>(range.low + c * step); });
    return grid;
}

std::string heightRangeText(const HeightRange& range) {
    return shortestText(static_cast<float>(range.low)) + " " +
           shortestText(static_cast<float>(range.high));
}

std::optional<HeightRange> parseHeightRange(std::string_view text) {
    const char* p = text.data();
    const char* end = text.data() + text.size();
    double values[2];
    for (int k = 0; k < 2; ++k) {
        while (p < end && *p == ' ') {
            ++p;
        }
        const auto [next, error] = std::from_chars(p, end, values[k]);
        // from_chars also accepts "inf" and "nan", which only the finite test turns away.
        if (error != std::errc() || next == p || !std::isfinite(values[k])) {
            return std::nullopt;
        }
        p = next;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
    // Text left over, as in "0 10 m", refuses the whole; equal limits pass, since a flat grid
    // writes them.
    if (p != end || values[0] > values[1]) {
        return std::nullopt;
    }
    return HeightRange{values[0], values[1]};
}

}  // namespace ridgemere
