#include "editor/io/heightmap/PngHeightmap.h"

#include <png.h>

#include <QIODevice>
#include <QImageReader>

#include <bit>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <new>
#include <string>

namespace ridgemere {

namespace {

// zlib's fastest level over rows that each take the difference from the row above: smooth
// terrain leaves small differences, so files stay smaller than adaptive filtering gives at a
// fraction of its time.
constexpr int kWriteLevel = 1;
constexpr int kWriteFilter = PNG_FILTER_UP;
// 16-bit colour with alpha: the deepest image a PNG gives.
constexpr int kMaxBitsPerPixel = 64;
constexpr std::size_t kSignatureBytes = 8;
// The most a chunk beside the pixels may inflate to.
constexpr png_alloc_size_t kMaxSideDataBytes = 8 << 20;
// A chunk's length, its type, and after its data a checksum.
constexpr qint64 kChunkHeaderBytes = 8;
constexpr qint64 kChunkChecksumBytes = 4;
// Rows compressed per IDAT chunk when writing: few chunks for readers to walk.
constexpr std::size_t kWriteChunkBytes = 1 << 20;

// libpng's stream, error and device state. libpng reports errors by longjmp to the latest
// `guarded` call; the frames it skips hold nothing with a destructor.
class PngSession {
  public:
    PngSession(QIODevice& device, bool writing) : device_(device), writing_(writing) {
        png_ = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning)
                       : png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        info_ = png_ ? png_create_info_struct(png_) : nullptr;
        if (info_ == nullptr) {
            destroy();
            throw std::bad_alloc();
        }
        if (writing) {
            png_set_write_fn(png_, this, onWrite, onFlush);
        } else {
            png_set_read_fn(png_, this, onRead);
        }
    }
    ~PngSession() { destroy(); }
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    // What stopped libpng: its message, or the device's.
    const std::string& error() const { return error_; }

    // Runs `calls` to libpng; false when libpng reported an error in them.
    template <class Calls>
    bool guarded(Calls&& calls) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        calls();
        return true;
    }

  private:
    void destroy() {
        if (writing_) {
            png_destroy_write_struct(&png_, &info_);
        } else {
            png_destroy_read_struct(&png_, &info_, nullptr);
        }
    }
    static PngSession& of(png_structp png) {
        return *static_cast<PngSession*>(png_get_io_ptr(png));
    }
    static void onError(png_structp png, png_const_charp message) {
        auto& session = *static_cast<PngSession*>(png_get_error_ptr(png));
        if (session.error_.empty()) {
            session.error_ = message;
        }
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void onRead(png_structp png, png_bytep data, std::size_t length) {
        PngSession& session = of(png);
        if (session.device_.read(reinterpret_cast<char*>(data), static_cast<qint64>(length)) !=
            static_cast<qint64>(length)) {
            session.error_ = "it ends too early";
            png_error(png, "read failed");
        }
    }
    static void onWrite(png_structp png, png_bytep data, std::size_t length) {
        PngSession& session = of(png);
        if (session.device_.write(reinterpret_cast<const char*>(data),
                                  static_cast<qint64>(length)) != static_cast<qint64>(length)) {
            session.error_ = session.device_.errorString().toStdString();
            png_error(png, "write failed");
        }
    }
    static void onFlush(png_structp) {}

    QIODevice& device_;
    bool writing_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::string error_;
};

[[noreturn]] void throwDamaged(const PngSession& session) {
    throw HeightmapError(HeightmapProblem::Damaged,
                         "it is truncated or damaged (" + session.error() + ")");
}

void checkSignature(QIODevice& device) {
    png_byte signature[kSignatureBytes];
    if (device.read(reinterpret_cast<char*>(signature), kSignatureBytes) !=
            static_cast<qint64>(kSignatureBytes) ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
        throw HeightmapError(HeightmapProblem::WrongFormat, "it is not a PNG image");
    }
}

// libpng takes the memory for a text or profile chunk as the chunk's header asks, before it
// reads the data: a small file must not make it ask for gigabytes. So every chunk's length
// must fit in the bytes that follow it, checked by walking the headers of a seekable device.
void checkChunkLengths(QIODevice& device) {
    if (device.isSequential()) {
        return;
    }
    const qint64 first = device.pos();
    const qint64 end = device.size();
    for (qint64 at = first; at + kChunkHeaderBytes <= end;) {
        unsigned char header[kChunkHeaderBytes];
        if (!device.seek(at) ||
            device.read(reinterpret_cast<char*>(header), kChunkHeaderBytes) != kChunkHeaderBytes) {
            break;  // libpng tells what is wrong
        }
        const qint64 length = png_get_uint_32(header);
        const std::string type(reinterpret_cast<const char*>(header) + 4, 4);
        const qint64 next = at + kChunkHeaderBytes + length + kChunkChecksumBytes;
        if (next > end) {
            throw HeightmapError(HeightmapProblem::Damaged,
                                 "it is truncated: a chunk \"" + type + "\" of " +
                                     std::to_string(length) + " bytes starts " +
                                     std::to_string(end - at) + " bytes before its end");
        }
        if (type == "IEND") {
            break;
        }
        at = next;
    }
    device.seek(first);
}

// Refuses sizes the heightmap or the memory allowed for images cannot take, before any
// allocation for the pixels.
void checkSize(png_uint_32 width, png_uint_32 height, bool colour) {
    if (width > kMaxHeightmapSide || height > kMaxHeightmapSide) {
        throw HeightmapError(HeightmapProblem::TooLarge,
                             "it is " + std::to_string(width) + " x " + std::to_string(height) +
                                 " samples; at most " + std::to_string(kMaxHeightmapSide) +
                                 " a side are allowed");
    }
    // 16-bit greys, or the three channels they are weighed from.
    const double bytesPerSample = colour ? 6.0 : 2.0;
    const double megabytes = double(width) * height * bytesPerSample / (1 << 20);
    if (QImageReader::allocationLimit() > 0 && megabytes > QImageReader::allocationLimit()) {
        throw HeightmapError(HeightmapProblem::TooLarge,
                             "it needs " + std::to_string(std::lround(megabytes)) +
                                 " MB, more than images may take (" +
                                 std::to_string(QImageReader::allocationLimit()) + " MB)");
    }
}

// Asks libpng for 16-bit samples in this machine's byte order, greyscale or RGB: palettes and
// low depths expanded, 8-bit values scaled by 257, alpha and transparency dropped.
void requestSixteenBitSamples(png_structp png) {
    png_set_expand(png);
    png_set_strip_alpha(png);
    png_set_expand_16(png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_swap(png);
    }
    png_set_interlace_handling(png);
}

std::vector<png_bytep> rowPointers(void* samples, std::size_t rowBytes, png_uint_32 rows) {
    std::vector<png_bytep> pointers(rows);
    for (png_uint_32 y = 0; y < rows; ++y) {
        pointers[y] = static_cast<png_bytep>(samples) + y * rowBytes;
    }
    return pointers;
}

// Rec. 709 luminance of 16-bit RGB triples, rounded to codes, in place: code k takes the
// place of the first channel of triple k.
void weighColour(std::uint16_t* samples, std::size_t pixels) {
    for (std::size_t k = 0; k < pixels; ++k) {
        const double luminance =
            0.2126 * samples[3 * k] + 0.7152 * samples[3 * k + 1] + 0.0722 * samples[3 * k + 2];
        samples[k] = static_cast<std::uint16_t>(std::lround(luminance));
    }
}

HeightRange rangeOf(const PngSession& session, const HeightRange& withoutRange) {
    png_textp texts = nullptr;
    const int count = png_get_text(session.png(), session.info(), &texts, nullptr);
    const char* found = nullptr;
    for (int k = 0; k < count; ++k) {
        if (texts[k].key == kHeightRangeKey) {
            found = texts[k].text;  // the last one counts
        }
    }
    if (found == nullptr) {
        return withoutRange;
    }
    const std::string text(found);
    if (const auto range = parseHeightRange(text)) {
        return *range;
    }
    throw HeightmapError(HeightmapProblem::BadRange,
                         "its height range \"" + text.substr(0, 64) +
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
    PngSession session(device, true);
    png_structp png = session.png();
    const std::string range = heightRangeText(heights.range);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kHeightRangeKey.data());
    text.text = const_cast<char*>(range.c_str());
    const std::size_t rowBytes = static_cast<std::size_t>(codes.columns) * 2;
    std::vector<png_bytep> rows =
        rowPointers(const_cast<std::uint16_t*>(codes.codes.data()), rowBytes, codes.rows);
    const bool written = session.guarded([&] {
        png_set_IHDR(png, session.info(), codes.columns, codes.rows, 16, PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_text(png, session.info(), &text, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, kWriteFilter);
        png_set_compression_level(png, kWriteLevel);
        png_set_compression_buffer_size(png, kWriteChunkBytes);
        png_write_info(png, session.info());
        if constexpr (std::endian::native == std::endian::little) {
            png_set_swap(png);
        }
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    });
    if (!written) {
        throw HeightmapError(HeightmapProblem::WriteFailed,
                             "the PNG could not be written: " + session.error());
    }
}

HeightGrid readPngHeightmap(QIODevice& device, const HeightRange& withoutRange) {
    checkSignature(device);
    checkChunkLengths(device);
    PngSession session(device, false);
    png_structp png = session.png();
    png_infop info = session.info();
    png_set_sig_bytes(png, kSignatureBytes);
    // The size check below speaks for every size libpng accepts.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Compressed text and profiles may not inflate beyond this.
    png_set_chunk_malloc_max(png, kMaxSideDataBytes);
    if (!session.guarded([&] { png_read_info(png, info); })) {
        throwDamaged(session);
    }
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const bool colour = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) != 0;
    checkSize(width, height, colour);

    // Left unset for libpng to fill: memory is touched only as the file's data arrives.
    const std::size_t pixels = std::size_t(width) * height;
    const auto samples = std::make_unique_for_overwrite<std::uint16_t[]>(pixels * (colour ? 3 : 1));
    const std::size_t rowBytes = std::size_t(width) * (colour ? 6 : 2);
    std::vector<png_bytep> rows = rowPointers(samples.get(), rowBytes, height);
    if (!session.guarded([&] {
            requestSixteenBitSamples(png);
            png_read_update_info(png, info);
        })) {
        throwDamaged(session);
    }
    if (png_get_rowbytes(png, info) != rowBytes) {
        throw HeightmapError(
            HeightmapProblem::Damaged,
            "its samples do not come out as 16-bit " + std::string(colour ? "RGB" : "greyscale"));
    }
    if (!session.guarded([&] {
            png_read_image(png, rows.data());
            png_read_end(png, info);
        })) {
        throwDamaged(session);
    }
    if (colour) {
        weighColour(samples.get(), pixels);
    }
    return decodeHeights({samples.get(), pixels}, static_cast<int>(width), static_cast<int>(height),
                         rangeOf(session, withoutRange));
}

}  // namespace ridgemere
