/*
 * Renders a range of characters into one texture and remembers where each landed. The create
 * method makes the texture first, because its real width decides the pixel height of the face. It
 * then lays the characters out in rows on a sheet in memory, records their cells and copies the
 * sheet into level 0. Lookups through glyph read only those recorded cells.
 */
#include "g/d3d/Font.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "g/d3d/Device.h"
#include "g/d3d/Surface.h"
#include "g/d3d/Texture.h"
#include "platform/text/font.h"
#include "t/Exception.h"
#include "t/Raise.h"

namespace tavik::g::d3d {

Font::Font() = default;

Font::~Font() {
    if (owns_texture_)
        delete texture_;
}

void Font::create(Device* device, const std::string& face, uint32_t size, bool bold, bool italic,
                  uint8_t first, uint8_t last) {
    first_ = first;
    last_ = last;
    device_ = device;
    const int d = size <= 20 ? 256 : size <= 40 ? 512 : 1024;

    if (owns_texture_)
        delete texture_;
    // Cleared before the new, so that a throwing constructor leaves no deleted pointer for the
    // destructor to delete again.
    texture_ = nullptr;
    texture_ = new Texture(device);
    owns_texture_ = true;
    texture_->create(uint32_t(d), uint32_t(d), D3DFMT_A4R4G4B4, 1, D3DPOOL_MANAGED, 0, 1, nullptr);
    const float scale = float(texture_->width()) / float(d);

    // The sheet the glyphs are drawn on: black 0x00RRGGBB pixels, d a row.
    std::vector<uint32_t> sheet(size_t(d) * size_t(d), 0);
    // Points become pixels at 72 points an inch. At 96 dpi a size of 30 gives 30 * 96 / 72 = 40
    // pixels, and 20 when the texture came out half as wide as asked.
    const int pixel_height =
        platform::font::mul_div(int(size), int(float(platform::font::screen_dpi()) * scale), 72);
    std::unique_ptr<platform::font::Face> font =
        platform::font::Face::create({face, pixel_height, bold, italic, false});
    if (!font || !font->loaded())
        raise(SourceLocation{"..\\src\\d3d\\font", 424, "tavik::g::d3d::Font::create"},
              Exception("Can't create font"));

    const int h = font->metrics().height;
    int x = 0, y = 0;
    // The counter is an int because a uint8_t could never exceed a last of 255, and the loop would
    // not end.
    for (int c = first; c <= last; ++c) {
        // A byte is the character of the same code.
        const std::wstring text(1, wchar_t(c));
        const int w = font->text_width(text);
        // Each cell takes one spare pixel to its right and below, so neighbours do not touch. With
        // d 256, x 250 and w 8, 259 exceeds 256 and the character starts a new row.
        if (x + w + 1 > d) {
            y += h + 1;
            x = 0;
        }
        font->draw_text(sheet.data(), d, d, d, x, y, text);
        const GlyphRect r{float(x) / float(d), float(y) / float(d), float(x + w) / float(d),
                          float(y + h) / float(d)};
        glyph_map_.emplace(uint16_t(c), r);
        glyph_table_[size_t(c)] = r;
        x += w + 1;
    }
    const GlyphRect& space = glyph(32);
    space_width_ = (space.right - space.left) * float(d);

    {
        // The block destroys the lock first and the surface second, both before the mip levels are
        // generated.
        std::unique_ptr<Surface> level = texture_->lock_level(0);
        Image::Lock lock(*level, nullptr, lock_write);
        if (lock.pixels) {
            // The level may be smaller than the sheet: copy what it holds.
            const int cols = std::min(d, level->width());
            const int rows = std::min(d, level->height());
            for (int row = 0; row < rows; ++row) {
                // The pitch counts bytes and may exceed the row's texels, so the row is found
                // before the cast to 16-bit texels.
                auto* out = reinterpret_cast<uint16_t*>(lock.pixels + ptrdiff_t(row) * lock.pitch);
                const uint32_t* in = sheet.data() + size_t(row) * size_t(d);
                for (int col = 0; col < cols; ++col) {
                    // The top four bits of the blue byte become alpha over full white: 0x80 gives
                    // 8 and the texel 0x8FFF. Values below 16 give a fully transparent 0.
                    const uint32_t a = (in[col] >> 4) & 0xF;
                    out[col] = a == 0 ? 0 : uint16_t(a * 4096 + 4095);
                }
            }
        }
    }
    texture_->generate_mip_levels();
}

const Font::GlyphRect& Font::glyph(uint16_t code) const {
    // Static, because the reference returned for an unknown code must outlive the call.
    static const GlyphRect kNone{};
    if (code < 256)
        return glyph_table_[code];
    auto it = glyph_map_.find(code);
    return it == glyph_map_.end() ? kNone : it->second;
}

} // namespace tavik::g::d3d
