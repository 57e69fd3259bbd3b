// The farm's field on the day play screen: a control over the whole screen
// that hands the farm every cursor move, left press and right press that no
// other control handled (never marking them handled itself), sets the cursor
// from what lies under it, and draws the field: the dropped bug items
// beneath, the field objects sorted stably by draw order, the developer
// overlays, then the running field effects. Its only child is the hint
// layer, drawn above all of it. With "debug/@cheats_enabled" on, the keys O,
// W, B and I toggle the obstacle, grid, path and wave overlays and F ends the
// day.
#pragma once
#include <memory>

#include "game/common/CursorKind.h"
#include "game/controls/PlaceBalloon.h"
#include "wendle/gui/Control.h"

namespace tavik::quorvanel {

class Farm;
class HintLayer;
class Vegetation;

class FieldControl : public wendle::Control, public DrawsObjects {
public:
    // At (0, 0) with the parent's size; its hint layer listens to the game's
    // events until the control goes.
    FieldControl(wendle::Control* parent, Farm* farm);
    ~FieldControl() override;

    HintLayer& hint_layer() { return *hint_layer_; }
    // The hint layer shows the plant's water bar.
    void watch_plant(Vegetation* plant);
    CursorKind cursor_kind() const { return cursor_kind_; }
    bool show_obstacles() const { return show_obstacles_; }
    bool show_grid() const { return show_grid_; }
    bool show_paths() const { return show_paths_; }
    bool show_wave_info() const { return show_wave_info_; }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    // Steps the farm's effects objects.
    void on_update(float seconds) override;
    void on_draw(Velk::Graphics& g) override;
    // The beds, the field's other objects and the plants, as drawn.
    void add_drawn_objects(std::vector<BalloonObstacle>& out) const override;

private:
    void draw_overlays(Velk::Graphics& g);

    Farm* farm_;
    CursorKind cursor_kind_ = CursorKind::none;
    std::unique_ptr<HintLayer> hint_layer_;
    bool show_obstacles_ = false;
    bool show_grid_ = false;
    bool show_paths_ = false;
    bool show_wave_info_ = false;
};

} // namespace tavik::quorvanel
