#include "editor/io/heightmap/PngHeightmap.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <string>

namespace ridgemere {

namespace {

// zlib's fastest level: a 5,121² map at the default level takes seconds, the files grow by a
// fifth.
constexpr int kWriteQuality = 80;
// 16-bit colour with alpha: the deepest image a PNG gives.
constexpr int kMaxBitsPerPixel = 64;

// 16-bit codes of any image Qt reads, one row at a time into `codes`.
HeightCodes codesOf(QImage image) {
    HeightCodes result;
    result.columns = image.width();
    result.rows = image.height();
    result.codes.resize(static_cast<std::size_t>(result.columns) * result.rows);
    const QImage::Format format = image.format();
    const bool grey16 = format == QImage::Format_Grayscale16;
    const bool grey8 = format == QImage::Format_Grayscale8;
    const bool deep = !grey16 && !grey8 && image.depth() > 32;
    if (!grey16 && !grey8) {
        // Same depth in place: no second copy of a large image.
        image.convertTo(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    }
    auto luminance = [](double r, double g, double b) {
        return static_cast<std::uint16_t>(std::lround(0.2126 * r + 0.7152 * g + 0.0722 * b));
    };
    for (int y = 0; y < result.rows; ++y) {
        std::uint16_t* out = &result.codes[static_cast<std::size_t>(y) * result.columns];
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < result.columns; ++x) {
            if (grey16) {
                out[x] = reinterpret_cast<const std::uint16_t*>(line)[x];
            } else if (grey8) {
                out[x] = static_cast<std::uint16_t>(line[x] * 257);
            } else if (deep) {
                const QRgba64 c = reinterpret_cast<const QRgba64*>(line)[x];
                out[x] = luminance(c.red(), c.green(), c.blue());
            } else {
                const QRgb c = reinterpret_cast<const QRgb*>(line)[x];
                out[x] = luminance(qRed(c) * 257.0, qGreen(c) * 257.0, qBlue(c) * 257.0);
            }
        }
    }
    return result;
}

HeightRange rangeOf(const QImage& image, const HeightRange& withoutRange) {
    const QString text = image.text(QString::fromUtf8(kHeightRangeKey));
    if (text.isNull()) {
        return withoutRange;
    }
    const std::string bytes = text.toStdString();
    if (const auto range = parseHeightRange(bytes)) {
        return *range;
    }
    throw HeightmapError(HeightmapProblem::BadRange,
                         "its height range \"" + bytes.substr(0, 64) +
                             "\" is not two numbers LOW HIGH with LOW not above HIGH");
}

}  // namespace

void allowHeightmapImageAllocations() {
    const double megabytes =
        double(kMaxHeightmapSide) * kMaxHeightmapSide * kMaxBitsPerPixel / 8.0 / (1 << 20);
    const int needed = static_cast<int>(std::ceil(megabytes));
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < needed) {
        QImageReader::setAllocationLimit(needed);
    }
}

void writePngHeightmap(QIODevice& device, const EncodedHeights& heights) {
    const HeightCodes& codes = heights.codes;
    QImage image(codes.columns, codes.rows, QImage::Format_Grayscale16);
    if (image.isNull()) {
        throw HeightmapError(HeightmapProblem::TooLarge, "there is no memory for a " +
                                                             std::to_string(codes.columns) + " x " +
                                                             std::to_string(codes.rows) + " image");
    }
    for (int y = 0; y < codes.rows; ++y) {
        std::copy_n(&codes.codes[static_cast<std::size_t>(y) * codes.columns], codes.columns,
                    reinterpret_cast<std::uint16_t*>(image.scanLine(y)));
    }
    image.setText(QString::fromUtf8(kHeightRangeKey),
                  QString::fromStdString(heightRangeText(heights.range)));
    QImageWriter writer(&device, "png");
    writer.setQuality(kWriteQuality);
    if (!writer.write(image)) {
        throw HeightmapError(HeightmapProblem::WriteFailed,
                             "the PNG could not be written: " + writer.errorString().toStdString());
    }
}

HeightGrid readPngHeightmap(QIODevice& device, const HeightRange& withoutRange) {
    QImageReader reader(&device, "png");
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) {
        throw HeightmapError(HeightmapProblem::WrongFormat, "it is not a PNG image");
    }
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1) {
        throw HeightmapError(HeightmapProblem::Damaged, "its PNG header gives no usable size");
    }
    if (size.width() > kMaxHeightmapSide || size.height() > kMaxHeightmapSide) {
        throw HeightmapError(HeightmapProblem::TooLarge,
                             "it is " + std::to_string(size.width()) + " x " +
                                 std::to_string(size.height()) + " samples; at most " +
                                 std::to_string(kMaxHeightmapSide) + " a side are allowed");
    }
    // Qt refuses images beyond its allocation limit; say so before it does.
    const QImage::Format format = reader.imageFormat();
    const int bitsPerPixel = format == QImage::Format_Invalid
                                 ? kMaxBitsPerPixel
                                 : QImage::toPixelFormat(format).bitsPerPixel();
    const double megabytes = double(size.width()) * size.height() * bitsPerPixel / 8.0 / (1 << 20);
    if (QImageReader::allocationLimit() > 0 && megabytes > QImageReader::allocationLimit()) {
        throw HeightmapError(HeightmapProblem::TooLarge,
                             "it needs " + std::to_string(std::lround(megabytes)) +
                                 " MB, more than images may take (" +
                                 std::to_string(QImageReader::allocationLimit()) + " MB)");
    }
    QImage image;
    if (!reader.read(&image)) {
        throw HeightmapError(
            HeightmapProblem::Damaged,
            "it is truncated or damaged (" + reader.errorString().toStdString() + ")");
    }
    const HeightRange range = rangeOf(image, withoutRange);
    return decodeHeights(codesOf(std::move(image)), range);
}

}  // namespace ridgemere
