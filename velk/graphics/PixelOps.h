// Per-pixel arithmetic shared by the software drawing of memory images. All of
// it is unsigned 32-bit; every channel result is the low 8 bits of its
// expression.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/system/simd.h"

namespace Velk {
namespace pixel {

inline uint32_t A(uint32_t w) {
    return w >> 24;
}
inline uint32_t R(uint32_t w) {
    return (w >> 16) & 0xFF;
}
inline uint32_t G(uint32_t w) {
    return (w >> 8) & 0xFF;
}
inline uint32_t B(uint32_t w) {
    return w & 0xFF;
}
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// round(x / 255) for 0 <= x <= 65025 (platform::simd's scalar helper), and
// round(x * y / 255) for bytes x and y. Every product of two bytes is scaled
// back this way, so 255 stays 255.
using platform::simd::Div255;
inline uint32_t MulDiv255(uint32_t x, uint32_t y) {
    return Div255(x * y);
}
// The channel c over the channel d with weight m (0..255, out of 255):
// round((c * m + d * (255 - m)) / 255), c itself at m = 255.
inline uint32_t Mix255(uint32_t c, uint32_t d, uint32_t m) {
    return Div255(c * m + d * (255 - m));
}

// floor(x / h) for x < 2^24 and 1 <= h <= 256 as (x * kRecip.r[h]) >> 32,
// exact: kRecip.r[h] = ceil(2^32 / h) errs by less than h / 2^32 per unit of x.
struct RecipTable {
    uint64_t r[257] = {};
    constexpr RecipTable() {
        for (uint64_t h = 1; h <= 256; ++h) {
            r[h] = ((uint64_t(1) << 32) + h - 1) / h;
        }
    }
};
inline constexpr RecipTable kRecip{};

// round(x / h) for x < 2^24 - 128 and 1 <= h <= 256.
inline uint32_t DivRound(uint32_t x, uint32_t h) {
    return uint32_t((uint64_t(x + h / 2) * kRecip.r[h]) >> 32);
}

// Result alpha and source weight (out of 255) of an over-blend, indexed by
// destination alpha and source alpha: oA = dA + ((255 - dA) * a) / 255 and
// m = (a * 255) / oA.
struct OverTables {
    uint8_t outAlpha[256][256];
    uint8_t weight[256][256];
    OverTables();
};
const OverTables& Over();

// Source S over destination D with source weight m (0..255, out of 255):
// Mix255 on each of red, green and blue, computed two channels at a time on
// the 16-bit halves of the 0x00FF00FF lanes; the alpha byte of the result is
// 0.
inline uint32_t BlendUntinted(uint32_t s, uint32_t d, uint32_t m) {
    const uint32_t im = 255 - m;
    uint32_t rb = (s & 0xFF00FF) * m + (d & 0xFF00FF) * im + 0x00800080u;
    uint32_t g = ((s >> 8) & 0xFF) * m + ((d >> 8) & 0xFF) * im + 0x80u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = (g + (g >> 8)) >> 8;
    return rb | (g << 8);
}

// The untinted over-blend of rows of count source words s onto d, led by the
// source's alpha run lengths (runs, one per source word): per pixel as
// OverTables and BlendUntinted give it, or with onOpaque the form of an opaque
// destination (opaque words copied, the others blended with weight a and
// alpha 255, transparent ones skipped). The groups of the active instruction
// set do the work (platform/system/simd.h).
void BlendRowsUntinted(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                       size_t dstStride, int count, int rows, bool onOpaque);

// The colour (channels c) over D with weight w: oA, m as above, every channel
// Mix255(c, d, m). A weight of 0 leaves D.
inline uint32_t OverColor(uint32_t d, uint32_t cR, uint32_t cG, uint32_t cB, uint32_t w) {
    if (w == 0)
        return d;
    const uint32_t dA = A(d);
    const uint32_t oA = dA + ((255 - dA) * w) / 255;
    if (oA == 0)
        return d;
    const uint32_t m = (w * 255) / oA;
    return Pack(oA, Mix255(cR, R(d), m), Mix255(cG, G(d), m), Mix255(cB, B(d), m));
}

// Source words read either straight or through a palette.
struct DirectSource {
    const uint32_t* words;
    uint32_t operator[](size_t i) const { return words[i]; }
};
struct PaletteSource {
    const uint32_t* palette;
    const uint8_t* indices;
    uint32_t operator[](size_t i) const { return palette[indices[i]]; }
};

// Saturating add through the saturation table (sums past its end saturate).
inline uint32_t Sat(const uint8_t* table, uint32_t v) {
    return v < 512 ? table[v] : 255;
}

} // namespace pixel
} // namespace Velk
