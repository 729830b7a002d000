/*
 * Feeds the heightmap readers files that are cut short, damaged, oversized or ambiguous, and
 * checks that each is refused with a message naming its problem. The suite is a table: a BadCase
 * holds a format, a function that writes the bad file and a fragment of the expected message. One
 * parameterised body writes that file into a temporary directory, reads it through
 * readHeightmapFile and inspects the exception. Many of the files begin as valid output of the
 * project's writers, Qt or OpenEXR and are then spoiled. A last test covers the EXR channel
 * layouts that must still be accepted.
 */
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <QImage>
#include <QTemporaryDir>

#include <limits>

#include "editor/io/heightmap/ExrHeightmap.h"
#include "editor/io/heightmap/HeightmapFiles.h"
#include "editor/io/heightmap/PngHeightmap.h"
#include "editor/io/heightmap/RawHeightmap.h"
#include "tests/io/heightmap/HeightmapTestSupport.h"

namespace ridgemere {
namespace {

using namespace ridgemere::test;

QByteArray exrOf(const HeightGrid& grid) {
    return bytesOf([&](QIODevice& d) { writeExrHeightmap(d, grid); });
}

// An OpenEXR file with float channels of the given names, written by the library itself.
QByteArray exrWithChannels(const std::vector<std::string>& names) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("channels.exr").toStdString();
    // One 2 x 2 block of ones backs every channel, so whichever channel is read, the height is 1.
    std::vector<float> samples(4, 1.0f);
    {
        // The inner scope matters: the OutputFile's destructor finishes the file, so it must run
        // before the bytes are read back below.
        Imf::Header header(2, 2);
        Imf::FrameBuffer frame;
        for (const auto& name : names) {
            header.channels().insert(name, Imf::Channel(Imf::FLOAT));
            frame.insert(name, Imf::Slice::Make(Imf::FLOAT, samples.data(), header.dataWindow()));
        }
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(2);
    }
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A small valid file whose header claims a data window one sample wider than allowed.
QByteArray exrClaimingTooWide() {
    QByteArray file = exrOf(gridOf(2, 2, [](int, int) { return 0.0f; }));
    // The length is given because the name and the type name each end in a NUL: 10 + 1 + 5 + 1 =
    // 17 bytes. A plain string constructor would stop at the first one.
    const QByteArray attribute("dataWindow\0box2i\0", 17);
    const qsizetype at = file.indexOf(attribute);
    const qint32 maxX = kMaxHeightmapSide;  // min.x is 0: one more than allowed
    // Past the attribute's names come a 4-byte size and then min.x, min.y, max.x and max.y, so 4 +
    // 8 lands on max.x. A width is max.x - min.x + 1, hence 16385 columns for a limit of 16384.
    std::memcpy(file.data() + at + attribute.size() + 4 + 8, &maxX, 4);
    return file;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BadCase {
    const char* name;
    HeightmapFormat format;
    // Takes the open file rather than returning bytes, so that a case can set a huge size without
    // holding the content in memory.
    std::function<void(QFile&)> write;
    const char* problem;  // part of the message
};

// Writes what make() gives.
std::function<void(QFile&)> bytes(std::function<QByteArray()> make) {
    // make() runs inside the test body, not while the table is built, so no image is encoded until
    // its own case runs.
    return [make = std::move(make)](QFile& file) { file.write(make()); };
}

class HeightmapBadInput : public ::testing::TestWithParam<BadCase> {
  protected:
    static void SetUpTestSuite() { allowHeightmapImageAllocations(); }
};

// Every bad file gives a HeightmapError in words, never a crash or a partial grid.
TEST_P(HeightmapBadInput, IsRefusedWithItsProblem) {
    const BadCase& c = GetParam();
    QTemporaryDir dir;
    // The name has no suffix, so the format passed to the reader is the only hint of what the file
    // should be.
    const QString path = dir.filePath("bad");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    c.write(file);
    // Closing flushes Qt's write buffer; the reader opens the file again by its path.
    file.close();
    try {
        readHeightmapFile(path, c.format, 256.0);
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "read without complaint";
    } catch (const HeightmapError& e) {
        EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
}

const QByteArray kText("this is a text file, not an image\n");

// The raw cases differ only in length: 9 bytes is odd, 24 bytes is 12 samples and so no square, 0
// bytes is no grid, and 16386 a side is square but too wide.
INSTANTIATE_TEST_SUITE_P(
    Files, HeightmapBadInput,
    ::testing::Values(
        BadCase{"PngNotAnImage", HeightmapFormat::Png16, bytes([] { return kText; }), "not a PNG"},
        BadCase{"PngEmpty", HeightmapFormat::Png16, bytes([] { return QByteArray(); }),
                "not a PNG"},
        BadCase{"PngTruncated", HeightmapFormat::Png16, bytes([] {
                    const QByteArray whole = bytesOf(
                        [](QIODevice& d) { writePngHeightmap(d, encodeHeights(hills(300, 300))); });
                    // The first half keeps the PNG signature and header, so the reader gets past
                    // "not a PNG" and runs out of data later.
                    return whole.left(whole.size() / 2);
                }),
                "truncated"},
        BadCase{"PngDamagedData", HeightmapFormat::Png16, bytes([] {
                    QByteArray file = bytesOf(
                        [](QIODevice& d) { writePngHeightmap(d, encodeHeights(hills(300, 300))); });
                    // Flips one bit and keeps the length, so the file is complete but its data no
                    // longer matches the chunk's checksum.
                    file[file.size() / 2] = static_cast<char>(file[file.size() / 2] ^ 0x10);
                    return file;
                }),
                "damaged"},
        BadCase{"PngChunkLongerThanFile", HeightmapFormat::Png16, bytes([] {
                    // A text chunk after the header that claims 2 GiB: refused before any
                    // memory is taken for it.
                    QByteArray file = bytesOf(
                        [](QIODevice& d) { writePngHeightmap(d, encodeHeights(hills(3, 3))); });
                    // A chunk starts with a big-endian length and a four-letter type; 0x7fffffff
                    // is the 2147483647 that the message must quote.
                    const QByteArray claim("\x7f\xff\xff\xfftEXt", 8);
                    // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data
                    // 13, checksum 4), so the claim sits right after the header. Only 16 bytes of
                    // its promised data are inserted.
                    return file.insert(8 + 25, claim + QByteArray(16, 'x'));
                }),
                "\"tEXt\" of 2147483647 bytes"},
        BadCase{"PngTooWide", HeightmapFormat::Png16, bytes([] {
                    QImage wide(kMaxHeightmapSide + 1, 1, QImage::Format_Grayscale8);
                    wide.fill(0);
                    return imageFileOf(wide, "png");
                }),
                "16385"},
        BadCase{"PngBadRange", HeightmapFormat::Png16, bytes([] {
                    QImage image(2, 2, QImage::Format_Grayscale16);
                    image.fill(0);
                    // Well-formed numbers in the wrong order: the high end is below the low one.
                    image.setText("ridgemere:height-range", "80 -12");
                    return imageFileOf(image, "png");
                }),
                "height range"},
        BadCase{"JpegNamedPng", HeightmapFormat::Png16, bytes([] {
                    QImage image(4, 4, QImage::Format_RGB32);
                    image.fill(Qt::gray);
                    return imageFileOf(image, "jpg");
                }),
                "not a PNG"},
        BadCase{"RawOddBytes", HeightmapFormat::Raw16, bytes([] { return QByteArray(9, 'x'); }),
                "2 x n x n"},
        BadCase{"RawNotSquare", HeightmapFormat::Raw16,
                bytes([] { return QByteArray(2 * 12, 'x'); }), "2 x n x n"},
        BadCase{"RawEmpty", HeightmapFormat::Raw16, bytes([] { return QByteArray(); }),
                "2 x n x n"},
        BadCase{"RawTooWide", HeightmapFormat::Raw16,
                // Sparse: the size alone is what matters.
                [](QFile& file) { file.resize(qint64(2) * 16386 * 16386); }, "2 x n x n"},
        BadCase{"ExrNotAnImage", HeightmapFormat::Exr32, bytes([] { return kText; }), "OpenEXR"},
        BadCase{"ExrTruncated", HeightmapFormat::Exr32, bytes([] {
                    const QByteArray whole = exrOf(hills(300, 300));
                    return whole.left(whole.size() * 2 / 3);
                }),
                "truncated"},
        BadCase{"ExrTooWide", HeightmapFormat::Exr32, bytes([] { return exrClaimingTooWide(); }),
                "OpenEXR"},
        BadCase{"ExrNaN", HeightmapFormat::Exr32, bytes([] {
                    HeightGrid grid = hills(4, 3);
                    // Samples run row by row, so index 6 with 4 columns is row 6 / 4 = 1, column 6
                    // % 4 = 2, as the message says.
                    grid.heights[6] = std::numeric_limits<float>::quiet_NaN();
                    return exrOf(grid);
                }),
                "column 2, row 1 is not a number"},
        BadCase{"ExrInfinite", HeightmapFormat::Exr32, bytes([] {
                    HeightGrid grid = hills(4, 3);
                    // Index 11 is the last of the 12 samples, so the check has to reach the end of
                    // the grid.
                    grid.heights[11] = -std::numeric_limits<float>::infinity();
                    return exrOf(grid);
                }),
                "column 3, row 2 is infinite"},
        BadCase{"ExrTwoUnknownChannels", HeightmapFormat::Exr32, bytes([] {
                    return exrWithChannels({"height", "mask"});
                }),
                "2 channels of unknown meaning"},
        BadCase{"ExrColourAndTwoUnknownChannels", HeightmapFormat::Exr32, bytes([] {
                    // Colour alone would be read as luminance; the two further unknown channels
                    // make the file ambiguous again.
                    return exrWithChannels({"R", "G", "B", "depth", "mask"});
                }),
                "2 channels of unknown meaning"}),
    [](const auto& info) { return std::string(info.param.name); });

// Channels whose meaning is clear are read: "Y", a colour's luminance, or one channel alone.
TEST(HeightmapExrChannels, OneHeightChannelOrColourIsRead) {
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"Y", "A"}, {"R", "G", "B", "A"}, {"height"}, {"Y", "mask"}}) {
        const HeightGrid grid =
            readBytes(exrWithChannels(names), [](QIODevice& d) { return readExrHeightmap(d); });
        // Equal red, green and blue of 1 have a luminance of 1, so colour files give the same four
        // heights as the others.
        EXPECT_EQ(grid.heights, std::vector<float>(4, 1.0f)) << names.front();
    }
}

}  // namespace
}  // namespace ridgemere
