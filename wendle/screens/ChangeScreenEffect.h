// A stack-wide transition played from a 3D animation. Installed into the
// layer's screen system, it covers the screen before a change of full
// screen (the animation played forwards), lets the held stack commands be
// applied once covered, and uncovers the new screen (the animation played
// backwards): cover, apply, uncover, always in that order.
//
// The screen system advances the effect on every calculate, also while the
// effect keeps the stack suspended. Pushing a popup, or popping the last
// screens, is no change of full screen and never waits. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavik::screens {
class ScreenSystem;
}

namespace tavik::wendle {

class BasicScreen;

class ChangeScreenEffect {
public:
    // States: idle, covering, covered, uncovering.
    enum : int32_t { kIdle = 0, kCovering = 1, kCovered = 2, kUncovering = 3 };

    ChangeScreenEffect(screens::ScreenSystem* system, const std::string& animation_file);
    virtual ~ChangeScreenEffect();
    ChangeScreenEffect(const ChangeScreenEffect&) = delete;
    ChangeScreenEffect& operator=(const ChangeScreenEffect&) = delete;

    void set_enabled(bool enabled);
    bool is_enabled() const;
    // false covers at once. With `restore`, the old value comes back when
    // the transition completes.
    void set_play_before(bool value, bool restore);
    void set_colour(int r, int g, int b, int a, bool restore);
    // Called once the screen is covered.
    void set_on_covered(std::function<void()> callback);
    bool is_active() const;
    int32_t state() const;
    // 0 to 1 while covering, 1 while covered, back to 0 while uncovering.
    float progress() const;
    // Enabled, idle, a change of full screen pending and the stack not empty.
    bool would_start() const;

    // The screen system's hooks.
    virtual void on_commands_applied();
    virtual void on_screen_popped(BasicScreen* screen);
    virtual void update(float seconds);
    // Whether held commands may be applied now.
    virtual bool is_finished();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
