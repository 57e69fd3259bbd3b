// Rectangles, lines and coverage spans drawn into a memory image.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/PixelOps.h"

namespace Velk {

namespace {

using namespace pixel;

// Line end points must be finite and within the int range to be drawn.
bool Drawable(double v) {
    // The bounds are strict and NaN or infinity fails the first test, so a value that passes can
    // be cast to int without overflow. FillStraightLine relies on this for its plain int casts.
    return std::isfinite(v) && v > -2147483648.0 && v < 2147483647.0;
}

// Double to int toward zero, limited to the int range.
int64_t Trunc64(double v) {
    // NaN is the only value unequal to itself. It becomes 0 here because casting it to an integer
    // is undefined behaviour.
    if (!(v == v))
        return 0;
    // The bound lies a little below 2^63, about 9.22e18, so the final cast always fits int64_t.
    // Infinities are caught here or by the mirrored test below.
    if (v >= 9.0e18)
        return int64_t(9000000000000000000LL);
    if (v <= -9.0e18)
        return -int64_t(9000000000000000000LL);
    return int64_t(v);
}

// Walks a Bresenham line between two points, one pixel per step of the major
// axis (x when |dx| > |dy|), handing each pixel to plot; stops when the walk
// leaves the segment's bounding box.
template <class Plot> void WalkLine(double x1, double y1, double x2, double y2, Plot plot) {
    const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    const bool xMajor = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    // (major, minor) coordinates of the end points, the start first.
    double ma1 = xMajor ? x1 : y1, mi1 = xMajor ? y1 : x1;
    double ma2 = xMajor ? x2 : y2, mi2 = xMajor ? y2 : x2;
    // After this swap the major coordinate only counts upwards, and the direction along the minor
    // axis is left to step. A line from (5, 0) to (0, 2) is walked from (0, 2) with step -1.
    if (ma2 < ma1) {
        std::swap(ma1, ma2);
        std::swap(mi1, mi2);
    }
    const auto put = [&](int64_t ma, int64_t mi) { xMajor ? plot(ma, mi) : plot(mi, ma); };
    const auto outside = [&](int64_t ma, int64_t mi) {
        const double x = double(xMajor ? ma : mi), y = double(xMajor ? mi : ma);
        return x < minX || x > maxX || y < minY || y > maxY;
    };
    const double dMajor = ma2 - ma1, dMinor = std::fabs(mi2 - mi1);
    const int64_t step = mi2 > mi1 ? 1 : -1;
    int64_t ma = Trunc64(ma1), mi = Trunc64(mi1);
    put(ma, mi);
    // The first term carries over the fraction that truncation removed from the starting minor
    // coordinate. From (0, 0) to (4, 2) the decision starts at 0, with incSame 4 and incStep -4,
    // which plots (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
    int64_t decision = Trunc64((mi1 - double(Trunc64(mi1))) * 2 * dMinor + 2 * dMinor - dMajor);
    const int64_t incSame = Trunc64(2 * dMinor), incStep = Trunc64(2 * (dMinor - dMajor));
    for (ma = Trunc64(ma1 + 1); double(ma) <= ma2; ++ma) {
        if (decision <= 0) {
            decision += incSame;
        } else {
            mi += step;
            // Only a minor step needs this test, as the loop condition already bounds the major
            // axis. The pixel of a failing step is not plotted.
            if (outside(ma, mi))
                return;
            decision += incStep;
        }
        put(ma, mi);
    }
}

} // namespace

// Only the part of the rectangle inside the image is touched. BitsChanged runs even when that part
// is empty.
void MemoryImage::FillRect(const Rect& rect, const Color& color, int) {
    const Rect r = ClipToImage(rect);
    uint32_t* b = GetBits();
    const uint32_t cA = uint32_t(color.alpha);
    const uint32_t cR = uint32_t(color.red), cG = uint32_t(color.green), cB = uint32_t(color.blue);
    if (r.width > 0 && r.height > 0) {
        // An opaque colour replaces what lies below it, so the destination need not be read and
        // each row is filled with one packed word.
        if (color.alpha == 255) {
            const uint32_t word = (cA << 24) | (cR << 16) | (cG << 8) | cB;
            for (int y = r.y; y < r.y + r.height; ++y)
                std::fill_n(b + size_t(y) * size_t(width) + size_t(r.x), r.width, word);
        } else {
            for (int y = r.y; y < r.y + r.height; ++y) {
                uint32_t* row = b + size_t(y) * size_t(width) + size_t(r.x);
                for (int x = 0; x < r.width; ++x) {
                    // Alpha 0 over a transparent pixel leaves transparent black.
                    const uint32_t d = row[x];
                    row[x] = cA == 0 && A(d) == 0 ? 0 : OverColor(d, cR, cG, cB, cA);
                }
            }
        }
    }
    BitsChanged();
}

// Writes zero to all four channels instead of blending, so the old content is lost whatever its
// alpha was.
void MemoryImage::ClearRect(const Rect& rect) {
    const Rect r = ClipToImage(rect);
    uint32_t* b = GetBits();
    if (r.width > 0 && r.height > 0) {
        for (int y = r.y; y < r.y + r.height; ++y)
            std::fill_n(b + size_t(y) * size_t(width) + size_t(r.x), r.width, 0u);
    }
    BitsChanged();
}

void MemoryImage::FillStraightLine(double x1, double y1, double x2, double y2, const Color& color,
                                   int mode) {
    if (x1 == x2 && y1 != y2) {
        const int lo = int(std::min(y1, y2)), hi = int(std::max(y1, y2));
        FillRect(Rect(int(x1), lo, 1, int(int64_t(hi) - lo + 1)), color, mode);
    } else {
        const int lo = int(std::min(x1, x2)), hi = int(std::max(x1, x2));
        FillRect(Rect(lo, int(y1), int(int64_t(hi) - lo + 1), 1), color, mode);
    }
}

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                           int mode) {
    // One unusable coordinate drops the whole line. The test has to come before FillStraightLine,
    // whose casts to int would otherwise be undefined.
    if (!Drawable(x1) || !Drawable(y1) || !Drawable(x2) || !Drawable(y2))
        return;
    // Slanted lines are walked pixel by pixel and report the change here; straight ones end in
    // FillRect, which calls BitsChanged itself.
    if (y1 != y2 && x1 != x2) {
        if (mode == 0)
            DrawLineNormal(x1, y1, x2, y2, color);
        else if (mode == 1)
            DrawLineAdditive(x1, y1, x2, y2, color);
        BitsChanged();
    } else {
        FillStraightLine(x1, y1, x2, y2, color, mode);
    }
}

void MemoryImage::DrawLineAntialiased(double x1, double y1, double x2, double y2,
                                      const Color& color, int mode) {
    if (!Drawable(x1) || !Drawable(y1) || !Drawable(x2) || !Drawable(y2))
        return;
    if (y1 != y2 && x1 != x2) {
        if (mode == 0)
            DrawLineAntialiasedNormal(x1, y1, x2, y2, color);
        BitsChanged();
    } else {
        FillStraightLine(x1, y1, x2, y2, color, mode);
    }
}

void MemoryImage::DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color) {
    uint32_t* b = GetBits();
    // Each pixel becomes opaque: the colour over it with weight cA.
    const uint32_t cA = uint32_t(color.alpha);
    const uint32_t cR = uint32_t(color.red), cG = uint32_t(color.green), cB = uint32_t(color.blue);
    const int64_t w = width, h = height;
    WalkLine(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        // Clipping is done per pixel while the walk covers the whole segment, so the cost grows
        // with the line's length even where it lies outside the image.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uint32_t& d = b[y * w + x];
        d = Pack(255, Mix255(cR, R(d), cA), Mix255(cG, G(d), cA), Mix255(cB, B(d), cA));
    });
}

void MemoryImage::DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color) {
    uint32_t* b = GetBits();
    const uint8_t* sat = SaturationTable();
    const uint32_t cA = uint32_t(color.alpha);
    // The colour is scaled by its alpha once per line, not once per pixel: red 200 at alpha 128
    // adds about 100 to each pixel's red.
    const uint32_t kR = MulDiv255(uint32_t(color.red), cA);
    const uint32_t kG = MulDiv255(uint32_t(color.green), cA);
    const uint32_t kB = MulDiv255(uint32_t(color.blue), cA);
    const int64_t w = width, h = height;
    WalkLine(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uint32_t& d = b[y * w + x];
        // Two channel values add up to at most 510, and the saturation table has to cover that
        // index. The stored alpha is 255 whatever it was before.
        d = 0xFF000000u | (Sat(sat, R(d) + kR) << 16) | (Sat(sat, G(d) + kG) << 8) |
            Sat(sat, B(d) + kB);
    });
}

void MemoryImage::DrawLineAntialiasedNormal(double x1, double y1, double x2, double y2,
                                            const Color& color) {
    uint32_t* b = GetBits();
    const uint32_t cA = uint32_t(color.alpha);
    const uint32_t cR = uint32_t(color.red), cG = uint32_t(color.green), cB = uint32_t(color.blue);
    const int64_t w = width, h = height;
    // Blends one pixel with the colour's alpha scaled by coverage. The bounds test lets the loops
    // below pass end points and neighbours that lie outside the image.
    const auto plot = [&](int64_t x, int64_t y, uint32_t coverage) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        const uint32_t weight = MulDiv255(cA, coverage);
        uint32_t& d = b[y * w + x];
        d = OverColor(d, cR, cG, cB, weight);
    };
    int64_t ix1 = Trunc64(x1), iy1 = Trunc64(y1), ix2 = Trunc64(x2), iy2 = Trunc64(y2);
    // The end points are ordered by truncated y so that y only counts upwards; xstep then carries
    // the horizontal direction.
    if (iy1 > iy2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(ix1, ix2);
        std::swap(iy1, iy2);
    }
    int64_t ndx = ix2 - ix1;
    int64_t xstep = 1;
    if (ndx < 0) {
        ndx = -ndx;
        xstep = -1;
    }
    const int64_t ndy = iy2 - iy1;
    // e is the minor position's fraction in 1/65536 units, and c, its upper eight bits, is the
    // share given to the neighbouring pixel while the current one gets 255 - c.
    int64_t e = Trunc64(std::fabs(y1 - double(iy1)) * std::fabs(x1 - double(ix1)) * 65536.0);
    uint32_t c = uint32_t((e >> 8) & 0xFF);
    int64_t slope;
    // The slope is the minor movement per major step in the units of e. From (0, 0) to (4, 2) it
    // is 32768, so the first step plots (1, 0) with 127 and (1, 1) with 128; the second carries
    // into y and plots (2, 1) with 255.
    if (ndx < ndy)
        slope = Trunc64(std::fabs(x2 - x1) / (y2 - y1) * 65536.0);
    else
        slope = Trunc64((y2 - y1) / std::fabs(x2 - x1) * 65536.0);
    plot(ix1, iy1, 255 - c);
    int64_t x = ix1, y = iy1;
    if (ndx < ndy) {
        // Runs one step short of the distance because the end pixel is plotted after the loops.
        for (int64_t k = 0; k < ndy - 1; ++k) {
            e += slope;
            c = uint32_t((e >> 8) & 0xFF);
            if (e > 0xFFFF) {
                x += xstep;
                e &= 0xFFFF;
            }
            ++y;
            plot(x, y, 255 - c);
            if (x + xstep >= 0 && x + xstep < w)
                plot(x + xstep, y, c);
        }
    } else {
        for (int64_t k = 0; k < ndx - 1; ++k) {
            e += slope;
            c = uint32_t((e >> 8) & 0xFF);
            if (e > 0xFFFF) {
                ++y;
                e &= 0xFFFF;
            }
            x += xstep;
            plot(x, y, 255 - c);
            if (y < h - 1)
                plot(x, y + 1, c);
        }
    }
    plot(ix2, iy2, 255 - c);
}

// Blends the colour through a mask of one byte per pixel. The mask's first byte belongs to image
// position (coverageX, coverageY), and its rows are coveragePitch bytes apart. Spans are clipped
// to the image but not to the mask, so the caller must keep them inside it.
void MemoryImage::FillCoverageSpans(Span* spans, int count, const Color& color, int,
                                    const uint8_t* coverage, int coverageX, int coverageY,
                                    int coveragePitch, int) {
    uint32_t* b = GetBits();
    const uint32_t cA = uint32_t(color.alpha);
    const uint32_t cR = uint32_t(color.red), cG = uint32_t(color.green), cB = uint32_t(color.blue);
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        if (s.y < 0 || s.y >= height)
            continue;
        const int64_t x0 = std::max<int64_t>(s.x, 0);
        // The sum is formed in 64 bits because s.x + s.width could overflow an int.
        const int64_t x1 = std::min<int64_t>(int64_t(s.x) + s.width, width);
        if (x0 >= x1)
            continue;
        // The mask offset starts from the clipped x0, so cutting a span on the left skips the same
        // number of mask bytes. With x0 0, coverageX -3, one row below coverageY and pitch 16, the
        // offset is 16 + 3 = 19.
        const uint8_t* cov =
            coverage + (int64_t(s.y) - coverageY) * coveragePitch + (x0 - coverageX);
        uint32_t* d = b + int64_t(s.y) * width + x0;
        for (int64_t x = x0; x < x1; ++x, ++cov, ++d) {
            const uint32_t weight = MulDiv255(cA, uint32_t(*cov));
            *d = OverColor(*d, cR, cG, cB, weight);
        }
    }
    BitsChanged();
}

} // namespace Velk
