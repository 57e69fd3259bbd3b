// The line families: dashed horizontal and vertical lines and solid general
// lines, clipped to the operation's rectangle.
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "g/ops/OpKernels.h"
#include "g/ops/Segment.h"

namespace tavik::g {

using namespace kernel;

namespace {

// Lets a start plus a length be added in 64 bits and held at the 32-bit limit, so an end that
// would overflow saturates instead of wrapping to the far side.
int32_t clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Truncation toward zero of a float held to the 32-bit range (NaN gives 0).
int32_t trunc32(float v) {
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    // INT32_MAX has no exact float and would round up to 2147483648, so the test is against that
    // value with >=. Converting a float outside the int32_t range is undefined behaviour, so both
    // limits are tested before the cast.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(v);
}

// Half-open like Rect: a point on the left or top edge is inside, one on the right or bottom edge
// is not.
bool inside(float x, float y, const RectF& r) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

// Where the segment meets the horizontal edge at height e spanning xa..xb.
bool intersect_hedge_f(SegmentF s, float e, float xa, float xb, float& ox, float& oy) {
    if (s.x1 < s.x0) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
    // A vertical segment has no finite slope, so it is met directly at its own column.
    if (s.x0 == s.x1) {
        if (xa <= s.x0 && s.x0 <= xb && std::min(s.y0, s.y1) <= e && e <= std::max(s.y0, s.y1)) {
            ox = s.x0;
            oy = e;
            return true;
        }
        return false;
    }
    // The product is zero or negative exactly when e lies between the two ends, ends included. The
    // negated form also turns away a NaN product.
    if (!((e - s.y1) * (e - s.y0) <= 0))
        return false;
    const float m = (s.y1 - s.y0) / (s.x1 - s.x0);
    // A level segment has no single crossing with a level edge, and the division below would be by
    // zero; the vertical edges supply its ends.
    if (m == 0)
        return false;
    const float x = s.x0 + (e - s.y0) / m;
    if (!(xa <= x && x <= xb))
        return false;
    ox = x;
    oy = e;
    return true;
}

// Where the segment meets the vertical edge at column e spanning ya..yb.
bool intersect_vedge_f(SegmentF s, float e, float ya, float yb, float& ox, float& oy) {
    if (s.x1 < s.x0) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
    // A vertical segment is left to intersect_hedge_f, which handles it without a slope.
    if (s.x0 == s.x1)
        return false;
    if (!((e - s.x0) * (e - s.x1) <= 0))
        return false;
    const float m = (s.y1 - s.y0) / (s.x1 - s.x0);
    const float y = s.y0 + m * (e - s.x0);
    if (!(ya <= y && y <= yb))
        return false;
    ox = e;
    oy = y;
    return true;
}

// --- Kernels ---------------------------------------------------------------

template <int Size>
void hline_pels(Image& image, const Rect& clip, uint32_t color, Point start, int32_t length,
                uint32_t pattern) {
    // The end is inclusive, so start 10 with length 3 covers columns 10 to 13, four pixels. A
    // negative length runs left from the start, and clip_segment puts the ends in order.
    Segment s{start.x, start.y, clamp32(int64_t(start.x) + length), start.y};
    if (!clip_segment(s, clip))
        return;
    const Rect r{s.x0, s.y0, s.x1 + 1, s.y0 + 1};
    Image::Lock lock(image, &r, lock_read_write);
    if (!lock.pixels)
        return;
    // Bit 0 of the pattern belongs to start.x, wherever the clip cuts. With start.x -5 cut to
    // column 0 the rotation is 27, so the first pixel drawn takes bit 5. The unsigned subtraction
    // may wrap harmlessly, as 32 divides 2^32.
    const uint32_t bits = std::rotl(pattern, int((uint32_t(start.x) - uint32_t(s.x0)) & 31));
    uint8_t* d = lock.pixels;
    for (int32_t i = 0, n = r.width(); i < n; ++i, d += Size) {
        if (bits >> (i & 31) & 1)
            store_pel<Size>(d, color);
    }
}

template <int Size>
void vline_pels(Image& image, const Rect& clip, uint32_t color, Point start, int32_t length,
                uint32_t pattern) {
    Segment s{start.x, start.y, start.x, clamp32(int64_t(start.y) + length)};
    if (!clip_segment(s, clip))
        return;
    // s.y0 is the clipped end on the start side.
    const int32_t top = std::min(s.y0, s.y1), bottom = std::max(s.y0, s.y1);
    const Rect r{s.x0, top, s.x0 + 1, bottom + 1};
    Image::Lock lock(image, &r, lock_read_write);
    if (!lock.pixels)
        return;
    // For a downward line bit 0 belongs to start.y: a start of -3 cut to row 0 rotates by 29, so
    // the top row takes bit 3.
    const uint32_t bits = std::rotl(pattern, int((uint32_t(start.y) - uint32_t(s.y0)) & 31));
    for (int32_t i = 0, n = r.height(); i < n; ++i) {
        if (bits >> (i & 31) & 1)
            store_pel<Size>(lock.pixels + ptrdiff_t(i) * lock.pitch, color);
    }
}

// Walks the pixels of a clipped general line, calling plot(x, y) for each one
// inside the clip rectangle.
template <class Plot> void walk_line(const SegmentF& s, const Rect& clip, Plot plot) {
    auto put = [&](int32_t x, int32_t y) {
        if (clip.left <= x && x < clip.right && clip.top <= y && y < clip.bottom)
            plot(x, y);
    };
    const Rect bounds = segment_bounds_f(s);
    // The axis with the longer truncated extent is stepped by whole pixels, ties going to x, so
    // the line has no gaps.
    const bool x_major = trunc32(std::fabs(s.x1 - s.x0)) >= trunc32(std::fabs(s.y1 - s.y0));
    float major0 = x_major ? s.x0 : s.y0, minor0 = x_major ? s.y0 : s.x0;
    float major1 = x_major ? s.x1 : s.y1, minor1 = x_major ? s.y1 : s.x1;
    if (major1 < major0) {
        std::swap(major0, major1);
        std::swap(minor0, minor1);
    }
    if (x_major)
        put(trunc32(major0), trunc32(minor0));
    else
        put(trunc32(minor0), trunc32(major0));
    // A single point is already plotted, and the slope below would divide by zero.
    if (major0 == major1)
        return;
    const float m = (minor1 - minor0) / (major1 - major0);
    const int32_t corner = x_major ? bounds.top : bounds.left;
    // v is the minor coordinate at the first whole major step, measured from the corner. From
    // (0.5, 2.25) to (4.5, 4.25), m is 0.5, the corner 2 and v starts at 0.5; columns 1 to 5 get
    // rows 2, 3, 3, 4, 4, after (0, 2) from the put above.
    float v = (std::ceil(major0) - major0) * m + (minor0 - float(corner));
    for (int32_t c = trunc32(std::ceil(major0)), last = trunc32(std::ceil(major1)); c <= last;
         ++c, v += m) {
        // The last step can pass the segment's end, where a falling slope may take v below zero;
        // floor then gives the pixel before the corner, while truncation would stay on it.
        const int32_t minor = clamp32(int64_t(trunc32(std::floor(v))) + corner);
        if (x_major)
            put(c, minor);
        else
            put(minor, c);
    }
}

template <int Size>
void line_pels(Image& image, const Rect& clip, uint32_t color, SegmentF segment, uint32_t) {
    if (clip.empty())
        return;
    const RectF clip_f{float(clip.left), float(clip.top), float(clip.right), float(clip.bottom)};
    if (!clip_segment_f(segment, clip_f))
        return;
    // The pixels written, which the slope can carry past the segment's own
    // bounds, decide the locked rectangle.
    Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    walk_line(segment, clip, [&r](int32_t x, int32_t y) {
        r = Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                 std::max(r.bottom, y + 1)};
    });
    if (r.empty())
        return;
    Image::Lock lock(image, &r, lock_read_write);
    if (!lock.pixels)
        return;
    // Must repeat the first walk with the same segment and clip: the stores are offset from r and
    // have no bounds test of their own.
    walk_line(segment, clip, [&](int32_t x, int32_t y) {
        store_pel<Size>(
            lock.pixels + ptrdiff_t(y - r.top) * lock.pitch + ptrdiff_t(x - r.left) * Size, color);
    });
}

struct HLineKernel {
    template <class P> static void run(UOpHLineStd& op) {
        if (op.dst && op.dst_rect)
            hline_pels<P::size>(*op.dst, *op.dst_rect, op.color, op.start, op.length, op.pattern);
    }
};

struct VLineKernel {
    template <class P> static void run(UOpVLineStd& op) {
        if (op.dst && op.dst_rect)
            vline_pels<P::size>(*op.dst, *op.dst_rect, op.color, op.start, op.length, op.pattern);
    }
};

struct LineKernel {
    template <class P> static void run(UOpLineStd& op) {
        if (op.dst && op.dst_rect)
            line_pels<P::size>(*op.dst, *op.dst_rect, op.color, op.segment, op.word);
    }
};

} // namespace

// Handles level and upright segments only, with inclusive ends; a slanted one gives false. A level
// result runs left to right, while an upright one keeps its direction, which vline_pels relies on
// to find the start side. On false s is unchanged.
bool clip_segment(Segment& s, const Rect& clip) {
    if (s.y0 == s.y1) {
        if (s.y0 < clip.top || s.y0 >= clip.bottom)
            return false;
        const int32_t l = std::max(std::min(s.x0, s.x1), clip.left);
        const int32_t r = std::min(std::max(s.x0, s.x1), clip.right - 1);
        if (l > r)
            return false;
        s.x0 = l;
        s.x1 = r;
        return true;
    }
    if (s.x0 == s.x1) {
        if (s.x0 < clip.left || s.x0 >= clip.right)
            return false;
        const int32_t t = std::max(std::min(s.y0, s.y1), clip.top);
        const int32_t b = std::min(std::max(s.y0, s.y1), clip.bottom - 1);
        if (t > b)
            return false;
        if (s.y0 <= s.y1) {
            s.y0 = t;
            s.y1 = b;
        } else {
            s.y0 = b;
            s.y1 = t;
        }
        return true;
    }
    return false;
}

// Cuts s in place and leaves it running left to right; the reordering remains even when the result
// is false.
bool clip_segment_f(SegmentF& s, const RectF& clip) {
    if (std::isnan(s.x0) || std::isnan(s.y0) || std::isnan(s.x1) || std::isnan(s.y1))
        return false;
    if (s.x1 < s.x0) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
    const bool in0 = inside(s.x0, s.y0, clip), in1 = inside(s.x1, s.y1, clip);
    if (in0 && in1)
        return true;
    float qx0 = s.x0, qy0 = s.y0, qx1 = s.x1, qy1 = s.y1;
    bool found0 = in0, found1 = in1;
    // Cuts land on the last column and row inside the half-open clip. With a clip of 0 to 10, (-5,
    // 0) to (15, 10) becomes (0, 2.5) to (9, 7).
    const float left = clip.left, top = clip.top, right = clip.right - 1, bottom = clip.bottom - 1;
    const bool down = s.y0 < s.y1;
    // The left end can enter only by the left edge or by the top or bottom one the segment comes
    // from; the right end mirrors this. The |= runs both tests regardless, and a later hit
    // replaces an earlier one.
    found0 |= intersect_hedge_f(s, down ? top : bottom, left, right, qx0, qy0);
    found0 |= intersect_vedge_f(s, left, top, bottom, qx0, qy0);
    found1 |= intersect_hedge_f(s, down ? bottom : top, left, right, qx1, qy1);
    found1 |= intersect_vedge_f(s, right, top, bottom, qx1, qy1);
    if (!found0 || !found1)
        return false;
    s = SegmentF{qx0, qy0, qx1, qy1};
    return true;
}

// Half-open bounds of inclusive ends, in either order: columns 7 and 3 give 3 to 8. The sums are
// 64-bit because the span itself can exceed 32 bits.
Rect segment_bounds(const Segment& s) {
    const int64_t x = std::min(s.x0, s.x1), y = std::min(s.y0, s.y1);
    return Rect{int32_t(x), int32_t(y), clamp32(x + std::abs(int64_t(s.x1) - s.x0) + 1),
                clamp32(y + std::abs(int64_t(s.y1) - s.y0) + 1)};
}

// The added 1 keeps the far end's pixel within the bounds: 1.5 to 4.25 gives 1 to 5. walk_line
// takes its corner from the left or top.
Rect segment_bounds_f(const SegmentF& s) {
    const float x = std::min(s.x0, s.x1), y = std::min(s.y0, s.y1);
    return Rect{trunc32(x), trunc32(y), trunc32(x + std::fabs(s.x1 - s.x0) + 1),
                trunc32(y + std::fabs(s.y1 - s.y0) + 1)};
}

template <class Dst> void UOpHLineStd::apply_pel() {
    run_unary<UOpHLineStd, Dst, HLineKernel>(*this);
}
template <class Dst> void UOpVLineStd::apply_pel() {
    run_unary<UOpVLineStd, Dst, VLineKernel>(*this);
}
template <class Dst> void UOpLineStd::apply_pel() {
    run_unary<UOpLineStd, Dst, LineKernel>(*this);
}
// Instantiated here because the apply_pel bodies these classes call are defined just above.
template class ByPel<UOpHLineStd, UOpNoIndex>;
template class ByPel<UOpVLineStd, UOpNoIndex>;
template class ByPel<UOpLineStd, UOpNoIndex>;

} // namespace tavik::g
