// The day play screen's field: it hands the farm the cursor moves and the
// presses that no other control took, and draws the field objects in the
// farm's order. So far the control with its hint layer, its redraw requests
// and its drawing of the field; cursors, keys and overlays come with the
// play screen.
#pragma once
#include <vector>

#include "game/VisualObject.h"

namespace tavik::wendle {
class Control;
}

namespace tavik::quorvanel {

class Farm;
class Vegetation;

// Points at the plants whose water hint shows.
class HintLayer {
public:
    void add_vegetation(Vegetation* plant) { plants_.push_back(plant); }
    const std::vector<Vegetation*>& plants() const { return plants_; }

private:
    std::vector<Vegetation*> plants_;
};

class FieldControl {
public:
    FieldControl(wendle::Control* screen, Farm* farm);
    ~FieldControl();
    FieldControl(const FieldControl&) = delete;
    FieldControl& operator=(const FieldControl&) = delete;

    HintLayer& hint_layer() { return hint_layer_; }
    // Asks for a redraw.
    void mark_dirty() { ++dirty_count_; }
    int dirty_count() const { return dirty_count_; }

    // The items dropped by bugs in key order, then the field objects in the
    // farm's gathering order sorted by draw order.
    void draw(Velk::Graphics* graphics);

private:
    wendle::Control* screen_;
    Farm* farm_;
    HintLayer hint_layer_;
    int dirty_count_ = 0;
};

} // namespace tavik::quorvanel
