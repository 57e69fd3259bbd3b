// The base of every button: a control that turns cursor events into four
// states (normal, active while the cursor is over it, selected while a press
// that landed on it is held, disabled), plays a state sound on each change,
// and calls its click, double-click and activation handlers. It draws
// nothing: derived buttons change their face in the state operations and
// draw by `state`.
//
// A click is a select press and a select release both over the button with
// no control above it taking them; a release elsewhere only deselects. An
// optional input mask narrows the hit region to the mask's opaque pixels,
// anchored at the button's top-left corner.
//
// State sounds: the pattern (skin value path/sound/@path, with the data
// folder in front) has "%state%" replaced by "selected", "deselected",
// "activated" or "deactivated" and is played once through the sound service,
// creating a silent placeholder for a missing file. A sound player, when
// set, receives the path (or the bare word when there is no pattern)
// instead. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "wendle/gui/Control.h"

namespace tavik::wendle {

class BasicButton : public Control {
public:
    // By precedence: disabled over selected over active over normal.
    enum class State : int32_t { normal = 0, active = 1, selected = 2, disabled = 3 };

    // A button without parent or skin path; nothing is read from the skin.
    BasicButton();
    // Reads the input mask (resource image skin_path/input_mask) and the
    // sound pattern from the language skin.
    BasicButton(Control* parent, const std::string& skin_path,
                const std::string& property_manager_id = "lang_property_manager_id");
    // Restores the pointer cursor when the button shows its own hand.
    ~BasicButton() override;

    bool is_selected() const;
    bool is_active() const;
    // Set when the cursor enters or a press lands on the button; cleared when
    // it leaves, and by hiding or disabling the button while active.
    bool is_touched() const;
    void set_touched(bool touched);
    void clear_touched() { set_touched(false); }
    State state() const;

    // A change to true runs on_selected, then on_click; a change to false
    // runs on_deselected. The current value does nothing.
    void set_selected(bool selected);
    void deselect();

    void set_on_click(std::function<void()> handler);
    void set_on_double_click(std::function<void()> handler);
    void set_on_activation(std::function<void(bool)> handler);
    void set_sound_player(std::function<void(const std::string&)> player);
    void set_sound_pattern(const std::string& pattern);
    const std::string& sound_pattern() const;

    // The mask becomes the control's hit mask. A mask switches the widget's
    // hand cursor off for the button's own; null switches the widget's back
    // on.
    void set_input_mask(const std::shared_ptr<Velk::MemoryImage>& mask);
    // The button shows the hand itself, only over its hit region.
    void use_mask_hand_cursor();
    void use_widget_hand_cursor();

    // The control's tooltip while the cursor is over the button, else none.
    std::shared_ptr<Tooltip> tooltip() override;
    // Every cursor event.
    AcceptResult accept_event(const events::Event& event) override;
    ProcessResult process_event(const events::Event& event) override;
    // Hiding an active button clears its flags without sound or handler.
    void on_visibility_changed() override;
    // Disabling an active button deactivates it (sound and handler); the
    // selected flag stays.
    void on_enabled_changed() override;

protected:
    // Each plays its state sound; the activation pair then calls the
    // activation handler with true or false.
    virtual void on_selected();
    virtual void on_deselected();
    virtual void on_state_activated();
    virtual void on_state_deactivated();
    virtual void on_click();
    virtual void on_double_click();

private:
    void play_state_sound(const char* word);
    void show_pointer_cursor();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "normal", "active", "selected", "disabled"; empty for a value outside the
// four.
std::string state_name(BasicButton::State state);

} // namespace tavik::wendle
