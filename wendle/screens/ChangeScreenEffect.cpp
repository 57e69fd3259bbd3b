/*
 * Runs a screen transition as a state machine that holds and releases the screen system's
 * commands. update starts it when a change is pending and moves it on; the system answers through
 * on_commands_applied, which opens the way from covered to uncovering. The stack is suspended
 * twice per transition, once while covering and once while uncovering, and each suspend is paired
 * with a resume. The drawing control is moved to the root of whichever screen is on top, so the
 * picture survives the change of screens.
 */
#include "wendle/screens/ChangeScreenEffect.h"

#include <algorithm>

#include "a3d/AnimationRender.h"
#include "t/Log.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/Control.h"
#include "wendle/screens/ScreenSystem.h"
#include "wendle/sound/ResourceSound.h"

namespace tavik::wendle {

class ChangeScreenEffect::Impl : public Control {
public:
    Impl(screens::ScreenSystem* s, const std::string& file) : system(s) {
        render.set_animation(get_a3d_animation(file));
        set_position({0, 0});
        set_dimensions(screen_dimensions());
    }

    void on_draw(Velk::Graphics& g) override {
        if (enabled && state != kIdle)
            render.draw(g);
    }

    void log(const char* line) { log_text_entry(info_log, line) << std::endl; }

    // Reached from update when the covering animation ends, or directly from idle when play_before
    // is off. The state changes before resume and the callback, so both already find the effect
    // covered.
    void before_change_complete() {
        log("ChangeScreenEffect::Impl::before_change_effect_complete()");
        render.set_time(render.get_time());
        state = kCovered;
        // The held commands are applied by the next calculate of the
        // running stack; applying them suspends it again.
        system->resume();
        if (on_covered)
            on_covered();
    }

    // Called at the end of update, so the control follows a new top screen and is taken out once
    // the effect is idle or disabled. A top screen that is not a BasicScreen gets no control.
    void place() {
        const std::shared_ptr<screens::Screen> top = system->top();
        auto* basic = dynamic_cast<BasicScreen*>(top.get());
        Control* root = basic ? basic->control() : nullptr;
        if (enabled && state != kIdle && root) {
            if (parent() != root) {
                remove_from_parent();
                root->add_control(this);
            }
            // The control sits inside the root, so the root's offset is cancelled to keep it at
            // the window's corner: a root at (40, 30) gives (-40, -30).
            const math::Point2<int> origin = root->position();
            set_position({-origin.x, -origin.y});
        } else if (parent()) {
            remove_from_parent();
        }
    }

    screens::ScreenSystem* system;
    int32_t state = kIdle;
    a3d::AnimationRender render;
    bool enabled = true;
    bool play_before = true;
    bool saved_play_before = true;
    bool restore_play_before = false;
    int saved_colour[4] = {255, 255, 255, 255};
    bool restore_colour = false;
    // Set by on_commands_applied and cleared when a transition starts; until it is set, update
    // stays in the covered state.
    bool commands_applied = false;
    std::function<void()> on_covered;
};

ChangeScreenEffect::ChangeScreenEffect(screens::ScreenSystem* system, const std::string& animation_file)
    : impl_(std::make_unique<Impl>(system, animation_file)) {}

ChangeScreenEffect::~ChangeScreenEffect() {
    impl_->remove_from_parent();
}

void ChangeScreenEffect::set_enabled(bool enabled) { impl_->enabled = enabled; }
bool ChangeScreenEffect::is_enabled() const { return impl_->enabled; }

// Passing the current value changes nothing, not even the saved value or the restore flag.
void ChangeScreenEffect::set_play_before(bool value, bool restore) {
    if (value == impl_->play_before)
        return;
    impl_->saved_play_before = impl_->play_before;
    impl_->restore_play_before = restore;
    impl_->play_before = value;
}

void ChangeScreenEffect::set_colour(int r, int g, int b, int a, bool restore) {
    // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF4000 is saved
    // as 255, 64, 0, 128.
    const uint32_t c = impl_->render.color();
    impl_->saved_colour[0] = int(c >> 16 & 0xFF);
    impl_->saved_colour[1] = int(c >> 8 & 0xFF);
    impl_->saved_colour[2] = int(c & 0xFF);
    impl_->saved_colour[3] = int(c >> 24 & 0xFF);
    impl_->restore_colour = restore;
    impl_->render.set_color(r, g, b, a);
}

void ChangeScreenEffect::set_on_covered(std::function<void()> callback) {
    impl_->on_covered = std::move(callback);
}

bool ChangeScreenEffect::is_active() const { return impl_->state != kIdle; }
int32_t ChangeScreenEffect::state() const { return impl_->state; }

float ChangeScreenEffect::progress() const {
    const float play = impl_->render.play_time();
    const float t = impl_->render.get_time();
    switch (impl_->state) {
    case kCovering:
        // An animation without length counts as fully played, which also avoids a division by
        // zero.
        return play == 0 ? 1.0f : t / play;
    case kCovered:
        return 1.0f;
    case kUncovering:
        return play == 0 ? 1.0f : 1.0f - t / play;
    default:
        return 0.0f;
    }
}

bool ChangeScreenEffect::would_start() const {
    return impl_->enabled && impl_->state == kIdle && !impl_->system->empty() &&
           impl_->system->is_screen_change_pending();
}

// Suspending again keeps further stack commands waiting until the new screen is uncovered; update
// resumes the stack at the end.
void ChangeScreenEffect::on_commands_applied() {
    if (impl_->enabled && impl_->state == kCovered) {
        impl_->system->suspend();
        impl_->commands_applied = true;
    }
}

// Leaves the popped screen's root at once; the next update puts the control on the new top screen.
void ChangeScreenEffect::on_screen_popped(BasicScreen* screen) {
    if (screen && impl_->parent() == screen->control())
        impl_->remove_from_parent();
}

// A call handles only the state it finds on entry. While disabled, the state and the animation
// time stand still and only place runs.
void ChangeScreenEffect::update(float seconds) {
    Impl& d = *impl_;
    if (d.enabled) {
        switch (d.state) {
        case kIdle:
            if (!d.system->empty() && d.system->is_screen_change_pending()) {
                d.log("ChangeScreenEffect::Impl::before_change_effect_start()");
                d.system->suspend();
                d.commands_applied = false;
                if (d.play_before) {
                    d.render.set_time(0);
                    d.state = kCovering;
                } else {
                    d.before_change_complete();
                }
            }
            break;
        case kCovering:
            d.render.update(seconds);
            if (d.render.get_time() >= d.render.play_time())
                d.before_change_complete();
            break;
        case kCovered:
            if (d.commands_applied) {
                d.log("ChangeScreenEffect::Impl::after_change_effect_start()");
                d.state = kUncovering;
                d.render.set_time(d.render.play_time());
            }
            break;
        case kUncovering: {
            // The time runs backwards from the play time and stops at 0: with 1.0 s to play and
            // updates of 0.4 s it goes 0.6, 0.2, 0, and the third update completes the transition.
            const float t = std::max(d.render.get_time() - seconds, 0.0f);
            d.render.set_time(t);
            if (t <= 0) {
                d.log("ChangeScreenEffect::Impl::after_change_effect_completed");
                d.system->resume();
                d.state = kIdle;
                if (d.restore_play_before) {
                    d.play_before = d.saved_play_before;
                    d.restore_play_before = false;
                }
                if (d.restore_colour) {
                    d.render.set_color(d.saved_colour[0], d.saved_colour[1], d.saved_colour[2],
                                       d.saved_colour[3]);
                    d.restore_colour = false;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    d.place();
}

// Tells the screen system whether it may go ahead. During a transition only the covered state
// allows it; when idle, a pending change has to wait for update to start the covering, unless the
// stack or the pending stack is empty.
bool ChangeScreenEffect::is_finished() {
    const Impl& d = *impl_;
    if (!d.enabled)
        return true;
    if (d.state != kIdle)
        return d.state == kCovered;
    return d.system->empty() || !d.system->is_screen_change_pending() ||
           d.system->pending_stack().empty();
}

} // namespace tavik::wendle
