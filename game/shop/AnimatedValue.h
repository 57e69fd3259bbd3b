// A float that moves linearly from its current value to a target over a
// given time as it is stepped, and can be stopped on the target at once. The
// shop's items use it for their moving visuals.
#pragma once

namespace tavik::quorvanel {

class AnimatedValue {
public:
    // value = start = target = x; no move.
    void reset(float x);
    // Ignored when duration <= 0 (a running move goes on); otherwise a new
    // move from the current value.
    void start(float target, float duration);
    // Ends a running move on its target; nothing without one.
    void finish();
    // False without a move; else advances it (ending on the target once the
    // duration is reached) and answers true.
    bool step(float dt);
    // Only the value; a running move overwrites it at its next step.
    void set(float x) { value_ = x; }
    float value() const { return value_; }
    bool active() const { return active_; }

private:
    float value_ = 0.0f;
    bool active_ = false;
    float start_ = 0.0f;
    float target_ = 0.0f;
    float duration_ = 0.0f;
    float elapsed_ = 0.0f;
};

} // namespace tavik::quorvanel
