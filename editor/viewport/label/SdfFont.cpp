/*
 * Turns a font file into a single texture of signed distance fields and lays text out as quads
 * that sample it. The constructor renders the requested characters through FreeType, packs them
 * side by side and records each glyph's metrics and atlas position. layoutText() then needs just
 * those records, not FreeType. Metrics are divided by the em size, so the resulting geometry is in
 * em units.
 */
#include "editor/viewport/label/SdfFont.h"

#include <algorithm>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace ridgemere {

namespace {

// Empty texels around each glyph keep linear filtering at its edge from picking up a neighbour.
constexpr int kAtlasPadding = 1;

// Owns the library and the face. FreeType reads the font bytes in place, so `file` must outlive
// this object.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    explicit FreeTypeFace(const std::vector<std::uint8_t>& file) {
        if (FT_Init_FreeType(&library) != 0) {
            throw std::runtime_error("FreeType could not be initialised");
        }
        if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) !=
            0) {
            // The destructor does not run when a constructor throws, so the library is released
            // here.
            FT_Done_FreeType(library);
            throw std::runtime_error("the label font is not a font FreeType can read (" +
                                     std::to_string(file.size()) + " bytes)");
        }
    }
    ~FreeTypeFace() {
        // The face goes first, since FT_Done_FreeType also destroys the faces still open in the
        // library.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

struct RenderedGlyph {
    char32_t code;
    SdfGlyph metrics;
    std::vector<std::uint8_t> field;
};

}  // namespace

SdfFont::SdfFont(std::vector<std::uint8_t> fontFile, std::string_view characters)
    : file_(std::move(fontFile)) {
    FreeTypeFace ft(file_);
    // A width of 0 means the same as the height, so an em is kTexelsPerEm texels both ways.
    FT_Set_Pixel_Sizes(ft.face, 0, kTexelsPerEm);
    const float unitsPerEm = static_cast<float>(ft.face->units_per_EM);
    ascender_ = static_cast<float>(ft.face->ascender) / unitsPerEm;
    descender_ = static_cast<float>(ft.face->descender) / unitsPerEm;
    // The descender is negative below the baseline: ascender 0.9, descender -0.2 and height 1.2
    // leave a gap of 1.2 - 1.1 = 0.1. A height smaller than the glyph extent is clamped to no gap.
    lineGap_ = static_cast<float>(ft.face->height) / unitsPerEm - (ascender_ - descender_);
    lineGap_ = std::max(lineGap_, 0.0f);
    spread_ = 8.0f / kTexelsPerEm;  // FreeType's default SDF spread, in texels

    std::vector<RenderedGlyph> rendered;
    // Each byte is one character code from 0 to 255; unsigned char keeps codes above 127 from
    // turning negative.
    for (unsigned char ch : characters) {
        const char32_t code = ch;
        if (glyphs_.count(code) != 0 ||
            std::any_of(rendered.begin(), rendered.end(),
                        [&](const RenderedGlyph& g) { return g.code == code; })) {
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(ft.face, code);
        // Index 0 means the font lacks the character. It gets no record, so glyph() returns null
        // for it and layoutText() passes over it.
        if (index == 0 || FT_Load_Glyph(ft.face, index, FT_LOAD_DEFAULT) != 0) {
            continue;
        }
        RenderedGlyph g{code, {}, {}};
        // FreeType gives the advance in 64ths of a pixel: 1280 is 20 texels, which are then
        // divided by the em size.
        g.metrics.advance = static_cast<float>(ft.face->glyph->advance.x) / 64.0f / kTexelsPerEm;
        // A space has no outline: it keeps its advance with a zero atlas size, and layoutText()
        // moves the pen without a quad.
        if (ft.face->glyph->outline.n_points > 0 &&
            FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_SDF) == 0) {
            const FT_Bitmap& bm = ft.face->glyph->bitmap;
            g.metrics.atlasWidth = static_cast<int>(bm.width);
            g.metrics.atlasHeight = static_cast<int>(bm.rows);
            g.field.resize(static_cast<std::size_t>(bm.width) * bm.rows);
            for (unsigned row = 0; row < bm.rows; ++row) {
                // Source rows lie `pitch` bytes apart, which can be more than the width; the copy
                // packs them tightly.
                std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch, bm.width,
                            g.field.begin() + static_cast<std::ptrdiff_t>(row) * bm.width);
            }
            const float left = static_cast<float>(ft.face->glyph->bitmap_left);
            const float top = static_cast<float>(ft.face->glyph->bitmap_top);
            g.metrics.left = left / kTexelsPerEm;
            g.metrics.top = top / kTexelsPerEm;
            g.metrics.right = (left + static_cast<float>(bm.width)) / kTexelsPerEm;
            // `top` is counted upward from the baseline and rows run downward: top 30 with 40 rows
            // gives -10, below the baseline.
            g.metrics.bottom = (top - static_cast<float>(bm.rows)) / kTexelsPerEm;
        }
        rendered.push_back(std::move(g));
    }

    // Shelf packing in one row per glyph height band: few glyphs, simplicity wins.
    int width = kAtlasPadding, height = 0;
    // Glyphs 10 and 20 texels wide need 1 + 11 + 21 = 33 texels and land at x = 1 and x = 12.
    for (const auto& g : rendered) {
        width += g.metrics.atlasWidth + kAtlasPadding;
        height = std::max(height, g.metrics.atlasHeight);
    }
    height += 2 * kAtlasPadding;
    auto atlas = std::make_shared<Texture>();
    atlas->width = std::max(width, 1);
    atlas->height = std::max(height, 1);
    atlas->rgba.assign(static_cast<std::size_t>(atlas->width) * atlas->height * 4, 0);
    // The texels are distances, not colours, so no sRGB conversion may bend them.
    atlas->srgb = false;
    atlas->wrapS = atlas->wrapT = Wrap::ClampToEdge;
    atlas->minFilter = Filter::Linear;
    atlas->generateMipmaps = false;
    atlas->flipY = false;  // row 0 at v = 0: the layout below addresses rows directly
    int x = kAtlasPadding;
    for (auto& g : rendered) {
        g.metrics.atlasX = x;
        g.metrics.atlasY = kAtlasPadding;
        for (int row = 0; row < g.metrics.atlasHeight; ++row) {
            for (int col = 0; col < g.metrics.atlasWidth; ++col) {
                const std::uint8_t d =
                    g.field[static_cast<std::size_t>(row) * g.metrics.atlasWidth + col];
                auto* px =
                    &atlas->rgba[(static_cast<std::size_t>(kAtlasPadding + row) * atlas->width + x +
                                  col) *
                                 4];
                // The same distance goes into all four channels, so a shader can read it from
                // whichever it likes.
                px[0] = px[1] = px[2] = px[3] = d;
            }
        }
        x += g.metrics.atlasWidth + kAtlasPadding;
        glyphs_[g.code] = g.metrics;
    }
    atlas_ = std::move(atlas);
}

SdfFont::~SdfFont() = default;

const SdfGlyph* SdfFont::glyph(char32_t c) const {
    auto it = glyphs_.find(c);
    return it != glyphs_.end() ? &it->second : nullptr;
}

// Sets one quad per visible glyph along a single line, with y = 0 at the bottom of the line box.
// With descender -0.2 and line gap 0.1 the baseline sits at 0.2 + 0.05 = 0.25. The result carries
// the sum of the advances, trailing spaces included, and the line height.
TextBlock layoutText(const SdfFont& font, std::string_view text, Geometry& into) {
    std::vector<float> positions, uvs;
    std::vector<std::uint16_t> indices;
    // The line box runs from the bottom edge to ascender + half the line gap above the baseline;
    // the gap is shared evenly above and below the glyphs.
    const float baseline = -font.descender() + font.lineGap() / 2.0f;
    const auto& atlas = *font.atlas();
    float pen = 0;
    for (unsigned char ch : text) {
        const SdfGlyph* g = font.glyph(ch);
        if (g == nullptr) {
            continue;
        }
        if (g->atlasWidth > 0 && g->atlasHeight > 0) {
            // Three floats make a vertex, so this is the index of the quad's first corner.
            const auto base = static_cast<std::uint16_t>(positions.size() / 3);
            const float x0 = pen + g->left, x1 = pen + g->right;
            const float y0 = baseline + g->bottom, y1 = baseline + g->top;
            const float u0 = static_cast<float>(g->atlasX) / atlas.width;
            const float u1 = static_cast<float>(g->atlasX + g->atlasWidth) / atlas.width;
            // A glyph's top row is stored first, so vTop is the smaller value and belongs to the
            // upper edge y1.
            const float vTop = static_cast<float>(g->atlasY) / atlas.height;
            const float vBottom = static_cast<float>(g->atlasY + g->atlasHeight) / atlas.height;
            positions.insert(positions.end(), {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0});
            uvs.insert(uvs.end(), {u0, vBottom, u1, vBottom, u1, vTop, u0, vTop});
            // Corners run counter-clockwise from the lower left, so both triangles face +z like
            // the normals below.
            indices.insert(
                indices.end(),
                {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                 base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
        }
        pen += g->advance;
    }
    std::vector<float> normals(positions.size(), 0.0f);
    // Starts at the first z component and steps by vertex, which makes each normal (0, 0, 1).
    for (std::size_t i = 2; i < normals.size(); i += 3) {
        normals[i] = 1.0f;
    }
    into.setAttribute("position", std::move(positions), 3);
    into.setAttribute("normal", std::move(normals), 3);
    into.setAttribute("uv", std::move(uvs), 2);
    into.setIndex16(std::move(indices));
    return {pen, font.lineHeight()};
}

}  // namespace ridgemere
