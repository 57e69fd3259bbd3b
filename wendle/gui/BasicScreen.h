// The layer's screen: a stack screen built from a skin path, owning a root
// control (normally a ScreenControl) that the screen system puts into the
// widget manager while the screen is stacked. It keeps its resource group
// current while stacked, can wait for its groups behind a loading screen
// before its controls are activated, and plays optional push and pop effects
// (owned by the subclass that returns them). Popups are centred on the
// screen; full screens sit at minus the display offset. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/screens/ScreenEffect.h"
#include "wendle/screens/ScreenSystem.h"

namespace Velk {
class Graphics;
}

namespace tavik::wendle {

class Control;
class ScreenSystem;

// The size every screen lays itself out in (800 by 600 in the game).
void set_screen_dimensions(const math::Dimensions2<int>& dimensions);
const math::Dimensions2<int>& screen_dimensions();
// The application's display offset; (0, 0) without an application.
math::Vector2<int> display_offset();

class BasicScreen : public screens::Screen {
public:
    BasicScreen();
    explicit BasicScreen(const std::string& skin_path);
    // Takes the root control; a non-empty path loads its resources and lets
    // the control read its look from it.
    BasicScreen(const std::string& skin_path, Control* root_control);
    ~BasicScreen() override;

    virtual void before_widget_added();
    virtual void start_push_effect();
    virtual void after_widget_removed();
    // Places the root control: popups centred, full screens at the origin.
    virtual void center();
    virtual void activate_control();
    virtual std::shared_ptr<BasicScreen> create_loading_screen();
    virtual void add_resource_groups(std::set<std::string>& groups);
    virtual void on_reserved_hook();
    virtual void on_escape();
    virtual void on_enter();
    virtual void on_background_click();
    virtual void draw(Velk::Graphics& g);
    // Whether what draw and the screen's own updates show changes only
    // through calls that mark the screen's controls dirty; the base says no.
    virtual bool is_still();
    virtual void on_mouse_move(int x, int y);
    virtual ScreenEffect* get_push_effect();
    virtual void on_push_effect_finished();
    virtual ScreenEffect* get_pop_effect();
    virtual void on_pop_effect_finished();

    // Raises "There is no control installed." without a root control.
    Control* control() const;
    const std::string& path() const { return skin_path_; }
    math::Dimensions2<int> control_dimensions() const;
    // The layer screen system holding the screen, or null.
    ScreenSystem* screen_system() const;
    const std::string& resource_group() const { return resource_group_; }
    void set_resource_group(const std::string& name);
    void set_control_visible(bool visible);
    void hide_control() { set_control_visible(false); }
    void set_input_blocked(bool blocked);
    // Plays the pop effect; without one, closes at once when asked to.
    void start_pop_effect(bool close_without_effect);
    bool is_effect_control_shown() const;
    // Queues the pop of this screen.
    void close();

    // When the screen was put into the widget manager, in the screen
    // system's counts (see ScreenSystem::dispatch):
    // the calculate it happened in, the presses dispatched by then, and the
    // calculate of the last of those presses; and the same two moments on
    // the screen system's clock (the update steps' milliseconds summed).
    struct ShownMark {
        uint64_t calculation = 0;
        uint64_t presses = 0;
        uint64_t last_press_calculation = 0;
        uint64_t time_ms = 0;
        uint64_t last_press_ms = 0;
    };
    void mark_shown(const ShownMark& mark) { shown_mark_ = mark; }
    const ShownMark& shown_mark() const { return shown_mark_; }
    // Where a press the player cannot have aimed at this popup goes (one in
    // its first moments after it opened right behind a click): false stops
    // it at the screen's root, true passes it on to the screens below, as
    // if this screen were not there.
    virtual bool lets_unseen_presses_through() const { return false; }

protected:
    void on_open() override;
    void on_close() override;
    void on_push() override;
    void on_pop() override;
    void on_show() override;
    void on_hide() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_calculate() override;

private:
    void init(Control* given_root);
    void show_effect(ScreenEffect* effect);
    void hide_effect(ScreenEffect* effect);

    std::string skin_path_;
    std::string resource_group_;
    std::set<std::string> resource_groups_;
    std::unique_ptr<Control> root_control_;
    ScreenEffect* push_effect_ = nullptr;
    std::unique_ptr<ScreenEffectControl> effect_control_;
    ScreenEffect* pop_effect_ = nullptr;
    // A finished pop effect whose pop could not be queued for this screen
    // because another screen lay above it.
    bool pop_pending_ = false;
    ShownMark shown_mark_;
};

// The base of the push effects dialogs play: it does nothing and never runs,
// so a bare push effect ends at the first calculate after its start.
class PushScreenEffect : public ScreenEffect {
public:
    using ScreenEffect::ScreenEffect;
    void finish() override {}
    void start() override {}
    bool is_running() override { return false; }
    void update(float) override {}
    void draw(Velk::Graphics&) override {}
};

} // namespace tavik::wendle
