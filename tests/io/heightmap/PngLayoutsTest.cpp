/*
 * Writes a small pattern of greys as PNG data in several layouts and checks that readPngHeightmap
 * turns each pixel into the 16-bit code its grey stands for. greyAt is the one source of the
 * pattern: rowOf packs it into sample bytes through putSample, pngOf lets libpng encode those
 * rows, and the test works out what it expects from greyAt and codeOf. A change to greyAt
 * therefore moves both sides of the comparison together.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <vector>

#include "editor/io/heightmap/PngHeightmap.h"
#include "tests/io/heightmap/HeightmapTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

// How another tool may store greys: the PNG colour type, bits per sample, Adam7 interlacing
// and a tRNS chunk. Every layout must give the same 16-bit codes.
struct PngLayout {
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    // Adds a tRNS chunk: one opacity per entry for a palette, otherwise a single grey that counts
    // as transparent.
    bool transparency;
};

// Odd sizes so that every Adam7 pass has pixels and rows end inside a byte.
constexpr int kColumns = 11;
// Adam7 starts its second pass at column 4 and its third at row 4, so fewer than five columns or
// rows would leave a pass empty.
constexpr int kRows = 7;

// The grey stored at a pixel, in the layout's own depth: every value reached somewhere.
unsigned greyAt(int column, int row, int bitDepth) {
    const unsigned levels = 1u << bitDepth;
    // levels is a power of two, so the remainder keeps the low bits of a product that may wrap.
    // All three factors are odd, so at 1 bit the grey is the parity of column + row, a
    // checkerboard. Pixel (0, 0) is 0 at any depth.
    return (static_cast<unsigned>(column * 977 + row * 4099) * 2654435761u) % levels;
}

// The 16-bit code a grey stands for: lower depths are stretched by repeating their bits.
std::uint16_t codeOf(unsigned grey, int bitDepth) {
    unsigned code = grey;
    // Each round doubles the bits held: a 4-bit 0xA becomes 0xAA, then 0xAAAA. At 16 bits the loop
    // does not run.
    for (int depth = bitDepth; depth < 16; depth *= 2) {
        code = code << depth | code;
    }
    return static_cast<std::uint16_t>(code);
}

// The index counts samples, not pixels or bytes. 16-bit samples go high byte first, the order PNG
// uses.
void putSample(std::vector<png_byte>& row, int bitDepth, std::size_t index, unsigned value) {
    if (bitDepth == 16) {
        row[2 * index] = static_cast<png_byte>(value >> 8);
        row[2 * index + 1] = static_cast<png_byte>(value & 0xff);
    } else if (bitDepth == 8) {
        row[index] = static_cast<png_byte>(value);
    } else {
        const std::size_t perByte = 8 / bitDepth;
        const int shift = 8 - bitDepth * static_cast<int>(index % perByte + 1);
        // The leftmost sample takes the highest bits: at 2 bits, sample 5 lands in byte 1 with a
        // shift of 4. Bits are OR-ed in, so the row must start zeroed and take each sample once.
        row[index / perByte] |= static_cast<png_byte>(value << shift);
    }
}

// Each pixel's channels as stored: grey, or grey in R, G and B, with an alpha that varies.
std::vector<png_byte> rowOf(const PngLayout& layout, int y) {
    // The palette type also has the colour bit set, so it must be tested first or its single index
    // would count as three channels.
    const int channels = layout.colourType == PNG_COLOR_TYPE_PALETTE  ? 1
                         : (layout.colourType & PNG_COLOR_MASK_COLOR) ? 3
                                                                      : 1;
    const bool alpha = (layout.colourType & PNG_COLOR_MASK_ALPHA) != 0;
    const int perPixel = channels + (alpha ? 1 : 0);
    // Rounded up to whole bytes: 11 samples of 4 bits are 44 bits, hence 6 bytes.
    std::vector<png_byte> row((kColumns * perPixel * layout.bitDepth + 7) / 8);
    for (int x = 0; x < kColumns; ++x) {
        const unsigned grey = greyAt(x, y, layout.bitDepth);
        for (int c = 0; c < channels; ++c) {
            putSample(row, layout.bitDepth, std::size_t(x) * perPixel + c, grey);
        }
        if (alpha) {
            // Alphas run 0, 2, 1 and repeat, almost fully transparent, so a reader that blended by
            // alpha would lose the greys.
            putSample(row, layout.bitDepth, std::size_t(x) * perPixel + channels, x * 5 % 3);
        }
    }
    return row;
}

// The layout written by libpng itself.
QByteArray pngOf(const PngLayout& layout) {
    return bytesOf([&](QIODevice& device) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng takes plain function pointers, so the lambdas capture nothing and the device
        // travels as the io pointer. A null flush callback would select libpng's default, which
        // expects a FILE.
        png_set_write_fn(
            png, &device,
            [](png_structp p, png_bytep data, std::size_t length) {
                static_cast<QIODevice*>(png_get_io_ptr(p))
                    ->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length));
            },
            [](png_structp) {});
        png_set_IHDR(png, info, kColumns, kRows, layout.bitDepth, layout.colourType,
                     layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> palette(256);  // greys
        std::vector<png_byte> opacity(256);
        for (int k = 0; k < (1 << layout.bitDepth) && k < 256; ++k) {
            // Entry k holds the grey that index k stands for: at 2 bits, index 2 gives 0xAA, which
            // stretches to the same 0xAAAA as codeOf(2, 2).
            const auto grey = static_cast<png_byte>(codeOf(k, layout.bitDepth) >> 8);
            palette[k] = {grey, grey, grey};
            opacity[k] = png_byte(k * 7);
        }
        if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_PLTE(png, info, palette.data(), 1 << layout.bitDepth);
        }
        if (layout.transparency) {
            png_color_16 transparent{};
            // The grey of pixel (0, 0), so at least one pixel matches the transparent colour.
            transparent.gray = static_cast<png_uint_16>(greyAt(0, 0, layout.bitDepth));
            const bool palette = layout.colourType == PNG_COLOR_TYPE_PALETTE;
            png_set_tRNS(png, info, palette ? opacity.data() : nullptr,
                         palette ? 1 << layout.bitDepth : 0, &transparent);
        }
        std::vector<std::vector<png_byte>> rows;
        std::vector<png_bytep> pointers;
        for (int y = 0; y < kRows; ++y) {
            rows.push_back(rowOf(layout, y));
        }
        for (auto& row : rows) {
            pointers.push_back(row.data());
        }
        png_write_info(png, info);
        // Runs the Adam7 passes itself when the header asks for them and goes over the rows once
        // per pass, so all rows must exist beforehand.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    });
}

class PngLayouts : public ::testing::TestWithParam<PngLayout> {};

// Alpha and transparency never count, interlacing changes nothing, and lower depths stretch
// onto the full 16-bit scale.
TEST_P(PngLayouts, GiveTheGreysAsCodes) {
    const PngLayout& layout = GetParam();
    // With a range of 0 to 65535 one code is one unit of height, so heights compare directly with
    // codeOf.
    const HeightGrid grid = readBytes(pngOf(layout), [](QIODevice& d) {
        return readPngHeightmap(d, HeightRange{0.0, 65535.0});
    });
    ASSERT_EQ(grid.columns, kColumns);
    ASSERT_EQ(grid.rows, kRows);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            ASSERT_EQ(grid.at(x, y), codeOf(greyAt(x, y, layout.bitDepth), layout.bitDepth))
                << "column " << x << ", row " << y;
        }
    }
}

// The closing lambda names each case after its layout; googletest wants these names unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, PngLayouts,
    ::testing::Values(PngLayout{"Grey16Interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
                      PngLayout{"Grey16Transparent", PNG_COLOR_TYPE_GRAY, 16, false, true},
                      PngLayout{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
                      PngLayout{"Rgba16Interlaced", PNG_COLOR_TYPE_RGBA, 16, true, false},
                      PngLayout{"Grey8Interlaced", PNG_COLOR_TYPE_GRAY, 8, true, false},
                      PngLayout{"Grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
                      PngLayout{"Grey1Interlaced", PNG_COLOR_TYPE_GRAY, 1, true, false},
                      PngLayout{"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, false, true},
                      PngLayout{"Palette2Interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ridgemere
