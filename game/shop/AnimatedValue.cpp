/*
 * Moves a float in a straight line to a target: start sets up the move and step advances it until
 * the duration is used up.
 */
#include "game/shop/AnimatedValue.h"

namespace tavik::quorvanel {

void AnimatedValue::reset(float x) {
    value_ = start_ = target_ = x;
    active_ = false;
    duration_ = elapsed_ = 0.0f;
}

void AnimatedValue::start(float target, float duration) {
    if (duration <= 0.0f)
        return;
    active_ = true;
    start_ = value_;
    target_ = target;
    duration_ = duration;
    elapsed_ = 0.0f;
}

void AnimatedValue::finish() {
    if (!active_)
        return;
    active_ = false;
    value_ = target_;
}

bool AnimatedValue::step(float dt) {
    if (!active_)
        return false;
    elapsed_ = elapsed_ + dt;
    if (!(duration_ > elapsed_)) {
        active_ = false;
        value_ = target_;
    } else {
        // With start 10, target 20 and duration 2, an elapsed time of 0.5 gives f = 0.25 and the
        // value 12.5.
        const float f = elapsed_ / duration_;
        value_ = start_ + f * (target_ - start_);
    }
    return true;
}

} // namespace tavik::quorvanel
