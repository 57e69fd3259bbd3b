// Blitting a rectangle of another memory image at integer coordinates:
// alpha blending and saturating addition, plain and mirrored.
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velk/MemoryImage.h"
#include "velk/PixelOps.h"

namespace Velk {

namespace pixel {

// Fills both tables for all 256 * 256 alpha pairs, so that a table blend needs no division per
// pixel. dA = 128 and a = 128 give oA = 128 + 127 * 128 / 255 = 191 and a weight of 128 * 255 /
// 191 = 170. Two zero alphas give oA = 0, where the weight becomes 0 instead of a division by
// zero.
OverTables::OverTables() {
    for (uint32_t dA = 0; dA < 256; ++dA) {
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t oA = dA + ((255 - dA) * a) / 255;
            outAlpha[dA][a] = uint8_t(oA);
            weight[dA][a] = uint8_t(oA ? (a * 255) / oA : 0);
        }
    }
}

// The local static is built once, by the first caller, even when several threads arrive together.
const OverTables& Over() {
    static const OverTables tables;
    return tables;
}

} // namespace pixel

namespace {

using namespace pixel;

// Where a blit lands once its rectangle is cut to both images: count source
// columns from (srcX, srcY) read left to right, written from (destX, destY)
// with step +1, or -1 when mirrored.
struct BlitPlan {
    // After PlanBlit returns true, count and rows are at least 1 and the planned pixels lie inside
    // both images. The drawing loops rely on this and test no bounds themselves.
    int srcX, srcY, count, rows, destX, destY, step;
};

bool PlanBlit(int x, int y, const Rect& src, int srcW, int srcH, int dstW, int dstH, bool mirror,
              BlitPlan& p) {
    // i0 up to but not including i1 are the columns of the rectangle that survive, cut to the
    // source first. The limits use 64 bits because sums such as x + w can leave the int range for
    // far-off coordinates.
    const int64_t w = src.width;
    int64_t i0 = std::max<int64_t>(0, -int64_t(src.x));
    int64_t i1 = std::min<int64_t>(w, int64_t(srcW) - src.x);
    // Cuts the columns to the destination. With x = -3, w = 10 and a wide destination, the plain
    // case keeps columns 3 to 9 and starts at destX 0. The mirrored case keeps columns 0 to 6,
    // starts at destX -3 + 10 - 1 = 6 and writes down to 0.
    if (!mirror) {
        i0 = std::max<int64_t>(i0, -int64_t(x));
        i1 = std::min<int64_t>(i1, int64_t(dstW) - x);
    } else {
        // Column i lands at x + w - 1 - i.
        i0 = std::max<int64_t>(i0, int64_t(x) + w - dstW);
        i1 = std::min<int64_t>(i1, int64_t(x) + w);
    }
    int64_t j0 = std::max<int64_t>({0, -int64_t(src.y), -int64_t(y)});
    int64_t j1 = std::min<int64_t>({int64_t(src.height), int64_t(srcH) - src.y, int64_t(dstH) - y});
    // An empty cut returns before p is written, so callers may read p only after true.
    if (i1 - i0 < 1 || j1 - j0 < 1)
        return false;
    p.srcX = int(src.x + i0);
    p.srcY = int(src.y + j0);
    p.count = int(i1 - i0);
    p.rows = int(j1 - j0);
    p.destX = int(mirror ? int64_t(x) + w - 1 - i0 : int64_t(x) + i0);
    p.destY = int(y + j0);
    p.step = mirror ? -1 : 1;
    return true;
}

// Opaque destination, untinted: runs of the source's alpha classes are copied,
// skipped or blended as a whole.
template <class Src>
void BlitRuns(const Src& src, int srcStride, const uint8_t* runs, uint32_t* dst, int dstStride,
              const BlitPlan p) {
    // runs is indexed by source pixel and may be entered in the middle of a run, so each entry
    // must count the pixels left from there, itself included. A zero would keep the loop from
    // advancing. The first pixel's alpha stands for the class of the whole run, and a run of 20
    // with 8 columns left is cut to 8.
    for (int j = 0; j < p.rows; ++j) {
        size_t si = size_t(p.srcY + j) * size_t(srcStride) + size_t(p.srcX);
        uint32_t* d = dst + size_t(p.destY + j) * size_t(dstStride) + p.destX;
        int left = p.count;
        while (left > 0) {
            const int n = std::min<int>(runs[si], left);
            const uint32_t a = A(src[si]);
            // An opaque run replaces the destination words. memcpy needs plain words written left
            // to right, so palette sources and mirrored blits go through the loop below.
            if (a == 255) {
                bool copied = false;
                if constexpr (std::is_same_v<Src, DirectSource>) {
                    if (p.step > 0) {
                        std::memcpy(d, src.words + si, size_t(n) * 4);
                        copied = true;
                    }
                }
                if (!copied) {
                    for (int k = 0; k < n; ++k)
                        d[k * p.step] = src[si + size_t(k)];
                }
            } else if (a != 0) {
                // Alpha may vary inside such a run, so it is read for each pixel. Over an opaque
                // destination oA is 255 and the weight a * 255 / oA is a itself, which is why no
                // table is needed.
                for (int k = 0; k < n; ++k) {
                    const uint32_t s = src[si + size_t(k)];
                    uint32_t& dw = d[k * p.step];
                    dw = 0xFF000000u | BlendUntinted(s, dw, A(s));
                }
            }
            si += size_t(n);
            d += n * p.step;
            left -= n;
        }
    }
}

template <class Src, class PixelFn>
void ForEachPixel(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan p,
                  PixelFn fn) {
    // fn takes the source and destination words and returns the new destination word. The source
    // is read left to right in both branches; only the direction of writing changes.
    for (int j = 0; j < p.rows; ++j) {
        const size_t si = size_t(p.srcY + j) * size_t(srcStride) + size_t(p.srcX);
        uint32_t* d = dst + size_t(p.destY + j) * size_t(dstStride) + p.destX;
        if (p.step > 0) {
            for (int k = 0; k < p.count; ++k)
                d[k] = fn(src[si + size_t(k)], d[k]);
        } else {
            for (int k = 0; k < p.count; ++k)
                d[-k] = fn(src[si + size_t(k)], d[-k]);
        }
    }
}

// Untinted blend of fully opaque source pixels: R' = (sR * 255 + dR) >> 8,
// G' likewise, B' = (sB * 255) >> 8, A' = 255. Returns the pixels done.
int BlendOpaqueRun(const uint32_t* s, uint32_t* d, int count) {
#if defined(__SSE2__)
    // These are the blend formulas with m = 255 and 256 - m = 1. The destination's blue would add
    // dB >> 8 = 0, so keepRG drops it. The result is not a plain copy: sR = 200 over dR = 100
    // gives 51100 >> 8 = 199. The largest sum, 255 * 255 + 255 = 65280, fits a 16-bit lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i keepRG = _mm_set1_epi32(0x00FFFF00);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i sw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i dw =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k)), keepRG);
        const __m128i lo =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sw, zero), c255),
                                         _mm_unpacklo_epi8(dw, zero)),
                           8);
        const __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sw, zero), c255),
                                         _mm_unpackhi_epi8(dw, zero)),
                           8);
        const __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), rgbMask), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
    }
    return k;
#else
    (void)s;
    (void)d;
    (void)count;
    return 0;
#endif
}

// Untinted per-pixel blend of a row, four pixels at a time where the
// processor allows; returns how many pixels it did (the rest are left to the
// caller). Gives exactly the bytes of the scalar formulas: x / 255 as
// (x + 1 + (x >> 8)) >> 8 (exact for x <= 65534) and (a * 255) / oA as a
// truncated float quotient (exact for these operand sizes).
int BlendRowUntinted(const uint32_t* s, uint32_t* d, int count) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i c256 = _mm_set1_epi16(256);
    // Selects lanes 0 and 4, the blue of each pixel. Blue shifts its two products before adding
    // them, while red and green add first: products of 200 and 100 give 0 for blue but 300 >> 8 =
    // 1 for the others.
    const __m128i blueLanes = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i sw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i dw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        const __m128i a = _mm_srli_epi32(sw, 24);
        const __m128i transparent = _mm_cmpeq_epi32(a, zero);
        // Four transparent pixels leave the destination untouched; k still advances, so they count
        // as done.
        if (_mm_movemask_epi8(transparent) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, c255)) == 0xFFFF) {
            BlendOpaqueRun(s + k, d + k, 4);
            continue;
        }
        // For dA = 128 and a = 128, x is 127 * 128 = 16256, q is (16256 + 1 + 63) >> 8 = 63 and oA
        // is 191, as in the tables. x is at most 255 * 255 = 65025, so the 16-bit multiply loses
        // nothing.
        const __m128i dA = _mm_srli_epi32(dw, 24);
        // oA = dA + ((255 - dA) * a) / 255, all in the low 16 bits of each lane.
        const __m128i x = _mm_mullo_epi16(_mm_sub_epi32(c255, dA), a);
        const __m128i q = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
        const __m128i oA = _mm_add_epi32(dA, _mm_and_si128(q, lowByte));
        // m = (a * 255) / oA.
        const __m128 num = _mm_cvtepi32_ps(_mm_mullo_epi16(a, c255));
        __m128i m = _mm_cvttps_epi32(_mm_div_ps(num, _mm_cvtepi32_ps(oA)));
        // Where a and dA are both 0 the division is 0 / 0, and its conversion to an integer gives
        // 0x80000000. The mask makes m 0 in the transparent lanes. Elsewhere oA is at least a, so
        // m is at most 255.
        m = _mm_andnot_si128(transparent, m);
        // Broadcast each pixel's m to its four 16-bit channel lanes.
        const __m128i m16 = _mm_packs_epi32(m, m);              // m0 m1 m2 m3 m0 m1 m2 m3
        const __m128i mPairs = _mm_unpacklo_epi16(m16, m16);    // m0 m0 m1 m1 m2 m2 m3 m3
        const __m128i mLo = _mm_unpacklo_epi32(mPairs, mPairs); // m0 x4, m1 x4
        const __m128i mHi = _mm_unpackhi_epi32(mPairs, mPairs); // m2 x4, m3 x4
        // The weights mm and 256 - mm add up to 256, so sm + dm is at most 255 * 256 = 65280 and
        // cannot overflow its unsigned 16-bit lane.
        const auto blendHalf = [&](__m128i s16, __m128i d16, __m128i mm) {
            const __m128i sm = _mm_mullo_epi16(s16, mm);
            const __m128i dm = _mm_mullo_epi16(d16, _mm_sub_epi16(c256, mm));
            const __m128i once = _mm_srli_epi16(_mm_add_epi16(sm, dm), 8);
            const __m128i twice = _mm_add_epi16(_mm_srli_epi16(sm, 8), _mm_srli_epi16(dm, 8));
            return _mm_or_si128(_mm_and_si128(blueLanes, twice), _mm_andnot_si128(blueLanes, once));
        };
        const __m128i lo = blendHalf(_mm_unpacklo_epi8(sw, zero), _mm_unpacklo_epi8(dw, zero), mLo);
        const __m128i hi = blendHalf(_mm_unpackhi_epi8(sw, zero), _mm_unpackhi_epi8(dw, zero), mHi);
        // The alpha lanes were blended like a colour and mean nothing, so they are masked out and
        // replaced by oA. Transparent pixels then get their old destination word back unchanged.
        __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgbMask);
        out = _mm_or_si128(out, _mm_slli_epi32(oA, 24));
        out = _mm_or_si128(_mm_and_si128(transparent, dw), _mm_andnot_si128(transparent, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
    }
    return k;
#else
    (void)s;
    (void)d;
    (void)count;
    return 0;
#endif
}

template <class Src>
void BlitPerPixel(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan p,
                  const Color& c, const uint8_t* runs) {
    const OverTables& t = Over();
    if (c.IsWhite()) {
        const auto blend = [&t](uint32_t s, uint32_t d) {
            const uint32_t a = A(s);
            if (a == 0)
                return d;
            const uint32_t dA = A(d);
            return (uint32_t(t.outAlpha[dA][a]) << 24) | BlendUntinted(s, d, t.weight[dA][a]);
        };
        if constexpr (std::is_same_v<Src, DirectSource>) {
            if (p.step > 0 && runs) {
                // Transparent runs are skipped; opaque runs (a = 255, so oA = 255
                // and m = 255 whatever the destination) take the short form; the
                // rest goes four pixels at a time through the full blend.
                for (int j = 0; j < p.rows; ++j) {
                    const size_t si = size_t(p.srcY + j) * size_t(srcStride) + size_t(p.srcX);
                    const uint32_t* s = src.words + si;
                    const uint8_t* r = runs + si;
                    uint32_t* d = dst + size_t(p.destY + j) * size_t(dstStride) + p.destX;
                    int k = 0;
                    while (k < p.count) {
                        const int n = std::min<int>(r[k], p.count - k);
                        const uint32_t a = A(s[k]);
                        if (a == 0) {
                            k += n;
                        } else if (a == 255 && n >= 4) {
                            k += BlendOpaqueRun(s + k, d + k, n & ~3);
                        } else if (k + 4 <= p.count && BlendRowUntinted(s + k, d + k, 4) == 4) {
                            // These four pixels may reach past the end of the current run. That
                            // works because the full blend looks at each pixel's own alpha, and
                            // the next pass can read r[k] in the middle of a run.
                            k += 4;
                        } else {
                            d[k] = blend(s[k], d[k]);
                            ++k;
                        }
                    }
                }
                return;
            }
        }
        ForEachPixel(src, srcStride, dst, dstStride, p, blend);
        return;
    }
    const uint32_t cR = uint32_t(c.red), cG = uint32_t(c.green), cB = uint32_t(c.blue);
    const uint32_t cA = uint32_t(c.alpha);
    // The two tinted forms round at different places and must stay separate. With R(s) = 101, a
    // tint of 128, m = 255 and a black destination, the grey form gives (50 * 255) >> 8 = 49, the
    // other 3296640 >> 16 = 50.
    const bool grey = c.red == c.green && c.green == c.blue;
    ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
        // The tint's alpha scales the source's: 200 with a cA of 128 becomes 25600 / 255 = 100.
        const uint32_t a = (A(s) * cA) / 255;
        if (a == 0)
            return d;
        const uint32_t dA = A(d);
        const uint32_t oA = dA + ((255 - dA) * a) / 255;
        if (oA == 0)
            return d;
        const uint32_t m = (a * 255) / oA;
        const uint32_t im = 256 - m;
        uint32_t r, g, b;
        if (grey) {
            const uint32_t tt = cR;
            r = ((((R(s) * tt) >> 8) * m) + R(d) * im) >> 8;
            g = (((G(s) * m * tt) >> 8) + G(d) * im) >> 8;
            b = ((((B(s) * tt) >> 8) * m) >> 8) + ((B(d) * im) >> 8);
        } else {
            r = (R(s) * m * cR + 256 * R(d) * im) >> 16;
            g = (((G(s) * m * cG) >> 8) + G(d) * im) >> 8;
            b = ((B(s) * m * cB) >> 16) + ((B(d) * im) >> 8);
        }
        return Pack(oA, r, g, b);
    });
}

template <class Src>
void BlitAdd(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan p,
             const Color& c, bool translucent, const uint8_t* sat) {
    // Addition keeps the destination's alpha byte. Sums passed to Sat reach 255 + 255 = 510, so
    // the table has to cover that range. Without translucency the source's alpha is not read at
    // all, and its colour is added in full.
    if (c.IsWhite()) {
        if (translucent) {
            ForEachPixel(src, srcStride, dst, dstStride, p, [sat](uint32_t s, uint32_t d) {
                const uint32_t a = A(s);
                return (d & 0xFF000000u) | (Sat(sat, R(d) + ((R(s) * a) >> 8)) << 16) |
                       (Sat(sat, G(d) + ((G(s) * a) >> 8)) << 8) |
                       Sat(sat, B(d) + ((B(s) * a) >> 8));
            });
        } else {
            ForEachPixel(src, srcStride, dst, dstStride, p, [sat](uint32_t s, uint32_t d) {
                return (d & 0xFF000000u) | (Sat(sat, R(d) + R(s)) << 16) |
                       (Sat(sat, G(d) + G(s)) << 8) | Sat(sat, B(d) + B(s));
            });
        }
        return;
    }
    // The tint is multiplied by its alpha once, ahead of the pixels: red 128 at alpha 128 gives kR
    // = 16384 / 255 = 64.
    const uint32_t cA = uint32_t(c.alpha);
    const uint32_t kR = (uint32_t(c.red) * cA) / 255;
    const uint32_t kG = (uint32_t(c.green) * cA) / 255;
    const uint32_t kB = (uint32_t(c.blue) * cA) / 255;
    if (translucent) {
        ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
            const uint32_t a = A(s);
            // Blue shifts after each multiplication, red and green once at the end, so equal
            // channels can differ by one: 101 * 128 * 255 >> 16 is 50, but the blue form gives 49.
            return (d & 0xFF000000u) | (Sat(sat, R(d) + ((R(s) * kR * a) >> 16)) << 16) |
                   (Sat(sat, G(d) + ((G(s) * kG * a) >> 16)) << 8) |
                   Sat(sat, B(d) + ((((B(s) * kB) >> 8) * a) >> 8));
        });
    } else {
        ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
            return (d & 0xFF000000u) | (Sat(sat, R(d) + ((R(s) * kR) >> 8)) << 16) |
                   (Sat(sat, G(d) + ((G(s) * kG) >> 8)) << 8) | Sat(sat, B(d) + ((B(s) * kB) >> 8));
        });
    }
}

bool IsPalettized(const MemoryImage& image) {
    return image.palette && image.colorIndices;
}

// Calls fn with the reader of the source's words: its palette when it is
// palettized, else its bits.
template <class Fn> void WithSource(MemoryImage& source, Fn fn) {
    // The kind of source is chosen once for each blit, not for each pixel: fn is compiled
    // separately for either reader. GetBits is called only for a source that is not palettized.
    if (IsPalettized(source))
        fn(PaletteSource{source.palette, source.colorIndices});
    else
        fn(DirectSource{source.GetBits()});
}

// The memory image behind a blit source and where the blit lands; null when
// the source is no memory image or nothing lands inside both images.
MemoryImage* PlanSourceBlit(const MemoryImage& dest, Image* image, int x, int y,
                            const Rect& srcRect, bool mirror, BlitPlan& p) {
    Rect src = srcRect;
    MemoryImage* source = ResolveSource(image, src);
    if (!source ||
        !PlanBlit(x, y, src, source->width, source->height, dest.width, dest.height, mirror, p))
        return nullptr;
    return source;
}

} // namespace

void MemoryImage::BlitImage(Image* image, int x, int y, const Rect& src, const Color& color,
                            int mode) {
    BlitByMode(image, x, y, src, color, mode, false);
}

void MemoryImage::BlitImageMirrored(Image* image, int x, int y, const Rect& src, const Color& color,
                                    int mode) {
    BlitByMode(image, x, y, src, color, mode, true);
}

void MemoryImage::BlitByMode(Image* image, int x, int y, const Rect& src, const Color& color,
                             int mode, bool mirror) {
    // Mode 0 blends and mode 1 adds; other values draw nothing.
    if (mode == 0)
        BlitNormal(image, x, y, src, color, mirror);
    else if (mode == 1)
        BlitAdditive(image, x, y, src, color, mirror);
}

void MemoryImage::BlitNormal(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                             bool mirror) {
    BlitPlan p;
    MemoryImage* source = PlanSourceBlit(*this, image, x, y, srcRect, mirror, p);
    if (!source)
        return;
    uint32_t* dst = GetBits();
    // The flags are those of the destination: only an opaque one may take BlitRuns, which writes
    // alpha 255. Run lengths are also fetched for the one per-pixel case that uses them, an
    // untinted, unmirrored blit from plain words; otherwise runs stays null.
    const bool runPath = !hasTranslucency && !hasTransparency && color.IsWhite();
    // Opaque and transparent runs speed the untinted per-pixel blend as well.
    const uint8_t* runs = runPath || (color.IsWhite() && !mirror && !IsPalettized(*source))
                              ? source->GetAlphaRunLengths()
                              : nullptr;
    WithSource(*source, [&](const auto& reader) {
        if (runPath)
            BlitRuns(reader, source->width, runs, dst, width, p);
        else
            BlitPerPixel(reader, source->width, dst, width, p, color, runs);
    });
    // Follows the last write; a blit that lands nowhere has already returned without it.
    BitsChanged();
}

void MemoryImage::BlitAdditive(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                               bool mirror) {
    BlitPlan p;
    MemoryImage* source = PlanSourceBlit(*this, image, x, y, srcRect, mirror, p);
    if (!source)
        return;
    uint32_t* dst = GetBits();
    const uint8_t* sat = SaturationTable();
    // Here the source's flag decides, since addition leaves the destination's alpha alone.
    const bool translucent = source->hasTranslucency;
    WithSource(*source, [&](const auto& reader) {
        BlitAdd(reader, source->width, dst, width, p, color, translucent, sat);
    });
    BitsChanged();
}

} // namespace Velk
