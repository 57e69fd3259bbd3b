/*
 * Gives a screen effect empty defaults, and passes the control's update and draw on to its effect
 * when one is set.
 */
#include "wendle/screens/ScreenEffect.h"

namespace tavik::wendle {

ScreenEffect::~ScreenEffect() = default;
void ScreenEffect::finish() {}
void ScreenEffect::start() {}
// An effect that doesn't override this ends at its first poll.
bool ScreenEffect::is_running() {
    return false;
}
void ScreenEffect::update(float) {}
void ScreenEffect::draw(Velk::Graphics&) {}

AcceptResult ScreenEffectControl::accept_event(const events::Event&) {
    return true;
}

ProcessResult ScreenEffectControl::process_event(const events::Event&) {
    return true;
}

void ScreenEffectControl::on_update(float dt) {
    if (effect_)
        effect_->update(dt);
}

void ScreenEffectControl::on_draw(Velk::Graphics& g) {
    if (effect_)
        effect_->draw(g);
}

} // namespace tavik::wendle
