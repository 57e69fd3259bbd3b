/*
 * Intersects rectangles by taking the larger of the near edges and the smaller of the far ones,
 * once in integers and once in doubles.
 */
#include "velk/graphics/Color.h"

#include <algorithm>

namespace Velk {

Rect Rect::Intersection(const Rect& other) const {
    // Edges in 64 bits so that x + width never overflows.
    const int64_t left = std::max<int64_t>(x, other.x);
    const int64_t top = std::max<int64_t>(y, other.y);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, int64_t(other.x) + other.width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, int64_t(other.y) + other.height);
    const int64_t w = right - left;
    const int64_t h = bottom - top;
    // Only a negative extent counts as apart: spans 0..10 and 10..15 give x = 10 and width 0.
    if (w < 0 || h < 0)
        return Rect();
    // The narrowing loses nothing, as the overlap is no larger than either rectangle.
    return Rect(int(left), int(top), int(w), int(h));
}

FRect FRect::Intersection(const FRect& other) const {
    const double left = std::max(x, other.x);
    const double top = std::max(y, other.y);
    const double right = std::min(x + width, other.x + other.width);
    const double bottom = std::min(y + height, other.y + other.height);
    const double w = right - left;
    const double h = bottom - top;
    if (w < 0 || h < 0)
        return FRect();
    return FRect(left, top, w, h);
}

} // namespace Velk
