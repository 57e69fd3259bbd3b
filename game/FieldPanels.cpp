#include "game/FieldPanels.h"

namespace tavik::quorvanel {

WhetherTimeControl::WhetherTimeControl(wendle::Control* screen, const std::string& skin_path)
    : screen_(screen), skin_path_(skin_path) {}

WhetherTimeControl::~WhetherTimeControl() = default;

ItemStatControl::ItemStatControl(wendle::Control* screen, Game* game)
    : screen_(screen), game_(game) {}

ItemStatControl::~ItemStatControl() = default;

WellControl::WellControl(Farm* farm) : farm_(farm) {}

WellControl::WellControl(Farm* farm, std::string pail, int delay, int fill_time, int water_capacity,
                         int pail_height)
    : farm_(farm), pail_(std::move(pail)), delay_(delay), fill_time_(fill_time),
      water_capacity_(water_capacity), pail_height_(pail_height) {}

WellControl::~WellControl() = default;

void WellControl::update(float dt) {
    run_time_ += dt;
}

void WellControl::draw(Velk::Graphics*) {}

} // namespace tavik::quorvanel
