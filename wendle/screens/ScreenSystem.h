// The screen stack: shared screens, bottom first, and a queue of stack
// commands. Code never changes the stack directly: it queues switch_to, push
// and pop, and calculate (once per update step) applies the queue while the
// running transition says it has finished, keeps the shown and activated
// flags of the screens in step through their hooks, and calls on_calculate
// of every shown screen.
//
// The visible group is the top screen and the popups right below it down to
// the nearest full screen; only the top is active. Neither class knows
// widgets, drawing or input: the layer's screen system binds them through
// the system hooks. Main thread only; nothing here locks. Misuse (popping an
// empty stack, popping a screen that is not on top) changes nothing, and an
// exception thrown by a hook passes through calculate with the stack valid.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace tavik::screens {

class ScreenSystem;

class Screen {
public:
    Screen();
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The stack that holds the screen or is about to; null when not stacked.
    ScreenSystem* screen_system() const { return record_.system; }
    bool is_stacked() const { return record_.system != nullptr; }
    bool is_shown() const { return record_.shown; }
    bool is_activated() const { return record_.activated; }
    // Put on a stack by push once; never cleared.
    bool is_popup() const { return record_.popup; }
    bool is_top() const;

protected:
    // Hooks, all empty here; the stack says when each runs.
    virtual void on_open();       // first time the screen joins the visible group
    virtual void on_close();      // an opened screen hidden while close_on_hide is set
    virtual void on_push();       // just put on top by switch_to or push
    virtual void on_pop();        // being removed from the stack
    virtual void on_show();       // shown became true
    virtual void on_hide();       // shown became false
    virtual void on_activated();  // activated became true
    virtual void on_deactivated();// activated became false
    virtual void on_calculate();  // every calculate while shown
    virtual void on_reserved();   // never called

private:
    friend class ScreenSystem;

    struct Record {
        ScreenSystem* system = nullptr;
        bool shown = false;
        bool activated = false;
        bool popup = false;
        bool opened = false;
        bool close_on_hide = false;
    };

    void open();
    void show();
    void hide();
    void activate();
    void deactivate();

    Record record_;
};

class ScreenSystem {
public:
    // A queued stack command.
    struct Command {
        enum class Kind : int32_t { switch_to, push, pop };
        Kind kind = Kind::switch_to;
        Screen* key = nullptr;
        std::shared_ptr<Screen> screen;
    };

    ScreenSystem();
    virtual ~ScreenSystem();
    ScreenSystem(const ScreenSystem&) = delete;
    ScreenSystem& operator=(const ScreenSystem&) = delete;

    // Queue a full screen on top; the screen belongs to this stack at once.
    void switch_to(const std::shared_ptr<Screen>& screen);
    // Queue a popup on top; the screen belongs to this stack at once.
    void push(const std::shared_ptr<Screen>& screen);
    // Queue removing the top screen; with a screen, only when that screen is
    // the top when the command is applied.
    void pop(Screen* screen = nullptr);

    // Applies the queue, then calls on_calculate of every shown screen and of
    // the system, repeating while hooks queue more and the transition allows.
    void calculate();
    // Empties the queue and the stack; each stacked screen, the top first, is
    // deactivated, hidden and told on_pop as a pop does.
    void clear();

    // How many calculates have begun: the stack's frame number.
    uint64_t calculations() const { return calculations_; }

    std::shared_ptr<Screen> top() const;
    const std::vector<std::shared_ptr<Screen>>& screens() const { return stack_; }
    bool empty() const { return stack_.empty(); }
    bool commands_empty() const { return commands_.empty(); }
    void suspend();
    void resume();
    bool is_suspended() const { return suspended_; }
    // Whether applying the queue would replace the full screen.
    bool is_screen_change_pending() const;
    // The stack as it will be once the queue is applied.
    std::vector<std::shared_ptr<Screen>> pending_stack() const;

protected:
    virtual void on_switch_queued(const std::shared_ptr<Screen>& screen);
    virtual void on_push_queued(const std::shared_ptr<Screen>& screen);
    virtual void on_pop_queued();
    virtual void on_commands_applied();
    virtual void on_screen_switched_to(const std::shared_ptr<Screen>& screen);
    virtual void on_screen_pushed(const std::shared_ptr<Screen>& screen);
    // Runs while the popped screen is still the top entry.
    virtual void on_screen_popped();
    virtual void on_calculate();
    // First in each calculate, suspended or not: the update step has begun.
    virtual void on_calculation_started() {}
    // Each calculate while the stack is suspended (nothing else runs then).
    virtual void on_suspended_calculate() {}
    virtual void on_reserved();
    // While false, no command is applied.
    virtual bool is_transition_finished();
    virtual void on_cleared();

private:
    void apply_commands();
    void apply(const Command& command);
    void apply_switch(const std::shared_ptr<Screen>& screen);
    void apply_push(const std::shared_ptr<Screen>& screen);
    void apply_pop(Screen* key);
    void remove_entries(Screen* screen);
    void refresh_top_group();

    std::vector<std::shared_ptr<Screen>> stack_;
    std::vector<Command> commands_;
    bool suspended_ = false;
    uint64_t calculations_ = 0;
};

} // namespace tavik::screens
