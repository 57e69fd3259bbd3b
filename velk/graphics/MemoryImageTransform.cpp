// Drawing other images at float positions, rotated with bilinear filtering in
// 16.16 fixed point, and as textured triangles through the rasteriser.
#include <algorithm>
#include <cmath>

#include "velk/graphics/Matrix3.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/PixelOps.h"
#include "velk/raster/SwTriangle.h"

namespace Velk {

namespace {

using namespace pixel;

// A float fits the rotation's 16.16 arithmetic: finite, and its 16.16 value
// fits 32 bits.
bool Fits16x16(double v) {
    // This admits magnitudes just below 32768, since 32768 * 65536 is 2^31.
    return std::isfinite(v) && std::fabs(v) * 65536.0 < 2147483647.0;
}

struct RotateRow {
    uint32_t* dest; // first pixel written
    int64_t count;  // pixels in the row
    int64_t u, v;   // 16.16 source position of the first pixel
};

// What stays constant for all rows of one rotated drawing. cosF and sinF are the 16.16 steps of u
// and v for one destination pixel to the right.
struct RotateParams {
    int64_t cosF, sinF;
    size_t stride; // source row length in words
    size_t base;   // index of the source rectangle's origin
    bool tinted;
    uint32_t cR, cG, cB, cA;
    const uint8_t* sat;
};

// Bilinear weights of the 2x2 sample at (u, v) scaled by the four alphas.
template <class Src>
inline uint32_t Sample(const Src& src, const RotateParams& p, int64_t u, int64_t v, uint32_t& sr,
                       uint32_t& sg, uint32_t& sb, bool scaleByAlpha) {
    // Reads this pixel, its right neighbour and the two below them, without bounds checks. u and v
    // must therefore be non-negative and leave one more column and row; NarrowAxis limits each row
    // to such positions.
    const size_t i = p.base + size_t(v >> 16) * p.stride + size_t(u >> 16);
    const uint32_t p00 = src[i], p10 = src[i + 1];
    const uint32_t p01 = src[i + p.stride], p11 = src[i + p.stride + 1];
    // Forcing the lowest bit on keeps both fractions within 1 to 65535. A fraction of 0 would make
    // 65536 * 65536 below, which wraps to 0 in 32 bits and would lose the pixel.
    const uint32_t fu = (uint32_t(u) & 0xFFFE) + 1, fv = (uint32_t(v) & 0xFFFE) + 1;
    // Each weight is the pixel's share of the sample times its alpha, so transparent neighbours
    // add no colour. An aligned opaque pixel gets 254, because both shifts round down.
    uint32_t w00 = ((((65536 - fu) * (65536 - fv)) >> 16) * A(p00)) >> 16;
    uint32_t w10 = ((((65536 - fv) * fu) >> 16) * A(p10)) >> 16;
    uint32_t w01 = ((((65536 - fu) * fv) >> 16) * A(p01)) >> 16;
    uint32_t w11 = (((fu * fv) >> 16) * A(p11)) >> 16;
    if (scaleByAlpha) {
        w00 = (w00 * p.cA) >> 8;
        w10 = (w10 * p.cA) >> 8;
        w01 = (w01 * p.cA) >> 8;
        w11 = (w11 * p.cA) >> 8;
    }
    const uint32_t total = w00 + w10 + w01 + w11;
    // The colour sums are not set in this case, so callers must test the result before using them.
    if (total == 0)
        return 0;
    sr = R(p00) * w00 + R(p10) * w10 + R(p01) * w01 + R(p11) * w11;
    sg = G(p00) * w00 + G(p10) * w10 + G(p01) * w01 + G(p11) * w11;
    sb = B(p00) * w00 + B(p10) * w10 + B(p01) * w01 + B(p11) * w11;
    return total;
}

// Draws one row with the source over the destination. The sums from Sample already contain alpha,
// so they act as premultiplied colour with eight extra bits.
template <class Src, bool Tinted>
void RotateBlendRow(const Src& src, const RotateParams& p, const RotateRow& row) {
    int64_t u = row.u, v = row.v;
    uint32_t* d = row.dest;
    for (int64_t k = 0; k < row.count; ++k, ++d, u += p.cosF, v += p.sinF) {
        uint32_t sr, sg, sb;
        const uint32_t total = Sample(src, p, u, v, sr, sg, sb, Tinted);
        if (total == 0)
            continue;
        // Four opaque pixels reach at least 251 without a tint, since the shifts together lose
        // less than 5 of 255. The threshold thus keeps solid areas fully opaque instead of letting
        // the background show through slightly.
        if (total > 250) {
            // Covered all but by the weights' truncation: the sample's own
            // colour, the weighted mean (a uniform colour comes out itself).
            uint32_t r = DivRound(sr, total), g = DivRound(sg, total), b = DivRound(sb, total);
            if (Tinted) {
                r = MulDiv255(r, p.cR);
                g = MulDiv255(g, p.cG);
                b = MulDiv255(b, p.cB);
            }
            *d = Pack(255, r, g, b);
            continue;
        }
        uint32_t r, g, b;
        if (Tinted) {
            r = (sr * (p.cR + 1)) >> 16;
            g = ((sg >> 8) * (p.cG + 1)) >> 8;
            b = ((sb >> 8) * (p.cB + 1)) >> 8;
        } else {
            r = sr >> 8;
            g = sg >> 8;
            b = sb >> 8;
        }
        const uint32_t dw = *d;
        const uint32_t dA = A(dw);
        const uint32_t t = 256 - total;
        // t is the share of the destination that stays visible and q the resulting coverage, both
        // out of 256. Over a transparent pixel, total 128 gives t 128 and q 128, so the stored
        // alpha is 127; a uniform red of 200 arrives as r 100 and 100 * 256 / 128 restores 200.
        // total is at least 1 here, so q is at least 1 and the divisions are defined.
        const uint32_t q = 256 - (((256 - dA) * t) >> 8);
        *d = Pack(q - 1, ((((R(dw) * dA) >> 8) * t) + r * 256) / q,
                  ((((G(dw) * dA) >> 8) * t) + g * 256) / q,
                  ((((B(dw) * dA) >> 8) * t) + b * 256) / q);
    }
}

// Adds the sample to the destination with saturation and keeps the destination's alpha. The
// source's own alpha takes effect through the weights in the sums.
template <class Src, bool Tinted>
void RotateAddRow(const Src& src, const RotateParams& p, const RotateRow& row) {
    int64_t u = row.u, v = row.v;
    uint32_t* d = row.dest;
    // The tint's alpha is folded into these factors, which is why Sample is told not to apply it
    // as well.
    const uint32_t kR = (p.cR * p.cA) / 255, kG = (p.cG * p.cA) / 255, kB = (p.cB * p.cA) / 255;
    for (int64_t k = 0; k < row.count; ++k, ++d, u += p.cosF, v += p.sinF) {
        uint32_t sr, sg, sb;
        if (Sample(src, p, u, v, sr, sg, sb, false) == 0)
            continue;
        const uint32_t dw = *d;
        uint32_t r, g, b;
        if (Tinted) {
            r = Sat(p.sat, R(dw) + (((sr >> 8) * kR) >> 8));
            g = Sat(p.sat, G(dw) + ((sg * kG) >> 16));
            b = Sat(p.sat, B(dw) + ((sb * kB) >> 16));
        } else {
            r = Sat(p.sat, R(dw) + (sr >> 8));
            g = Sat(p.sat, G(dw) + (sg >> 8));
            b = Sat(p.sat, B(dw) + (sb >> 8));
        }
        *d = (dw & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

template <class Src>
void RotateRowDispatch(const Src& src, const RotateParams& p, const RotateRow& row, int mode) {
    // Mode 0 blends and any other mode adds. The tint choice is made once per row through the
    // template argument, which keeps it out of the pixel loops.
    if (mode == 0) {
        if (p.tinted)
            RotateBlendRow<Src, true>(src, p, row);
        else
            RotateBlendRow<Src, false>(src, p, row);
    } else {
        if (p.tinted)
            RotateAddRow<Src, true>(src, p, row);
        else
            RotateAddRow<Src, false>(src, p, row);
    }
}

// Narrows the columns [first, last] of a row so that the 2x2 sample at
// pos + k * step stays inside size source pixels; false when nothing is left.
bool NarrowAxis(int64_t pos, int64_t step, int64_t size, bool negativeLastRule, int64_t& first,
                int64_t& last) {
    // The caller runs this for u and then for v on the same first and last, so the second call can
    // only shrink what the first left.
    if (step > 0) {
        if ((pos >> 16) >= size - 1)
            return false;
        // q is the last step at which the position is not beyond 65536. As step is at most 65536,
        // the position there is above 0: pos -131072 with step 40000 gives q 4 and position 28928,
        // while step 3 would still be negative.
        const int64_t q = (65536 - pos) / step;
        if (q > 0)
            first = std::max(first, q);
        // Keeps the position at or below column size - 2 plus about half a pixel, so the right or
        // lower neighbour exists. With size 4, pos 0 and step 65536 the last index is 2.
        last = std::min(last, (size * 65536 - pos - 0x17FFF) / step);
    } else if (step < 0) {
        // A negative position that keeps falling cannot enter the source.
        if (pos < 0)
            return false;
        // For a start beyond the far edge, this skips ahead until the position lies in column size
        // - 2 or lower; the division rounds toward zero, and a step of at most 65536 cannot
        // overshoot that column.
        const int64_t q = (size * 65536 - pos - 0x27FFF) / step;
        if (q >= 0)
            first = std::max(first, q);
        // The two rules differ in where they stop: the first goes down to position 0, the second
        // stops at 0x7FFF, about half a pixel earlier. From pos 131072 with step -65536 they give
        // 2 and 1.
        last = std::min(last, negativeLastRule ? -(pos / step) : (0x7FFF - pos) / step);
    } else if (!(pos >= 0 && pos < (size - 1) * 65536)) {
        return false;
    }
    return true;
}

} // namespace

// Rotates the four corners about (x + centreX, y + centreY) and clips their bounding box. With y
// pointing down, a positive angle turns counterclockwise: at 90 degrees and centre 0 the corner
// (w, 0) moves to (x, y - w).
bool MemoryImage::GetRotatedBounds(float x, float y, const Rect& src, const Rect& clip,
                                   double angle, float centreX, float centreY, FRect& bounds) {
    const float a = float(angle);
    const float c = std::cos(a), s = std::sin(a);
    const float w = float(src.width), h = float(src.height);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float minX = 10000000.0f, minY = 10000000.0f, maxX = -10000000.0f, maxY = -10000000.0f;
    for (const auto& corner : corners) {
        const float px = corner[0], py = corner[1];
        const float X = x + centreX + (px - centreX) * c + (py - centreY) * s;
        const float Y = y + centreY + (py - centreY) * c - (px - centreX) * s;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    bounds = FRect(minX, minY, double(maxX) - minX, double(maxY) - minY).Intersection(FRect(clip));
    return bounds.width > 0 && bounds.height > 0;
}

// Uses the rotation code with angle 0, so a fractional position is filtered bilinearly instead of
// being rounded to whole pixels.
void MemoryImage::BlitImageF(Image* image, float x, float y, const Rect& srcRect, const Rect& clip,
                             const Color& color, int mode) {
    if (!image)
        return;
    Rect src = srcRect;
    image = ResolveView(image, src);
    BlitImageRotated(image, x, y, src, clip, color, mode, 0.0, 0, 0);
}

void MemoryImage::BlitImageRotated(Image* image, float x, float y, const Rect& srcRect,
                                   const Rect& clipArg, const Color& color, int mode, double angle,
                                   float centreX, float centreY) {
    if (!Fits16x16(x) || !Fits16x16(y) || !Fits16x16(centreX) || !Fits16x16(centreY) ||
        !std::isfinite(angle))
        return;
    Rect src = srcRect;
    MemoryImage* source = ResolveSource(image, src);
    if (!source)
        return;
    // Keep the source rectangle inside the source; a cut on the left or top
    // moves the placement so that the remaining pixels land where they were.
    const Rect inside = src.Intersection(Rect(0, 0, source->width, source->height));
    if (inside.width <= 0 || inside.height <= 0)
        return;
    // Moving the position and the centre by opposite amounts leaves the pivot x + centreX where it
    // was. If src.x is -3 and the cut starts at 0, x grows by 3 and centreX shrinks by 3. src may
    // be replaced only after these four lines, which still need its old origin.
    x += float(inside.x - src.x);
    centreX -= float(inside.x - src.x);
    y += float(inside.y - src.y);
    centreY -= float(inside.y - src.y);
    src = inside;
    FRect bounds;
    if (!GetRotatedBounds(x, y, src, ClipToImage(clipArg), angle, centreX, centreY, bounds))
        return;

    RotateParams p;
    p.cosF = int64_t(std::cos(angle) * 65536);
    p.sinF = int64_t(std::sin(angle) * 65536);
    p.stride = size_t(source->width);
    // With the origin in base, u and v count from the source rectangle's corner, not from the
    // image's.
    p.base = size_t(src.y) * p.stride + size_t(src.x);
    p.tinted = !color.IsWhite();
    p.cR = uint32_t(color.red);
    p.cG = uint32_t(color.green);
    p.cB = uint32_t(color.blue);
    p.cA = uint32_t(color.alpha);
    p.sat = SaturationTable();
    const bool palettized = source->palette && source->colorIndices;
    const uint32_t* srcBits = palettized ? nullptr : source->GetBits();
    uint32_t* dst = GetBits();

    const int64_t left = int64_t(bounds.x), top = int64_t(bounds.y);
    const int64_t lastColumn = int64_t(bounds.width - 1);
    const double c = std::cos(angle), s = std::sin(angle);
    const int64_t w = src.width, h = src.height;
    for (int64_t j = 0; double(j) < bounds.height; ++j) {
        const int64_t Y = top + j;
        // Takes the destination pixel relative to the pivot and turns it back by the angle, the
        // inverse of the mapping in GetRotatedBounds, to find the source position of the row's
        // first pixel.
        const float fx = float(left) - centreX - x;
        const float fy = float(Y) - centreY - y;
        RotateRow row;
        row.u = int64_t((fx * c - fy * s + centreX) * 65536);
        row.v = int64_t((fx * s + fy * c + centreY) * 65536);
        int64_t first = 0, last = lastColumn;
        // The range can also become empty after both calls succeed, when the columns valid for u
        // and for v do not overlap, hence the last test.
        if (!NarrowAxis(row.u, p.cosF, w, false, first, last) ||
            !NarrowAxis(row.v, p.sinF, h, true, first, last) || first > last)
            continue;
        // The source position and the destination pointer must both advance by first, otherwise
        // the image would shift within the row.
        row.u += first * p.cosF;
        row.v += first * p.sinF;
        row.count = last - first + 1;
        row.dest = dst + size_t(Y) * size_t(width) + size_t(left + first);
        if (palettized)
            RotateRowDispatch(PaletteSource{source->palette, source->colorIndices}, p, row, mode);
        else
            RotateRowDispatch(DirectSource{srcBits}, p, row, mode);
    }
    BitsChanged();
}

void MemoryImage::BlitImageMatrix(Image* image, float x, float y, const Matrix3& matrix,
                                  const Rect& clip, const Color& color, int mode,
                                  const Rect& srcRect, bool linearFilter) {
    Rect src = srcRect;
    image = ResolveView(image, src);
    DrawImageMatrixSW(image, x, y, matrix, clip, color, mode, src, GetBits(), width * 4,
                      GetRasterFormat(), linearFilter);
    BitsChanged();
}

void MemoryImage::DrawImageMatrixSW(Image* image, float x, float y, const Matrix3& matrix,
                                    const Rect& clipArg, const Color& color, int mode,
                                    const Rect& src, void* bits, int pitch, int format,
                                    bool linearFilter) {
    MemoryImage* source = dynamic_cast<MemoryImage*>(image);
    if (!source)
        return;
    // Only the part of the source rectangle inside the source is drawn; it
    // keeps its place within the rectangle centred on (x, y).
    const Rect inside = src.Intersection(Rect(0, 0, source->width, source->height));
    if (inside.width <= 0 || inside.height <= 0)
        return;
    // Half of the uncut rectangle is used so that cutting does not move the centre: src.x -2 with
    // width 10, cut to start at 0, gives left 2 - 5 = -3 and right 5.
    const float hw = float(src.width) * 0.5f, hh = float(src.height) * 0.5f;
    const float left = float(inside.x - src.x) - hw, top = float(inside.y - src.y) - hh;
    const float right = left + float(inside.width), bottom = top + float(inside.height);
    const float sw = float(source->width), sh = float(source->height);
    const float uL = float(inside.x) / sw, uR = float(inside.x + inside.width) / sw;
    const float vT = float(inside.y) / sh, vB = float(inside.y + inside.height) / sh;
    // The corners are in strip order: the first three form one triangle and the last three the
    // other, sharing the diagonal from top right to bottom left.
    SwTriInputVertex v[4] = {{left, top, uL, vT, 0xFFFFFFFFu},
                             {right, top, uR, vT, 0xFFFFFFFFu},
                             {left, bottom, uL, vB, 0xFFFFFFFFu},
                             {right, bottom, uR, vB, 0xFFFFFFFFu}};
    for (SwTriInputVertex& vertex : v) {
        float X, Y;
        matrix.TransformPoint(vertex.x, vertex.y, X, Y);
        // The placement and the half-pixel shift are added after the matrix, so they are neither
        // rotated nor scaled.
        vertex.x = X + x - 0.5f;
        vertex.y = Y + y - 0.5f;
    }
    Rect clip = ClipToImage(clipArg);
    Color colour = color;
    DrawTriangleStripSW(v, 4, source, &colour, mode, &clip, bits, pitch, format, linearFilter,
                        false);
}

void MemoryImage::DrawTexturedTriangles(Image* image, const TriangleVertex* vertices,
                                        int triangleCount, const Rect& clip, const Color& color,
                                        int mode, float tx, float ty, bool linearFilter) {
    float uOffset = 0, vOffset = 0, uScale = 1, vScale = 1;
    Image* texture = image;
    // Vertex coordinates are relative to the view, but the parent is what gets sampled, so they
    // are rescaled. A view 32 wide at offset 64 in a parent 256 wide has uOffset 0.25 and uScale
    // 0.125; tu 0.5 becomes 0.3125, which is parent column 80.
    if (image && image->parent) {
        const Image* root = image->parent.get();
        // A parent without area would cause a division by zero, so the identity mapping is kept
        // for it.
        if (root->width > 0 && root->height > 0) {
            uOffset = float(image->offsetX) / float(root->width);
            vOffset = float(image->offsetY) / float(root->height);
            uScale = float(image->width) / float(root->width);
            vScale = float(image->height) / float(root->height);
        }
        texture = image->parent.get();
    }
    DrawTrianglesSW(texture, vertices, triangleCount, clip, color, mode, GetBits(), width * 4,
                    GetRasterFormat(), tx, ty, linearFilter, uOffset, vOffset, uScale, vScale);
    BitsChanged();
}

void MemoryImage::DrawTrianglesSW(Image* image, const TriangleVertex* vertices, int triangleCount,
                                  const Rect& clipArg, const Color& color, int mode, void* bits,
                                  int pitch, int format, float tx, float ty, bool linearFilter,
                                  float uOffset, float vOffset, float uScale, float vScale) {
    MemoryImage* texture = dynamic_cast<MemoryImage*>(image);
    Rect clip = ClipToImage(clipArg);
    Color colour = color;
    for (int t = 0; t < triangleCount; ++t) {
        // Triangles do not share vertices, so the array must hold three entries for each one.
        const TriangleVertex* tv = vertices + size_t(t) * 3;
        SwTriInputVertex v[3];
        bool gouraud = false;
        for (int k = 0; k < 3; ++k) {
            v[k].x = tv[k].x + tx;
            v[k].y = tv[k].y + ty;
            v[k].u = uOffset + uScale * tv[k].tu;
            v[k].v = vOffset + vScale * tv[k].tv;
            v[k].colour = tv[k].color;
            // A single vertex with a nonzero colour turns on vertex colouring for its whole
            // triangle; the choice is made anew for each triangle.
            gouraud = gouraud || tv[k].color != 0;
        }
        DrawTriangleStripSW(v, 3, texture, &colour, mode, &clip, bits, pitch, format, linearFilter,
                            gouraud);
    }
}

} // namespace Velk
