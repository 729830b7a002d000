/*
 * Checks the ground materials listed in grounds.json and the image maps they name. groundMaterials
 * reads the manifest from the asset table and mapImage resolves one of a material's keys to a
 * decoded image; each test then loops over the entries. Settings are checked against ranges, and
 * maps for seamless tiling, for normals that match the heights and for plausible brightness. The
 * pixel loops rely on maps of kTileSize by kTileSize.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "assets/AssetTable.h"

namespace ridgemere {
namespace {

constexpr int kTileSize = 1024;

// A missing or malformed manifest yields an empty array, over which the loops in the other tests
// would run zero times. The minimum count in the manifest test is what catches that case.
QJsonArray groundMaterials() {
    const auto bytes = assetBytes("/assets/grounds.json");
    if (!bytes) {
        return {};
    }
    return QJsonDocument::fromJson(*bytes).object().value("materials").toArray();
}

// The result is null both when the file is not served and when it cannot be decoded. A missing key
// becomes an empty string, which leaves just the prefix as the path.
QImage mapImage(const QJsonObject& material, const char* key) {
    const std::string path =
        std::string(kAssetPrefix) + material.value(key).toString().toStdString();
    const auto bytes = assetBytes(path);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

double srgbToLinear(int byte) {
    const double c = byte / 255.0;
    // The sRGB curve is linear near black. Byte 10 is 0.0392 and takes the division, giving about
    // 0.0030, while byte 11 is 0.0431 and takes the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Mean absolute channel difference between columns a and b (rows when `columns` is false).
double lineDifference(const QImage& image, int a, int b, bool columns) {
    double sum = 0;
    for (int i = 0; i < kTileSize; ++i) {
        const QRgb p = columns ? image.pixel(a, i) : image.pixel(i, a);
        const QRgb q = columns ? image.pixel(b, i) : image.pixel(i, b);
        sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
               std::abs(qBlue(p) - qBlue(q));
    }
    // The three channel differences are added and only the line length is divided out, so a step
    // of 1 in each channel along the whole line gives 3.
    return sum / kTileSize;
}

TEST(GroundMaterialsTest, ManifestListsEightDistinctMaterialsWithUsableSettings) {
    const QJsonArray materials = groundMaterials();
    ASSERT_GE(materials.size(), 8);
    std::set<QString> ids;
    for (const auto& entry : materials) {
        const QJsonObject m = entry.toObject();
        SCOPED_TRACE(m.value("id").toString().toStdString());
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(m.value("id").toString()).second) << "id used twice";
        EXPECT_FALSE(m.value("name").toString().isEmpty());
        EXPECT_FALSE(m.value("fi").toString().isEmpty());
        const double tile = m.value("tileSizeMetres").toDouble();
        EXPECT_TRUE(tile >= 0.5 && tile <= 10.0) << tile;
        const double roughness = m.value("roughness").toDouble();
        EXPECT_TRUE(roughness > 0.0 && roughness <= 1.0) << roughness;
        const double cliff = m.value("cliffAngleDegrees").toDouble();
        EXPECT_TRUE(cliff >= 20.0 && cliff <= 80.0) << cliff;
    }
}

TEST(GroundMaterialsTest, EveryMapDecodesAtTileSizeAndTilesWithoutASeam) {
    for (const auto& entry : groundMaterials()) {
        const QJsonObject m = entry.toObject();
        for (const char* key : {"albedo", "normal", "height"}) {
            SCOPED_TRACE(m.value(key).toString().toStdString());
            const QImage image = mapImage(m, key);
            ASSERT_FALSE(image.isNull()) << "not served or not decodable";
            ASSERT_EQ(image.size(), QSize(kTileSize, kTileSize));
            EXPECT_EQ(image.isGrayscale(), std::string(key) == "height");
            // The wrap-around step must look like any other step between neighbours; compare it
            // with interior steps that straddle a compression block edge, as the wrap does.
            for (const bool columns : {true, false}) {
                double interior = 0;
                int count = 0;
                // Visits the pairs 15/16, 31/32 and so on up to 1007/1008, which makes 63 steps
                // for a side of 1024.
                for (int at = 16; at < kTileSize; at += 16, ++count) {
                    interior += lineDifference(image, at - 1, at, columns);
                }
                interior /= count;
                const double seam = lineDifference(image, kTileSize - 1, 0, columns);
                // The limit scales with how rough the image is: an interior mean of 2.0 allows
                // 2.65. The constant leaves nearly flat maps some room, since their interior mean
                // is close to zero.
                EXPECT_LE(seam, 1.2 * interior + 0.25) << (columns ? "left/right" : "top/bottom");
            }
        }
    }
}

// The normal map must agree with the height map: +X to the right and +Y towards the top of the
// image. A map in the other convention tilts every bump away from the light.
TEST(GroundMaterialsTest, NormalsFaceOutAndFollowTheHeightWithYUp) {
    for (const auto& entry : groundMaterials()) {
        const QJsonObject m = entry.toObject();
        SCOPED_TRACE(m.value("id").toString().toStdString());
        const QImage normal = mapImage(m, "normal");
        // One byte per pixel is what lets h index a scan line directly by x.
        const QImage height = mapImage(m, "height").convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(height.isNull());
        auto h = [&](int x, int y) {
            // The map tiles, so neighbours wrap: -1 becomes 1023 and 1024 becomes 0. The size is
            // added first because % keeps the sign of a negative operand in C++.
            x = (x + kTileSize) % kTileSize;
            y = (y + kTileSize) % kTileSize;
            return double(height.constScanLine(y)[x]);
        };
        // Each term is positive when normal and slope agree. If the height rises by 20 to the
        // right, the normal leans left, and a red of 100 contributes -27.5 * -20 = 550. Only the
        // sign of the sum is tested, so single pixels may disagree.
        double xAgreement = 0, yAgreement = 0;
        int minBlue = 255;
        for (int y = 0; y < kTileSize; ++y) {
            for (int x = 0; x < kTileSize; ++x) {
                const QRgb n = normal.pixel(x, y);
                // The minimum is kept so that a single inward-facing normal fails the map.
                minBlue = std::min(minBlue, qBlue(n));
                // Rows run downwards, so uphill towards the top is h(y + 1) - h(y - 1) < 0.
                xAgreement += (qRed(n) - 127.5) * (h(x - 1, y) - h(x + 1, y));
                yAgreement += (qGreen(n) - 127.5) * (h(x, y + 1) - h(x, y - 1));
            }
        }
        EXPECT_GT(minBlue, 128) << "a normal points into the ground";
        EXPECT_GT(xAgreement, 0.0);
        EXPECT_GT(yAgreement, 0.0);
    }
}

// Both bounds are inclusive.
struct AlbedoRange {
    const char* id;
    double low, high;  // mean linear luminance
};

TEST(GroundMaterialsTest, AlbedoIsPlausibleUnderDaylight) {
    // Measured reflectances; the rest only need to stay clear of black and white.
    const std::vector<AlbedoRange> ranges{
        {"grass", 0.10, 0.25}, {"rock", 0.20, 0.35}, {"snow", 0.70, 0.90}};
    for (const auto& entry : groundMaterials()) {
        const QJsonObject m = entry.toObject();
        const std::string id = m.value("id").toString().toStdString();
        SCOPED_TRACE(id);
        const QImage albedo = mapImage(m, "albedo");
        ASSERT_FALSE(albedo.isNull());
        // Two scales are used: the extremes are taken on the encoded 0 to 255 bytes, while the sum
        // is of linear light, where averaging is meaningful.
        double sum = 0, darkest = 255, brightest = 0;
        for (int y = 0; y < kTileSize; ++y) {
            for (int x = 0; x < kTileSize; ++x) {
                const QRgb p = albedo.pixel(x, y);
                const double luma = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
                darkest = std::min(darkest, luma);
                brightest = std::max(brightest, luma);
                sum += 0.2126 * srgbToLinear(qRed(p)) + 0.7152 * srgbToLinear(qGreen(p)) +
                       0.0722 * srgbToLinear(qBlue(p));
            }
        }
        const double mean = sum / (double(kTileSize) * kTileSize);
        EXPECT_GT(darkest, 10.0);
        EXPECT_LT(brightest, 250.0);
        // These bounds apply to an id without an entry in ranges; "snow", for example, replaces
        // them with 0.70 and 0.90.
        double low = 0.04, high = 0.6;
        for (const auto& range : ranges) {
            if (id == range.id) {
                low = range.low;
                high = range.high;
            }
        }
        EXPECT_TRUE(mean >= low && mean <= high) << mean;
    }
}

}  // namespace
}  // namespace ridgemere
