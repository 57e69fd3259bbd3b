#include "game/Helper.h"

namespace tavik::quorvanel {

Helper::Helper() = default;
Helper::~Helper() = default;

void Helper::drop_task() {}

void Helper::update(float) {}

void Helper::select() {}

void Helper::whistle() {}

int32_t Helper::draw_order() const {
    return static_cast<int32_t>(position_.y);
}

void Helper::draw(Velk::Graphics*) {}

} // namespace tavik::quorvanel
