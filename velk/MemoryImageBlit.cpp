// Blitting a rectangle of another memory image at integer coordinates:
// alpha blending and saturating addition, plain and mirrored.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "velk/MemoryImage.h"
#include "velk/PixelOps.h"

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

// Source words read either straight or through a palette.
struct DirectSource {
    const uint32_t* words;
    uint32_t operator[](size_t i) const { return words[i]; }
};
struct PaletteSource {
    const uint32_t* palette;
    const uint8_t* indices;
    uint32_t operator[](size_t i) const { return palette[indices[i]]; }
};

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

// Opaque destination, untinted: runs of the source's alpha classes are copied,
// skipped or blended as a whole.
template <class Src>
void BlitRuns(const Src& src, int srcStride, const uint8_t* runs, uint32_t* dst, int dstStride,
              const BlitPlan& p) {
    for (int j = 0; j < p.rows; ++j) {
        size_t si = size_t(p.srcY + j) * size_t(srcStride) + size_t(p.srcX);
        uint32_t* d = dst + size_t(p.destY + j) * size_t(dstStride) + p.destX;
        int left = p.count;
        while (left > 0) {
            const int n = std::min<int>(runs[si], left);
            const uint32_t a = A(src[si]);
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
void ForEachPixel(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan& p,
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
void BlitPerPixel(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan& p,
                  const Color& c) {
    const OverTables& t = Over();
    if (c.IsWhite()) {
        ForEachPixel(src, srcStride, dst, dstStride, p, [&t](uint32_t s, uint32_t d) {
            const uint32_t a = A(s);
            if (a == 0)
                return d;
            const uint32_t dA = A(d);
            return (uint32_t(t.outAlpha[dA][a]) << 24) | BlendUntinted(s, d, t.weight[dA][a]);
        });
        return;
    }
    const uint32_t cR = uint32_t(c.red), cG = uint32_t(c.green), cB = uint32_t(c.blue);
    const uint32_t cA = uint32_t(c.alpha);
    const bool grey = c.red == c.green && c.green == c.blue;
    ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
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
void BlitAdd(const Src& src, int srcStride, uint32_t* dst, int dstStride, const BlitPlan& p,
             const Color& c, bool translucent, const uint8_t* sat) {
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
    const uint32_t cA = uint32_t(c.alpha);
    const uint32_t kR = (uint32_t(c.red) * cA) / 255;
    const uint32_t kG = (uint32_t(c.green) * cA) / 255;
    const uint32_t kB = (uint32_t(c.blue) * cA) / 255;
    if (translucent) {
        ForEachPixel(src, srcStride, dst, dstStride, p, [=](uint32_t s, uint32_t d) {
            const uint32_t a = A(s);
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

} // namespace

void MemoryImage::BlitImage(Image* image, int x, int y, const Rect& src, const Color& color,
                            int mode) {
    if (mode == 0)
        BlitNormal(image, x, y, src, color, false);
    else if (mode == 1)
        BlitAdditive(image, x, y, src, color, false);
}

void MemoryImage::BlitImageMirrored(Image* image, int x, int y, const Rect& src, const Color& color,
                                    int mode) {
    if (mode == 0)
        BlitNormal(image, x, y, src, color, true);
    else if (mode == 1)
        BlitAdditive(image, x, y, src, color, true);
}

void MemoryImage::BlitNormal(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                             bool mirror) {
    Rect src = srcRect;
    MemoryImage* source = ResolveSource(image, src);
    if (!source)
        return;
    BlitPlan p;
    if (!PlanBlit(x, y, src, source->width, source->height, width, height, mirror, p))
        return;
    uint32_t* dst = GetBits();
    const bool palettized = source->palette && source->colorIndices;
    if (!hasTranslucency && !hasTransparency && color.IsWhite()) {
        const uint8_t* runs = source->GetAlphaRunLengths();
        if (palettized)
            BlitRuns(PaletteSource{source->palette, source->colorIndices}, source->width, runs, dst,
                     width, p);
        else
            BlitRuns(DirectSource{source->GetBits()}, source->width, runs, dst, width, p);
    } else if (palettized) {
        BlitPerPixel(PaletteSource{source->palette, source->colorIndices}, source->width, dst,
                     width, p, color);
    } else {
        BlitPerPixel(DirectSource{source->GetBits()}, source->width, dst, width, p, color);
    }
    BitsChanged();
}

void MemoryImage::BlitAdditive(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                               bool mirror) {
    Rect src = srcRect;
    MemoryImage* source = ResolveSource(image, src);
    if (!source)
        return;
    BlitPlan p;
    if (!PlanBlit(x, y, src, source->width, source->height, width, height, mirror, p))
        return;
    uint32_t* dst = GetBits();
    const uint8_t* sat = SaturationTable();
    const bool translucent = source->hasTranslucency;
    if (source->palette && source->colorIndices)
        BlitAdd(PaletteSource{source->palette, source->colorIndices}, source->width, dst, width, p,
                color, translucent, sat);
    else
        BlitAdd(DirectSource{source->GetBits()}, source->width, dst, width, p, color, translucent,
                sat);
    BitsChanged();
}

} // namespace Velk
