/*
 * Turns encoded image bytes into tightly packed RGBA rows, charging each image to a shared pixel
 * budget before memory is reserved for it. decodeImage picks the path by looking at the bytes:
 * WebP goes to libwebp, everything else to Qt. Both paths read the stated size, pass it to
 * claimPixels, and only then decode. Qt has a process-wide allocation limit of its own, which
 * allowImageAllocations must have raised beforehand if large images are to pass.
 */
#include "editor/io/import/ImageDecode.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <webp/decode.h>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "editor/io/import/ImportError.h"

namespace ridgemere {

namespace {

// The size test comes first so that both comparisons stay inside the span. Bytes 4 to 7 are
// skipped because they hold the RIFF chunk's length, which differs from file to file.
bool isWebp(std::span<const std::uint8_t> b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
           std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

DecodedImage decodeWebp(std::span<const std::uint8_t> bytes, const std::string& what,
                        PixelBudget& budget) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) {
        throw ImportError({ImportReason::BadImage, {{"object", what}}},
                          what + " is not a readable WebP image");
    }
    // This must precede the resize below: a file of a few bytes can state huge dimensions, and
    // claiming first refuses it before the memory is allocated.
    claimPixels(what, width, height, budget);
    DecodedImage image;
    image.width = width;
    image.height = height;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(stride * static_cast<std::size_t>(height));
    // libwebp is told the buffer's size and the row length, so rows land without gaps, as
    // DecodedImage expects. The header was readable by now, so a null here means that the data
    // after it could not be decoded.
    if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.rgba.data(), image.rgba.size(),
                           static_cast<int>(stride)) == nullptr) {
        throw ImportError({ImportReason::BadImage, {{"object", what}}},
                          what + " is a damaged WebP image");
    }
    return image;
}

DecodedImage decodeWithQt(std::span<const std::uint8_t> bytes, const std::string& what,
                          PixelBudget& budget) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw ImportError({ImportReason::TooLarge, {}}, what + " is too large");
    }
    // fromRawData does not copy, so the caller's bytes must stay alive and unchanged while data,
    // device and reader use them. All three are local and end with this call.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // The buffer has no file name to go by, so the format is detected from the content. The list
    // below is applied to that result before the size or any pixels are requested.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "avif") {
        throw ImportError({ImportReason::BadImage, {{"object", what}}},
                          what + " is not a PNG, JPEG, WebP or AVIF image");
    }
    const QSize size = reader.size();
    // Without a stated size nothing could be claimed before decoding, so such an image is refused
    // even if its pixels might be readable.
    if (!size.isValid()) {
        throw ImportError({ImportReason::BadImage, {{"object", what}}},
                          what + " does not state its size");
    }
    claimPixels(what, size.width(), size.height(), budget);
    const int limitMb = QImageReader::allocationLimit();
    // A limit of 0 means none. Otherwise 8192 x 8192 pixels need 268435456 bytes, which is 256 MB:
    // a limit of 256 passes and 128 does not. Testing here reports the image as too large, where a
    // failed read below would call it damaged.
    if (limitMb > 0 &&
        static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4 >
            (static_cast<std::uint64_t>(limitMb) << 20)) {
        throw ImportError({ImportReason::TooLarge, {}},
                          what + " is " + std::to_string(size.width()) + " x " +
                              std::to_string(size.height()) +
                              " pixels, more than the image reader's limit of " +
                              std::to_string(limitMb) + " MB");
    }
    QImage decoded;
    // The budget was charged for the stated size, so a decoded image of another size is refused
    // rather than left miscounted.
    if (!reader.read(&decoded) || decoded.size() != size) {
        throw ImportError({ImportReason::BadImage, {{"object", what}}},
                          what + " is a damaged " + format.toUpper().toStdString() +
                              " image: " + reader.errorString().toStdString());
    }
    // Format_RGBA8888 stores bytes in the order R, G, B, A on every platform, which is what the
    // row copy below relies on.
    decoded.convertTo(QImage::Format_RGBA8888);
    DecodedImage image;
    image.width = decoded.width();
    image.height = decoded.height();
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y), decoded.constScanLine(y),
                    row);
    }
    return image;
}

}  // namespace

// All checks come before the subtraction, so a refused image leaves the budget as it was.
void claimPixels(const std::string& what, std::int64_t width, std::int64_t height,
                 PixelBudget& budget) {
    if (width < 1 || height < 1) {
        throw ImportError({ImportReason::BadImage, {{"object", what}}}, what + " has no pixels");
    }
    if (width > budget.maxSide || height > budget.maxSide) {
        throw ImportError({ImportReason::TooLarge, {}},
                          what + " is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; at most " + std::to_string(budget.maxSide) +
                              " pixels per side can be imported");
    }
    // Both sides are at least 1 here, so the unsigned casts keep their values, and 64 bits hold
    // the product of two int-sized sides.
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > budget.remainingPixels) {
        throw ImportError({ImportReason::TooLarge, {}},
                          what + " needs " + std::to_string(pixels) +
                              " pixels, more than the images of one import may have together");
    }
    // This cannot wrap, as pixels was just compared with what is left. Nothing gives the pixels
    // back if the decoding that follows fails.
    budget.remainingPixels -= pixels;
}

void allowImageAllocations(int maxSide) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(maxSide) * static_cast<std::uint64_t>(maxSide) * 4;
    // Rounds up to whole megabytes, so that a side of 1000, or 4000000 bytes, asks for 4 and not
    // 3; a side of 16384 gives exactly 1024. The cap of 1048576 MB keeps the result within int.
    const auto mb =
        static_cast<int>(std::min<std::uint64_t>((bytes + (1u << 20) - 1) >> 20, 1u << 20));
    // A limit of 0 already means unlimited, and setting a number would lower it.
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < mb) {
        QImageReader::setAllocationLimit(mb);
    }
}

DecodedImage decodeImage(std::span<const std::uint8_t> bytes, const std::string& what,
                         PixelBudget& budget) {
    if (bytes.empty()) {
        throw ImportError({ImportReason::BadImage, {{"object", what}}}, what + " has no data");
    }
    return isWebp(bytes) ? decodeWebp(bytes, what, budget) : decodeWithQt(bytes, what, budget);
}

}  // namespace ridgemere
