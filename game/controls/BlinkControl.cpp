/*
 * Steps a two-state timer: the first update after start() turns the blink on, and each later
 * change waits until the delay has been counted down.
 */
#include "game/controls/BlinkControl.h"

#include "game/common/Constants.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

BlinkControl::BlinkControl(const std::string& skin_path) {
    wendle::WendlePropertyHolder holder(kCommonPropertyManagerId, skin_path);
    blink_count_ = holder.get_int("blink_count", 3);
    blink_delay_ = holder.get_float("blink_delay", 0.3f);
}

BlinkControl::~BlinkControl() = default;

void BlinkControl::start() {
    blinks_left_ = blink_count_;
    timer_ = 0;
    on_ = false;
}

void BlinkControl::on_update(float seconds) {
    wendle::Control::on_update(seconds);
    if (blinks_left_ <= 0) {
        idle_ = true;
        return;
    }
    if (!on_ && timer_ <= 0) {
        timer_ = blink_delay_;
        on_ = true;
        idle_ = false;
    } else if (on_ && timer_ <= 0) {
        timer_ = blink_delay_;
        on_ = false;
        idle_ = true;
        // Counted when an on phase ends, so a count of 3 goes 2, 1, 0 and the next update returns
        // early.
        --blinks_left_;
    }
    if (timer_ > 0)
        timer_ -= seconds;
}

} // namespace tavik::quorvanel
