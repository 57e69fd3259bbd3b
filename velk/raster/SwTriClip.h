// Sutherland-Hodgman clipping of one triangle against the clip rectangle, in
// floating point, for the software rasteriser.
#pragma once

#include "velk/raster/SwTriangle.h"

namespace Velk {

// Vertices created by clipping one triangle (at most two per edge). Each call
// of ClipPolygonToRect starts it afresh; its records stay valid until then.
struct SwClipPool {
    static constexpr int kCapacity = 64;
    SwTriInputVertex vertices[kCapacity];
    int count = 0;
};

// Lists are null-terminated arrays of vertex pointers with room for 64.
constexpr int kSwClipListSize = 64;

// Clips the triangle `in` (three pointers) to left <= x <= right, top <= y <= bottom.
// Returns 0 or the vertex count (at least 3) of the polygon written to `out`.
int ClipPolygonToRect(SwTriInputVertex* const in[3], SwTriInputVertex** out, float left,
                      float right, float top, float bottom, SwClipPool& pool);

// One edge each; return the number of pointers written (list null-terminated).
int ClipPolygonLeft(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                    SwClipPool& pool);
int ClipPolygonRight(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                     SwClipPool& pool);
int ClipPolygonTop(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                   SwClipPool& pool);
int ClipPolygonBottom(SwTriInputVertex* const* in, SwTriInputVertex** out, float bound,
                      SwClipPool& pool);

// Fill `r` with the point of the edge from `a` (outside) to `b` (inside) on the
// bound, measured along x or y.
void ClipLerpX(const SwTriInputVertex& a, const SwTriInputVertex& b, SwTriInputVertex& r,
               float bound);
void ClipLerpY(const SwTriInputVertex& a, const SwTriInputVertex& b, SwTriInputVertex& r,
               float bound);

} // namespace Velk
