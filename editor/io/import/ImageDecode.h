#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ridgemere {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row 0 is the image's top row
};

// Budget shared by the images of one import. Every copy of decoded pixels counts: the decoded
// image, and each texture made from it, since each texture is also one upload to the GPU.
struct PixelBudget {
    int maxSide = 16384;
    std::uint64_t remainingPixels = 0;
};

// Takes width x height pixels from budget; throws ImportError naming what when the image has no
// pixels, is wider or taller than budget.maxSide, or does not fit what is left.
void claimPixels(const std::string& what, std::int64_t width, std::int64_t height,
                 PixelBudget& budget);

// The image formats glTF textures use: WebP through libwebp, PNG and JPEG (and AVIF where an
// image plugin exists) through Qt's image readers. Other formats are refused so that a
// texture cannot reach decoders nobody asked for. The size is checked against budget before
// any pixel is decoded, and against Qt's allocation limit (see allowImageAllocations). Throws
// ImportError naming what (for example "image 2").
DecodedImage decodeImage(std::span<const std::uint8_t> bytes, const std::string& what,
                         PixelBudget& budget);

// Raises Qt's process-wide image allocation limit (128 MB by default, too little for an 8192 x
// 8192 texture) to what images of maxSide x maxSide pixels need. Call it on the UI thread before
// any import runs; it never lowers the limit.
void allowImageAllocations(int maxSide);

}  // namespace ridgemere
