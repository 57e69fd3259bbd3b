// The fast paths of the copying kernels and their table, written once and
// compiled once per instruction set: FastPaths.cpp includes this as it is
// (SSE2 groups of four words), FastPaths_Avx2.cpp with its target pragma and
// QV_SIMD_ISA avx2, QV_SIMD_GROUP 8 defined first. Each path matches the
// general pixel rule of its operation byte for byte (FastPaths.h):
// - keyed copies compare a group with the key and store it whole unless a
//   pixel hits, when the destination's pixels are kept under the hits;
// - the Rgb565 narrowing is the grouped channel rule of Rgb565Rows.h, the
//   widening one high product per channel (checked against widen8 below);
// - blends work on the even and the odd bytes of the words (or on the 5-6-5
//   fields) in 16-bit lanes: round((c * a + d * (255 - a)) / 255) (mix255),
//   the rounding by one high product; weights 0 and 255 give the destination
//   and the source exactly.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "g/formats/Pel.h"
#include "g/ops/FastPaths.h"
#include "g/ops/OpKernels.h"
#include "g/ops/Rgb565Rows.h"
#include "platform/system/simd.h"

namespace tavik::g::kernel {
inline namespace QV_SIMD_ISA {

#if defined(__SSE2__) || (QV_SIMD_GROUP == 8 && (defined(__x86_64__) || defined(__i386__)))
namespace fast {

namespace simd = platform::simd;
constexpr int W = QV_SIMD_GROUP;
using U32 = simd::Vec<W>::U32;
using I32 = simd::Vec<W>::I32;
using H = simd::Vec<W>::Halves;

[[gnu::always_inline]] inline bool any(const I32& m) {
    return simd::AnyMask(m);
}
[[gnu::always_inline]] inline bool any(const H& m) {
    return simd::AnyMask((I32)m);
}
[[gnu::always_inline]] inline bool all(const I32& m) {
    return simd::AllMask(m);
}
[[gnu::always_inline]] inline bool all(const H& m) {
    return simd::AllMask((I32)m);
}
// Lanes of `a` where the mask is set, of `b` elsewhere.
template <class V, class M>
[[gnu::always_inline]] inline void select(V& out, const M& m, const V& a, const V& b) {
    out = ((V)m & a) | (~(V)m & b);
}

// Each byte of W words x over y: round((x * a + y * (255 - a)) / 255), with
// the weights of the even bytes (a, 255 - a: ae, ie) and of the odd ones (ao,
// io) in 16-bit lanes. A byte whose weights are 0 and 255 keeps y's value,
// one whose weights are 255 and 0 takes x's.
[[gnu::always_inline]] inline void mix_words(U32& out, const U32& x, const U32& y, const H& ae,
                                             const H& ie, const H& ao, const H& io) {
    H e = ((H)x & 0xFF) * ae + ((H)y & 0xFF) * ie;
    H o = ((H)x >> 8) * ao + ((H)y >> 8) * io;
    simd::Div255High(e);
    simd::Div255High(o);
    out = (U32)(e | o << 8);
}

// --- Copies ------------------------------------------------------------------

// Keyed copy of 32-bit words of type S (the copy cells), four groups to one
// test for a hit. A group of keys only (a sprite's background) stores
// nothing.
template <class S>
int32_t keyed_copy_words(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    const uint32_t key = args.key & S::key_mask;
    int32_t j = 0;
    // Named vectors, not arrays: an array of them goes through the stack.
    auto group = [&](uint8_t* dg, const U32& x, const I32& hit) {
        U32 out = x;
        if (any(hit)) {
            if (all(hit))
                return;
            U32 y;
            simd::Load(y, dg);
            select(out, hit, y, x);
        }
        simd::Store(dg, out);
    };
    for (; j + 4 * W <= n; j += 4 * W) {
        U32 x0, x1, x2, x3;
        simd::Load(x0, s + 4 * j);
        simd::Load(x1, s + 4 * (j + W));
        simd::Load(x2, s + 4 * (j + 2 * W));
        simd::Load(x3, s + 4 * (j + 3 * W));
        const I32 h0 = (x0 & S::key_mask) == key, h1 = (x1 & S::key_mask) == key;
        const I32 h2 = (x2 & S::key_mask) == key, h3 = (x3 & S::key_mask) == key;
        uint8_t* dj = d + 4 * j;
        if (!any((h0 | h1) | (h2 | h3))) {
            simd::Store(dj, x0);
            simd::Store(dj + 4 * W, x1);
            simd::Store(dj + 8 * W, x2);
            simd::Store(dj + 12 * W, x3);
            continue;
        }
        if (all((h0 & h1) & (h2 & h3)))
            continue;
        group(dj, x0, h0);
        group(dj + 4 * W, x1, h1);
        group(dj + 8 * W, x2, h2);
        group(dj + 12 * W, x3, h3);
    }
    return j;
}

// Groups of 2W words of type S narrowed to Rgb565 where a narrowed value may
// be the narrowed key (near): the words are compared with the key, the
// destination's values kept under the hits, and a group of keys only stores
// nothing. Out of line, so that the usual case keeps its values in registers.
template <class S>
[[gnu::noinline]] void narrow_keyed_groups(uint8_t* d, const uint8_t* s, int32_t groups,
                                           uint32_t key, uint16_t near) {
    const Rgb565Constants k;
    for (int32_t g = 0; g < groups; ++g, d += 4 * W, s += 8 * W) {
        H v = (H)rgb565_values(s, k);
        if (any((H)(v == near))) {
            U32 x0, x1;
            simd::Load(x0, s);
            simd::Load(x1, s + 4 * W);
            const I32 h0 = (x0 & S::key_mask) == key, h1 = (x1 & S::key_mask) == key;
            if (all(h0 & h1))
                continue;
            H hit, y;
            simd::PackWords(hit, (U32)h0, (U32)h1);
            simd::Load(y, d);
            select(v, hit, y, v);
        }
        simd::Store(d, v);
    }
}

// 32-bit words of type S narrowed to Rgb565, two groups of words at a time.
// A key pixel narrows to the key's value, so the words are compared with the
// key only where a narrowed value matches the narrowed key.
template <class S, bool Keyed>
int32_t narrow_words(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    const Rgb565Constants k;
    int32_t j = 0;
    if constexpr (Keyed) {
        const uint32_t key = args.key & S::key_mask;
        const uint16_t near = uint16_t(convert_pel<S, Rgb565>(key, 0));
        // Four groups to one test of the narrowed values; where one may hold
        // a key, the four go again one at a time. A key narrowed to the
        // smallest or the largest value (black, white) is in the four only
        // if their lanewise extreme is: three lanewise extremes and one
        // compare instead of four compares and three ors.
        auto extreme = [&]<bool Black>(std::bool_constant<Black>) {
            for (; j + 8 * W <= n; j += 8 * W) {
                const auto o0 = rgb565_ordered(s + 4 * j, k);
                const auto o1 = rgb565_ordered(s + 4 * (j + 2 * W), k);
                const auto o2 = rgb565_ordered(s + 4 * (j + 4 * W), k);
                const auto o3 = rgb565_ordered(s + 4 * (j + 6 * W), k);
                const auto m = Black ? rgb565_min(rgb565_min(o0, o1), rgb565_min(o2, o3))
                                     : rgb565_max(rgb565_max(o0, o1), rgb565_max(o2, o3));
                if (rgb565_any_is(m, near)) [[unlikely]] {
                    narrow_keyed_groups<S>(d + 2 * j, s + 4 * j, 4, key, near);
                    continue;
                }
                simd::Store(d + 2 * j, rgb565_from_ordered(o0, k));
                simd::Store(d + 2 * (j + 2 * W), rgb565_from_ordered(o1, k));
                simd::Store(d + 2 * (j + 4 * W), rgb565_from_ordered(o2, k));
                simd::Store(d + 2 * (j + 6 * W), rgb565_from_ordered(o3, k));
            }
        };
        if (near == 0)
            extreme(std::true_type{});
        else if (near == 0xFFFF)
            extreme(std::false_type{});
        for (; j + 8 * W <= n; j += 8 * W) {
            const H v0 = (H)rgb565_values(s + 4 * j, k);
            const H v1 = (H)rgb565_values(s + 4 * (j + 2 * W), k);
            const H v2 = (H)rgb565_values(s + 4 * (j + 4 * W), k);
            const H v3 = (H)rgb565_values(s + 4 * (j + 6 * W), k);
            if (any((H)(v0 == near) | (H)(v1 == near) | (H)(v2 == near) | (H)(v3 == near)))
                [[unlikely]] {
                narrow_keyed_groups<S>(d + 2 * j, s + 4 * j, 4, key, near);
                continue;
            }
            simd::Store(d + 2 * j, v0);
            simd::Store(d + 2 * (j + 2 * W), v1);
            simd::Store(d + 2 * (j + 4 * W), v2);
            simd::Store(d + 2 * (j + 6 * W), v3);
        }
        const int32_t groups = (n - j) / (2 * W);
        if (groups > 0)
            narrow_keyed_groups<S>(d + 2 * j, s + 4 * j, groups, key, near);
        return j + groups * 2 * W;
    }
    for (; j + 2 * W <= n; j += 2 * W)
        simd::Store(d + 2 * j, (H)rgb565_values(s + 4 * j, k));
    return j;
}

// The widening rule of a channel (widen8) as one high product: the value
// placed at bit `shift` of a 16-bit lane with `low` below it, times `factor`,
// gives the widened value in the high 16 bits.
struct WidenLane {
    uint32_t shift, low, factor;
};
inline constexpr WidenLane kWiden5{10, 45, 527}, kWiden6{5, 4, 8289};
template <int N> consteval bool widen_lane_exact(WidenLane l) {
    for (uint32_t v = 0; v < (1u << N); ++v)
        if ((((v << l.shift) | l.low) * l.factor) >> 16 != widen8<N>(v))
            return false;
    return true;
}
static_assert(widen_lane_exact<5>(kWiden5) && widen_lane_exact<6>(kWiden6));

// Rgb565 widened to Rgba8888 (alpha full): red and blue moved to bits 10 to
// 14, green left at bits 5 to 10, each widened by one high product. Groups of
// keys only store nothing.
template <bool Keyed>
int32_t widen_565(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    const uint16_t key = uint16_t(args.key);
    const H f5 = H{} + uint16_t(kWiden5.factor), f6 = H{} + uint16_t(kWiden6.factor);
    // One group of 2W pixels p (in spread order) widened into w0, w1.
    auto widen = [&](const H& p, U32& w0, U32& w1) {
        H r, g, b;
        simd::MulHigh(r, ((p >> 1) & 0x7C00) | uint16_t(kWiden5.low), f5);
        simd::MulHigh(g, (p & 0x07E0) | uint16_t(kWiden6.low), f6);
        simd::MulHigh(b, ((p << 10) & 0x7C00) | uint16_t(kWiden5.low), f5);
        simd::SpreadLanes(w0, w1, b | g << 8, r | 0xFF00);
    };
    // The destination's words where p holds the key (hit).
    auto keep_keys = [&](uint8_t* dg, const H& hit, U32& w0, U32& w1) {
        if (!any(hit))
            return;
        U32 h0, h1, y0, y1;
        simd::SpreadLanes(h0, h1, hit, hit);
        simd::Load(y0, dg);
        simd::Load(y1, dg + 4 * W);
        select(w0, h0, y0, w0);
        select(w1, h1, y1, w1);
    };
    int32_t j = 0;
    // Two groups to one test for the key.
    for (; j + 4 * W <= n; j += 4 * W) {
        H p0, p1;
        simd::Load(p0, s + 2 * j);
        simd::Load(p1, s + 2 * (j + 2 * W));
        simd::SpreadOrder(p0);
        simd::SpreadOrder(p1);
        U32 w0, w1, w2, w3;
        widen(p0, w0, w1);
        widen(p1, w2, w3);
        uint8_t* dj = d + 4 * j;
        if constexpr (Keyed) {
            const H hit0 = (H)(p0 == key), hit1 = (H)(p1 == key);
            if (any(hit0 | hit1)) {
                if (all(hit0 & hit1))
                    continue;
                keep_keys(dj, hit0, w0, w1);
                keep_keys(dj + 8 * W, hit1, w2, w3);
            }
        }
        simd::Store(dj, w0);
        simd::Store(dj + 4 * W, w1);
        simd::Store(dj + 8 * W, w2);
        simd::Store(dj + 12 * W, w3);
    }
    for (; j + 2 * W <= n; j += 2 * W) {
        H p;
        simd::Load(p, s + 2 * j);
        simd::SpreadOrder(p);
        U32 w0, w1;
        widen(p, w0, w1);
        if constexpr (Keyed) {
            const H hit = (H)(p == key);
            if (all(hit))
                continue;
            keep_keys(d + 4 * j, hit, w0, w1);
        }
        simd::Store(d + 4 * j, w0);
        simd::Store(d + 4 * (j + W), w1);
    }
    return j;
}

// --- Per-pixel alpha -----------------------------------------------------------

// Two groups of W straight-alpha words x0, x1 drawn at d: alpha 0 and the
// key hits (skip0, skip1, when Keyed) keep the destination, alpha 255 writes
// the whole word (WholeWord) or its colour with the destination's top byte,
// the rest blends the colour and keeps the top byte.
template <bool Keyed>
[[gnu::always_inline]] inline void draw_one(uint8_t* d, const U32& x, const U32& ae, const U32& ao,
                                            const I32& skip) {
    U32 y, out;
    simd::Load(y, d);
    mix_words(out, x, y, (H)ae, 255 - (H)ae, (H)ao, 255 - (H)ao);
    if constexpr (Keyed)
        select(out, skip, y, out);
    simd::Store(d, out);
}

// The alphas of the pair are tested (all opaque, all kept) and made factors
// in one vector of 16-bit lanes, then spread back to the words they came from
// as weights: the alpha for the colour, for the top byte 255 where the pixel
// is opaque and the whole word is written, 0 elsewhere.
template <bool Keyed, bool WholeWord>
[[gnu::always_inline]] inline void draw_pair(uint8_t* d, const U32& x0, const U32& x1,
                                             const I32& skip0, const I32& skip1) {
    H a, skip{};
    simd::PackLanes(a, x0 >> 24, x1 >> 24);
    if constexpr (Keyed)
        simd::PackLanes(skip, (U32)skip0, (U32)skip1);
    const H opaque = (H)(a == 255);
    H keep = (H)(a == 0);
    if constexpr (Keyed)
        keep |= skip;
    if (simd::AllMask((I32)keep))
        return;
    if constexpr (WholeWord) {
        H take = opaque;
        if constexpr (Keyed)
            take &= ~skip;
        if (simd::AllMask((I32)take)) {
            simd::Store(d, x0);
            simd::Store(d + 4 * W, x1);
            return;
        }
    }
    U32 ae0, ae1, ao0, ao1;
    simd::SpreadLanes(ae0, ae1, a, a);
    simd::SpreadLanes(ao0, ao1, a, WholeWord ? (opaque & 255) : H{});
    draw_one<Keyed>(d, x0, ae0, ao0, skip0);
    draw_one<Keyed>(d + 4 * W, x1, ae1, ao1, skip1);
}

// Rgba8888 drawn into the 32-bit types.
template <bool Keyed>
int32_t draw_words(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    int32_t j = 0;
    for (; j + 2 * W <= n; j += 2 * W) {
        U32 x0, x1;
        simd::Load(x0, s + 4 * j);
        simd::Load(x1, s + 4 * (j + W));
        I32 skip0{}, skip1{};
        if constexpr (Keyed) {
            skip0 = x0 == args.key;
            skip1 = x1 == args.key;
        }
        draw_pair<Keyed, true>(d + 4 * j, x0, x1, skip0, skip1);
    }
    return j;
}

// Rgba4444 widened to 8 bits (each field times 17) and drawn into the 32-bit
// types: an opaque pixel writes the whole word into Rgba8888 and its colour
// into Rgbx8888.
template <bool Keyed, bool WholeWord>
int32_t draw_4444(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    const uint16_t key = uint16_t(args.key);
    int32_t j = 0;
    for (; j + 2 * W <= n; j += 2 * W) {
        H p;
        simd::Load(p, s + 2 * j);
        U32 x0, x1;
        simd::JoinPairs(x0, x1, (p & 0x0F0F) * 17, ((p >> 4) & 0x0F0F) * 17);
        I32 s0{}, s1{};
        if constexpr (Keyed) {
            const H hit = (H)(p == key);
            U32 h0, h1;
            simd::JoinHalves(h0, h1, hit, hit);
            s0 = (I32)h0;
            s1 = (I32)h1;
        }
        draw_pair<Keyed, WholeWord>(d + 4 * j, x0, x1, s0, s1);
    }
    return j;
}

// Rgba8888 drawn into Rgb565: the source narrowed by the channel rule, the
// 5-6-5 fields blended.
template <bool Keyed>
int32_t draw_565(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    const Rgb565Constants k;
    int32_t j = 0;
    for (; j + 2 * W <= n; j += 2 * W) {
        U32 x0, x1;
        simd::Load(x0, s + 4 * j);
        simd::Load(x1, s + 4 * (j + W));
        H a, skip{};
        simd::PackWords(a, x0 >> 24, x1 >> 24);
        if constexpr (Keyed)
            simd::PackWords(skip, (U32)(x0 == args.key), (U32)(x1 == args.key));
        const H opaque = (H)(a == 255);
        H keep = (H)(a == 0), other = ~opaque;
        if constexpr (Keyed) {
            keep |= skip;
            other |= skip;
        }
        if (!any(~keep))
            continue;
        const H c = (H)rgb565_values(s + 4 * j, k);
        if (!any(other)) {
            simd::Store(d + 2 * j, c);
            continue;
        }
        // Alpha 0 gives y and 255 gives c exactly.
        const H ia = 255 - a;
        H y;
        simd::Load(y, d + 2 * j);
        H r = (c >> 11) * a + (y >> 11) * ia;
        H g = ((c >> 5) & 63) * a + ((y >> 5) & 63) * ia;
        H b = (c & 31) * a + (y & 31) * ia;
        simd::Div255High(r);
        simd::Div255High(g);
        simd::Div255High(b);
        H out = r << 11 | g << 5 | b;
        if constexpr (Keyed)
            select(out, skip, y, out);
        simd::Store(d + 2 * j, out);
    }
    return j;
}

// --- Constant alpha --------------------------------------------------------------

// 32-bit words of type S into a copy cell: the colour bytes blended, the top
// byte kept; alpha 0 keeps the destination. ExactEnds: 255 copies the whole
// word; otherwise 255 too blends the colour and keeps the top byte.
template <class S, bool Keyed, bool ExactEnds>
int32_t alpha_k_words(uint8_t* d, const uint8_t* s, int32_t n, const FastArgs& args) {
    const uint32_t alpha = args.alpha;
    if (alpha == 0)
        return n;
    if constexpr (ExactEnds) {
        if (alpha == 255) {
            if constexpr (Keyed)
                return keyed_copy_words<S>(d, s, n, args);
            std::memcpy(d, s, size_t(n) * 4);
            return n;
        }
    }
    const uint32_t key = args.key & S::key_mask;
    // The top byte keeps the destination's value.
    const H ae = (H)(U32{} + (alpha | alpha << 16)), ao = (H)(U32{} + alpha);
    const H ie = 255 - ae, io = 255 - ao;
    int32_t j = 0;
    for (; j + W <= n; j += W) {
        U32 x, y, out;
        simd::Load(x, s + 4 * j);
        simd::Load(y, d + 4 * j);
        mix_words(out, x, y, ae, ie, ao, io);
        if constexpr (Keyed)
            select(out, (x & S::key_mask) == key, y, out);
        simd::Store(d + 4 * j, out);
    }
    return j;
}

} // namespace fast

// The table: operation, destination, source, keyed, row.
inline constexpr FastPath kFastPaths[] = {
    {FastOp::assign, pel_rgb565, pel_rgba8888, false, &fast::narrow_words<Rgba8888, false>},
    {FastOp::assign, pel_rgb565, pel_rgba8888, true, &fast::narrow_words<Rgba8888, true>},
    {FastOp::assign, pel_rgb565, pel_rgbx8888, false, &fast::narrow_words<Rgbx8888, false>},
    {FastOp::assign, pel_rgb565, pel_rgbx8888, true, &fast::narrow_words<Rgbx8888, true>},
    {FastOp::assign, pel_rgba8888, pel_rgba8888, true, &fast::keyed_copy_words<Rgba8888>},
    {FastOp::assign, pel_rgbx8888, pel_rgba8888, true, &fast::keyed_copy_words<Rgba8888>},
    {FastOp::assign, pel_rgbx8888, pel_rgbx8888, true, &fast::keyed_copy_words<Rgbx8888>},
    {FastOp::assign, pel_rgba8888, pel_rgb565, false, &fast::widen_565<false>},
    {FastOp::assign, pel_rgba8888, pel_rgb565, true, &fast::widen_565<true>},
    {FastOp::draw, pel_rgba8888, pel_rgba8888, false, &fast::draw_words<false>},
    {FastOp::draw, pel_rgba8888, pel_rgba8888, true, &fast::draw_words<true>},
    {FastOp::draw, pel_rgbx8888, pel_rgba8888, false, &fast::draw_words<false>},
    {FastOp::draw, pel_rgbx8888, pel_rgba8888, true, &fast::draw_words<true>},
    {FastOp::draw, pel_rgba8888, pel_rgba4444, false, &fast::draw_4444<false, true>},
    {FastOp::draw, pel_rgba8888, pel_rgba4444, true, &fast::draw_4444<true, true>},
    {FastOp::draw, pel_rgbx8888, pel_rgba4444, false, &fast::draw_4444<false, false>},
    {FastOp::draw, pel_rgbx8888, pel_rgba4444, true, &fast::draw_4444<true, false>},
    {FastOp::draw, pel_rgb565, pel_rgba8888, false, &fast::draw_565<false>},
    {FastOp::draw, pel_rgb565, pel_rgba8888, true, &fast::draw_565<true>},
    {FastOp::alpha_k, pel_rgba8888, pel_rgba8888, false,
     &fast::alpha_k_words<Rgba8888, false, true>},
    {FastOp::alpha_k, pel_rgba8888, pel_rgba8888, true, &fast::alpha_k_words<Rgba8888, true, true>},
    {FastOp::alpha_k, pel_rgbx8888, pel_rgba8888, false,
     &fast::alpha_k_words<Rgba8888, false, true>},
    {FastOp::alpha_k, pel_rgbx8888, pel_rgba8888, true, &fast::alpha_k_words<Rgba8888, true, true>},
    {FastOp::alpha_k, pel_rgbx8888, pel_rgbx8888, false,
     &fast::alpha_k_words<Rgbx8888, false, false>},
    {FastOp::alpha_k, pel_rgbx8888, pel_rgbx8888, true,
     &fast::alpha_k_words<Rgbx8888, true, false>},
};

inline std::span<const FastPath> fast_path_table() {
    return kFastPaths;
}
#else
// Without vector groups every kernel takes the general path.
inline std::span<const FastPath> fast_path_table() {
    return {};
}
#endif

} // namespace QV_SIMD_ISA
} // namespace tavik::g::kernel
