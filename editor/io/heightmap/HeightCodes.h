#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/io/heightmap/HeightGrid.h"

namespace ridgemere {

// Heights in metres that 16-bit codes 0 and 65535 stand for.
struct HeightRange {
    double low = 0.0;
    double high = 0.0;
};

// 16-bit samples of a heightmap, row by row as in HeightGrid.
struct HeightCodes {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint16_t> codes;
};

// Heights as 16-bit codes: the lowest height becomes 0 and the highest 65535, linearly and
// rounded to the nearest code; a flat grid gives all 0. `range` is what 0 and 65535 stand for.
struct EncodedHeights {
    HeightCodes codes;
    HeightRange range;
};
EncodedHeights encodeHeights(const HeightGrid& grid);

// Codes back to heights: code c is low + c × (high − low) / 65535.
HeightGrid decodeHeights(const HeightCodes& codes, const HeightRange& range);
// The same for columns × rows codes, row by row, held by the caller.
HeightGrid decodeHeights(std::span<const std::uint16_t> codes, int columns, int rows,
                         const HeightRange& range);

// The key and the text of the range in a PNG: "LOW HIGH", each the shortest decimal text that
// reads back as the same 32-bit float.
inline constexpr std::string_view kHeightRangeKey = "ridgemere:height-range";
std::string heightRangeText(const HeightRange& range);
// Nothing unless the text is two finite numbers with LOW ≤ HIGH.
std::optional<HeightRange> parseHeightRange(std::string_view text);

}  // namespace ridgemere
