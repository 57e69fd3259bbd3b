// The device's own bitmap font: a range of single-byte characters of a
// system font rendered once into a square A4R4G4B4 texture of the managed
// pool, with each character's cell as a rectangle in texture coordinates.
// The texture is 256 texels wide up to 20 points, 512 up to 40 and 1024
// above; when the device cannot make that size, the glyphs are drawn smaller
// and only what fits into the texture's level is copied.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tavik::g::d3d {

class Device;
class Texture;

class Font {
public:
    // Texture coordinates (0 to 1) of a glyph's cell.
    struct GlyphRect {
        float left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const GlyphRect&) const = default;
    };

    Font();
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Renders the characters first to last (inclusive). Raises
    // tavik::Exception "Can't create font" when the face cannot be made.
    void create(Device* device, const std::string& face, uint32_t point_size, bool bold,
                bool italic, uint8_t first, uint8_t last);

    // The cell of a code; all zero for codes that were never rendered.
    const GlyphRect& glyph(uint16_t code) const;

    Texture* texture() const { return texture_; }
    float space_width() const { return space_width_; }
    uint16_t first_code() const { return first_; }
    uint16_t last_code() const { return last_; }

private:
    Device* device_ = nullptr;
    Texture* texture_ = nullptr;
    bool owns_texture_ = true;
    float space_width_ = 1.0f;
    uint16_t first_ = 0, last_ = 0;
    std::map<uint16_t, GlyphRect> glyph_map_;
    std::array<GlyphRect, 256> glyph_table_{};
};

} // namespace tavik::g::d3d
