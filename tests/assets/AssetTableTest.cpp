/*
 * Checks that the asset table returns shipped files unchanged through assetBytes, lists them
 * through assetPaths and refuses near-miss paths, then examines the served images and fonts
 * themselves. kMatcaps drives the image tests: each path is both the lookup key and, through its
 * file name, the source of the expected colours. PNG bytes are first walked chunk by chunk with
 * chunkTypes and then decoded with QImage. Fonts are opened by FreeType in a fixture that holds
 * the library, the face and the bytes the face reads from.
 */
#include "assets/AssetTable.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "assets/IconGlyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ridgemere {
namespace {

// The images are square, so one side length in pixels is enough.
struct Matcap {
    const char* path;
    int size;
};

// The four six-digit groups at the start of each file name are read back as expected colours, so a
// name must keep that layout. Entry 0 also serves the byte comparison and the refused paths.
constexpr std::array<Matcap, 5> kMatcaps{{
    {"/assets/6D3B1C_895638_502A0D_844C31-512px-CK0wnw5p.png", 512},
    {"/assets/705B4B_312821_AF927B_44342C-512px-BtIUQnj5.png", 512},
    {"/assets/191514_6D5145_4E3324_3B564D-qc_xaTmE.png", 1024},
    {"/assets/8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png", 1024},
    {"/assets/8A6565_2E214D_D48A5F_ADA59C-BXMtZ2rJ.png", 1024},
}};

// An unreadable file gives an empty array, so it shows up as a mismatch with the served bytes.
QByteArray sourceFile(const std::string& relative) {
    QFile file(QString::fromStdString(std::string(RIDGEMERE_SOURCE_DIR "/") + relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AssetTableTest, ServesTheShippedFilesByteForByte) {
    // Served paths are flat while sources sit in subfolders: the matcap below loses its "matcaps"
    // folder in the table.
    const std::array<std::pair<std::string_view, const char*>, 3> files{{
        {kIconFontPath, "assets/fonts/fa-solid-900.ttf"},
        {kLabelFontPath, "assets/fonts/DejaVuSans.ttf"},
        {kMatcaps[0].path, "assets/matcaps/6D3B1C_895638_502A0D_844C31-512px-CK0wnw5p.png"},
    }};
    for (const auto& [path, source] : files) {
        SCOPED_TRACE(std::string(path));
        const auto bytes = assetBytes(path);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, sourceFile(source));
    }
}

TEST(AssetTableTest, ListsEveryAssetButNotLicencesOrBuildFiles) {
    const auto paths = assetPaths();
    const std::set<std::string> listed(paths.begin(), paths.end());
    for (const auto& matcap : kMatcaps) {
        EXPECT_TRUE(listed.count(matcap.path)) << matcap.path;
    }
    EXPECT_TRUE(listed.count(std::string(kIconFontPath)));
    EXPECT_TRUE(listed.count(std::string(kLabelFontPath)));
    for (const auto& path : paths) {
        EXPECT_EQ(path.find("LICENSE"), std::string::npos) << path;
        EXPECT_NE(path, "/assets/CMakeLists.txt");
        // Ties the two functions together: a path that is listed must also be servable.
        EXPECT_TRUE(assetBytes(path).has_value()) << path;
    }
}

TEST(AssetTableTest, RefusesPathsOutsideTheTable) {
    const std::string existing = kMatcaps[0].path;
    // The bare file name is recombined below with wrong prefixes and suffixes, so those paths
    // differ from a valid one in a single respect.
    const std::string name = existing.substr(kAssetPrefix.size());
    // Lookup has to be exact, without folding case, resolving dot segments or accepting
    // backslashes. The last entry embeds a NUL after a valid path: code that treated it as a C
    // string would stop there and find the existing file.
    const std::array<std::string, 16> refused{
        "",
        "/",
        "/assets",
        "/assets/",
        "/assets/.",
        "/assets/no-such-file.png",
        "assets/" + name,
        ":/assets/" + name,
        "/ASSETS/" + name,
        "/assets/matcaps/" + name,
        "/assets/../assets/" + name,
        "/assets/./" + name,
        "/assets/" + name + "/",
        "/assets\\" + name,
        "/assets/fa-solid-900-LICENSE.txt",
        std::string("/assets/") + name + std::string(1, '\0') + "x",
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(assetBytes(path).has_value());
    }
}

// The PNG chunks of `png` by type, in file order; empty when the signature or a length is bad.
std::vector<std::string> chunkTypes(const QByteArray& png) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature)) {
        return {};
    }
    std::vector<std::string> types;
    qsizetype at = signature.size();
    // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of checksum. This condition
    // also keeps the remaining-size subtraction below from going negative.
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
        // The length is big-endian, so 00 00 00 0D reads as 13. The first byte is widened to
        // unsigned before its shift because a value of 128 or more would overflow a signed int.
        const std::uint32_t length =
            (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (length > std::uint32_t(png.size() - at - 12)) {
            return {};
        }
        types.emplace_back(png.constData() + at + 4, 4);
        // The stored length covers the data alone. A 13-byte IHDR at offset 8 therefore moves the
        // walk on by 25, to offset 33.
        at += 12 + qsizetype(length);
    }
    return types;
}

TEST(MatcapImageTest, EachIsAnOpaqueEightBitRgbPngWithoutGammaOrProfile) {
    for (const auto& matcap : kMatcaps) {
        SCOPED_TRACE(matcap.path);
        const auto bytes = assetBytes(matcap.path);
        ASSERT_TRUE(bytes.has_value());

        const auto types = chunkTypes(*bytes);
        // Must stop the test here, since front() and back() are undefined on an empty vector.
        ASSERT_FALSE(types.empty()) << "not a well-formed PNG";
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        // The first four chunks describe gamma or colour space and tRNS adds transparency.
        for (const char* forbidden : {"gAMA", "sRGB", "iCCP", "cHRM", "tRNS"}) {
            EXPECT_EQ(std::count(types.begin(), types.end(), forbidden), 0) << forbidden;
        }
        // IHDR: width, height, bit depth, colour type, compression, filter, interlace.
        const auto* ihdr = reinterpret_cast<const unsigned char*>(bytes->constData() + 16);
        // The header data starts at byte 16, after 8 bytes of signature, 4 of length and 4 of
        // type. Width and height fill its bytes 0 to 7, which puts the bit depth at index 8.
        EXPECT_EQ(ihdr[8], 8) << "bit depth";
        EXPECT_EQ(ihdr[9], 2) << "colour type (2 is RGB without alpha)";
        EXPECT_EQ(ihdr[12], 0) << "interlace method";

        const QImage image = QImage::fromData(*bytes, "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(matcap.size, matcap.size));
        EXPECT_FALSE(image.hasAlphaChannel());
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_FALSE(image.colorSpace().isValid()) << "no embedded colour space";
    }
}

// The view is passed with its length because a slice of a path has no terminator of its own. Bad
// digits give an invalid QColor, which the caller checks.
QColor colourFromHex(std::string_view hex) {
    return QColor(QString::fromLatin1("#") + QString::fromLatin1(hex.data(), hex.size()));
}

TEST(MatcapImageTest, EachOfTheFourNamedColoursCoversASizeableShare) {
    constexpr int kTolerance = 6;          // per channel, for blending seams and rounding
    constexpr double kMinimumShare = 0.1;  // of all pixels, for each colour
    for (const auto& matcap : kMatcaps) {
        SCOPED_TRACE(matcap.path);
        const QImage image = QImage::fromData(*assetBytes(matcap.path), "PNG")
                                 .convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(image.isNull());
        const std::string_view name = std::string_view(matcap.path).substr(kAssetPrefix.size());
        std::array<QColor, 4> colours;
        for (int i = 0; i < 4; ++i) {
            // Each group is six digits plus an underscore, hence the step of 7: in
            // "6D3B1C_895638_..." i = 1 starts at 7 and yields 895638.
            colours[i] = colourFromHex(name.substr(i * 7, 6));
            ASSERT_TRUE(colours[i].isValid());
        }
        std::array<long, 4> counts{};
        for (int y = 0; y < image.height(); ++y) {
            // QImage may pad its rows, so the address is fetched for each row. Within a row,
            // RGB888 holds three bytes per pixel in red, green, blue order.
            const uchar* row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                const uchar* px = row + 3 * x;
                for (int i = 0; i < 4; ++i) {
                    if (std::abs(px[0] - colours[i].red()) <= kTolerance &&
                        std::abs(px[1] - colours[i].green()) <= kTolerance &&
                        std::abs(px[2] - colours[i].blue()) <= kTolerance) {
                        ++counts[i];
                        // A pixel counts for the first colour it matches, so close colours cannot
                        // claim it twice and the shares never add up to more than 1.
                        break;
                    }
                }
            }
        }
        const double total = double(image.width()) * image.height();
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(counts[i] / total, kMinimumShare) << colours[i].name().toStdString();
        }
    }
}

// The centre of a lit sphere faces the viewer and is brighter than its rim.
TEST(MatcapImageTest, CentreIsLighterThanTheRim) {
    for (const auto& matcap : kMatcaps) {
        SCOPED_TRACE(matcap.path);
        const QImage image = QImage::fromData(*assetBytes(matcap.path), "PNG");
        const int s = image.width();
        const int centre = qGray(image.pixel(s / 2, s / 2));
        // The samples lie 1% inside the edges. For a side of 512 the inset is 5, giving (256, 5),
        // (256, 506), (5, 256) and (506, 256).
        for (const QPoint rim : {QPoint(s / 2, s / 100), QPoint(s / 2, s - 1 - s / 100),
                                 QPoint(s / 100, s / 2), QPoint(s - 1 - s / 100, s / 2)}) {
            EXPECT_GT(centre, qGray(image.pixel(rim)));
        }
    }
}

class FontAssetTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
    void TearDown() override {
        // The face is null if the test ended before a font was opened. It must be released before
        // the library, which destroys the faces it still owns.
        if (face_) {
            FT_Done_Face(face_);
        }
        FT_Done_FreeType(library_);
    }
    // Opens a font from the asset table; the bytes must outlive the face.
    void open(std::string_view path) {
        auto bytes = assetBytes(path);
        ASSERT_TRUE(bytes.has_value()) << path;
        // FreeType reads from this buffer without copying it, so it moves from the local optional
        // into a member. Call open once per test, because a second call would overwrite face_
        // without releasing it.
        bytes_ = *bytes;
        ASSERT_EQ(FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.constData()),
                                     FT_Long(bytes_.size()), 0, &face_),
                  0)
            << path;
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    QByteArray bytes_;
};

TEST_F(FontAssetTest, IconFontHasEveryGlyphOfTheIconTable) {
    open(kIconFontPath);
    for (const auto& [name, codePoint] : kIconGlyphs) {
        // FreeType returns glyph index 0 when the font has no glyph for a code point.
        EXPECT_NE(FT_Get_Char_Index(face_, codePoint), 0u) << name;
    }
    EXPECT_EQ(iconGlyph("mountain-sun"), char32_t(0xe52f));
    EXPECT_FALSE(iconGlyph("no-such-icon").has_value());
}

TEST_F(FontAssetTest, LabelFontIsARegularSansSerifWithDigits) {
    open(kLabelFontPath);
    EXPECT_STREQ(face_->family_name, "DejaVu Sans");
    // style_flags is a bit mask, so only the bold and italic bits are compared.
    EXPECT_EQ(face_->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC), 0);
    for (char32_t c : std::u32string(U"0123456789 .mx")) {
        EXPECT_NE(FT_Get_Char_Index(face_, c), 0u) << char(c);
    }
}

}  // namespace
}  // namespace ridgemere
