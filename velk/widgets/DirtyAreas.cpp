/*
 * Collects changed screen rectangles into a short list that stays cheap to redraw. Add cuts each
 * newcomer to the bounds and folds it into near neighbours, Separate then trims the overlaps that
 * Add leaves in place, and Area sums what remains. Separate belongs after the last Add, since a
 * later Add may overlap the pieces again.
 */
#include "velk/widgets/DirtyAreas.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Velk {

namespace {

bool IsEmpty(const Rect& r) { return r.width <= 0 || r.height <= 0; }

// Widened before multiplying: the default bounds of 2^30 by 2^30 give 2^60, far past an int.
long long AreaOf(const Rect& r) { return IsEmpty(r) ? 0 : (long long)r.width * r.height; }

} // namespace

Rect BoundingBox(const Rect& a, const Rect& b) {
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return Rect(left, top, right - left, bottom - top);
}

void DirtyAreas::Add(const Rect& rect) {
    if (whole)
        return;
    Rect r = rect.Intersection(bounds);
    if (IsEmpty(r))
        return;
    // A rectangle joins another when their box costs little more than the
    // two apart; what one holds already is dropped.
    for (bool joined = true; joined;) {
        // A join grows r, which may bring it near rectangles already passed over, so the scan
        // starts again. Two 100x100 areas 20 apart have a 220x100 box: 22000 is within 20000 +
        // 4096, so they join; 50 apart, 25000 is not.
        joined = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Rect box = BoundingBox(r, rects[i]);
            if (AreaOf(box) <= AreaOf(r) + AreaOf(rects[i]) + kJoinSlack) {
                r = box;
                rects.erase(rects.begin() + std::ptrdiff_t(i));
                joined = true;
                break;
            }
        }
    }
    rects.push_back(r);
    if (rects.size() <= kMaxRects)
        return;
    // Too many: the two whose box adds least become one.
    long long best = std::numeric_limits<long long>::max();
    std::size_t a = 0, b = 1;
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const long long grown = AreaOf(BoundingBox(rects[i], rects[j])) - AreaOf(rects[i]) - AreaOf(rects[j]);
            if (grown < best) {
                best = grown;
                a = i;
                b = j;
            }
        }
    const Rect merged = BoundingBox(rects[a], rects[b]);
    // b is above a, so erasing b first keeps index a valid. Nine rectangles become seven here, and
    // adding the merged one gives at most eight.
    rects.erase(rects.begin() + std::ptrdiff_t(b));
    rects.erase(rects.begin() + std::ptrdiff_t(a));
    Add(merged);
}

void DirtyAreas::Separate() {
    std::vector<Rect> out;
    for (const Rect& r : rects) {
        std::vector<Rect> pieces{r}, next;
        for (const Rect& q : out) {
            next.clear();
            for (const Rect& p : pieces) {
                // Cutting a 2x2 hole from the middle of 10x10 leaves 10x4, 10x4, 4x2 and 4x2: 96
                // pixels, the original 100 less the hole.
                const Rect i = p.Intersection(q);
                if (IsEmpty(i)) {
                    next.push_back(p);
                    continue;
                }
                // Above, below, then left and right of the common part.
                const Rect cut[4] = {Rect(p.x, p.y, p.width, i.y - p.y),
                                     Rect(p.x, i.y + i.height, p.width, p.y + p.height - i.y - i.height),
                                     Rect(p.x, i.y, i.x - p.x, i.height),
                                     Rect(i.x + i.width, i.y, p.x + p.width - i.x - i.width, i.height)};
                for (const Rect& c : cut)
                    if (!IsEmpty(c))
                        next.push_back(c);
            }
            pieces.swap(next);
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
        if (out.size() > kMaxPieces)
            return;
    }
    rects.swap(out);
}

long long DirtyAreas::Area() const {
    if (whole)
        return AreaOf(bounds);
    long long sum = 0;
    for (const Rect& r : rects)
        sum += AreaOf(r);
    return sum;
}

} // namespace Velk
