#include "game/farm/visuals/VisualObject.h"

namespace tavik::quorvanel {

void VisualObject::update(float) {}

void sort_by_draw_order(VisualObjectList& objects) {
    // std::list::sort is a stable merge sort of the nodes.
    objects.sort([](const VisualObject* a, const VisualObject* b) {
        return a->draw_order() < b->draw_order();
    });
}

} // namespace tavik::quorvanel
