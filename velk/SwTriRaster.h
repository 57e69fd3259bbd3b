// Internals of the software rasteriser's span functions: the scan conversion
// they share, texture sampling, the destination formats and the per-pixel
// kernels. Included only by the span-function sources, one per format.
#pragma once

#include "velk/SwTriangle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Velk::swtri {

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

// Walks the triangle's covered pixels in row order, left to right, calling
// op(pixel, values) for each. Op::kHalfTexelShift moves the last two
// interpolants (u, v) back by half a texel at every row's first pixel.
template <class Pixel, int N, class Op>
void ScanTriangle(const ScanVertex<N>* v, void* bits, int pitch, const Op& op) {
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
    const int64_t yT = CeilRow(t->y), yM = CeilRow(m->y), yB = CeilRow(b->y);
    if (yT == yB) {
        return;
    }

    // Long edge T..B: slope and row gradients.
    const int64_t r1 = Recip(int64_t(b->y) - t->y);
    const int32_t sL = Hi(Mul(int64_t(b->x) - t->x, r1));
    int32_t dcdy[N];
    for (int k = 0; k < N; ++k) {
        dcdy[k] = Hi(Mul(int64_t(b->c[k]) - t->c[k], r1));
    }
    const int64_t mdy = int64_t(m->y) - t->y;
    const int32_t xLm = Add(t->x, Mid(Mul(sL, mdy)));
    if (m->x == xLm) {
        return;
    }

    const int64_t dy0 = (yT << 16) - t->y;
    int32_t xL = Add(t->x, Mid(Mul(sL, dy0)));
    int32_t cL[N];
    for (int k = 0; k < N; ++k) {
        cL[k] = Add(t->c[k], Mid(Mul(dcdy[k], dy0)));
    }

    // Pixel gradients, anchored at M.
    const int64_t r2 = Recip(int64_t(m->x) - xLm);
    int32_t dcdx[N];
    for (int k = 0; k < N; ++k) {
        const int64_t cLm = int64_t(t->c[k]) + (int64_t(Mul(dcdy[k], mdy)) >> 16);
        dcdx[k] = Hi(Mul(int64_t(m->c[k]) - cLm, r2));
    }
    const bool longIsLeft = xLm < m->x;

    // No row reaches beyond the vertices' columns, whatever the arithmetic above
    // made of thin or nearly flat triangles.
    const int64_t colMin = CeilX(std::min({t->x, m->x, b->x}));
    const int64_t colMax = CeilX(std::max({t->x, m->x, b->x}));

    constexpr ptrdiff_t size = sizeof(Pixel);
    const ptrdiff_t stride = ptrdiff_t(pitch) / size;
    Pixel* const origin = static_cast<Pixel*>(bits);

    auto runRow = [&](int64_t y, int32_t xS) {
        const int64_t left = std::max<int64_t>(CeilX(longIsLeft ? xL : xS), colMin);
        const int64_t right = std::min<int64_t>(CeilX(longIsLeft ? xS : xL), colMax);
        const int64_t count = (right - left) >> 16;
        if (count <= 0) {
            return;
        }
        const int64_t dx0 = left - xL;
        int32_t c[N];
        for (int k = 0; k < N; ++k) {
            c[k] = Add(cL[k], Mid(Mul(dcdx[k], dx0)));
        }
        if constexpr (Op::kHalfTexelShift) {
            c[N - 2] = Add(c[N - 2], -0x8000);
            c[N - 1] = Add(c[N - 1], -0x8000);
        }
        Pixel* p = origin + (ptrdiff_t(y) * stride + ptrdiff_t(left >> 16));
        if constexpr (HasRuns<Op>()) {
            if (op.Run(p, c, count, dcdx)) {
                return;
            }
        }
        for (int64_t i = 0; i < count; ++i, ++p) {
            op(p, c);
            for (int k = 0; k < N; ++k) {
                c[k] = Add(c[k], dcdx[k]);
            }
        }
    };
    auto stepRow = [&](int32_t& xS, int32_t sS) {
        xL = Add(xL, sL);
        xS = Add(xS, sS);
        for (int k = 0; k < N; ++k) {
            cL[k] = Add(cL[k], dcdy[k]);
        }
    };

    if (yM > yT) {
        const int64_t r3 = Recip(mdy);
        const int32_t s1 = Hi(Mul(int64_t(m->x) - t->x, r3));
        int32_t xS = Add(t->x, Mid(Mul(s1, dy0)));
        for (int64_t y = yT; y < yM; ++y) {
            runRow(y, xS);
            stepRow(xS, s1);
        }
    }
    if (yB == yM) {
        return;
    }
    const int64_t r4 = Recip(int64_t(b->y) - m->y);
    const int32_t s2 = Hi(Mul(int64_t(b->x) - m->x, r4));
    int32_t xS = Add(m->x, Mid(Mul(s2, (yM << 16) - m->y)));
    for (int64_t y = yM; y < yB; ++y) {
        runRow(y, xS);
        stepRow(xS, s2);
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

// Each channel of c times f (0..255) >> 8, at the channels' own positions.
inline uint32_t ScaleRgb(uint32_t c, uint32_t f) {
    return (((c & 0xff00ffu) * f >> 8) & 0xff00ffu) | (((c & 0xff00u) * f >> 8) & 0xff00u);
}
// Channel by channel product with three factors, truncated.
inline uint32_t ModulateRgb(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
    return ((((c & 0xff0000u) * fr) & 0xff000000u) | (((c & 0xff00u) * fg) & 0xff0000u) |
            (((c & 0xffu) * fb) & 0xff00u)) >>
           8;
}

// ---------------------------------------------------------------------------
// Destination formats: the opaque store of a colour and the format blend of a
// source term p (channels already weighted by the coverage) with coverage a
// (1..239; a pixel of coverage 0 is never passed here).

// floor(x / h) for x < 2^24 and 1 <= h <= 256 as (x * kRecip[h]) >> 32, exact:
// kRecip[h] = ceil(2^32 / h) errs by less than h / 2^32 per unit of x.
struct RecipTable {
    uint64_t r[257] = {};
    constexpr RecipTable() {
        for (uint64_t h = 1; h <= 256; ++h) {
            r[h] = ((uint64_t(1) << 32) + h - 1) / h;
        }
    }
};
inline constexpr RecipTable kRecip{};

struct FormatArgb8888 {
    using Pixel = uint32_t;
    static void Opaque(Pixel* d, uint32_t rgb) { *d = 0xff000000u | rgb; }
    // Source terms given as 256 times the channel's term.
    static void BlendWide(Pixel* d, uint32_t pr, uint32_t pg, uint32_t pb, uint32_t a) {
        const uint32_t px = *d;
        const uint32_t da = px >> 24;
        const uint32_t ia = 256 - a;
        const uint32_t h = 256 - (((256 - da) * ia) >> 8);
        const uint64_t recip = kRecip.r[h];
        auto channel = [&](uint32_t dc, uint32_t p) {
            const uint32_t n = ((dc * da) >> 8) * ia + p;
            // Over an opaque pixel h is 256: the quotient is a shift.
            const uint32_t q = h == 256 ? n >> 8 : uint32_t((n * recip) >> 32);
            return std::min<uint32_t>(q, 255);
        };
        *d = ((h - 1) << 24) | (channel((px >> 16) & 0xff, pr) << 16) |
             (channel((px >> 8) & 0xff, pg) << 8) | channel(px & 0xff, pb);
    }
    static void Blend(Pixel* d, uint32_t p, uint32_t a) {
        BlendWide(d, (p >> 8) & 0xff00u, p & 0xff00u, (p & 0xffu) << 8, a);
    }
};

struct FormatRgb888 {
    using Pixel = uint32_t;
    static void Opaque(Pixel* d, uint32_t rgb) { *d = 0xff000000u | rgb; }
    static void Blend(Pixel* d, uint32_t p, uint32_t a) {
        const uint32_t px = *d;
        const uint32_t w = 255 - a;
        *d = 0xff000000u + p + (((px & 0xff00ffu) * w >> 8) & 0xff00ffu) +
             (((px & 0xff00u) * w >> 8) & 0xff00u);
    }
};

// 16-bit formats: field masks of red with blue, and of green, and the source
// packing shifts of the three channels.
template <uint32_t RB, uint32_t G, int RShift, int GShift> struct Format16 {
    using Pixel = uint16_t;
    static uint32_t Pack(uint32_t c) {
        return ((c >> RShift) & (RB & ~0x1fu)) | ((c >> GShift) & G) | ((c >> 3) & 0x1fu);
    }
    static void Opaque(Pixel* d, uint32_t rgb) { *d = Pixel(Pack(rgb)); }
    static void Blend(Pixel* d, uint32_t p, uint32_t a) {
        const uint32_t px = *d;
        const uint32_t w = (255 - a) >> 3;
        *d = Pixel((((px & RB) * w >> 5) & RB) + (((px & G) * w >> 5) & G) + Pack(p));
    }
};
using FormatRgb565 = Format16<0xf81fu, 0x07e0u, 8, 5>;
using FormatRgb555 = Format16<0x7c1fu, 0x03e0u, 9, 6>;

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
        if (a > 0xf00000u) {
            Fmt::Opaque(d, (r & 0xff0000u) | ((g >> 8) & 0xff00u) | (b >> 16));
            return;
        }
        if (a <= 0x80000u) {
            return;
        }
        const uint32_t sa = a >> 16;
        if constexpr (std::is_same_v<Fmt, FormatArgb8888>) {
            // The 32-bit ARGB blend keeps the fractions of red (16 bits) and
            // green (8 bits) in its source terms.
            Fmt::BlendWide(d, ((sa * r) >> 24) << 8, (((g >> 8) * sa) >> 16) << 8,
                           (((b >> 16) * sa) >> 8) << 8, sa);
        } else {
            const uint32_t rgb = (r & 0xff0000u) | ((g >> 8) & 0xff00u) | (b >> 16);
            Fmt::Blend(d, ScaleRgb(rgb, sa), sa);
        }
    }
};

// Textured triangles; the flags pick sampling, colour factors and blending.
// Interpolants: [a, r, g, b,] u, v.
template <class Fmt, int Flags> struct TextureOp {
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
        uint32_t rgb = s.rgb;
        if constexpr (!A && !G && !M) {
            Fmt::Opaque(d, rgb);
            return;
        } else {
            uint32_t fa = 255;
            if constexpr (G) {
                // With M the vertex colours were scaled once already; the
                // modulation colour applies a second time here.
                auto factor = [](int32_t v, uint32_t k) {
                    return M ? (k * ClampChannel(v)) >> 24 : ClampChannel(v) >> 16;
                };
                fa = factor(c[0], ca);
                rgb = ModulateRgb(rgb, factor(c[1], cr), factor(c[2], cg), factor(c[3], cb));
            } else if constexpr (M) {
                fa = ca;
                rgb = ModulateRgb(rgb, cr, cg, cb);
            }
            const uint32_t a = A ? ((G || M) ? (fa * s.alpha) >> 8 : s.alpha) : (fa * 255) >> 8;
            if constexpr (D && (G || M)) {
                rgb = ScaleRgb(rgb, fa);
            }
            if (a >= 240) {
                Fmt::Opaque(d, rgb);
            } else if (a != 0) {
                Fmt::Blend(d, D ? rgb : ScaleRgb(rgb, a), a);
            }
        }
    }

    // Plain texel runs: nearest sampling of one texel per pixel along a
    // texture row (an unrotated, unscaled blit) with texture alpha only. The
    // texels are then read in order and classified four at a time; the pixels
    // come out as the pixel walk makes them.
    static constexpr bool kRuns = A && !G && !M && !D;

    // Draws the row's `count` pixels and returns true, or returns false (and
    // draws nothing) when the row is not such a run.
    bool Run(typename Fmt::Pixel* d, const int32_t* c, int64_t count, const int32_t* dcdx) const {
        const uint32_t u = uint32_t(c[N - 2]), v = uint32_t(c[N - 1]);
        if (dcdx[N - 2] != 0x10000 || dcdx[N - 1] != 0 ||
            uint64_t(u) + uint64_t(count) * 0x10000u > (uint64_t(1) << 32)) {
            return false;
        }
        const uint32_t index = (v >> 16) * uint32_t(tex.width) + (u >> 16);
        if (uint64_t(index) + uint64_t(count) > (uint64_t(1) << 32)) {
            return false;
        }
        // Texels past the texture read as transparent: those pixels stay.
        const uint32_t texels = uint32_t(tex.count);
        const int64_t n = index < texels ? std::min<int64_t>(count, texels - index) : 0;
        const uint32_t* t = tex.bits + index;
        auto shade = [&](int64_t i) { Shade(d + i, {t[i] >> 24, t[i] & 0xffffffu}, c); };
        int64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint32_t t0 = t[i], t1 = t[i + 1], t2 = t[i + 2], t3 = t[i + 3];
            if (((t0 | t1 | t2 | t3) >> 24) <= 7) {
                continue; // all four transparent
            }
            if (((t0 & t1 & t2 & t3) >> 24) >= 240) {
                Fmt::Opaque(d + i, t0 & 0xffffffu);
                Fmt::Opaque(d + i + 1, t1 & 0xffffffu);
                Fmt::Opaque(d + i + 2, t2 & 0xffffffu);
                Fmt::Opaque(d + i + 3, t3 & 0xffffffu);
                continue;
            }
            shade(i);
            shade(i + 1);
            shade(i + 2);
            shade(i + 3);
        }
        for (; i < n; ++i) {
            shade(i);
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// The span function of one format and flag set.

template <class Fmt, int Flags>
void DrawSpanTriangle(const SwTriVertex* v, void* bits, int pitch, const SwTriTexture* tex,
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
            const int mod[4] = {col->alpha, col->red, col->green, col->blue};
            for (int k = 0; k < 4; ++k) {
                w[i].c[k] = int32_t((uint32_t(w[i].c[k]) * uint32_t(mod[k])) >> 8);
            }
        }
    }
    if constexpr (T) {
        TextureOp<Fmt, Flags> op{*tex, 0, 0, 0, 0};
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

} // namespace Velk::swtri

// Defines the named span function of one format and flag set (used with the
// lists of SwTriangleSpans.h).
#define VELK_SW_TRI_DEFINE(Fmt, Set, Index)                                                        \
    void SwTriangle_##Fmt##_##Set(VELK_SW_TRI_PARAMS) {                                            \
        swtri::DrawSpanTriangle<swtri::Format##Fmt, Index>(vertices, bits, pitch, texture,         \
                                                           colour);                                \
    }
