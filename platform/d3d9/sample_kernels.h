// The kernels of the device's bilinear sampler that have a copy per
// instruction set (platform/system/simd.h): the fixed-point texel coordinates, the
// AVX2 gather of whole groups of taps, and the blends of runs whose texels
// follow each other along texture rows with the same fractions, where the
// four weights stay the same and the taps are two rows read in order. The
// group kernels are written once for W pixels in the vector lanes of
// platform/system/simd.h; the AVX2 source compiles them for eight pixels. Every
// copy gives the bytes of the four-tap rule: 8-bit fractions, weights
// (256 - fx)(256 - fy), fx (256 - fy), (256 - fx) fy and fx fy, each channel
// (sum of tap * weight + 32768) >> 16.
#pragma once

#include <cstdint>

#include "platform/d3d9/raster.h"
#include "platform/system/simd.h"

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

// The bilinear texels of n pixels of a 32-bit texture (A8R8G8B8, or
// X8R8G8B8 with `alpha` 0xFF000000 ORed into every texel) from their
// fixed-point coordinates wx, wy (texel_fixed's), each axis wrapped or
// clamped; the AVX2 kernels do whole groups of eight and return the pixels
// they did. There are no baseline ones: the sampler gathers texel by texel.
using GroupsFn = int (*)(const Image& t, const uint32_t* wx, const uint32_t* wy, int n,
                         uint32_t alpha, uint32_t* out);
GroupsFn pick_bilinear_groups_avx2(bool wrap_u, bool wrap_v);

// round(((256 - f) * a + f * b) / 256) of every channel of n texels: the
// bilinear blend of two taps whose other fraction is 0, as the four-tap rule
// ((sum of tap * weight) + 32768) >> 16 gives it. The baseline copy and the
// AVX2 one; f is 0 to 256.
using LerpFn = void (*)(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);
void lerp_texels(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);
void lerp_texels_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);

inline namespace QV_SIMD_ISA {

// One texel of lerp_texels.
[[gnu::always_inline]] inline uint32_t lerp_texel(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t even =
        (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t odd =
        ((((a >> 8) & 0x00FF00FFu) * (256 - f) + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) >> 8) &
        0x00FF00FFu;
    return even | odd << 8;
}

// The four-tap rule of W pixels, each with its own fractions fx, fy (0 to
// 255): the weights split as (256 - fy) * ((256 - fx) * t00 + fx * t10) +
// fy * ((256 - fx) * t01 + fx * t11), the row sums on 16 bits and the
// column sum on 32, which gives the rule's sum exactly.
template <int W>
[[gnu::always_inline]] inline void
bilerp_group(typename simd::Vec<W>::U32& out, const typename simd::Vec<W>::U32& t00,
             const typename simd::Vec<W>::U32& t10, const typename simd::Vec<W>::U32& t01,
             const typename simd::Vec<W>::U32& t11, const typename simd::Vec<W>::U32& fx,
             const typename simd::Vec<W>::U32& fy) {
    using U32 = typename simd::Vec<W>::U32;
    using H = typename simd::Vec<W>::Halves;
    // Each pixel's fractions over its two channels of a half.
    const H wx = (H)(fx | fx << 16), wy = (H)(fy | fy << 16);
    const H ix = 256 - wx, iy = 256 - wy;
    H e00, o00, e10, o10, e01, o01, e11, o11;
    simd::SplitBytes<W>(t00, e00, o00);
    simd::SplitBytes<W>(t10, e10, o10);
    simd::SplitBytes<W>(t01, e01, o01);
    simd::SplitBytes<W>(t11, e11, o11);
    auto channels = [&](const H& a0, const H& a1, const H& b0, const H& b1) {
        const H top = a0 * ix + a1 * wx, bottom = b0 * ix + b1 * wx;
        H th, bh;
        simd::MulHigh(th, top, iy);
        simd::MulHigh(bh, bottom, wy);
        U32 t0, t1, b0w, b1w;
        // Spread and packed back within 128-bit halves: the lanes come
        // back where they were.
        simd::SpreadLanes(t0, t1, top * iy, th);
        simd::SpreadLanes(b0w, b1w, bottom * wy, bh);
        H r;
        simd::PackLanes(r, (t0 + b0w + 32768) >> 16, (t1 + b1w + 32768) >> 16);
        return r;
    };
    simd::JoinBytes<W>(out, channels(e00, e10, e01, e11), channels(o00, o10, o01, o11));
}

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
