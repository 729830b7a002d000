/*
 * Checks the icon files in the source tree: the sizes and alpha of the PNGs, the directory and
 * images of the Windows icon, and the chain of entries in the Mac one. The two containers are
 * first walked byte by byte, with each size checked before the reads that rely on it. Qt's image
 * readers then decode the same files.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <array>
#include <cstdint>
#include <set>

namespace ridgemere {
namespace {

constexpr const char* kIconDir = RIDGEMERE_SOURCE_DIR "/host/icons/";

// Gives an empty array when the file cannot be opened; the callers' size assertions then fail
// before a byte is indexed.
QByteArray readIcon(const char* name) {
    QFile file(QString(kIconDir) + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads `width` bytes, at most 4, as a little-endian number, starting from the last: the bytes 20
// 00 give 0, then 0x0020, which is 32. The caller must keep the range inside the array.
std::uint32_t le(const QByteArray& bytes, qsizetype at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    }
    return value;
}

TEST(IconFilesTest, PngIconsHaveTheirNamedSizesWithAlpha) {
    const std::array<std::pair<const char*, int>, 3> files{
        {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}}};
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        const QImage image(QString(kIconDir) + name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

// The Windows icon group is built from icon.ico: 16, 32, 128 and 256 px, all at 32 bpp.
TEST(IconFilesTest, WindowsIconHoldsFourSizesAtThirtyTwoBitsPerPixel) {
    const QByteArray ico = readIcon("icon.ico");
    ASSERT_GE(ico.size(), 6);
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u) << "type 1 is an icon";
    const int count = int(le(ico, 4, 2));
    // The header takes 6 bytes and each directory entry 16, so four images need 70 bytes. The
    // loop's reads rely on this.
    ASSERT_GE(ico.size(), 6 + 16 * count);

    std::set<int> sizes;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        // A side is stored in one byte, where 256 does not fit and is written as 0.
        const int width = ico[entry] == 0 ? 256 : std::uint8_t(ico[entry]);
        const int height = ico[entry + 1] == 0 ? 256 : std::uint8_t(ico[entry + 1]);
        SCOPED_TRACE(width);
        EXPECT_EQ(width, height);
        EXPECT_EQ(le(ico, entry + 6, 2), 32u) << "bits per pixel";
        const std::uint32_t length = le(ico, entry + 8, 4);
        const std::uint32_t offset = le(ico, entry + 12, 4);
        EXPECT_LE(qsizetype(offset) + length, ico.size());
        sizes.insert(width);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 128, 256}));

    // Every image also decodes, at the size its directory entry gives.
    QImageReader reader(QString(kIconDir) + "icon.ico");
    std::set<int> decoded;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_TRUE(image.hasAlphaChannel());
        decoded.insert(image.width());
    }
    EXPECT_EQ(decoded, sizes);
}

TEST(IconFilesTest, MacIconIsAWellFormedContainer) {
    const QByteArray icns = readIcon("icon.icns");
    ASSERT_GE(icns.size(), 8);
    EXPECT_TRUE(icns.startsWith("icns"));
    // Big-endian, unlike the Windows file. Each byte goes through uint8_t because a signed char of
    // 0x80 or above would spread its sign into the higher bits.
    auto be = [&](qsizetype at) {
        return (std::uint32_t(std::uint8_t(icns[at])) << 24) |
               (std::uint32_t(std::uint8_t(icns[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(icns[at + 2])) << 8) | std::uint8_t(icns[at + 3]);
    };
    EXPECT_EQ(be(4), std::uint32_t(icns.size()));
    qsizetype at = 8;
    int entries = 0;
    while (at + 8 <= icns.size()) {
        const std::uint32_t length = be(at + 4);
        // An entry's length counts its own 8-byte header. With a length of 0 the walk would stand
        // still and never end.
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + qsizetype(length), icns.size());
        at += length;
        ++entries;
    }
    // The loop also stops with 1 to 7 bytes left over, which this catches.
    EXPECT_EQ(at, icns.size());
    EXPECT_GE(entries, 4);
    EXPECT_FALSE(QImage::fromData(icns, "ICNS").isNull());
}

}  // namespace
}  // namespace ridgemere
