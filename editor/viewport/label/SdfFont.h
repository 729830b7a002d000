#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/scene/Geometry.h"
#include "editor/scene/Texture.h"

namespace ridgemere {

// One glyph of the atlas, in em units (font size 1) and atlas texels.
struct SdfGlyph {
    float advance = 0;
    float left = 0, bottom = 0, right = 0, top = 0;  // quad relative to the pen on the baseline
    int atlasX = 0, atlasY = 0, atlasWidth = 0, atlasHeight = 0;
};

// Signed distance field glyphs rendered by FreeType at a fixed number of texels per em.
class SdfFont {
  public:
    static constexpr int kTexelsPerEm = 64;

    // Throws std::runtime_error naming the cause when the font cannot be read.
    SdfFont(std::vector<std::uint8_t> fontFile, std::string_view characters);
    ~SdfFont();
    SdfFont(const SdfFont&) = delete;
    SdfFont& operator=(const SdfFont&) = delete;

    const SdfGlyph* glyph(char32_t c) const;
    float ascender() const { return ascender_; }
    float descender() const { return descender_; }  // negative below the baseline
    float lineGap() const { return lineGap_; }
    float lineHeight() const { return ascender_ - descender_ + lineGap_; }
    // Distance in em units that the field spans on each side of an edge.
    float spread() const { return spread_; }
    const std::shared_ptr<Texture>& atlas() const { return atlas_; }

  private:
    std::vector<std::uint8_t> file_;
    std::map<char32_t, SdfGlyph> glyphs_;
    std::shared_ptr<Texture> atlas_;
    float ascender_ = 0, descender_ = 0, lineGap_ = 0, spread_ = 0;
};

struct TextBlock {
    float width = 0;
    float height = 0;
};

// Lays one line of text out as quads ("position" xyz, "uv"), its bottom-left corner at the
// origin of the text's own X-Y plane, reading along +X. Characters the font lacks are skipped.
TextBlock layoutText(const SdfFont& font, std::string_view text, Geometry& into);

}  // namespace ridgemere
