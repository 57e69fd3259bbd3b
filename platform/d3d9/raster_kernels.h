// The group kernels of the Direct3D device's rasteriser written once for W
// pixels at a time in the vector lanes of platform/system/simd.h: the texture-by-
// diffuse combine and the SRCALPHA / INVSRCALPHA write. The AVX2 source
// compiles them for eight pixels (see platform/system/simd.h); each returns the
// pixels it did (a multiple of W), and the baseline kernels finish the row,
// with the same bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/d3d9/raster.h"
#include "platform/system/simd.h"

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
// each source colour is first modulated by `tint`, its alpha kept. With
// `runs` the source rows are the texture's rows ty .. from its texel tx on,
// and the writer follows the texture's alpha runs.
void write_over_rows(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                     uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows, uint32_t mask,
                     const AlphaRuns* runs, int tx, int ty);
void write_over_rows_avx2(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                          uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows,
                          uint32_t mask, const AlphaRuns* runs, int tx, int ty);
using OverRowsFn = void (*)(const PixelState&, const uint32_t*, size_t, uint32_t, uint32_t*, size_t,
                            int, int, uint32_t);
using OverRunsFn = void (*)(const PixelState&, const uint32_t*, size_t, uint32_t, uint32_t*, size_t,
                            int, int, uint32_t, const AlphaRuns&, int, int);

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

// Each source colour of a group modulated by the colour `tint`, alpha kept.
template <int W>
[[gnu::always_inline]] inline void tint_group(typename simd::Vec<W>::U32& s, uint32_t tint) {
    using U32 = typename simd::Vec<W>::U32;
    const U32 t = U32{} + tint;
    U32 tinted;
    simd::MulDiv255<W>(tinted, s, t);
    s = (tinted & 0xFFFFFFu) | (s & 0xFF000000u);
}

// The high half of each word of x in both its halves: from the odd bytes
// of a group (green, alpha) its alphas, one a 16-bit lane.
template <int W>
[[gnu::always_inline]] inline void alpha_halves(typename simd::Vec<W>::Halves& out,
                                                const typename simd::Vec<W>::Halves& x) {
    if constexpr (W == 4)
        out = __builtin_shufflevector(x, x, 1, 1, 3, 3, 5, 5, 7, 7);
    else
        out = __builtin_shufflevector(x, x, 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15);
}

// SRCALPHA / INVSRCALPHA of the group s over the W pixels at dst: every
// channel as round((s * a + d * (255 - a)) / 255), alpha with a factor of
// 255 with AlphaOne (the source alpha factor ONE, see over_groups); with
// Test, pixels whose alpha is not above `ref` stay. Exact for every alpha:
// alpha 255 gives the source, alpha 0 the pixel as it was (its top byte
// masked as the general path masks it).
template <int W, bool Test, bool AlphaOne>
[[gnu::always_inline]] inline void blend_group(const typename simd::Vec<W>::U32& s, uint32_t* dst,
                                               uint32_t mask, int ref) {
    using L = simd::Vec<W>;
    using U32 = typename L::U32;
    using U16h = typename L::Halves;
    typedef int16_t S16h __attribute__((vector_size(4 * W)));
    U32 d;
    simd::Load(d, dst);
    // The channels one a 16-bit lane: blue and red (even), green and alpha
    // (odd); the source alpha in both halves of each word, and its factor
    // for green and alpha (255 for alpha with AlphaOne).
    const U16h sh = (U16h)s, dh = (U16h)d;
    const U16h se = sh & 0xFF, so = sh >> 8, de = dh & 0xFF, dO = dh >> 8;
    U16h a2;
    alpha_halves<W>(a2, so);
    U16h odd_factor = a2;
    if constexpr (AlphaOne)
        odd_factor |= (U16h)(U32{} + 0x00FF0000u);
    const U16h ia = 255 - a2;
    U16h even = se * a2 + de * ia, odd = so * odd_factor + dO * ia;
    simd::Div255High(even);
    simd::Div255High(odd);
    U32 blended = (U32)(even | odd << 8);
    blended |= mask;
    if constexpr (Test) {
        const U32 pass = (U32)((S16h)a2 > (S16h)(U16h{} + uint16_t(ref)));
        const U32 result = (blended & pass) | (d & ~pass);
        simd::Store(dst, result);
    } else {
        simd::Store(dst, blended);
    }
}

// SRCALPHA / INVSRCALPHA over the pixels (see blend_group): transparent
// groups stay, opaque groups are copied, the rest blend. Without an alpha
// test a pixel of alpha 0 in a blended group blends to what it was. With
// Tint each source colour is first modulated by the colour `tint`, its alpha
// kept.
template <int W, bool Tint, bool Test, bool AlphaOne>
[[gnu::always_inline]] inline int over_groups_of(const PixelState& ps, const uint32_t* src,
                                                 uint32_t* dst, int n, uint32_t mask,
                                                 uint32_t tint) {
    using L = simd::Vec<W>;
    using U32 = typename L::U32;
    using I32 = typename L::I32;
    const int ref = ps.alpha_ref;
    const bool copy_opaque = !Test || ref < 255;
    int i = 0;
    for (; i + W <= n; i += W) {
        U32 s;
        simd::Load(s, src + i);
        const U32 sa = s >> 24;
        if (simd::AllMask((I32)(sa == 0u)))
            continue;
        if constexpr (Tint)
            tint_group<W>(s, tint);
        if (copy_opaque && simd::AllMask((I32)(sa == 255u))) {
            const U32 copied = s | mask;
            simd::Store(dst + i, copied);
            continue;
        }
        blend_group<W, Test, AlphaOne>(s, dst + i, mask, ref);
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

// Asks the cache for the n pixels from `row`, to be written soon: a blended
// sprite's target rows are asked for kAheadRows rows ahead of the writer.
constexpr int kAheadRows = 4;
[[gnu::always_inline]] inline void ask_for_row(const uint32_t* row, int n) {
    const char* p = reinterpret_cast<const char*>(row);
    const char* last = reinterpret_cast<const char*>(row + n - 1);
    for (; p < last; p += 64)
        __builtin_prefetch(p, 1);
    __builtin_prefetch(last, 1);
}

// The above over `rows` rows (see write_over_rows), each row's last pixels
// that make no whole group through the baseline writers.
template <int W, bool Tint, bool Test, bool AlphaOne>
void over_rows_of(const PixelState& ps, const uint32_t* src, size_t src_pitch, uint32_t tint,
                  uint32_t* dst, size_t dst_pitch, int n, int rows, uint32_t mask) {
    for (int r = 0; r < rows; ++r, src += src_pitch, dst += dst_pitch) {
        if (r + kAheadRows < rows)
            ask_for_row(dst + kAheadRows * dst_pitch, n);
        const int i = over_groups_of<W, Tint, Test, AlphaOne>(ps, src, dst, n, mask, tint);
        if (i == n)
            continue;
        if (Tint)
            write_over_tinted(ps, src + i, tint, dst + i, n - i, mask);
        else
            write_over(ps, src + i, dst + i, n - i, mask);
    }
}

// One group of the source (tinted with Tint) blended over dst.
template <int W, bool Tint, bool Test, bool AlphaOne>
[[gnu::always_inline]] inline void blend_at(const uint32_t* src, uint32_t* dst, uint32_t mask,
                                            int ref, uint32_t tint) {
    using U32 = typename simd::Vec<W>::U32;
    U32 s;
    simd::Load(s, src);
    if constexpr (Tint)
        tint_group<W>(s, tint);
    blend_group<W, Test, AlphaOne>(s, dst, mask, ref);
}

// One group of opaque source texels tinted by `tint` copied to dst.
template <int W>
[[gnu::always_inline]] inline void copy_tinted_at(const uint32_t* src, uint32_t* dst, uint32_t mask,
                                                  uint32_t tint) {
    using U32 = typename simd::Vec<W>::U32;
    U32 s;
    simd::Load(s, src);
    tint_group<W>(s, tint);
    s |= mask;
    simd::Store(dst, s);
}

// Where the whole groups covering pixels b .. e - 1 of a row of n pixels
// start: at b, or where they end at e if they would pass the row's end;
// negative when the row is shorter than them.
template <int W> [[gnu::always_inline]] inline int groups_from(int b, int e, int n) {
    const int span = (e - b + W - 1) / W * W;
    return b + span <= n ? b : e - span;
}

// The writes of a row of n pixels whose texels start at texel tx of the
// texture row cut into `run` .., along its alpha runs: skip runs are not
// read, copy runs are copied and blend runs blended. A blend run's groups
// reach past its end into the run after it, or near the row's end past its
// start into the run before it (a skip or copy run of at least kMinRun
// texels, which the blend gives exactly); a run of up to two groups takes
// two, to spare a loop, where the run beside it holds what they cover. A
// copy run leaves to the blend groups what they cover, so that no group
// reads pixels that a group of other bounds has just written. Only a row
// shorter than the groups takes the baseline writers. The writes go to
// blend(i, count) (count groups from pixel i), copy(from, to) (opaque
// pixels from .. to - 1) and rest(i, e) (pixels i .. e - 1, any).
template <int W, class Blend, class Copy, class Rest>
[[gnu::always_inline]] inline void walk_runs(const uint32_t* run, int tx, int n, Blend&& blend,
                                             Copy&& copy, Rest&& rest) {
    static_assert(W - 1 <= int(AlphaRuns::kMinRun));
    const auto end_of = [&](const uint32_t* r) {
        return std::min(int(AlphaRuns::end(*r)) - tx, n);
    };
    while (AlphaRuns::end(*run) <= uint32_t(tx))
        ++run;
    int done = 0; // the pixels before it are written
    for (int b = 0; b < n; ++run) {
        const int e = end_of(run);
        const AlphaRuns::Kind kind = AlphaRuns::kind(*run);
        if (kind == AlphaRuns::Copy) {
            const int from = std::max(b, done);
            int to = e;
            if (e < n && AlphaRuns::kind(run[1]) == AlphaRuns::Blend) {
                const int next = groups_from<W>(e, end_of(run + 1), n);
                if (next >= 0)
                    to = std::max(from, std::min(e, next));
            }
            if (to > from)
                copy(from, to);
        } else if (kind == AlphaRuns::Blend) {
            const int i = groups_from<W>(b, e, n);
            const int spill = b + 2 * W - e; // past the run with two groups
            if (i >= 0 && spill >= 0 && b + 2 * W <= n &&
                (spill == 0 || end_of(run + 1) - e >= spill)) {
                blend(b, 2);
                done = b + 2 * W;
            } else if (i >= 0) {
                const int count = (e - b + W - 1) / W;
                blend(i, count);
                done = i + count * W;
            } else {
                const int count = (e - b) / W;
                if (count > 0)
                    blend(b, count);
                if (b + count * W < e)
                    rest(b + count * W, e);
            }
        }
        b = e;
    }
}

// over_rows_of for texels that are rows ty .. of a texture from its texel tx
// on, cut into the texture's alpha runs (see walk_runs), with no test of the
// texels; whole rows of the baseline take the writes the texture keeps.
// Copy runs are copied as they are: their texels are opaque, and the
// target's mask changes nothing.
template <int W, bool Tint, bool Test, bool AlphaOne>
void over_runs_of(const PixelState& ps, const uint32_t* src, size_t src_pitch, uint32_t tint,
                  uint32_t* dst, size_t dst_pitch, int n, int rows, uint32_t mask,
                  const AlphaRuns& runs, int tx, int ty) {
    const int ref = ps.alpha_ref;
    if (Test && ref >= 255)
        return; // no texel passes the test
    const auto blend = [&](int i, int count) {
        for (const int last = i + count * W; i < last; i += W)
            blend_at<W, Tint, Test, AlphaOne>(src + i, dst + i, mask, ref, tint);
    };
    const auto copy = [&](int from, int to) {
        if (!Tint) {
            std::memcpy(dst + from, src + from, size_t(to - from) * 4);
        } else if (to - from >= W) {
            // Whole groups, the last one ending at `to`.
            for (int i = from; i + W < to; i += W)
                copy_tinted_at<W>(src + i, dst + i, mask, tint);
            copy_tinted_at<W>(src + to - W, dst + to - W, mask, tint);
        } else {
            write_over_tinted(ps, src + from, tint, dst + from, to - from, mask);
        }
    };
    const auto rest = [&](int i, int e) {
        if (Tint)
            write_over_tinted(ps, src + i, tint, dst + i, e - i, mask);
        else
            write_over(ps, src + i, dst + i, e - i, mask);
    };
    const bool whole = W == 4 && tx == 0 && n == runs.width;
    for (int r = 0; r < rows; ++r, src += src_pitch, dst += dst_pitch) {
        if (r + kAheadRows < rows)
            ask_for_row(dst + kAheadRows * dst_pitch, n);
        const size_t row = size_t(ty + r);
        if (whole) {
            const AlphaRuns::Write* w = runs.writes.data() + runs.first_write[row];
            const AlphaRuns::Write* last = runs.writes.data() + runs.first_write[row + 1];
            for (; w < last; ++w) {
                if (w->op == AlphaRuns::Write::Groups)
                    blend(w->a, w->b);
                else if (w->op == AlphaRuns::Write::Opaque)
                    copy(w->a, w->b);
                else
                    rest(w->a, w->b);
            }
        } else {
            walk_runs<W>(runs.runs.data() + runs.first[row], tx, n, blend, copy, rest);
        }
    }
}

// over_rows_of or, where the texture keeps its alpha runs, over_runs_of for
// the pixel state. Only the baseline follows the runs: with groups of eight
// the runs' edges fall inside groups too often, and the AVX2 writer measured
// faster on its groups.
template <int W>
void over_rows(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
               uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows, uint32_t mask,
               const AlphaRuns* runs, int tx, int ty) {
    const bool test = ps.alpha_ref >= 0, one = ps.src_alpha.k0 == 255;
    if constexpr (W == 4) {
        if (runs) {
            const OverRunsFn fs[2][2][2] = {
                {{&over_runs_of<W, false, false, false>, &over_runs_of<W, false, false, true>},
                 {&over_runs_of<W, false, true, false>, &over_runs_of<W, false, true, true>}},
                {{&over_runs_of<W, true, false, false>, &over_runs_of<W, true, false, true>},
                 {&over_runs_of<W, true, true, false>, &over_runs_of<W, true, true, true>}}};
            fs[tinted][test][one](ps, src, src_pitch, tint, dst, dst_pitch, n, rows, mask, *runs,
                                  tx, ty);
            return;
        }
    }
    const OverRowsFn fs[2][2][2] = {
        {{&over_rows_of<W, false, false, false>, &over_rows_of<W, false, false, true>},
         {&over_rows_of<W, false, true, false>, &over_rows_of<W, false, true, true>}},
        {{&over_rows_of<W, true, false, false>, &over_rows_of<W, true, false, true>},
         {&over_rows_of<W, true, true, false>, &over_rows_of<W, true, true, true>}}};
    fs[tinted][test][one](ps, src, src_pitch, tint, dst, dst_pitch, n, rows, mask);
}

} // namespace QV_SIMD_ISA
} // namespace platform::d3d9
