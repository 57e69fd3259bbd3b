#include "game/FieldPanels.h"

#include <algorithm>

#include "t/Stream.h"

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
    if (delay_left_ > 0.0f) {
        delay_left_ -= dt;
        return;
    }
    elapsed_ = std::min(elapsed_ + dt, static_cast<float>(fill_time_));
}

void WellControl::day_reset() {
    ++day_resets_;
    elapsed_ = static_cast<float>(fill_time_);
    delay_left_ = 0;
}

void WellControl::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_string(stream, pail_);
    io::write_int32(stream, delay_);
    io::write_int32(stream, fill_time_);
    io::write_int32(stream, water_capacity_);
    io::write_int32(stream, pail_height_);
    io::write_float(stream, delay_left_);
    io::write_float(stream, elapsed_);
}

void WellControl::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, pail_);
    io::read_int32(stream, delay_);
    io::read_int32(stream, fill_time_);
    io::read_int32(stream, water_capacity_);
    io::read_int32(stream, pail_height_);
    io::read_float(stream, delay_left_);
    io::read_float(stream, elapsed_);
}

void WellControl::draw(Velk::Graphics*) {}

} // namespace tavik::quorvanel
