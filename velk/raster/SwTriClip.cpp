/*
 * Clips a triangle to an axis-aligned rectangle, one edge after another. ClipPolygonToRect passes
 * null-terminated lists of vertex pointers through the four edge clippers, alternating between the
 * caller's list and a scratch list. Vertices that survive are passed on by pointer, and new ones
 * on an edge are taken from the pool, so the inputs and the pool must outlive the result. Only
 * ClipPolygonToRect empties the pool; the single-edge functions keep adding to it.
 */
#include "velk/raster/SwTriClip.h"

namespace Velk {

namespace {

// Channel of a created vertex: truncated toward zero, kept to 0..255 (a value
// outside only arises from non-finite or overflowing input).
uint32_t LerpChannel(uint32_t a, uint32_t b, int shift, float t) {
    const int ca = int((a >> shift) & 0xff);
    const int cb = int((b >> shift) & 0xff);
    // From 10 to 20 at t = 0.25 this gives 12.5, stored as 12.
    const float f = float(cb - ca) * t + float(ca);
    // Written as a negation so that NaN ends here too, since converting it to an integer is
    // undefined.
    if (!(f > 0.0f)) {
        return 0;
    }
    if (f >= 255.0f) {
        return uint32_t(255) << shift;
    }
    return uint32_t(f) << shift;
}

void Lerp(const SwTriInputVertex& a, const SwTriInputVertex& b, SwTriInputVertex& r, float t) {
    r.x = (b.x - a.x) * t + a.x;
    r.y = (b.y - a.y) * t + a.y;
    r.u = (b.u - a.u) * t + a.u;
    r.v = (b.v - a.v) * t + a.v;
    r.colour = LerpChannel(a.colour, b.colour, 24, t) | LerpChannel(a.colour, b.colour, 16, t) |
               LerpChannel(a.colour, b.colour, 8, t) | LerpChannel(a.colour, b.colour, 0, t);
}

enum class Edge { Left, Right, Top, Bottom };

// The comparisons are strict: a vertex exactly on the bound counts as inside and causes no cut.
template <Edge E> bool Outside(const SwTriInputVertex& p, float bound) {
    if constexpr (E == Edge::Left) {
        return p.x < bound;
    } else if constexpr (E == Edge::Right) {
        return p.x > bound;
    } else if constexpr (E == Edge::Top) {
        return p.y < bound;
    } else {
        return p.y > bound;
    }
}

// The outside vertex is the starting point whichever way the edge is walked, so two triangles
// sharing an edge get the same rounded cut. The ends lie on different sides of the bound, which
// keeps the divisor from being 0.
template <Edge E>
SwTriInputVertex* Create(const SwTriInputVertex& outside, const SwTriInputVertex& inside,
                         float bound, SwClipPool& pool) {
    SwTriInputVertex& r = pool.vertices[pool.count++];
    if constexpr (E == Edge::Left || E == Edge::Right) {
        ClipLerpX(outside, inside, r, bound);
    } else {
        ClipLerpY(outside, inside, r, bound);
    }
    return &r;
}

// The two lists must be different arrays, because out is written while in is still being read.
template <Edge E>
int ClipEdge(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound, SwClipPool& pool) {
    int n = 0;
    while (in[n]) {
        ++n;
    }
    int emitted = 0;
    for (int i = 0; i < n; ++i) {
        SwTriInputVertex* cur = in[i];
        SwTriInputVertex* next = in[i + 1 < n ? i + 1 : 0];
        const bool curOut = Outside<E>(*cur, bound);
        const bool nextOut = Outside<E>(*next, bound);
        // A polygon never grows past 7 vertices and the pool past 8; the
        // checks only keep corrupt lists from running over.
        if (emitted + 2 >= kSwClipListSize || pool.count + 1 >= SwClipPool::kCapacity) {
            break;
        }
        // With A outside and B and C inside, the rounds emit the cut on AB, then B, then C and the
        // cut on CA: four vertices in the original order.
        if (!curOut) {
            out[emitted++] = cur;
            if (nextOut) {
                out[emitted++] = Create<E>(*next, *cur, bound, pool);
            }
        } else if (!nextOut) {
            out[emitted++] = Create<E>(*cur, *next, bound, pool);
        }
    }
    out[emitted] = nullptr;
    return emitted;
}

} // namespace

void ClipLerpX(const SwTriInputVertex& a, const SwTriInputVertex& b, SwTriInputVertex& r,
               float bound) {
    // From x = -2 to 6 with the bound at 0, t is 2 / 8 = 0.25. The two x values must differ.
    Lerp(a, b, r, (bound - a.x) / (b.x - a.x));
}

void ClipLerpY(const SwTriInputVertex& a, const SwTriInputVertex& b, SwTriInputVertex& r,
               float bound) {
    Lerp(a, b, r, (bound - a.y) / (b.y - a.y));
}

int ClipPolygonLeft(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                    SwClipPool& pool) {
    return ClipEdge<Edge::Left>(in, out, bound, pool);
}

int ClipPolygonRight(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                     SwClipPool& pool) {
    return ClipEdge<Edge::Right>(in, out, bound, pool);
}

int ClipPolygonTop(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                   SwClipPool& pool) {
    return ClipEdge<Edge::Top>(in, out, bound, pool);
}

int ClipPolygonBottom(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                      SwClipPool& pool) {
    return ClipEdge<Edge::Bottom>(in, out, bound, pool);
}

// Returns the number of vertices, 0 when nothing is left. Go by that number: an early 0 may leave
// out untouched or holding an intermediate list.
int ClipPolygonToRect(SwTriInputVertex* const in[3], SwTriInputVertex** out, float left,
                      float right, float top, float bottom, SwClipPool& pool) {
    pool.count = 0;
    // A triangle inside the rectangle (the common case) comes out as it is.
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const SwTriInputVertex& p = *in[i];
        inside = inside && p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    if (inside) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = nullptr;
        return 3;
    }
    // The input has three pointers and no terminator, which ClipEdge needs to count them.
    SwTriInputVertex* tri[4] = {in[0], in[1], in[2], nullptr};
    SwTriInputVertex* scratch[kSwClipListSize];
    // With four passes, starting in scratch makes the last one write to out.
    if (ClipPolygonLeft(tri, scratch, left, pool) < 3) {
        return 0;
    }
    if (ClipPolygonRight(scratch, out, right, pool) < 3) {
        return 0;
    }
    if (ClipPolygonTop(out, scratch, top, pool) < 3) {
        return 0;
    }
    return ClipPolygonBottom(scratch, out, bottom, pool);
}

} // namespace Velk
