// Internals of the software rasteriser's span functions: the scan conversion
// they share, texture sampling, the destination formats and the per-pixel
// kernels. Included only by the span-function sources, one per format.
#pragma once

#include "platform/system/simd.h"
#include "velk/graphics/PixelOps.h"
#include "velk/raster/SwTriangle.h"
#include "velk/raster/SwTriangleSpans.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A source may compile these kernels for another instruction set (see
// platform/system/simd.h): it names the namespace and the group width first.
#ifndef QV_SIMD_ISA
#define QV_SIMD_ISA baseline
#define QV_SIMD_GROUP 4
#endif

namespace Velk {
namespace simd = ::platform::simd;
}

namespace Velk::swtri {
inline namespace QV_SIMD_ISA {

// Pixels worked on together in the plain texel runs.
constexpr int kGroup = QV_SIMD_GROUP;

// ---------------------------------------------------------------------------
// Fixed-point helpers. 64-bit products are formed on unsigned operands so that
// they wrap instead of overflowing; hi and mid read them back arithmetically.

inline uint64_t Mul(int64_t a, int64_t b) {
    return uint64_t(a) * uint64_t(b);
}
inline int32_t Hi(uint64_t p) {
    return int32_t(int64_t(p) >> 32);
}
inline int32_t Mid(uint64_t p) {
    return int32_t(uint32_t(p >> 16));
}
inline int64_t Recip(int64_t d) {
    return (int64_t(1) << 48) / d;
}
inline int32_t Add(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t CeilX(int32_t x) {
    return int32_t((uint32_t(x) + 0xffffu) & 0xffff0000u);
}
inline int64_t CeilRow(int32_t y) {
    return (int64_t(y) + 0xffff) >> 16;
}
// Colour and alpha interpolants are read as 0 .. 0xFFFFFF.
inline uint32_t ClampChannel(int32_t c) {
    return uint32_t(std::clamp<int32_t>(c, 0, 0xffffff));
}

// ---------------------------------------------------------------------------
// Scan conversion. A vertex carries x, y and N interpolants.

// An op with kRuns may draw whole rows itself through Run (see TextureOp).
template <class Op> constexpr bool HasRuns() {
    if constexpr (requires { Op::kRuns; }) {
        return Op::kRuns;
    } else {
        return false;
    }
}

template <int N> struct ScanVertex {
    int32_t x, y;
    int32_t c[N];
};

// The rows of one triangle, top to bottom: Setup works out the edges and
// gradients, Span gives the current row's covered columns and the values at
// its first pixel, Step moves to the next row.
// Setup fills every member it leaves meaningful.
template <int N> struct TriangleRows {
    int64_t yT, yM, yB;
    int32_t xL, sL, xS, sS, xLower, sLower;
    int32_t cL[N], dcdy[N], dcdx[N];
    bool longIsLeft;
    int64_t colMin, colMax;

    // False when the triangle covers no row.
    bool Setup(const ScanVertex<N>* v) {
        const ScanVertex<N>* t = &v[0];
        const ScanVertex<N>* m = &v[1];
        const ScanVertex<N>* b = &v[2];
        if (t->y > m->y) {
            std::swap(t, m);
        }
        if (m->y > b->y) {
            std::swap(m, b);
        }
        if (t->y > m->y) {
            std::swap(t, m);
        }
        yT = CeilRow(t->y), yM = CeilRow(m->y), yB = CeilRow(b->y);
        xS = sS = xLower = sLower = 0;
        if (yT == yB) {
            return false;
        }

        // Long edge T..B: slope and row gradients.
        const int64_t r1 = Recip(int64_t(b->y) - t->y);
        sL = Hi(Mul(int64_t(b->x) - t->x, r1));
        for (int k = 0; k < N; ++k) {
            dcdy[k] = Hi(Mul(int64_t(b->c[k]) - t->c[k], r1));
        }
        const int64_t mdy = int64_t(m->y) - t->y;
        const int32_t xLm = Add(t->x, Mid(Mul(sL, mdy)));
        if (m->x == xLm) {
            return false;
        }

        const int64_t dy0 = (yT << 16) - t->y;
        xL = Add(t->x, Mid(Mul(sL, dy0)));
        for (int k = 0; k < N; ++k) {
            cL[k] = Add(t->c[k], Mid(Mul(dcdy[k], dy0)));
        }

        // Pixel gradients, anchored at M.
        const int64_t r2 = Recip(int64_t(m->x) - xLm);
        for (int k = 0; k < N; ++k) {
            const int64_t cLm = int64_t(t->c[k]) + (int64_t(Mul(dcdy[k], mdy)) >> 16);
            dcdx[k] = Hi(Mul(int64_t(m->c[k]) - cLm, r2));
        }
        longIsLeft = xLm < m->x;

        // No row reaches beyond the vertices' columns, whatever the arithmetic
        // above made of thin or nearly flat triangles.
        colMin = CeilX(std::min({t->x, m->x, b->x}));
        colMax = CeilX(std::max({t->x, m->x, b->x}));

        // Short edges: T..M above row yM, M..B from there on.
        if (yM > yT) {
            const int64_t r3 = Recip(mdy);
            sS = Hi(Mul(int64_t(m->x) - t->x, r3));
            xS = Add(t->x, Mid(Mul(sS, dy0)));
        }
        if (yB > yM) {
            const int64_t r4 = Recip(int64_t(b->y) - m->y);
            sLower = Hi(Mul(int64_t(b->x) - m->x, r4));
            xLower = Add(m->x, Mid(Mul(sLower, (yM << 16) - m->y)));
        }
        if (yM == yT) {
            xS = xLower, sS = sLower;
        }
        return true;
    }

    // Row y's first column and the column after its last (16.16); the span
    // is empty unless right > left.
    [[gnu::always_inline]] void Bounds(int64_t& left, int64_t& right) const {
        left = std::max<int64_t>(CeilX(longIsLeft ? xL : xS), colMin);
        right = std::min<int64_t>(CeilX(longIsLeft ? xS : xL), colMax);
    }

    // Row y's first column (16.16) and pixel count (none when not above 0).
    [[gnu::always_inline]] int64_t Span(int64_t& left) const {
        int64_t right;
        Bounds(left, right);
        return (right - left) >> 16;
    }

    // The interpolants at the pixel dx0 (16.16) right of the long edge.
    [[gnu::always_inline]] void Values(int64_t dx0, int32_t* c) const {
        for (int k = 0; k < N; ++k) {
            c[k] = Add(cL[k], Mid(Mul(dcdx[k], dx0)));
        }
    }

    // Moves from row y to the next.
    [[gnu::always_inline]] void Step(int64_t y) {
        xL = Add(xL, sL);
        xS = Add(xS, sS);
        for (int k = 0; k < N; ++k) {
            cL[k] = Add(cL[k], dcdy[k]);
        }
        if (y + 1 == yM) {
            xS = xLower, sS = sLower;
        }
    }
};

// Calls op for the count pixels of a span from p, starting with the values c
// and stepping them by dcdx.
template <class Pixel, int N, class Op>
[[gnu::always_inline]] inline void WalkPixels(Pixel* p, int32_t (&c)[N], int64_t count,
                                              const int32_t* dcdx, const Op& op) {
    for (int64_t i = 0; i < count; ++i, ++p) {
        op(p, c);
        for (int k = 0; k < N; ++k) {
            c[k] = Add(c[k], dcdx[k]);
        }
    }
}

// Walks the triangle's covered pixels in row order, left to right, calling
// op(pixel, values) for each. Op::kHalfTexelShift moves the last two
// interpolants (u, v) back by half a texel at every row's first pixel.
template <class Pixel, int N, class Op>
void ScanTriangle(const ScanVertex<N>* v, void* bits, int pitch, const Op& op) {
    TriangleRows<N> rows;
    if (!rows.Setup(v)) {
        return;
    }
    constexpr ptrdiff_t size = sizeof(Pixel);
    const ptrdiff_t stride = ptrdiff_t(pitch) / size;
    Pixel* const origin = static_cast<Pixel*>(bits);
    const int32_t* const dcdx = rows.dcdx;

    for (int64_t y = rows.yT; y < rows.yB; rows.Step(y), ++y) {
        int64_t left;
        const int64_t count = rows.Span(left);
        if (count <= 0) {
            continue;
        }
        int32_t c[N];
        rows.Values(left - rows.xL, c);
        if constexpr (Op::kHalfTexelShift) {
            c[N - 2] = Add(c[N - 2], -0x8000);
            c[N - 1] = Add(c[N - 1], -0x8000);
        }
        Pixel* p = origin + (ptrdiff_t(y) * stride + ptrdiff_t(left >> 16));
        if constexpr (HasRuns<Op>()) {
            if (op.Run(p, c, count, dcdx)) {
                continue;
            }
        }
        WalkPixels(p, c, count, dcdx, op);
    }
}

// ---------------------------------------------------------------------------
// Texture sampling. Colours travel as 0x00RRGGBB words.

struct Sample {
    uint32_t alpha; // texel alpha, or the filtered alpha (0..254)
    uint32_t rgb;   // straight texel colour, or the filtered colour (premultiplied)
};

inline uint32_t Texel(const SwTriTexture& tex, uint32_t index) {
    return index < uint32_t(tex.count) ? tex.bits[index] : 0u;
}

inline Sample SampleNearest(const SwTriTexture& tex, int32_t u, int32_t v) {
    const uint32_t t = Texel(tex, (uint32_t(v) >> 16) * uint32_t(tex.width) + (uint32_t(u) >> 16));
    return {t >> 24, t & 0xffffffu};
}

// (su, sv) are already shifted back by half a texel.
inline Sample SampleBilinear(const SwTriTexture& tex, int32_t su, int32_t sv) {
    const int32_t iu = int32_t(uint32_t(su) & 0xffff0000u);
    const int32_t iv = int32_t(uint32_t(sv) & 0xffff0000u);
    const uint32_t w = uint32_t(tex.width);
    const uint32_t base = uint32_t(iv >> 16) * w + uint32_t(iu >> 16);
    const uint32_t taps[4] = {Texel(tex, base), Texel(tex, base + 1), Texel(tex, base + w),
                              Texel(tex, base + w + 1)};
    const uint32_t fu = (uint32_t(su) & 0xfffeu) + 1;
    const uint32_t fv = (uint32_t(sv) & 0xfffeu) + 1;
    const uint32_t weights[4] = {((0x10000u - fu) * (0x10000u - fv)) >> 16,
                                 (fu * (0x10000u - fv)) >> 16, ((0x10000u - fu) * fv) >> 16,
                                 (fu * fv) >> 16};
    uint32_t alpha = 0, rb = 0, g = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t aw = (weights[i] * (taps[i] >> 24)) >> 16;
        alpha += aw;
        rb += (taps[i] & 0xff00ffu) * aw;
        g += (taps[i] & 0xff00u) * aw;
    }
    return {alpha, ((rb >> 8) & 0xff00ffu) | ((g >> 8) & 0xff00u)};
}

// Channel by channel product with three factors (0..255), the rounded product
// over 255: a factor of 255 leaves its channel as it is.
inline uint32_t ModulateRgb(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
    return pixel::MulDiv255((c >> 16) & 0xffu, fr) << 16 |
           pixel::MulDiv255((c >> 8) & 0xffu, fg) << 8 | pixel::MulDiv255(c & 0xffu, fb);
}

// The straight colour of a filtered sample, whose channels carry its alpha
// over 256 (alpha above 0): each channel times 256 over the alpha, rounded,
// so that a uniform texture filters back to its own colour.
inline uint32_t Unpremultiply(Sample s) {
    auto channel = [&](uint32_t p) {
        return std::min<uint32_t>(pixel::DivRound(p << 8, s.alpha), 255);
    };
    return channel((s.rgb >> 16) & 0xffu) << 16 | channel((s.rgb >> 8) & 0xffu) << 8 |
           channel(s.rgb & 0xffu);
}

// ---------------------------------------------------------------------------
// Destination formats: the opaque store of a colour and the format blend of a
// straight source colour with coverage a (1..239, out of 255; a pixel of
// coverage 0 is never passed here). Every blend mixes with the rounded
// product over 255, so a colour over itself stays that colour.

struct FormatArgb8888 {
    using Pixel = uint32_t;
    static void Opaque(Pixel* d, uint32_t rgb) { *d = 0xff000000u | rgb; }
    // Over with the destination's own alpha, as the memory images blend.
    static void Blend(Pixel* d, uint32_t rgb, uint32_t a) {
        const uint32_t px = *d;
        // Over an opaque pixel the source weighs a: no division.
        *d = px >= 0xff000000u
                 ? 0xff000000u | pixel::BlendUntinted(rgb, px, a)
                 : pixel::OverColor(px, (rgb >> 16) & 0xffu, (rgb >> 8) & 0xffu, rgb & 0xffu, a);
    }
};

struct FormatRgb888 {
    using Pixel = uint32_t;
    static void Opaque(Pixel* d, uint32_t rgb) { *d = 0xff000000u | rgb; }
    // The destination taken as opaque; its alpha byte is written 255.
    static void Blend(Pixel* d, uint32_t rgb, uint32_t a) {
        *d = 0xff000000u | pixel::BlendUntinted(rgb, *d, a);
    }
};

// 16-bit formats: the three fields' positions and widths. The source colour
// is truncated to the fields, and each field mixes on its own scale.
template <int RShift, int GShift, int GBits> struct Format16 {
    using Pixel = uint16_t;
    static constexpr uint32_t kGMask = (1u << GBits) - 1;
    static uint32_t Pack(uint32_t c) {
        return ((c >> 19) & 0x1fu) << RShift | ((c >> (16 - GBits)) & kGMask) << GShift |
               ((c >> 3) & 0x1fu);
    }
    static void Opaque(Pixel* d, uint32_t rgb) { *d = Pixel(Pack(rgb)); }
    static void Blend(Pixel* d, uint32_t rgb, uint32_t a) {
        const uint32_t px = *d, s = Pack(rgb);
        auto field = [&](int shift, uint32_t mask) {
            return pixel::Mix255((s >> shift) & mask, (px >> shift) & mask, a) << shift;
        };
        *d = Pixel(field(RShift, 0x1fu) | field(GShift, kGMask) | field(0, 0x1fu));
    }
};
using FormatRgb565 = Format16<11, 5, 6>;
using FormatRgb555 = Format16<10, 5, 5>;

// The texture-alpha shade of W texels over W Argb8888 pixels, exactly as
// TextureOp::Shade and FormatArgb8888::Blend make it pixel by pixel: alpha
// 0..8 leaves the pixel, 240..255 stores the texel opaque, the rest blends.
// Blending over an opaque pixel each channel is
// round((c * a + dc * (255 - a)) / 255), the sum within 16 bits. Returns 1
// with the pixels in `out`, 0 when all W stay as they are, or -1 when a texel
// to blend lies over a pixel that is not opaque.
template <int W>
[[gnu::always_inline]] inline int ShadeTexelsArgb(typename simd::Vec<W>::U32& out,
                                                  const uint32_t* d, const uint32_t* t) {
    using U32 = typename simd::Vec<W>::U32;
    using U16 = typename simd::Vec<W>::U16;
    using U8 = typename simd::Vec<W>::U8;
    U32 tw, dw;
    simd::Load(tw, t);
    const U32 ta = tw >> 24;
    if (!simd::AnyMask(ta > 8)) {
        return 0;
    }
    if (!simd::AnyMask(ta < 240)) {
        out = tw | 0xff000000u;
        return 1;
    }
    simd::Load(dw, d);
    if (simd::AnyMask((ta - 9 < 231) & (dw < 0xff000000u))) {
        return -1;
    }
    U32 a4 = ta | ta << 8;
    a4 |= a4 << 16;
    const U16 c = __builtin_convertvector((U8)tw, U16), a = __builtin_convertvector((U8)a4, U16);
    U16 q = c * a + __builtin_convertvector((U8)dw, U16) * (255 - a) + 128;
    q = (q + (q >> 8)) >> 8;
    out = (U32) __builtin_convertvector(q, U8) | 0xff000000u;
    out = ta >= 240 ? (tw | 0xff000000u) : out;
    out = ta <= 8 ? dw : out;
    return 1;
}

// A value kept as it is in a register: the compiler neither rebuilds a
// constant at every use inside a loop nor folds it into its uses.
template <class V> [[gnu::always_inline]] inline V Pinned(V v) {
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(v));
#endif
    return v;
}

// The whole groups of W from pixel i of a run of n on, one at a time with the
// kernel k (see ArgbGroups); returns the pixels done.
template <int W, class Kernel, class Each>
[[gnu::always_inline]] inline int64_t GroupByGroup(const Kernel& k, uint32_t* d, const uint32_t* t,
                                                   int64_t i, int64_t n, const Each& each) {
    for (typename simd::Vec<W>::U32 out{}; i + W <= n; i += W) {
        const int r = k.Shade(out, d + i, t + i);
        if (r > 0) {
            simd::Store(d + i, out);
        } else if (r < 0) {
            each(d + i, t + i);
        }
    }
    return i;
}

// Runs of texels shaded in groups of W over Argb8888 pixels, each group as
// ShadeTexelsArgb makes it: Run works through whole groups, hands a group
// whose texels to blend lie over a pixel that is not opaque to `each` (the
// pixel walk) and returns the pixels done. This one serves any width with the
// lanes of vector types; the SSE2 and AVX2 copies below keep their constants
// in registers across the run.
template <int W> struct ArgbGroups {
    using U32 = typename simd::Vec<W>::U32;
    [[gnu::always_inline]] int Shade(U32& out, const uint32_t* d, const uint32_t* t) const {
        return ShadeTexelsArgb<W>(out, d, t);
    }
    template <class Each>
    [[gnu::always_inline]] int64_t Run(uint32_t* d, const uint32_t* t, int64_t n,
                                       const Each& each) const {
        return GroupByGroup<W>(*this, d, t, 0, n, each);
    }
};

// round(x / 255) on each 16-bit lane of x, for 0 <= x <= 65025: x / 255 is
// never a half, so it is floor((x + 127) / 255), which the high product with
// 0x8081 (2^23 / 255, rounded up) gives exactly below 2^16.
[[gnu::always_inline]] inline __m128i Div255Lanes(__m128i x) {
    return _mm_srli_epi16(
        _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(127)), _mm_set1_epi16(int16_t(0x8081))), 7);
}

#if QV_SIMD_GROUP == 4 && defined(__SSE2__)
// Four texels at a time with SSE2 instructions: each channel's mix as a sum of
// two 16-bit products rounded over 255. Run looks at two groups at once, with
// the eight alphas packed to 16-bit lanes: both groups opaque are stored, both
// clear skipped, others go group by group with the masks already made.
template <> struct ArgbGroups<4> {
    using U32 = simd::Vec<4>::U32;
    // Thresholds for alphas in 16-bit lanes (solid: from 240 on; show: above 8).
    const __m128i solidFrom = Pinned(_mm_set1_epi16(239)), showFrom = Pinned(_mm_set1_epi16(8));
    const __m128i opaque = Pinned(_mm_set1_epi32(int32_t(0xff000000u)));
    const __m128i c255 = Pinned(_mm_set1_epi16(255));

    // Whether every lane of a group that blends (show but not solid, lane by
    // lane; masks of 32-bit lanes) lies over an opaque pixel, as the group
    // blend needs.
    [[gnu::always_inline]] static bool OverOpaque(__m128i dw, __m128i solid, __m128i show) {
        const __m128i dOpaque = _mm_cmpeq_epi32(_mm_srai_epi32(dw, 24), _mm_set1_epi32(-1));
        return _mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(solid, dOpaque), show)) == 0;
    }

    // The mix of one group's four pixels dw with its texels tw, given e, each
    // lane's alpha to mix with in its two 16-bit halves (255 for solid lanes,
    // 0 for clear ones): solid lanes come out as their texel and clear ones
    // as their pixel, alpha bytes included. The channels go as the even bytes
    // (blue, red) and the odd ones (green, alpha) of the 16-bit lanes, where
    // they meet their lane's alpha in e as it is.
    [[gnu::always_inline]] __m128i Terms(__m128i dw, __m128i tw, __m128i e) const {
        const __m128i low = _mm_set1_epi16(0xff);
        const __m128i ie = _mm_sub_epi16(c255, e);
        const __m128i even =
            Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(tw, low), e),
                                      _mm_mullo_epi16(_mm_and_si128(dw, low), ie)));
        const __m128i odd = Div255Lanes(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(tw, 8), e),
                                                      _mm_mullo_epi16(_mm_srli_epi16(dw, 8), ie)));
        return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
    }

    // The pixels dw of a group with the texels tw shaded over them, where
    // OverOpaque holds (masks of 32-bit lanes).
    [[gnu::always_inline]] __m128i Blend(__m128i dw, __m128i tw, __m128i solid,
                                         __m128i show) const {
        const __m128i a =
            _mm_max_epi16(_mm_and_si128(_mm_srli_epi32(tw, 24), show), _mm_and_si128(solid, c255));
        const __m128i e = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        return _mm_or_si128(Terms(dw, tw, e), _mm_and_si128(show, opaque));
    }

    // The pixels of a group with texels to blend, or false when one of them
    // lies over a pixel that is not opaque.
    [[gnu::always_inline]] bool Mix(__m128i& out, const uint32_t* d, __m128i tw, __m128i solid,
                                    __m128i show) const {
        const __m128i dw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        if (!OverOpaque(dw, solid, show)) {
            return false;
        }
        out = Blend(dw, tw, solid, show);
        return true;
    }

    [[gnu::always_inline]] int Shade(U32& out, const uint32_t* d, const uint32_t* t) const {
        const __m128i tw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        const __m128i ta = _mm_srli_epi32(tw, 24);
        const __m128i solid = _mm_cmpgt_epi32(ta, _mm_set1_epi32(239));
        if (_mm_movemask_epi8(solid) == 0xffff) {
            out = U32(_mm_or_si128(tw, opaque));
            return 1;
        }
        const __m128i show = _mm_cmpgt_epi32(ta, _mm_set1_epi32(8));
        if (_mm_movemask_epi8(show) == 0) {
            return 0;
        }
        __m128i mixed;
        if (!Mix(mixed, d, tw, solid, show)) {
            return -1;
        }
        out = U32(mixed);
        return 1;
    }

    // One group whose masks are made: solidBits and showBits hold a bit per
    // lane.
    template <class Each>
    [[gnu::always_inline]] void Group(uint32_t* d, const uint32_t* t, __m128i tw, __m128i solid,
                                      __m128i show, int solidBits, int showBits,
                                      const Each& each) const {
        __m128i out;
        if (solidBits == 0xf) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(tw, opaque));
        } else if (showBits == 0) {
        } else if (Mix(out, d, tw, solid, show)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        } else {
            each(d, t);
        }
    }

    // One group over opaque pixels dw: e holds each lane's alpha to blend
    // with as Terms takes it. Every pixel stays opaque.
    [[gnu::always_inline]] void OpaqueGroup(uint32_t* d, __m128i dw, __m128i tw, __m128i e,
                                            int solidBits, int showBits) const {
        if (solidBits == 0xf) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(tw, opaque));
        } else if (showBits != 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(Terms(dw, tw, e), opaque));
        }
    }

    template <class Each>
    [[gnu::always_inline]] int64_t Run(uint32_t* d, const uint32_t* t, int64_t n,
                                       const Each& each) const {
        int64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 4));
            // The eight alphas, the first group's in lanes 0..3.
            const __m128i a = _mm_packs_epi32(_mm_srli_epi32(t0, 24), _mm_srli_epi32(t1, 24));
            const __m128i solid = _mm_cmpgt_epi16(a, solidFrom);
            if (_mm_movemask_epi8(solid) == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(t0, opaque));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_or_si128(t1, opaque));
                continue;
            }
            const __m128i show = _mm_cmpgt_epi16(a, showFrom);
            if (_mm_movemask_epi8(show) == 0) {
                continue;
            }
            // A bit per lane, the first group's in bits 0..3 and 4..7 the
            // second's: solid in the low byte, show in the high one.
            const int bits = _mm_movemask_epi8(_mm_packs_epi16(solid, show));
            const int solidBits = bits & 0xff, showBits = bits >> 8;
            // Both groups over opaque pixels (as a sprite mostly is) need no
            // look at the pixels lane by lane.
            const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 4));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srai_epi32(_mm_and_si128(d0, d1), 24),
                                                  _mm_set1_epi32(-1))) == 0xffff) {
                // Each lane's alpha to blend with, once for both groups.
                const __m128i blendA =
                    _mm_max_epi16(_mm_and_si128(a, show), _mm_and_si128(solid, c255));
                OpaqueGroup(d + i, d0, t0, _mm_unpacklo_epi16(blendA, blendA), solidBits & 0xf,
                            showBits & 0xf);
                OpaqueGroup(d + i + 4, d1, t1, _mm_unpackhi_epi16(blendA, blendA), solidBits >> 4,
                            showBits >> 4);
                continue;
            }
            Group(d + i, t + i, t0, _mm_unpacklo_epi16(solid, solid),
                  _mm_unpacklo_epi16(show, show), solidBits & 0xf, showBits & 0xf, each);
            Group(d + i + 4, t + i + 4, t1, _mm_unpackhi_epi16(solid, solid),
                  _mm_unpackhi_epi16(show, show), solidBits >> 4, showBits >> 4, each);
        }
        return GroupByGroup<4>(*this, d, t, i, n, each);
    }
};
#endif

#if QV_SIMD_GROUP == 8 && (defined(__x86_64__) || defined(__i386__))
// Eight texels at a time with AVX2 instructions, in the same way.
template <> struct ArgbGroups<8> {
    using U32 = simd::Vec<8>::U32;
    const __m256i solidFrom = Pinned(_mm256_set1_epi32(239));
    const __m256i showFrom = Pinned(_mm256_set1_epi32(8));
    const __m256i opaque = Pinned(_mm256_set1_epi32(int32_t(0xff000000u)));
    const __m256i c255 = Pinned(_mm256_set1_epi32(255)), low = Pinned(_mm256_set1_epi16(0xff));

    // round(x / 255) on each 16-bit lane of x, for 0 <= x <= 65025, as
    // Div255Lanes makes it.
    [[gnu::always_inline]] static __m256i Div255(__m256i x) {
        return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(127)),
                                                    _mm256_set1_epi16(int16_t(0x8081))),
                                 7);
    }

    [[gnu::always_inline]] int Shade(U32& out, const uint32_t* d, const uint32_t* t) const {
        const __m256i tw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
        const __m256i ta = _mm256_srli_epi32(tw, 24);
        const __m256i solid = _mm256_cmpgt_epi32(ta, solidFrom);
        const __m256i texOpaque = _mm256_or_si256(tw, opaque);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(solid)) == 0xff) {
            out = U32(texOpaque);
            return 1;
        }
        const __m256i show = _mm256_cmpgt_epi32(ta, showFrom);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(show)) == 0) {
            return 0;
        }
        const __m256i dw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i dOpaque =
            _mm256_cmpeq_epi32(_mm256_srai_epi32(dw, 24), _mm256_set1_epi32(-1));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(
                _mm256_andnot_si256(_mm256_or_si256(solid, dOpaque), show))) != 0) {
            return -1;
        }
        // Each lane's alpha to mix with in both 16-bit halves: 255 for solid
        // lanes, 0 for clear ones, which then come out as their texel and
        // their pixel.
        const __m256i a =
            _mm256_max_epi16(_mm256_and_si256(ta, show), _mm256_and_si256(solid, c255));
        const __m256i e = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const __m256i ie = _mm256_sub_epi16(low, e);
        const __m256i even =
            Div255(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(tw, low), e),
                                    _mm256_mullo_epi16(_mm256_and_si256(dw, low), ie)));
        const __m256i odd =
            Div255(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(tw, 8), e),
                                    _mm256_mullo_epi16(_mm256_srli_epi16(dw, 8), ie)));
        const __m256i mixed = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
        out = U32(_mm256_or_si256(mixed, _mm256_and_si256(show, opaque)));
        return 1;
    }

    template <class Each>
    [[gnu::always_inline]] int64_t Run(uint32_t* d, const uint32_t* t, int64_t n,
                                       const Each& each) const {
        return GroupByGroup<8>(*this, d, t, 0, n, each);
    }
};
#endif

// ---------------------------------------------------------------------------
// Per-pixel kernels.

// Untextured triangles with per-vertex colours: interpolants a, r, g, b.
template <class Fmt> struct GouraudOp {
    static constexpr bool kHalfTexelShift = false;
    void operator()(typename Fmt::Pixel* d, const int32_t* c) const {
        const uint32_t a = ClampChannel(c[0]);
        const uint32_t r = ClampChannel(c[1]);
        const uint32_t g = ClampChannel(c[2]);
        const uint32_t b = ClampChannel(c[3]);
        const uint32_t rgb = (r & 0xff0000u) | ((g >> 8) & 0xff00u) | (b >> 16);
        if (a > 0xf00000u) {
            Fmt::Opaque(d, rgb);
        } else if (a > 0x80000u) {
            Fmt::Blend(d, rgb, a >> 16);
        }
    }
};

// Textured triangles; the flags pick sampling, colour factors and blending.
// Interpolants: [a, r, g, b,] u, v.
// W is the group width of the plain texel runs.
template <class Fmt, int Flags, int W = kGroup> struct TextureOp {
    static constexpr bool A = Flags & kSwTriFlagA, G = Flags & kSwTriFlagG, M = Flags & kSwTriFlagM,
                          D = Flags & kSwTriFlagD;
    static constexpr int N = G ? 6 : 2;
    static constexpr bool kHalfTexelShift = D;

    SwTriTexture tex;
    uint32_t ca, cr, cg, cb;

    void operator()(typename Fmt::Pixel* d, const int32_t* c) const {
        Shade(d,
              D ? SampleBilinear(tex, c[N - 2], c[N - 1]) : SampleNearest(tex, c[N - 2], c[N - 1]),
              c);
    }

    void Shade(typename Fmt::Pixel* d, Sample s, const int32_t* c) const {
        if (A && s.alpha <= 8) {
            return;
        }
        // A filtered sample with texture alpha blends by its own colour; one
        // without keeps its texels weighted by their alphas (transparent ones
        // come out black).
        uint32_t rgb = D && A ? Unpremultiply(s) : s.rgb;
        if constexpr (!A && !G && !M) {
            Fmt::Opaque(d, rgb);
            return;
        } else {
            uint32_t fa = 255;
            if constexpr (G) {
                // With M the vertex colours were scaled once already; the
                // modulation colour applies a second time here.
                auto factor = [](int32_t v, uint32_t k) {
                    const uint32_t f = ClampChannel(v) >> 16;
                    return M ? pixel::MulDiv255(k, f) : f;
                };
                fa = factor(c[0], ca);
                rgb = ModulateRgb(rgb, factor(c[1], cr), factor(c[2], cg), factor(c[3], cb));
            } else if constexpr (M) {
                fa = ca;
                rgb = ModulateRgb(rgb, cr, cg, cb);
            }
            const uint32_t a = A && (G || M) ? pixel::MulDiv255(fa, s.alpha) : A ? s.alpha : fa;
            if (a >= 240) {
                Fmt::Opaque(d, rgb);
            } else if (a != 0) {
                Fmt::Blend(d, rgb, a);
            }
        }
    }

    static constexpr int kWidth = W;

    // Plain texel runs: nearest sampling of one texel per pixel along a
    // texture row (an unrotated, unscaled blit) with texture alpha only. The
    // texels are then read in order and worked on in groups of W (eight in the
    // AVX2 copy of the span function); the pixels come out as the pixel walk
    // makes them.
    static constexpr bool kRuns = A && !G && !M && !D;

    // n pixels shaded one by one from n texels.
    [[gnu::noinline]] void ShadeEach(typename Fmt::Pixel* d, const uint32_t* t, int64_t n,
                                     const int32_t* c) const {
        for (int64_t k = 0; k < n; ++k) {
            Shade(d + k, {t[k] >> 24, t[k] & 0xffffffu}, c);
        }
    }

    // Texels in groups of W, with whole groups skipped or stored opaque;
    // returns the pixels done (a multiple of W).
    [[gnu::always_inline]] int64_t Groups(typename Fmt::Pixel* d, const uint32_t* t, int64_t n,
                                          const int32_t* c) const {
        int64_t i = 0;
        if constexpr (std::is_same_v<Fmt, FormatArgb8888>) {
            return ArgbGroups<W>{}.Run(
                d, t, n, [&](uint32_t* dg, const uint32_t* tg) { ShadeEach(dg, tg, W, c); });
        }
        for (; i + W <= n; i += W) {
            uint32_t any = 0, all = ~0u;
            for (int k = 0; k < W; ++k) {
                any |= t[i + k];
                all &= t[i + k];
            }
            if ((any >> 24) <= 7) {
                continue; // all transparent
            }
            if ((all >> 24) >= 240) {
                for (int k = 0; k < W; ++k) {
                    Fmt::Opaque(d + i + k, t[i + k] & 0xffffffu);
                }
                continue;
            }
            for (int k = 0; k < W; ++k) {
                Shade(d + i + k, {t[i + k] >> 24, t[i + k] & 0xffffffu}, c);
            }
        }
        return i;
    }

    // Where a row of `count` pixels starting at texture coordinates (u, v)
    // reads its texels: the first one's index, and how many pixels have one
    // (texels past the texture read as transparent: those pixels stay). False
    // when the row would leave the 32-bit coordinate range.
    [[gnu::always_inline]] bool RunTexels(uint32_t u, uint32_t v, int64_t count, uint32_t& index,
                                          int64_t& n) const {
        if (uint64_t(u) + uint64_t(count) * 0x10000u > (uint64_t(1) << 32)) {
            return false;
        }
        index = (v >> 16) * uint32_t(tex.width) + (u >> 16);
        if (uint64_t(index) + uint64_t(count) > (uint64_t(1) << 32)) {
            return false;
        }
        const uint32_t texels = uint32_t(tex.count);
        n = index < texels ? std::min<int64_t>(count, texels - index) : 0;
        return true;
    }

    // Shades n pixels from n texels read in order.
    [[gnu::always_inline]] void Texels(typename Fmt::Pixel* d, const uint32_t* t, int64_t n,
                                       const int32_t* c) const {
        int64_t i = 0;
        if constexpr (std::is_same_v<Fmt, FormatArgb8888>) {
            if (n >= W && n % W != 0) {
                // The last W pixels, worked out before any pixel of the run is
                // stored: where they overlap the groups, both give the same
                // words, so storing them afterwards finishes the row.
                typename simd::Vec<W>::U32 last{};
                const int r = ArgbGroups<W>{}.Shade(last, d + n - W, t + n - W);
                i = Groups(d, t, n, c);
                if (r > 0) {
                    simd::Store(d + n - W, last);
                    return;
                }
                if (r == 0) {
                    return;
                }
            }
        }
        i += Groups(d + i, t + i, n - i, c);
        for (; i < n; ++i) {
            Shade(d + i, {t[i] >> 24, t[i] & 0xffffffu}, c);
        }
    }

    // Whether pixel gradients step one texel along a texture row.
    static bool Plain(const int32_t* dcdx) { return dcdx[N - 2] == 0x10000 && dcdx[N - 1] == 0; }

    // Draws the row's `count` pixels and returns true, or returns false (and
    // draws nothing) when the row is not such a run.
    [[gnu::always_inline]] bool Run(typename Fmt::Pixel* d, const int32_t* c, int64_t count,
                                    const int32_t* dcdx) const {
        uint32_t index;
        int64_t n;
        if (!Plain(dcdx) || !RunTexels(uint32_t(c[N - 2]), uint32_t(c[N - 1]), count, index, n)) {
            return false;
        }
        if (n > 0) {
            Texels(d, tex.bits + index, n, c);
        }
        return true;
    }
};

// Whether triangle b's texel coordinates continue triangle a's on every row:
// both cover the same rows, and u less x along the long edge (a pixel's u is
// that plus its x when a texel is a pixel) and v start and step alike.
inline bool Continues(const TriangleRows<2>& a, const TriangleRows<2>& b) {
    const auto less = [](int32_t p, int32_t q) { return uint32_t(p) - uint32_t(q); };
    return a.yT == b.yT && a.yB == b.yB && less(a.cL[0], a.xL) == less(b.cL[0], b.xL) &&
           less(a.dcdy[0], a.sL) == less(b.dcdy[0], b.sL) && a.cL[1] == b.cL[1] &&
           a.dcdy[1] == b.dcdy[1];
}

// One edge of a triangle's rows from row y0 on, as TriangleRows::Step moves
// it, in closed form: k rows on it has moved by k steps (32-bit sums wrap
// alike), and the short edge is the lower one from row yM on.
struct RowEdge {
    int32_t x, s;                // at row y0, and its step
    int64_t ySwitch = INT64_MAX; // from this row on: xLower + (y - ySwitch) * sLower
    int32_t xLower = 0, sLower = 0;

    static int32_t Moved(int32_t x, int32_t s, int64_t k) {
        return int32_t(uint32_t(x) + uint32_t(s) * uint32_t(uint64_t(k)));
    }
    static RowEdge Long(const TriangleRows<2>& r) { return {r.xL, r.sL}; }
    static RowEdge Short(const TriangleRows<2>& r, int64_t y0) {
        RowEdge e{r.xS, r.sS};
        if (y0 < r.yM) {
            e.ySwitch = r.yM, e.xLower = r.xLower, e.sLower = r.sLower;
        }
        return e;
    }
    [[gnu::always_inline]] int32_t At(int64_t y, int64_t y0) const {
        return y < ySwitch ? Moved(x, s, y - y0) : Moved(xLower, sLower, y - ySwitch);
    }
    // The same value on every row before yEnd.
    bool Constant(int64_t yEnd) const {
        return s == 0 && (ySwitch >= yEnd || (sLower == 0 && xLower == x));
    }
};

// Puts a triangle's rows stepped from row y0 to row y, as Step would.
inline void AdvanceRows(TriangleRows<2>& r, int64_t y0, int64_t y) {
    const int64_t k = y - y0;
    const RowEdge shortEdge = RowEdge::Short(r, y0);
    r.xL = RowEdge::Moved(r.xL, r.sL, k);
    r.xS = shortEdge.At(y, y0);
    r.sS = y < shortEdge.ySwitch ? r.sS : r.sLower;
    r.cL[0] = RowEdge::Moved(r.cL[0], r.dcdy[0], k);
    r.cL[1] = RowEdge::Moved(r.cL[1], r.dcdy[1], k);
}

// An upright sprite's quad (two triangles as ScanTriangleRuns pairs them)
// whose outer edges stay in their columns and whose texel column does not
// move from row to row: each row from y on where the inner edges meet is the
// same run of pixels, from the texel row of its v. Draws those rows, steps the
// triangles past them and returns the first row not drawn (y itself when the
// quad is not such a one); the rows go as the row-by-row pairing takes them.
template <class Fmt, int Flags>
[[gnu::noinline]] int64_t UprightPairRuns(TriangleRows<2>& a, TriangleRows<2>& b, int64_t y,
                                          int64_t yEnd, typename Fmt::Pixel* origin,
                                          ptrdiff_t stride, const TextureOp<Fmt, Flags>& op) {
    const int64_t y0 = y;
    const RowEdge aLong = RowEdge::Long(a), aShort = RowEdge::Short(a, y0);
    const RowEdge bLong = RowEdge::Long(b), bShort = RowEdge::Short(b, y0);
    const RowEdge& outerA = a.longIsLeft ? aLong : aShort;
    const RowEdge& innerA = a.longIsLeft ? aShort : aLong;
    const RowEdge& innerB = b.longIsLeft ? bLong : bShort;
    const RowEdge& outerB = b.longIsLeft ? bShort : bLong;
    // u at the left edge is cL[0] + (left - xL), moving by dcdy[0] - sL a row.
    if (!outerA.Constant(yEnd) || !outerB.Constant(yEnd) || a.dcdy[0] != a.sL) {
        return y;
    }
    const int64_t left = std::max<int64_t>(CeilX(outerA.x), a.colMin);
    const int64_t right = std::min<int64_t>(CeilX(outerB.x), b.colMax);
    const int64_t count = (right - left) >> 16;
    const uint32_t u = uint32_t(Add(a.cL[0], int32_t(uint32_t(left - a.xL))));
    if (left > right || uint64_t(u) + uint64_t(count) * 0x10000u > (uint64_t(1) << 32)) {
        return y;
    }
    const uint32_t width = uint32_t(op.tex.width), texels = uint32_t(op.tex.count);
    const int32_t zero[2] = {};
    typename Fmt::Pixel* row = origin + (ptrdiff_t(y) * stride + ptrdiff_t(left >> 16));
    const bool whole = count > 0 && count % TextureOp<Fmt, Flags>::kWidth == 0;
    // Inner edges that are one edge (a strip's shared diagonal): a row's
    // spans meet where that edge's column lies within both triangles' columns
    // and the row. A scan finds the rows that do and whether each of them
    // reads all its texels inside the texture; if so they are drawn as a
    // rectangle, one texel row after the other, with no test left per row.
    if (innerA.x == innerB.x && innerA.s == innerB.s && innerA.ySwitch >= yEnd &&
        innerB.ySwitch >= yEnd) {
        const int64_t lo = std::max(left, b.colMin), hi = std::min(right, a.colMax);
        int32_t edge = innerA.x;
        uint32_t v = uint32_t(a.cL[1]);
        const uint32_t dv = uint32_t(a.dcdy[1]), u0 = u >> 16;
        const auto meets = [&](int32_t e, uint32_t index) {
            const int64_t meet = CeilX(e);
            return meet >= lo && meet <= hi &&
                   uint64_t(index) + uint64_t(count) <= (uint64_t(1) << 32);
        };
        const auto reads = [&](uint32_t index) {
            return index < texels && texels - index >= count;
        };
        bool inside = true;
        int64_t stop = y;
        // The edge and v move linearly: where neither wraps (nor the edge
        // nears the top of its range, where rounding it up would) and v does
        // not fall, every row meets and reads inside when the first and the
        // last do.
        const int64_t rows = yEnd - y;
        const int64_t edgeLast = int64_t(edge) + int64_t(innerA.s) * (rows - 1);
        const uint64_t vLast = uint64_t(v) + uint64_t(dv) * uint64_t(rows - 1);
        const uint64_t indexLast = (vLast >> 16) * width + u0;
        const auto inRange = [](int64_t e) { return e >= INT32_MIN && e <= 0x7fff0000; };
        if (rows > 0 && int32_t(dv) >= 0 && vLast < (uint64_t(1) << 32) &&
            indexLast < (uint64_t(1) << 32) && inRange(edge) && inRange(edgeLast) &&
            meets(edge, (v >> 16) * width + u0) && meets(int32_t(edgeLast), uint32_t(indexLast)) &&
            reads(uint32_t(indexLast))) {
            stop = yEnd;
        }
        for (; stop < yEnd; ++stop, edge = Add(edge, innerA.s), v += dv) {
            const uint32_t index = (v >> 16) * width + u0;
            if (!meets(edge, index)) {
                break;
            }
            inside = inside && reads(index);
        }
        if (inside) {
            v = uint32_t(a.cL[1]);
            if (dv == 0x10000 && count % TextureOp<Fmt, Flags>::kWidth == 0) {
                // One texel row a row, whole groups: two pointers that step.
                const uint32_t* t = op.tex.bits + ((v >> 16) * width + u0);
                for (int64_t k = y; k < stop; ++k, row += stride, t += width) {
                    op.Groups(row, t, count, zero);
                }
            } else {
                for (int64_t k = y; k < stop; ++k, row += stride, v += dv) {
                    op.Texels(row, op.tex.bits + ((v >> 16) * width + u0), count, zero);
                }
            }
            AdvanceRows(a, y0, stop);
            AdvanceRows(b, y0, stop);
            return stop;
        }
    }
    for (; y < yEnd; ++y, row += stride) {
        const int64_t meet = std::min<int64_t>(CeilX(innerA.At(y, y0)), a.colMax);
        const int64_t meetB = std::max<int64_t>(CeilX(innerB.At(y, y0)), b.colMin);
        if (meet != meetB || meet < left || meet > right) {
            break;
        }
        const uint32_t v = uint32_t(RowEdge::Moved(a.cL[1], a.dcdy[1], y - y0));
        const uint32_t index = (v >> 16) * width + (u >> 16);
        if (uint64_t(index) + uint64_t(count) > (uint64_t(1) << 32)) {
            break;
        }
        if (whole && index < texels && texels - index >= count) {
            // Whole groups only, all of them in the texture.
            op.Groups(row, op.tex.bits + index, count, zero);
        } else if (index < texels && count > 0) {
            op.Texels(row, op.tex.bits + index, std::min<int64_t>(count, texels - index), zero);
        }
    }
    AdvanceRows(a, y0, y);
    AdvanceRows(b, y0, y);
    return y;
}

// Several triangles of a strip drawn with plain texel runs, row by row: each
// row's spans go in the triangles' order, so every pixel meets the triangles
// in the order they come, and spans that continue one another on the screen
// and in the texture are drawn as one run.
template <class Fmt, int Flags>
void ScanTriangleRuns(const ScanVertex<2>* v, int triangles, void* bits, int pitch,
                      const TextureOp<Fmt, Flags>& op) {
    using Pixel = typename Fmt::Pixel;
    using Op = TextureOp<Fmt, Flags>;
    static_assert(Op::kRuns && Op::N == 2);
    TriangleRows<2> rows[kSwTriBatch];
    bool plain[kSwTriBatch];
    int live = 0;
    int64_t yTop = INT64_MAX, yEnd = INT64_MIN;
    for (int i = 0; i < triangles && i < kSwTriBatch; ++i) {
        if (rows[live].Setup(v + 3 * i)) {
            plain[live] = Op::Plain(rows[live].dcdx);
            yTop = std::min(yTop, rows[live].yT);
            yEnd = std::max(yEnd, rows[live].yB);
            ++live;
        }
    }
    constexpr ptrdiff_t size = sizeof(Pixel);
    const ptrdiff_t stride = ptrdiff_t(pitch) / size;
    Pixel* const origin = static_cast<Pixel*>(bits);
    const int32_t zero[2] = {};
    // Two triangles over the same rows whose texel coordinates continue from
    // one into the other (a sprite's quad): where a row's spans meet, as they
    // do when the first's right edge is the second's left, the row is one run
    // from the first's left edge, reading the texels the two spans would.
    const bool pair = live == 2 && plain[0] && plain[1] && Continues(rows[0], rows[1]);

    // An upright quad's rows go by UprightPairRuns as far as they can.
    const int64_t yFrom =
        pair ? UprightPairRuns(rows[0], rows[1], yTop, yEnd, origin, stride, op) : yTop;
    for (int64_t y = yFrom; y < yEnd; ++y) {
        if (pair) {
            TriangleRows<2>& a = rows[0];
            TriangleRows<2>& b = rows[1];
            int64_t left, meet, meetB, right;
            a.Bounds(left, meet);
            b.Bounds(meetB, right);
            uint32_t index;
            int64_t n;
            if (meet == meetB && left <= meet && meet <= right &&
                op.RunTexels(uint32_t(Add(a.cL[0], int32_t(uint32_t(left - a.xL)))),
                             uint32_t(a.cL[1]), (right - left) >> 16, index, n)) {
                if (n > 0) {
                    op.Texels(origin + (ptrdiff_t(y) * stride + ptrdiff_t(left >> 16)),
                              op.tex.bits + index, n, zero);
                }
                a.Step(y);
                b.Step(y);
                continue;
            }
        }
        Pixel* runD = nullptr;
        const uint32_t* runT = nullptr;
        int64_t runN = 0;
        for (int i = 0; i < live; ++i) {
            TriangleRows<2>& r = rows[i];
            if (y < r.yT || y >= r.yB) {
                continue;
            }
            int64_t left;
            const int64_t count = r.Span(left);
            if (count > 0) {
                const int64_t dx0 = left - r.xL;
                Pixel* p = origin + (ptrdiff_t(y) * stride + ptrdiff_t(left >> 16));
                uint32_t index;
                int64_t n;
                // One texel a pixel: u moves by the pixel offset, v stays.
                if (plain[i] && op.RunTexels(uint32_t(Add(r.cL[0], int32_t(uint32_t(dx0)))),
                                             uint32_t(r.cL[1]), count, index, n)) {
                    if (n > 0) {
                        const uint32_t* t = op.tex.bits + index;
                        if (runN > 0 && p == runD + runN && t == runT + runN) {
                            runN += n;
                        } else {
                            if (runN > 0) {
                                op.Texels(runD, runT, runN, zero);
                            }
                            runD = p, runT = t, runN = n;
                        }
                    }
                } else {
                    if (runN > 0) {
                        op.Texels(runD, runT, runN, zero);
                        runN = 0;
                    }
                    int32_t c[2];
                    r.Values(dx0, c);
                    WalkPixels(p, c, count, r.dcdx, op);
                }
            }
            r.Step(y);
        }
        if (runN > 0) {
            op.Texels(runD, runT, runN, zero);
        }
    }
}

// ---------------------------------------------------------------------------
// The span function of one format and flag set.

template <class Fmt, int Flags, int W>
void DrawSpanTriangleWith(const SwTriVertex* v, void* bits, int pitch, const SwTriTexture* tex,
                          const SwTriColor* col) {
    constexpr bool T = Flags & kSwTriFlagT, G = Flags & kSwTriFlagG, M = Flags & kSwTriFlagM;
    constexpr int first = G ? 0 : 4; // first of alpha, red, green, blue, u, v used
    constexpr int N = (T ? 6 : 4) - first;
    constexpr int32_t SwTriVertex::*fields[6] = {&SwTriVertex::alpha, &SwTriVertex::red,
                                                 &SwTriVertex::green, &SwTriVertex::blue,
                                                 &SwTriVertex::u,     &SwTriVertex::v};
    ScanVertex<N> w[3];
    for (int i = 0; i < 3; ++i) {
        w[i].x = v[i].x;
        w[i].y = v[i].y;
        for (int k = 0; k < N; ++k) {
            w[i].c[k] = v[i].*fields[first + k];
        }
        if constexpr (G && M) {
            // Each channel times its colour channel over 255, rounded.
            const int mod[4] = {col->alpha, col->red, col->green, col->blue};
            for (int k = 0; k < 4; ++k) {
                w[i].c[k] = int32_t((uint64_t(uint32_t(w[i].c[k])) * uint32_t(mod[k]) + 127) / 255);
            }
        }
    }
    if constexpr (T) {
        TextureOp<Fmt, Flags, W> op{*tex, 0, 0, 0, 0};
        if constexpr (M) {
            op.ca = uint32_t(col->alpha);
            op.cr = uint32_t(col->red);
            op.cg = uint32_t(col->green);
            op.cb = uint32_t(col->blue);
        }
        ScanTriangle<typename Fmt::Pixel>(w, bits, pitch, op);
    } else {
        ScanTriangle<typename Fmt::Pixel>(w, bits, pitch, GouraudOp<Fmt>{});
    }
}

template <class Fmt, int Flags>
void DrawSpanTriangle(const SwTriVertex* v, void* bits, int pitch, const SwTriTexture* tex,
                      const SwTriColor* col) {
    DrawSpanTriangleWith<Fmt, Flags, kGroup>(v, bits, pitch, tex, col);
}

// The batch function of the plain texel runs into one format.
template <class Fmt>
void DrawSpanTriangleBatch(const SwTriVertex* v, int triangles, void* bits, int pitch,
                           const SwTriTexture* tex) {
    constexpr int Flags = kSwTriFlagT | kSwTriFlagA;
    ScanVertex<2> w[3 * kSwTriBatch];
    triangles = std::min(triangles, kSwTriBatch);
    for (int i = 0; i < 3 * triangles; ++i) {
        w[i] = {v[i].x, v[i].y, {v[i].u, v[i].v}};
    }
    ScanTriangleRuns<Fmt, Flags>(w, triangles, bits, pitch,
                                 TextureOp<Fmt, Flags>{*tex, 0, 0, 0, 0});
}

} // namespace QV_SIMD_ISA
} // namespace Velk::swtri

// Defines the named span function of one format and flag set (used with the
// lists of SwTriangleSpans.h).
#define VELK_SW_TRI_DEFINE(Fmt, Set, Index)                                                        \
    void SwTriangle_##Fmt##_##Set(VELK_SW_TRI_PARAMS) {                                            \
        swtri::DrawSpanTriangle<swtri::Format##Fmt, Index>(vertices, bits, pitch, texture,         \
                                                           colour);                                \
    }
