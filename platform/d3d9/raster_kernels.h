// The group kernels of the Direct3D device's rasteriser written once for W
// pixels at a time in the vector lanes of platform/simd.h: the texture-by-
// diffuse combine and the SRCALPHA / INVSRCALPHA write. The AVX2 source
// compiles them for eight pixels (see platform/simd.h); each returns the
// pixels it did (a multiple of W), and the baseline kernels finish the row,
// with the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/raster.h"
#include "platform/simd.h"

#ifndef QV_SIMD_ISA
#define QV_SIMD_ISA baseline
#define QV_SIMD_GROUP 4
#endif

namespace platform::d3d9 {

using CombineFn = void (*)(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*,
                           uint32_t*, int);
using WriteFn = void (*)(const PixelState&, const uint32_t*, uint32_t*, int, uint32_t);
using TintedWriteFn = void (*)(const PixelState&, const uint32_t*, uint32_t, uint32_t*, int,
                               uint32_t);

// The baseline copies and the AVX2 ones.
CombineFn pick_combine(bool color_mod, bool alpha_mod);
CombineFn pick_combine_avx2(bool color_mod, bool alpha_mod);
void write_over(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n, uint32_t mask);
void write_over_avx2(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n,
                     uint32_t mask);
// The same with each source colour first modulated by `tint` (the texture
// times a constant diffuse colour), alpha kept.
void write_over_tinted(const PixelState& ps, const uint32_t* src, uint32_t tint, uint32_t* dst,
                       int n, uint32_t mask);
void write_over_tinted_avx2(const PixelState& ps, const uint32_t* src, uint32_t tint, uint32_t* dst,
                            int n, uint32_t mask);
// SRCALPHA / INVSRCALPHA over `rows` rows of n pixels, the source's rows
// `src_pitch` words apart and the target's `dst_pitch` words; with `tinted`
// each source colour is first modulated by `tint`, its alpha kept.
void write_over_rows(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                     uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows,
                     uint32_t mask);
void write_over_rows_avx2(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                          uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows,
                          uint32_t mask);
using OverRowsFn = void (*)(const PixelState&, const uint32_t*, size_t, uint32_t, uint32_t*, size_t,
                            int, int, uint32_t);

inline namespace QV_SIMD_ISA {

// Colour from c1 (times c2 with ColorMod), alpha from a1 (times a2 with
// AlphaMod).
template <int W, bool ColorMod, bool AlphaMod>
[[gnu::always_inline]] inline int combine_groups(const uint32_t* c1, const uint32_t* c2,
                                                 const uint32_t* a1, const uint32_t* a2,
                                                 uint32_t* out, int n) {
    using U32 = typename simd::Vec<W>::U32;
    const bool shared = c1 == a1 && c2 == a2;
    int i = 0;
    for (; i + W <= n; i += W) {
        U32 x, y, c, a;
        simd::Load(x, c1 + i);
        if constexpr (ColorMod) {
            simd::Load(y, c2 + i);
            simd::MulDiv255<W>(c, x, y);
        } else {
            c = x;
        }
        if constexpr (AlphaMod) {
            if (ColorMod && shared) {
                a = c;
            } else {
                simd::Load(x, a1 + i);
                simd::Load(y, a2 + i);
                simd::MulDiv255<W>(a, x, y);
            }
        } else {
            simd::Load(a, a1 + i);
        }
        const U32 result = (c & 0xFFFFFFu) | (a & 0xFF000000u);
        simd::Store(out + i, result);
    }
    return i;
}

// SRCALPHA / INVSRCALPHA over the pixels: transparent groups stay, opaque
// groups are copied, the rest blend every channel as
// round((s * a + d * (255 - a)) / 255), alpha with a factor of 255 with
// AlphaOne (the source alpha factor ONE, see over_groups); with Test, pixels whose alpha is not above the
// alpha reference stay (without an alpha test a pixel of alpha 0 blends to
// what it was, its top byte masked as the general path masks it). With Tint
// each source colour is first modulated by the colour `tint`, its alpha kept.
template <int W, bool Tint, bool Test, bool AlphaOne>
[[gnu::always_inline]] inline int over_groups_of(const PixelState& ps, const uint32_t* src,
                                                 uint32_t* dst, int n, uint32_t mask,
                                                 uint32_t tint) {
    using L = simd::Vec<W>;
    using U32 = typename L::U32;
    using I32 = typename L::I32;
    using U16h = typename L::Halves;
    const int ref = ps.alpha_ref;
    const bool copy_opaque = !Test || ref < 255;
    int i = 0;
    for (; i + W <= n; i += W) {
        U32 s;
        simd::Load(s, src + i);
        const U32 sa = s >> 24;
        if (simd::AllMask((I32)(sa == 0u)))
            continue;
        if constexpr (Tint) {
            const U32 t = U32{} + tint;
            U32 tinted;
            simd::MulDiv255<W>(tinted, s, t);
            s = (tinted & 0xFFFFFFu) | (s & 0xFF000000u);
        }
        if (copy_opaque && simd::AllMask((I32)(sa == 255u))) {
            const U32 copied = s | mask;
            simd::Store(dst + i, copied);
            continue;
        }
        U32 d;
        simd::Load(d, dst + i);
        // The source alpha in both halves of each word, and its factor for
        // green and alpha (255 for alpha with AlphaOne).
        const U32 a2 = sa | sa << 16;
        U32 odd_factor = a2;
        if constexpr (AlphaOne)
            odd_factor = sa | 0x00FF0000u;
        const U16h ia = (U16h)(0x00FF00FFu - a2);
        U16h se, so, de, dO;
        simd::SplitBytes<W>(s, se, so);
        simd::SplitBytes<W>(d, de, dO);
        U16h even = se * (U16h)a2 + de * ia, odd = so * (U16h)odd_factor + dO * ia;
        simd::Div255High(even);
        simd::Div255High(odd);
        U32 blended;
        simd::JoinBytes<W>(blended, even, odd);
        blended |= mask;
        if constexpr (Test) {
            const U32 result = (I32)sa > ref ? blended : d;
            simd::Store(dst + i, result);
        } else {
            simd::Store(dst + i, blended);
        }
    }
    return i;
}

// The above for the pixel state's alpha test; returns the pixels it did.
template <int W, bool Tint = false>
[[gnu::always_inline]] inline int over_groups(const PixelState& ps, const uint32_t* src,
                                              uint32_t* dst, int n, uint32_t mask,
                                              uint32_t tint = 0) {
    if (ps.src_alpha.k0 == 255)
        return ps.alpha_ref < 0 ? over_groups_of<W, Tint, false, true>(ps, src, dst, n, mask, tint)
                                : over_groups_of<W, Tint, true, true>(ps, src, dst, n, mask, tint);
    return ps.alpha_ref < 0 ? over_groups_of<W, Tint, false, false>(ps, src, dst, n, mask, tint)
                            : over_groups_of<W, Tint, true, false>(ps, src, dst, n, mask, tint);
}

// The above over `rows` rows (see write_over_rows), each row's last pixels
// that make no whole group through the baseline writers.
template <int W, bool Tint, bool Test, bool AlphaOne>
void over_rows_of(const PixelState& ps, const uint32_t* src, size_t src_pitch, uint32_t tint,
                  uint32_t* dst, size_t dst_pitch, int n, int rows, uint32_t mask) {
    for (int r = 0; r < rows; ++r, src += src_pitch, dst += dst_pitch) {
        const int i = over_groups_of<W, Tint, Test, AlphaOne>(ps, src, dst, n, mask, tint);
        if (i == n)
            continue;
        if (Tint)
            write_over_tinted(ps, src + i, tint, dst + i, n - i, mask);
        else
            write_over(ps, src + i, dst + i, n - i, mask);
    }
}

template <int W>
void over_rows(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
               uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows, uint32_t mask) {
    const bool test = ps.alpha_ref >= 0;
    const OverRowsFn fs[2][2][2] = {
        {{&over_rows_of<W, false, false, false>, &over_rows_of<W, false, false, true>},
         {&over_rows_of<W, false, true, false>, &over_rows_of<W, false, true, true>}},
        {{&over_rows_of<W, true, false, false>, &over_rows_of<W, true, false, true>},
         {&over_rows_of<W, true, true, false>, &over_rows_of<W, true, true, true>}}};
    const OverRowsFn f = fs[tinted][test][ps.src_alpha.k0 == 255];
    f(ps, src, src_pitch, tint, dst, dst_pitch, n, rows, mask);
}

} // namespace QV_SIMD_ISA
} // namespace platform::d3d9
