// Blitting a rectangle of another memory image at integer coordinates:
// alpha blending and saturating addition, plain and mirrored.
#include <algorithm>
#include <type_traits>
#include <utility>

#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/MemoryImageBlitGroups.h"
#include "velk/graphics/PixelOps.h"

namespace Velk {

namespace pixel {

OverTables::OverTables() {
    for (uint32_t dA = 0; dA < 256; ++dA) {
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t oA = dA + ((255 - dA) * a) / 255;
            outAlpha[dA][a] = uint8_t(oA);
            weight[dA][a] = uint8_t(oA ? (a * 255) / oA : 0);
        }
    }
}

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
    int srcX, srcY, count, rows, destX, destY, step;
};

bool PlanBlit(int x, int y, const Rect& src, int srcW, int srcH, int dstW, int dstH, bool mirror,
              BlitPlan& p) {
    const int64_t w = src.width;
    int64_t i0 = std::max<int64_t>(0, -int64_t(src.x));
    int64_t i1 = std::min<int64_t>(w, int64_t(srcW) - src.x);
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

// Whether the words a blit reads and the words it writes share memory (a
// picture blitted onto itself), comparing the spans from each rectangle's
// first word to its last.
bool Overlaps(const uint32_t* src, int srcStride, const uint32_t* dst, int dstStride,
              const BlitPlan& p) {
    const auto span = [&p](const uint32_t* bits, int stride, int x, int y) {
        const size_t first = size_t(y) * size_t(stride) + size_t(x);
        const size_t last = first + size_t(p.rows - 1) * size_t(stride) + size_t(p.count);
        return std::pair(reinterpret_cast<uintptr_t>(bits + first),
                         reinterpret_cast<uintptr_t>(bits + last));
    };
    const auto [s0, s1] = span(src, srcStride, p.srcX, p.srcY);
    const auto [d0, d1] =
        span(dst, dstStride, p.step > 0 ? p.destX : p.destX - (p.count - 1), p.destY);
    return s0 < d1 && d0 < s1;
}

// Opaque destination, untinted: runs of the source's alpha classes are copied,
// skipped or blended as a whole.
template <class Src>
void BlitRuns(const Src& src, int srcStride, const uint8_t* runs, uint32_t* dst, int dstStride,
              const BlitPlan p) {
    if constexpr (std::is_same_v<Src, DirectSource>) {
        if (p.step > 0) {
            const size_t si = size_t(p.srcY) * size_t(srcStride) + size_t(p.srcX);
            BlendRowsUntinted(src.words + si, runs + si, size_t(srcStride),
                              dst + size_t(p.destY) * size_t(dstStride) + p.destX,
                              size_t(dstStride), p.count, p.rows, true);
            return;
        }
    }
    for (int j = 0; j < p.rows; ++j) {
        size_t si = size_t(p.srcY + j) * size_t(srcStride) + size_t(p.srcX);
        uint32_t* d = dst + size_t(p.destY + j) * size_t(dstStride) + p.destX;
        int left = p.count;
        while (left > 0) {
            const int n = std::min<int>(runs[si], left);
            const uint32_t a = A(src[si]);
            if (a == 255) {
                for (int k = 0; k < n; ++k)
                    d[k * p.step] = src[si + size_t(k)];
            } else if (a != 0) {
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

template <class Src>
void BlitPerPixel(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan p,
                  const Color& c, const uint8_t* runs) {
    if (c.IsWhite()) {
        const OverTables& t = Over();
        const auto blend = [&t](uint32_t s, uint32_t d) { return OverUntinted(t, s, d); };
        if constexpr (std::is_same_v<Src, DirectSource>) {
            if (p.step > 0 && runs) {
                const size_t si = size_t(p.srcY) * size_t(srcStride) + size_t(p.srcX);
                uint32_t* d = dst + size_t(p.destY) * size_t(dstStride) + p.destX;
                BlendRowsUntinted(src.words + si, runs + si, size_t(srcStride), d,
                                  size_t(dstStride), p.count, p.rows, false);
                return;
            }
        }
        ForEachPixel(src, srcStride, dst, dstStride, p, blend);
        return;
    }
    // The source's channels tinted by the colour's, then over D as OverColor.
    const uint32_t cR = uint32_t(c.red), cG = uint32_t(c.green), cB = uint32_t(c.blue);
    const uint32_t cA = uint32_t(c.alpha);
    ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
        return OverColor(d, MulDiv255(R(s), cR), MulDiv255(G(s), cG), MulDiv255(B(s), cB),
                         MulDiv255(A(s), cA));
    });
}

template <class Src>
void BlitAdd(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan p,
             const Color& c, bool translucent, const uint8_t* sat) {
    // Each channel of the source, tinted by the colour's channel times its
    // alpha and, from a translucent source, times the source's alpha, added.
    const bool white = c.IsWhite();
    const uint32_t cA = uint32_t(c.alpha);
    const uint32_t kR = MulDiv255(uint32_t(c.red), cA);
    const uint32_t kG = MulDiv255(uint32_t(c.green), cA);
    const uint32_t kB = MulDiv255(uint32_t(c.blue), cA);
    ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
        uint32_t r = R(s), g = G(s), b = B(s);
        if (!white) {
            r = MulDiv255(r, kR);
            g = MulDiv255(g, kG);
            b = MulDiv255(b, kB);
        }
        if (translucent) {
            const uint32_t a = A(s);
            r = MulDiv255(r, a);
            g = MulDiv255(g, a);
            b = MulDiv255(b, a);
        }
        return (d & 0xFF000000u) | (Sat(sat, R(d) + r) << 16) | (Sat(sat, G(d) + g) << 8) |
               Sat(sat, B(d) + b);
    });
}

bool IsPalettized(const MemoryImage& image) {
    return image.palette && image.colorIndices;
}

// Calls fn with the reader of the source's words: its palette when it is
// palettized, else its bits.
template <class Fn> void WithSource(MemoryImage& source, Fn fn) {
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

namespace pixel {

void BlendRowsUntintedBaseline(const uint32_t* s, const uint8_t* runs, size_t srcStride,
                               uint32_t* d, size_t dstStride, int count, int rows, bool onOpaque) {
    BlendRowsUntintedIn<QV_SIMD_GROUP>(s, runs, srcStride, d, dstStride, count, rows, onOpaque);
}

void BlendRowsUntinted(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                       size_t dstStride, int count, int rows, bool onOpaque) {
    platform::simd::Pick(&BlendRowsUntintedBaseline, &BlendRowsUntintedAvx2)(
        s, runs, srcStride, d, dstStride, count, rows, onOpaque);
}

} // namespace pixel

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
    const bool runPath = !hasTranslucency && !hasTransparency && color.IsWhite();
    if (!IsPalettized(*source) && Overlaps(source->GetBits(), source->width, dst, width, p)) {
        // Onto itself: pixel by pixel, row by row and left to right, each
        // reading the words as they are when its turn comes.
        const DirectSource reader{source->GetBits()};
        if (runPath) {
            ForEachPixel(reader, source->width, dst, width, p, [](uint32_t s, uint32_t d) {
                const uint32_t a = A(s);
                return a == 0 ? d : a == 255 ? s : 0xFF000000u | BlendUntinted(s, d, a);
            });
        } else {
            BlitPerPixel(reader, source->width, dst, width, p, color, nullptr);
        }
        BitsChanged();
        return;
    }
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
    const bool translucent = source->hasTranslucency;
    WithSource(*source, [&](const auto& reader) {
        BlitAdd(reader, source->width, dst, width, p, color, translucent, sat);
    });
    BitsChanged();
}

} // namespace Velk
