// Base of every object drawn on the farm field, and the field's draw order.
#pragma once
#include <cstdint>
#include <list>

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class VisualObject {
public:
    virtual ~VisualObject() = default;
    // The sort key of drawing: grows downwards on the screen, so that lower
    // objects cover higher ones.
    virtual int32_t draw_order() const = 0;
    // Per-frame step with the time in seconds; nothing by default.
    virtual void update(float dt);
    // Draws the object in field pixels.
    virtual void draw(Velk::Graphics* graphics) = 0;
};

using VisualObjectList = std::list<VisualObject*>;

// Sorts by draw order, ascending. Stable: objects with equal keys keep their
// gathering order (a merge that moves an element of the right run ahead only
// when its key is strictly smaller).
void sort_by_draw_order(VisualObjectList& objects);

} // namespace tavik::quorvanel
