#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "editor/viewport/label/SdfFont.h"

namespace ridgemere {
namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SdfFontTest : public ::testing::Test {
  protected:
    SdfFont font{readFile(RIDGEMERE_SOURCE_DIR "/assets/fonts/DejaVuSans.ttf"), "0123456789 x"};
};

TEST_F(SdfFontTest, AtlasHoldsADistanceFieldPerGlyph) {
    const auto& atlas = *font.atlas();
    ASSERT_GT(atlas.width, 0);
    const SdfGlyph* zero = font.glyph('0');
    ASSERT_NE(zero, nullptr);
    // About 64 texels per em: a digit is a bit over half an em tall plus the field's margin.
    EXPECT_GT(zero->atlasHeight, 40);
    EXPECT_LT(zero->atlasHeight, 80);
    // The field rises above the edge value (128) inside the outline and falls to 0 far out.
    auto texel = [&](int x, int y) {
        return atlas.rgba[(static_cast<std::size_t>(y) * atlas.width + x) * 4];
    };
    int inside = 0;
    for (int y = zero->atlasY; y < zero->atlasY + zero->atlasHeight; ++y) {
        for (int x = zero->atlasX; x < zero->atlasX + zero->atlasWidth; ++x) {
            inside += texel(x, y) > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(texel(zero->atlasX, zero->atlasY), 0);
    EXPECT_EQ(font.glyph('y'), nullptr);
    EXPECT_NE(font.glyph(' '), nullptr);
}

TEST_F(SdfFontTest, LayoutAnchorsTheBlockAtItsBottomLeftCorner) {
    Geometry geometry;
    const TextBlock block = layoutText(font, "512 x 512", geometry);
    float advances = 0;
    for (char c : std::string("512 x 512")) {
        advances += font.glyph(c)->advance;
    }
    EXPECT_FLOAT_EQ(block.width, advances);
    EXPECT_FLOAT_EQ(block.height, font.ascender() - font.descender() + font.lineGap());

    // Every outline (quad without the field's margin) lies inside the block.
    const auto* p = geometry.attribute("position");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count(), 7u * 4u);  // seven visible glyphs, the spaces draw nothing
    const float margin = font.spread();
    for (std::size_t quad = 0; quad < p->count() / 4; ++quad) {
        const float* v = &p->data[quad * 12];
        EXPECT_GE(v[0] + margin, -1e-5f);
        EXPECT_LE(v[3] - margin, block.width + 1e-5f);
        EXPECT_GE(v[1] + margin, 0.0f);
        EXPECT_LE(v[7] - margin, block.height);
    }
    EXPECT_EQ(geometry.index.count(), 7u * 6u);
}

TEST(SdfFont, RefusesBytesThatAreNotAFont) {
    EXPECT_THROW(SdfFont(std::vector<std::uint8_t>{1, 2, 3}, "1"), std::runtime_error);
}

}  // namespace
}  // namespace ridgemere
