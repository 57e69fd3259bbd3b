// Software triangle rasteriser: draws triangle strips into 32-bit and 16-bit
// pixel buffers through a table of span functions chosen by drawing flags and
// destination format.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Velk {

class MemoryImage;
struct Color;
struct Rect;

// Input vertex of the strip entry (also what the clipper reads and creates).
struct SwTriInputVertex {
    float x;         // destination x; pixel (px, py) is sampled at its top-left corner
    float y;         // destination y
    float u;         // texture x as a fraction of the texture width
    float v;         // texture y as a fraction of the texture height
    uint32_t colour; // packed ARGB
};

// Fixed-point vertex handed to the span functions. Positions and texel
// coordinates are 16.16; colour channels are the channel times 65536.
struct SwTriVertex {
    int32_t x, y;
    int32_t alpha, red, green, blue;
    int32_t u, v;
};

static_assert(sizeof(SwTriInputVertex) == 20 && sizeof(SwTriVertex) == 32);
static_assert(std::is_standard_layout_v<SwTriInputVertex> &&
              std::is_standard_layout_v<SwTriVertex>);

// The texture as the span functions see it: straight ARGB words, rows back to back.
struct SwTriTexture {
    const uint32_t* bits;
    int width;
    int count; // width * height
};

// Modulation colour, each channel 0..255.
struct SwTriColor {
    int alpha, red, green, blue;
};

using SwTriangleFunc = void (*)(const SwTriVertex* vertices, void* bits, int pitch,
                                const SwTriTexture* texture, const SwTriColor* colour);

// Index bits of the span-function table.
enum : int {
    kSwTriFlagD = 1,  // bilinear filtering
    kSwTriFlagM = 2,  // modulation colour other than opaque white
    kSwTriFlagG = 4,  // per-vertex colours
    kSwTriFlagA = 8,  // texture alpha
    kSwTriFlagT = 16, // textured
    kSwTriArgb8888 = 0x00,
    kSwTriRgb888 = 0x20,
    kSwTriRgb565 = 0x40,
    kSwTriRgb555 = 0x60,
    kSwTriTableSize = 128,
};

// Table block of a destination format code (0x888, 0x565, 0x555, anything else
// is 32-bit ARGB).
int SwTriFormatBlock(int formatCode);

// Table index of a draw: `textureAlpha` is either of the texture's alpha flags.
int SwTriTableIndex(bool textured, bool textureAlpha, bool linearFilter, bool vertexColours,
                    const SwTriColor& colour, int formatCode);

// Fills the span-function table; calling it again changes nothing. Until it has
// run, DrawTriangleStripSW draws nothing.
void InitSwTriangleTable();

// Table entry `index` (0..127) of the active instruction set's copy of the
// table; null before InitSwTriangleTable.
SwTriangleFunc GetSwTriangleFunc(int index);

// Draws a triangle strip into `bits`. Triangle k is (v[k], v[k+1], v[k+2]) for
// even k and (v[k], v[k+2], v[k+1]) for odd k. Only blend mode 0 draws; each
// triangle is clipped to `clip` (its last column and row are never reached).
void DrawTriangleStripSW(const SwTriInputVertex* vertices, int count, MemoryImage* texture,
                         const Color* colour, int blendMode, const Rect* clip, void* bits,
                         int pitch, int formatCode, bool linearFilter, bool vertexColours);

// The entry without the image classes: the texture given as straight ARGB
// words (null for none) and its two alpha flags, the colour as a SwTriColor.
struct SwTriSource {
    const uint32_t* bits;
    int width, height;
    bool hasTransparent; // some texel has alpha 0
    bool hasTranslucent; // some texel has alpha 1..254
};
void DrawTriangleStripSW(const SwTriInputVertex* vertices, int count, const SwTriSource* texture,
                         const SwTriColor& colour, int blendMode, const Rect& clip, void* bits,
                         int pitch, int formatCode, bool linearFilter, bool vertexColours);

} // namespace Velk
