// Drawing a rectangle of another image stretched into a destination
// rectangle: nearest sample, or a separable box filter / linear interpolation
// through integer accumulators.
#include <algorithm>
#include <cmath>
#include <vector>

#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/PixelOps.h"

namespace Velk {

namespace {

using namespace pixel;

// Four channel sums in the order blue, green, red, alpha.
struct Cell {
    // Both passes together weight a channel by up to about 257 * 256, so a full channel reaches
    // 255 * 65792 = 16776960. That fits 32 bits and gives 255 again after the output's shift by
    // 16.
    uint32_t c[4];
};

inline void AddWeighted(Cell& cell, uint32_t word, uint32_t weight) {
    cell.c[0] += (word & 0xFF) * weight;
    cell.c[1] += ((word >> 8) & 0xFF) * weight;
    cell.c[2] += ((word >> 16) & 0xFF) * weight;
    cell.c[3] += (word >> 24) * weight;
}

inline void AddLine(Cell* to, const Cell* from, size_t cells, uint32_t weight) {
    for (size_t k = 0; k < cells; ++k)
        for (int ch = 0; ch < 4; ++ch)
            to[k].c[ch] += from[k].c[ch] * weight;
}

// Double to int toward zero, for values known to be small.
inline int64_t T(double v) {
    // NaN and infinity become 0. Truncation moves negative values up, so -0.5 also gives 0.
    return std::isfinite(v) ? int64_t(v) : 0;
}

} // namespace

// ResolveView runs before the mapping because everything after it works with the image it returns
// together with src.
void MemoryImage::BlitImageStretched(Image* image, const Rect& dest, const Rect& srcRect,
                                     const Rect& clip, const Color& color, int mode,
                                     bool fastStretch) {
    if (!image)
        return;
    Rect src = srcRect;
    image = ResolveView(image, src);
    Rect clipped;
    FRect area;
    if (!MapStretchArea(src, clip, dest, clipped, area))
        return;
    if (fastStretch)
        StretchFast(image, clipped, area, color, mode);
    else
        StretchFiltered(image, clipped, area, color, mode);
}

// Finds the visible destination part and the source area, in fractions of a pixel, that belongs to
// it. A 100 wide source drawn 200 wide and clipped to columns 50 to 149 has sx 0.5, area.x 25 and
// area.width 100 + 0.5 * (100 - 200) = 50. Without clipping the correction is zero and the width
// stays exactly src.width.
bool MemoryImage::MapStretchArea(const Rect& src, const Rect& clip, const Rect& dest, Rect& clipped,
                                 FRect& area) {
    clipped = dest.Intersection(ClipToImage(clip));
    const double sx = double(src.width) / dest.width;
    const double sy = double(src.height) / dest.height;
    area.x = sx * (clipped.x - dest.x) + src.x;
    area.y = sy * (clipped.y - dest.y) + src.y;
    area.width = src.width + sx * (double(clipped.width) - dest.width);
    area.height = src.height + sy * (double(clipped.height) - dest.height);
    // A zero dest size makes the scale infinite or NaN instead of trapping, as the division is in
    // double. NaN fails each of these comparisons, so such a call is refused here.
    return area.width > 0 && area.height > 0 && clipped.width > 0 && clipped.height > 0 &&
           std::isfinite(area.x) && std::isfinite(area.y);
}

void MemoryImage::StretchFast(Image* image, const Rect& clipped, const FRect& area,
                              const Color& color, int) {
    MemoryImage* source = dynamic_cast<MemoryImage*>(image);
    if (source && color.IsWhite()) {
        const uint32_t* s = source->GetBits();
        uint32_t* d = GetBits();
        const OverTables& t = Over();
        // Source pixels per destination pixel. A 50 wide area drawn 100 wide steps by 0.5 and,
        // from area.x 0, reads columns 0, 0, 1, 1 and so on.
        const double sx = area.width / clipped.width;
        const double sy = area.height / clipped.height;
        const int64_t sw = source->width, sh = source->height;
        double ys = area.y;
        for (int i = 0; i < clipped.height; ++i, ys += sy) {
            const int64_t row = T(ys);
            uint32_t* out = d + size_t(clipped.y + i) * size_t(width) + size_t(clipped.x);
            // The position advances in the loop header, so skipping a row outside the source keeps
            // the later rows in place.
            if (row < 0 || row >= sh)
                continue;
            const uint32_t* in = s + row * sw;
            double xs = area.x;
            for (int j = 0; j < clipped.width; ++j, xs += sx) {
                const int64_t col = T(xs);
                if (col < 0 || col >= sw)
                    continue;
                const uint32_t sw0 = in[col];
                const uint32_t a = A(sw0);
                if (a == 0)
                    continue;
                const uint32_t dA = A(out[j]);
                // Both tables are indexed by destination alpha first and source alpha second. The
                // old alpha is read into dA beforehand because this statement overwrites the
                // pixel.
                out[j] = (uint32_t(t.outAlpha[dA][a]) << 24) |
                         BlendUntinted(sw0, out[j], t.weight[dA][a]);
            }
        }
    }
    BitsChanged();
}

// Works in two passes: each source row is resampled horizontally into bufA, then those lines are
// combined vertically into bufB, and only the last loop touches the destination.
void MemoryImage::StretchFiltered(Image* image, const Rect& clipped, const FRect& area,
                                  const Color&, int mode) {
    uint32_t* dst = GetBits();
    MemoryImage* source = dynamic_cast<MemoryImage*>(image);
    if (!source)
        return;
    const int64_t sw = source->width, sh = source->height;
    double fx0 = std::floor(area.x), fy0 = std::floor(area.y);
    // Counts the columns the area touches, including partly covered ones: x 2.5 with width 3
    // starts at column 2 and needs ceil(3.5) = 4 columns.
    int64_t n = int64_t(std::ceil(area.width + (area.x - fx0)));
    int64_t rows = int64_t(std::ceil(area.height + (area.y - fy0)));
    int64_t x0 = std::max<int64_t>(int64_t(fx0), 0);
    int64_t y0 = std::max<int64_t>(int64_t(fy0), 0);
    n = std::min(n, sw - x0);
    rows = std::min(rows, sh - y0);
    // Past this point sw, sh and rows are at least 1, which the clamps below need because their
    // upper limits are sw - 1, sh - 1 and rows - 1.
    if (n < 1 || rows < 1)
        return;
    const bool palettized = source->palette && source->colorIndices;
    const uint32_t* bitsIn = palettized ? nullptr : source->GetBits();
    const auto sourcePixel = [&](int64_t col, int64_t row) -> uint32_t {
        // Clamping repeats the edge pixels, so the interpolation may ask for column s + 1 at the
        // right edge.
        col = std::clamp<int64_t>(col, 0, sw - 1);
        row = std::clamp<int64_t>(row, 0, sh - 1);
        const size_t i = size_t(row * sw + col);
        return palettized ? source->palette[source->colorIndices[i]] : bitsIn[i];
    };

    const int W = clipped.width, H = clipped.height;
    // The output reads cells 1 to W. Cell 0 catches the part of the first source column that lies
    // left of the area, and the cells past W catch the overhang on the right.
    const size_t lineCells = size_t(W) + 4;
    std::vector<Cell> bufA(size_t(rows) * lineCells, Cell{{0, 0, 0, 0}});
    std::vector<Cell> bufB((size_t(H) + 4) * lineCells, Cell{{0, 0, 0, 0}});
    const auto cellIndexOk = [&](int64_t c) { return c >= 0 && c < int64_t(lineCells); };

    // Horizontal pass.
    for (int64_t r = 0; r < rows; ++r) {
        Cell* line = &bufA[size_t(r) * lineCells];
        const int64_t srcRow = y0 + r;
        if (area.width >= W) {
            // v is the width of one source column measured in output cells, at most 1, so a column
            // falls into one cell or is split between two neighbours. With width 4 and W 3, v is
            // 0.75: column 0 adds weight 192 to cell 1, and column 1 adds 64 to cell 1 and 128 to
            // cell 2.
            const double v = W / area.width;
            for (int64_t i = 0; i < n; ++i) {
                const double p = v * double(x0 - area.x) + 1 + v * double(i);
                const int64_t c0 = T(p), c1 = T(v + p);
                const uint32_t word = sourcePixel(x0 + i, srcRow);
                if (c0 == c1) {
                    if (cellIndexOk(c0))
                        AddWeighted(line[c0], word, uint32_t(T(v * 257)));
                } else {
                    if (cellIndexOk(c0))
                        AddWeighted(line[c0], word, uint32_t(T((double(c1) - p) * 257)));
                    if (cellIndexOk(c0 + 1))
                        AddWeighted(line[c0 + 1], word, uint32_t(T((v + p - double(c1)) * 257)));
                }
            }
        } else {
            // The first and last output pixels land on the first and last samples: width 3
            // enlarged to 5 steps by 0.5 through 0, 0.5, 1, 1.5 and 2. One output pixel would make
            // W - 1 zero, so it has its own formula.
            const double step = W == 1 ? area.width / W : (area.width - 1) / (W - 1);
            for (int i = 1; i <= W; ++i) {
                const double pos = area.x + step * (i - 1);
                const int64_t s = T(pos);
                const uint32_t wl = uint32_t(T((1 - (pos - double(s))) * 257));
                const uint32_t wr = 257 - wl;
                Cell& cell = line[i];
                cell = Cell{{0, 0, 0, 0}};
                AddWeighted(cell, sourcePixel(s, srcRow), wl);
                // wr is unsigned and wraps to a huge value if wl exceeds 257; the upper limit
                // keeps such a weight out of the sums.
                if (wr > 0 && wr <= 257)
                    AddWeighted(cell, sourcePixel(s + 1, srcRow), wr);
            }
        }
    }

    // Vertical pass.
    const size_t lines = size_t(H) + 4;
    const auto lineOk = [&](int64_t l) { return l >= 0 && l < int64_t(lines); };
    if (area.height >= H) {
        // The same box filter as in the horizontal pass, now moving whole lines, with weights that
        // total about 256 per output line.
        const double v = H / area.height;
        for (int64_t i = 0; i < rows; ++i) {
            const double p = v * double(y0 - area.y) + 1 + v * double(i);
            const int64_t r0 = int64_t(std::floor(p)), r1 = int64_t(std::floor(v + p));
            const Cell* from = &bufA[size_t(i) * lineCells];
            if (r0 == r1) {
                if (lineOk(r0))
                    AddLine(&bufB[size_t(r0) * lineCells], from, lineCells, uint32_t(T(v * 256)));
            } else {
                if (lineOk(r0))
                    AddLine(&bufB[size_t(r0) * lineCells], from, lineCells,
                            uint32_t(T((double(r1) - p) * 256)));
                if (lineOk(r1))
                    AddLine(&bufB[size_t(r1) * lineCells], from, lineCells,
                            uint32_t(T((v + p - double(r1)) * 256)));
            }
        }
    } else {
        const double step = H == 1 ? area.height / H : (area.height - 1) / (H - 1);
        const double frac = area.y - double(T(area.y));
        for (int i = 1; i <= H; ++i) {
            const double pos = frac + step * (i - 1);
            const int64_t r = std::clamp<int64_t>(T(pos), 0, rows - 1);
            // The two row weights add up to 256. The clamp keeps f within 0 to 256, so that 256 -
            // f below cannot wrap.
            const uint32_t f =
                uint32_t(std::clamp<int64_t>(T((1 - (pos - double(T(pos)))) * 256), 0, 256));
            // The last row has no successor and is paired with itself, which keeps the total
            // weight at 256.
            const int64_t rNext = r + 1 >= rows ? r : r + 1;
            Cell* to = &bufB[size_t(i) * lineCells];
            AddLine(to + 1, &bufA[size_t(r) * lineCells + 1], lineCells - 2, f);
            AddLine(to + 1, &bufA[size_t(rNext) * lineCells + 1], lineCells - 2, 256 - f);
        }
    }

    // Output.
    const bool replace = mode == 3 && !palettized;
    for (int i = 0; i < H; ++i) {
        const Cell* line = &bufB[size_t(i + 1) * lineCells];
        uint32_t* out = dst + size_t(clipped.y + i) * size_t(width) + size_t(clipped.x);
        for (int j = 0; j < W; ++j) {
            const Cell& cell = line[j + 1];
            const uint32_t b = (cell.c[0] >> 16) & 0xFF, g = (cell.c[1] >> 16) & 0xFF;
            const uint32_t r = (cell.c[2] >> 16) & 0xFF, a = (cell.c[3] >> 16) & 0xFF;
            if (replace) {
                out[j] = Pack(a, r, g, b);
            } else if (a > 0) {
                const uint32_t d = out[j];
                const uint32_t dA = A(d);
                // Source alpha fills part of what the destination leaves uncovered: 128 over 128
                // gives 128 + 127 * 128 / 255 = 191, and an opaque destination stays at 255.
                out[j] = Pack(dA + ((255 - dA) * a) / 255, Mix255(r, R(d), a), Mix255(g, G(d), a),
                              Mix255(b, B(d), a));
            }
        }
    }
    BitsChanged();
}

} // namespace Velk
