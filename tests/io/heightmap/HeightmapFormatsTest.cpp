/*
 * Checks what each heightmap format keeps when heights are written and read again: EXR every bit,
 * PNG each height to within a code along with the height range, RAW the exact 16-bit codes.
 * Between heights and the 16-bit formats stand encodeHeights and decodeHeights, which map the
 * lowest to the highest height onto 0 to 65535, and the range travels as text inside the PNG.
 * Round trips use the project's own writers and readers, while Qt images, OpenEXR's reader and a
 * hand-written byte fixture check them from outside.
 */
#include <gtest/gtest.h>

#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstring>

#include "editor/io/heightmap/ExrHeightmap.h"
#include "editor/io/heightmap/HeightmapFiles.h"
#include "editor/io/heightmap/PngHeightmap.h"
#include "editor/io/heightmap/RawHeightmap.h"
#include "tests/io/heightmap/HeightmapTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

void expectHeights(const std::vector<float>& actual, const std::vector<double>& expected,
                   double tolerance = 1e-4) {
    // A failed ASSERT leaves only this helper, which keeps the loop from indexing past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "sample " << k;
    }
}

class HeightmapFormats : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { allowHeightmapImageAllocations(); }
};

TEST_F(HeightmapFormats, ExrKeepsEveryHeightBitwise) {
    // The sides differ, so swapped rows and columns would show.
    HeightGrid grid = hills(37, 23);
    grid.heights[5] = -0.0f;
    grid.heights[6] = 1.0e-30f;  // subnormal-adjacent values survive too
    grid.heights[7] = 5120.123f;
    const QByteArray file = bytesOf([&](QIODevice& d) { writeExrHeightmap(d, grid); });
    const HeightGrid back = readBytes(file, [](QIODevice& d) { return readExrHeightmap(d); });
    ASSERT_EQ(back.columns, 37);
    ASSERT_EQ(back.rows, 23);
    ASSERT_EQ(back.heights.size(), grid.heights.size());
    // Compares bytes because -0.0f == 0.0f: comparing values would not notice a lost sign. The
    // size check above keeps memcmp within both buffers.
    EXPECT_EQ(std::memcmp(back.heights.data(), grid.heights.data(), grid.heights.size() * 4), 0);
}

// Zip only pays where the ground repeats heights; it costs seconds where every sample differs.
TEST_F(HeightmapFormats, ExrIsZippedOnlyWhenMostGroundIsFlat) {
    // In the second case columns 21 to 63 are flat, 43 of 64 or about two thirds, so it is zipped.
    // In the third only 21 of 64 are, so it is not.
    const struct {
        const char* name;
        HeightGrid grid;
        Imf::Compression compression;
    } cases[] = {
        {"hills", hills(64, 48), Imf::NO_COMPRESSION},
        {"plain with a hill on a third",
         gridOf(64, 48, [](int i, int j) { return i < 21 ? 0.5f * i + 0.25f * j : 12.5f; }),
         Imf::ZIP_COMPRESSION},
        {"hill on two thirds",
         gridOf(64, 48, [](int i, int j) { return i < 43 ? 0.5f * i + 0.25f * j : 12.5f; }),
         Imf::NO_COMPRESSION},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("heights.exr");
        writeHeightmapFile(path, HeightmapFormat::Exr32, c.grid);
        // OpenEXR itself reads the header here, so the compression is what the file really holds.
        EXPECT_EQ(Imf::InputFile(path.toStdString().c_str()).header().compression(), c.compression)
            << c.name;
        // EXR samples are heights already, so the height of 1.0 passed here must not scale them.
        const HeightGrid back = readHeightmapFile(path, HeightmapFormat::Exr32, 1.0);
        EXPECT_EQ(back.heights, c.grid.heights) << c.name;
    }
}

TEST_F(HeightmapFormats, PngKeepsHeightsWithinOneCodeAndCarriesTheRange) {
    const HeightGrid grid = hills(41, 29);
    const EncodedHeights encoded = encodeHeights(grid);
    const QByteArray file = bytesOf([&](QIODevice& d) { writePngHeightmap(d, encoded); });

    // Decoded by Qt rather than the project's reader, to check the pixel format and the text key
    // that other programs would see.
    QImage image = QImage::fromData(file, "png");
    ASSERT_EQ(image.format(), QImage::Format_Grayscale16);
    EXPECT_EQ(image.text("ridgemere:height-range").toStdString(), heightRangeText(encoded.range));

    // The height given without a range must not count: the file has one.
    const HeightGrid back = readBytes(file, [](QIODevice& d) {
        return readPngHeightmap(d, HeightRange{0.0, 1.0});
    });
    ASSERT_EQ(back.columns, 41);
    ASSERT_EQ(back.rows, 29);
    // Rounding to the nearest code moves a height by at most half a step; the extra 1e-4 below
    // allows for float rounding.
    const double step = (encoded.range.high - encoded.range.low) / 65535.0;
    for (std::size_t k = 0; k < grid.heights.size(); ++k) {
        ASSERT_NEAR(back.heights[k], grid.heights[k], step / 2 + 1e-4) << "sample " << k;
    }
}

TEST_F(HeightmapFormats, SixteenBitCodesSpanTheLowestToTheHighestHeight) {
    const HeightGrid grid = gridOf(3, 1, [](int i, int) {
        return std::array{-10.0f, 5.0f, 20.0f}[i];
    });
    const EncodedHeights encoded = encodeHeights(grid);
    // 5 lies halfway between -10 and 20: 15 / 30 * 65535 = 32767.5, which rounds up to 32768.
    EXPECT_EQ(encoded.codes.codes, (std::vector<std::uint16_t>{0, 32768, 65535}));
    EXPECT_EQ(heightRangeText(encoded.range), "-10 20");

    // Flat ground has a range of zero width, which cannot be divided by. Every code is then 0 and
    // decoding gives the low end back exactly.
    const EncodedHeights flat = encodeHeights(gridOf(2, 2, [](int, int) { return 12.5f; }));
    EXPECT_EQ(flat.codes.codes, (std::vector<std::uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(heightRangeText(flat.range), "12.5 12.5");
    const HeightGrid back = decodeHeights(flat.codes, flat.range);
    EXPECT_EQ(back.heights, (std::vector<float>{12.5f, 12.5f, 12.5f, 12.5f}));
}

// Equal ends are valid, since flat ground writes such a range, and so are surrounding spaces. A
// reversed pair, a missing or third number, nan, inf and a comma are refused.
TEST_F(HeightmapFormats, RangeTextIsTwoFiniteNumbersInOrder) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"-12.5 80.25", true}, {"0 0", true},    {"  1 2  ", true}, {"3 2", false},
        {"1", false},          {"1 2 3", false}, {"a b", false},    {"nan 1", false},
        {"1 inf", false},      {"", false},      {"1,2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseHeightRange(c.text).has_value(), c.valid) << '"' << c.text << '"';
    }
    const auto range = parseHeightRange("-12.5 80.25");
    // Both numbers are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(range->low, -12.5);
    EXPECT_EQ(range->high, 80.25);
}

// Files made elsewhere: no range, 8-bit or colour.
TEST_F(HeightmapFormats, PngWithoutRangeSpansZeroToTheGivenHeight) {
    const HeightRange withoutRange{0.0, 256.0};
    auto read = [&](const QImage& image) {
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "png"));
        // The buffer writes straight into the byte array, so the file is complete once save()
        // returns.
        return readBytes(file, [&](QIODevice& d) { return readPngHeightmap(d, withoutRange); });
    };

    QImage grey16(3, 1, QImage::Format_Grayscale16);
    const std::uint16_t values16[] = {0, 32768, 65535};
    std::memcpy(grey16.scanLine(0), values16, sizeof values16);
    // The top code 65535 stands for the full height, so 32768 gives about 128.002 and not 128.
    expectHeights(read(grey16).heights, {0.0, 32768 * 256.0 / 65535, 256.0});

    QImage grey8(3, 1, QImage::Format_Grayscale8);
    const uchar values8[] = {0, 51, 255};
    std::memcpy(grey8.scanLine(0), values8, sizeof values8);
    // Eight-bit samples are scaled by 255: 51 is a fifth of that, so 51.2.
    expectHeights(read(grey8).heights, {0.0, 51 * 256.0 / 255, 256.0});

    // Colour counts by its luminance; alpha does not count.
    QImage colour(4, 1, QImage::Format_ARGB32);
    // The alphas differ on purpose: the fully transparent blue pixel must still count as 0.0722 of
    // the height.
    colour.setPixel(0, 0, qRgba(255, 0, 0, 255));
    colour.setPixel(1, 0, qRgba(0, 255, 0, 128));
    colour.setPixel(2, 0, qRgba(0, 0, 255, 0));
    colour.setPixel(3, 0, qRgba(255, 255, 255, 255));
    expectHeights(read(colour).heights, {0.2126 * 256, 0.7152 * 256, 0.0722 * 256, 256.0},
                  256.0 / 65535);
}

// Byte order and orientation, from bytes written out here rather than by the code under test:
// samples little-endian, the first row first, each row from its first column.
TEST_F(HeightmapFormats, RawIsLittleEndianRowByRow) {
    // The low byte comes first: 0x04, 0x10 is 0x1004 = 4100. The rows and columns are not
    // symmetric, so a flip or transposition would show.
    const unsigned char fixture[] = {
        0x01, 0x00, 0x02, 0x01, 0x03, 0x02,  // row 0: 1, 258, 515
        0x04, 0x10, 0x05, 0x20, 0x06, 0x30,  // row 1: 4100, 8197, 12294
        0xff, 0xff, 0x00, 0x00, 0x34, 0x12,  // row 2: 65535, 0, 4660
    };
    const QByteArray bytes(reinterpret_cast<const char*>(fixture), sizeof fixture);
    // The file has no header: 18 bytes are 9 samples, which gives 3 x 3. The result is codes, as
    // there is no range to turn them into heights.
    const HeightCodes codes = readBytes(bytes, [](QIODevice& d) { return readRawHeightmap(d); });
    ASSERT_EQ(codes.columns, 3);
    ASSERT_EQ(codes.rows, 3);
    EXPECT_EQ(codes.codes,
              (std::vector<std::uint16_t>{1, 258, 515, 4100, 8197, 12294, 65535, 0, 4660}));
    EXPECT_EQ(bytesOf([&](QIODevice& d) { writeRawHeightmap(d, codes); }), bytes);
}

}  // namespace
}  // namespace ridgemere
