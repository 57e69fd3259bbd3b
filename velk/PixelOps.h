// Per-pixel arithmetic shared by the software drawing of memory images. All of
// it is unsigned 32-bit; every channel result is the low 8 bits of its
// expression.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Result alpha and source weight (out of 256) of an over-blend, indexed by
// destination alpha and source alpha: oA = dA + ((255 - dA) * a) / 255 and
// m = (a * 255) / oA.
struct OverTables {
    uint8_t outAlpha[256][256];
    uint8_t weight[256][256];
    OverTables();
};
const OverTables& Over();

// Source S over destination D with source weight m (1..255, out of 256):
// red and green with one truncation, blue as the sum of two truncated
// halves, computed on the 0x00FF00FF and 0x0000FF00 lanes.
inline uint32_t BlendUntinted(uint32_t s, uint32_t d, uint32_t m) {
    const uint32_t im = 256 - m;
    const uint32_t ts = (s & 0xFF00FF) * m;
    const uint32_t td = (d & 0xFF00FF) * im;
    const uint32_t r = ((ts + td) >> 8) & 0xFF0000;
    const uint32_t b = ((ts >> 8) & 0xFF) + ((td >> 8) & 0xFF);
    const uint32_t g = (((s & 0xFF00) * m + (d & 0xFF00) * im) >> 8) & 0xFF00;
    return r | g | b;
}

// The untinted over-blend of rows of count source words s onto d, led by the
// source's alpha run lengths (runs, one per source word): per pixel as
// OverTables and BlendUntinted give it, or with onOpaque the form of an opaque
// destination (opaque words copied, the others blended with weight a and
// alpha 255, transparent ones skipped). The groups of the active instruction
// set do the work (platform/simd.h).
void BlendRowsUntinted(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                       size_t dstStride, int count, int rows, bool onOpaque);

// The colour (channels c) over D with weight w: oA, m as above, every channel
// (d * (256 - m) + c * m) >> 8. A weight of 0 leaves D.
inline uint32_t OverColor(uint32_t d, uint32_t cR, uint32_t cG, uint32_t cB, uint32_t w) {
    if (w == 0)
        return d;
    const uint32_t dA = A(d);
    const uint32_t oA = dA + ((255 - dA) * w) / 255;
    if (oA == 0)
        return d;
    const uint32_t m = (w * 255) / oA;
    const uint32_t im = 256 - m;
    return Pack(oA, (R(d) * im + cR * m) >> 8, (G(d) * im + cG * m) >> 8,
                (B(d) * im + cB * m) >> 8);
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
