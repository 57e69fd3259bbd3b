// The group kernels of the device's bilinear sampler, written once for W
// pixels at a time in the vector lanes of platform/simd.h; the AVX2 source
// compiles them for eight pixels. They serve runs of pixels whose texels
// follow each other along a texture row with the same fractions, where the
// four weights stay the same and the taps are two rows read in order.
// Each returns the pixels it did (a multiple of W); the caller finishes the
// run one pixel at a time, with the same bytes.
#pragma once

#include <cstdint>

#include "platform/simd.h"

#ifndef QV_SIMD_ISA
#define QV_SIMD_ISA baseline
#define QV_SIMD_GROUP 4
#endif

namespace platform::d3d9 {

// The fixed-point texel coordinates of n texture coordinates c (0 to 1
// over a texture of `size` texels): floor((c * size - 0.5) * 256 + 0.5),
// clamped to +-1e9, NaN giving 0; texel centres sit at +0.5 and the low 8
// bits are the fraction. The baseline copy and the AVX2 one.
using FixedFn = void (*)(const float* c, float size, int n, uint32_t* out);
void texel_fixed(const float* c, float size, int n, uint32_t* out);
void texel_fixed_avx2(const float* c, float size, int n, uint32_t* out);

// round(((256 - f) * a + f * b) / 256) of every channel of n texels: the
// bilinear blend of two taps whose other fraction is 0, as the four-tap rule
// ((sum of tap * weight) + 32768) >> 16 gives it. The baseline copy and the
// AVX2 one; f is 0 to 256.
using LerpFn = void (*)(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);
void lerp_texels(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);
void lerp_texels_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);

// One texel of lerp_texels.
[[gnu::always_inline]] inline uint32_t lerp_texel(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t even =
        (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t odd =
        ((((a >> 8) & 0x00FF00FFu) * (256 - f) + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) >> 8) &
        0x00FF00FFu;
    return even | odd << 8;
}

inline namespace QV_SIMD_ISA {

template <int W>
[[gnu::always_inline]] inline int lerp_groups(const uint32_t* a, const uint32_t* b, uint32_t f,
                                              uint32_t* out, int n) {
    using L = simd::Vec<W>;
    using U32 = typename L::U32;
    using H = typename L::Halves;
    // Each channel's sum (256 - f) * a + f * b + 128 stays below 65536.
    const H wa = (H)(U32{} + ((256 - f) | (256 - f) << 16)), wb = (H)(U32{} + (f | f << 16));
    int i = 0;
    for (; i + W <= n; i += W) {
        U32 x, y;
        simd::Load(x, a + i);
        simd::Load(y, b + i);
        H xe, xo, ye, yo;
        simd::SplitBytes<W>(x, xe, xo);
        simd::SplitBytes<W>(y, ye, yo);
        const H even = (xe * wa + ye * wb + 128) >> 8, odd = (xo * wa + yo * wb + 128) >> 8;
        U32 r;
        simd::JoinBytes<W>(r, even, odd);
        simd::Store(out + i, r);
    }
    return i;
}

} // namespace QV_SIMD_ISA
} // namespace platform::d3d9
