// wendle::ScreenSystem, the screen stack (screens::ScreenSystem, beside it)
// bound to the framework's widgets and input: the root widget of each basic
// screen joins the widget manager when the screen goes on the stack and
// leaves it when the screen is popped, and every input event is dispatched
// to the controls of all screens in the manager, topmost first, children
// before their parent. Events that arrive while stack commands are queued
// are dropped. A screen takes no press that began before it was shown: the
// release of a press made before it, and a click queued behind the one that
// opened it (a press in the calculate that showed it, when the press before
// came at most one calculate earlier), stop at the screen's root control,
// handled and unseen by its controls and by the screens below. A popup (a
// box, a tip, a dialog) that opens within kUnseenAfterPressMs of a press
// takes no press in its first kUnseenMs either, nor that press's release:
// the player cannot have seen it yet, and the click was aimed at what stood
// there before. Such a press stops at the popup's root, or passes to the
// screens below where the popup lets it (lets_unseen_presses_through).
// Times are on the system's clock: the update steps' milliseconds summed,
// so a recorded session plays them back the same. Owns the input processor that feeds the dispatch, shows the
// tooltip of the control under a resting pointer, holds stack commands back
// while a screen-change effect runs, and offers screens the cursor, the
// screen mode and the input state. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "wendle/gui/BasicScreen.h"
#include "wendle/screens/ScreenSystem.h"

namespace Velk {
class WidgetManager;
}

namespace tavik::wendle {

class App;
class ChangeScreenEffect;
class Control;
class Input;
class Tooltip;
class VelkInputProcessor;
namespace events {
class Event;
}

class ScreenSystem : public screens::ScreenSystem {
public:
    // A popup shown this long after a press, or sooner, ...
    static constexpr uint64_t kUnseenAfterPressMs = 1000;
    // ... takes no press in its first this long.
    static constexpr uint64_t kUnseenMs = 500;

    ScreenSystem(Velk::WidgetManager* widget_manager, App* app);
    ~ScreenSystem() override;

    // Offers the event to every visible, enabled control that accepts it;
    // the first that reports handled is recorded in the event.
    void dispatch(events::Event& event);
    // Presses dispatched so far (select, context and middle).
    uint64_t presses() const { return presses_; }
    // The update steps' milliseconds summed over every calculate so far.
    uint64_t clock_ms() const { return clock_ms_; }
    // The mark of a screen shown now (BasicScreen::mark_shown).
    BasicScreen::ShownMark shown_mark_now() const;
    // Whether a press now would come in the popup's first moments after it
    // opened right behind a click, before the player can have seen it.
    bool is_unseen_now(const BasicScreen& popup) const;
    // Places every basic screen of the stack again, bottom first.
    virtual void relayout_screens();
    // Every window message, after the tooltip step of a non-client move.
    virtual void on_window_message(uint32_t msg, uintptr_t wparam, intptr_t lparam);

    // Tooltips: the pointer rests at a game point; the pointer moved; ask
    // the window for the next hover notice.
    void hover(int x, int y);
    void track_mouse_move(int x, int y);
    void arm_hover_tracking();
    // Called by the application's window procedure for every message.
    void window_message(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    void show_tooltip(const std::shared_ptr<Control>& tooltip);
    void close_tooltip();
    // The control whose tooltip is shown, or null.
    std::shared_ptr<Control> tooltip() const { return tooltip_.lock(); }
    void set_change_effect(std::shared_ptr<ChangeScreenEffect> effect);

    Velk::WidgetManager* widget_manager() const { return widget_manager_; }
    App* app() const { return app_; }
    const std::shared_ptr<VelkInputProcessor>& input_processor() const { return processor_; }
    // The input state (a process-wide one while there is no input processor).
    Input& input();
    // The application's cursor number; set only when it differs.
    int cursor() const;
    void set_cursor(int kind);
    // false remembers the cursor kind and hides it (kind 11); true sets the
    // remembered kind back.
    void show_cursor(bool show);
    bool is_windowed() const;
    void enable_custom_cursors(bool on);
    bool custom_cursors_enabled() const;
    bool is_3d_accelerated() const { return true; }
    void set_screen_mode(bool windowed, bool accelerated);
    // The application's last update step, in seconds.
    float step_seconds() const;
    // Bit 30 of a key message's lparam: the key was already down.
    static bool is_key_repeat(intptr_t lparam) { return (uint64_t(lparam) >> 30 & 1) != 0; }

protected:
    void on_commands_applied() override;
    // Advances the clock by the application's update step.
    void on_calculation_started() override;
    void on_calculate() override;
    // A change effect keeps the stack suspended while it covers and
    // uncovers: it advances all the same.
    void on_suspended_calculate() override;
    bool is_transition_finished() override;
    void on_screen_switched_to(const std::shared_ptr<screens::Screen>& screen) override;
    void on_screen_pushed(const std::shared_ptr<screens::Screen>& screen) override;
    void on_screen_popped() override;

private:
    void add_screen_widget(const std::shared_ptr<screens::Screen>& screen);
    // The controls of the screens below the pushed one see the pointer taken
    // where it stands, as its next move would show them.
    void release_pointer_below(const std::shared_ptr<screens::Screen>& pushed);
    // What a press or release that the screen of this top-level control
    // must not take does: nothing (the screen takes it as any event), stop
    // at the screen's root, or pass on to the screens below.
    enum class Stale { no, stop, pass };
    Stale is_stale_for(const Control* top_level, const events::Event& event) const;
    void leave_test(int x, int y);
    void hide_tooltip();

    Velk::WidgetManager* widget_manager_;
    App* app_;
    events::Event* current_event_ = nullptr;
    std::shared_ptr<VelkInputProcessor> processor_;
    std::weak_ptr<Control> tooltip_;
    std::shared_ptr<ChangeScreenEffect> change_effect_;
    int32_t saved_cursor_ = 0;
    uint64_t presses_ = 0;
    // The calculate count when the last press was dispatched.
    uint64_t press_calculation_ = 0;
    uint64_t clock_ms_ = 0;
    // The clock when the last press was dispatched.
    uint64_t press_ms_ = 0;
};

} // namespace tavik::wendle
