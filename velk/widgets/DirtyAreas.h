// The parts of the screen that changed since the last drawn frame: a few
// rectangles, merged as they come in, or the whole screen. A frame draws and
// presents only these parts; everything else stays as the last frame left it.
#pragma once
#include <cstddef>
#include <vector>

#include "velk/graphics/Color.h"

namespace Velk {

class DirtyAreas {
public:
    // More rectangles than this are merged (each frame draws the widget tree
    // once per rectangle).
    static constexpr std::size_t kMaxRects = 8;
    // Two rectangles whose bounding box is at most this many pixels larger
    // than the two together become that box: a part of a frame costs a pass
    // over the widget tree and the scene, more than drawing that many pixels
    // of a backdrop (two birds flying side by side are one part).
    static constexpr long long kJoinSlack = 4096;

    // Adds a rectangle, cut to the bounds; an empty one changes nothing.
    // Rectangles whose box costs little more join into it, and past
    // kMaxRects the two whose box adds least join. Rectangles may overlap:
    // a frame draws each one whole, from its clear up.
    void Add(const Rect& rect);
    // The whole screen changed.
    void AddWhole() { whole = true; }
    // Cuts the rectangles so that none overlaps another (each later one
    // loses what earlier ones hold), so that no pixel is drawn twice; left
    // as they are when that would take more than kMaxPieces.
    void Separate();
    static constexpr std::size_t kMaxPieces = 4 * kMaxRects;
    void Clear() {
        rects.clear();
        whole = false;
    }
    // Rectangles are kept inside these bounds (the screen).
    void SetBounds(const Rect& r) { bounds = r; }

    bool Whole() const { return whole; }
    bool Empty() const { return !whole && rects.empty(); }
    const std::vector<Rect>& Rects() const { return rects; }
    // The pixels of the rectangles, an overlap counted twice.
    long long Area() const;

private:
    std::vector<Rect> rects;
    Rect bounds{0, 0, 1 << 30, 1 << 30};
    bool whole = false;
};

// The bounding box of two rectangles (an empty one counts as nothing).
Rect BoundingBox(const Rect& a, const Rect& b);

} // namespace Velk
