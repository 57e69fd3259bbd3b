/*
 * Draws the field in two passes: dropped items first, so that they lie beneath, then the farm's
 * gathered objects in draw order, collected anew for each call.
 */
#include "game/FieldControl.h"

#include "game/Farm.h"
#include "game/QuestItem.h"

namespace tavik::quorvanel {

FieldControl::FieldControl(wendle::Control* screen, Farm* farm) : screen_(screen), farm_(farm) {}

FieldControl::~FieldControl() = default;

void FieldControl::draw(Velk::Graphics* graphics) {
    for (const auto& [id, item] : farm_->dropped_items())
        item->draw(*graphics);
    VisualObjectList objects;
    farm_->gather_field_objects(objects);
    sort_by_draw_order(objects);
    for (VisualObject* object : objects)
        object->draw(graphics);
}

} // namespace tavik::quorvanel
