// Clipping of line segments to a rectangle of pixels.
#pragma once
#include <cstdint>

#include "g/Image.h"

namespace tavik::g {

struct Segment {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RectF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Cuts an axis-aligned segment (both ends included) to the columns
// left..right-1 and rows top..bottom-1; false when nothing remains. A
// horizontal segment comes back left end first, a vertical one keeps the end
// on its start side first. Other segments give false.
bool clip_segment(Segment& segment, const Rect& clip);

// Cuts a float segment to the pixel rows and columns of the rectangle: an end
// inside the rectangle stays, an end outside moves to where the segment meets
// the outermost pixel row or column. The ends come back ordered by x. False
// when the segment misses the rectangle or has a NaN coordinate.
bool clip_segment_f(SegmentF& segment, const RectF& clip);

// Bounding rectangles of segments: the smaller coordinate on each axis, and
// that coordinate plus the extent plus one as the far edge (float corners
// truncated toward zero).
Rect segment_bounds(const Segment& segment);
Rect segment_bounds_f(const SegmentF& segment);

} // namespace tavik::g
