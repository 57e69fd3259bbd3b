// What the rasteriser and its sampler share, not for callers: the clamped
// float-to-int conversion, texel loads, the texel formats the device reads
// one texel at a time, the four-tap bilinear blend, and the picks of a
// stage's sampler and of a format's row fetcher (both in sample.cpp).
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/d3d9/raster.h"
#include "platform/system/simd.h"

namespace platform::d3d9::detail {

// A float to an int only after clamping; NaN becomes 0.
inline int sat_int(float f) {
    if (f != f)
        return 0;
    if (f < -1e9f)
        return -1000000000;
    if (f > 1e9f)
        return 1000000000;
    return static_cast<int>(f);
}

inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// ------------------------------------------------------------ texel formats
struct A8R8G8B8 {
    static uint32_t get(const uint8_t* row, int x) { return load32(row + 4 * x); }
};
struct X8R8G8B8 {
    static uint32_t get(const uint8_t* row, int x) { return load32(row + 4 * x) | 0xFF000000u; }
};
// round(v * 255 / (2^n - 1)) for 5 and 6 bits.
struct Widen {
    uint8_t five[32], six[64];
    constexpr Widen() : five{}, six{} {
        for (uint32_t v = 0; v < 32; ++v)
            five[v] = uint8_t((v * 255 + 15) / 31);
        for (uint32_t v = 0; v < 64; ++v)
            six[v] = uint8_t((v * 255 + 31) / 63);
    }
};
inline constexpr Widen kWiden;

struct R5G6B5 {
    static uint32_t get(const uint8_t* row, int x) { return widen(load16(row + 2 * x)); }
    static uint32_t widen(uint32_t v) {
        return 0xFF000000u | uint32_t(kWiden.five[v >> 11]) << 16 |
               uint32_t(kWiden.six[(v >> 5) & 63]) << 8 | kWiden.five[v & 31];
    }
    // Four texels, each in the low half of a 32-bit lane, as widen() gives
    // them: round(v * 255 / 31) = (v * 527 + 23) >> 6 and round(v * 255 / 63)
    // = (v * 259 + 33) >> 6.
    static __m128i widen4(__m128i v) {
        auto scale = [](__m128i c, short k, short bias) {
            return _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi16(c, _mm_set1_epi32(k)),
                                                _mm_set1_epi32(bias)),
                                  6);
        };
        const __m128i r = scale(_mm_srli_epi32(v, 11), 527, 23),
                      g = scale(_mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(63)), 259, 33),
                      b = scale(_mm_and_si128(v, _mm_set1_epi32(31)), 527, 23);
        return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int(0xFF000000u)), _mm_slli_epi32(r, 16)),
                            _mm_or_si128(_mm_slli_epi32(g, 8), b));
    }
};
struct A4R4G4B4 {
    static uint32_t get(const uint8_t* row, int x) {
        uint32_t v = load16(row + 2 * x);
        return ((v >> 12) * 17) << 24 | ((v >> 8) & 15) * 17 << 16 | ((v >> 4) & 15) * 17 << 8 |
               (v & 15) * 17;
    }
};

inline uint32_t bilerp(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fx,
                       uint32_t fy) {
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy,
                   w11 = fx * fy;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        uint32_t c = ((t00 >> s) & 255) * w00 + ((t10 >> s) & 255) * w10 +
                     ((t01 >> s) & 255) * w01 + ((t11 >> s) & 255) * w11;
        out |= ((c + 32768) >> 16) << s;
    }
    return out;
}

// The texels of n pixels of a stage's texture at texture coordinates u, v.
using SampleFn = void (*)(const Image&, const float*, const float*, int, uint32_t*);
// The sampler of a stage; with `fast`, bilinear runs with steady fractions
// take their shortcut.
SampleFn pick_sampler(const StageSetup& s, bool fast);

// Texels (x0 + i, y) of a row that lies inside the texture.
using FetchFn = void (*)(const Image&, int, int, int, uint32_t*);
FetchFn pick_fetch(D3DFORMAT f);

} // namespace platform::d3d9::detail
