/*
 * Turns cursor events into the button's states, callbacks, sounds and mouse cursor. A position
 * event switches the active flag as the pointer enters or leaves, a press toggles the selected
 * flag, and a release over the button clicks and then deselects. These steps go through the on_
 * methods, which play a sound or run the stored handler. Handlers may destroy the button, so
 * process_event watches its own lifetime and stops touching members once it is gone.
 */
#include "wendle/gui/buttons/BasicButton.h"

#include "t/TextParameters.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/sound/SoundService.h"

namespace tavik::wendle {

namespace {

constexpr int kPointerCursor = 0;
constexpr int kHandCursor = 1;

// Does nothing while there is no application object.
void set_app_cursor(int number) {
    if (Velk::gVelkApp)
        Velk::gVelkApp->SetCursor(number);
}

} // namespace

std::string state_name(BasicButton::State state) {
    switch (state) {
    case BasicButton::State::normal:
        return "normal";
    case BasicButton::State::active:
        return "active";
    case BasicButton::State::selected:
        return "selected";
    case BasicButton::State::disabled:
        return "disabled";
    default:
        return {};
    }
}

struct BasicButton::Impl {
    std::function<void()> click_handler;
    std::function<void()> double_click_handler;
    std::function<void(bool)> activation_handler;
    bool selected = false;
    bool active = false;
    std::string sound_pattern;
    std::function<void(const std::string&)> sound_player;
    // When set, process_event switches the cursor from its own hit test, in place of the control's
    // hand cursor.
    bool own_hand_cursor = false;
    // Records that this button put the hand up, so that it takes down only its own.
    bool hand_shown = false;
    // Set when the pointer enters or presses, cleared when it leaves; set_touched can override it
    // from outside.
    bool touched = false;
};

BasicButton::BasicButton() : impl_(std::make_unique<Impl>()) {
    set_hand_cursor(true);
}

BasicButton::BasicButton(Control* parent, const std::string& skin_path,
                         const std::string& property_manager_id)
    : Control(parent, skin_path, property_manager_id), impl_(std::make_unique<Impl>()) {
    // Without a skin the button has neither mask nor sound pattern, and still works.
    if (Skin* s = skin()) {
        if (std::shared_ptr<Velk::Image> mask = s->resource_image(skin_path + "/input_mask"))
            set_hit_mask(mask.get());
        const std::string sound = skin_path + "/sound";
        if (s->value_exist(sound, "path"))
            impl_->sound_pattern = s->path_value(sound);
    }
    set_hand_cursor(true);
}

// A button destroyed under the pointer gets no further position event, so the hand it put up has
// to come down here.
BasicButton::~BasicButton() {
    if (impl_->own_hand_cursor && impl_->hand_shown)
        set_app_cursor(kPointerCursor);
}

bool BasicButton::is_selected() const {
    return impl_->selected;
}
bool BasicButton::is_active() const {
    return impl_->active;
}
bool BasicButton::is_touched() const {
    return impl_->touched;
}
void BasicButton::set_touched(bool touched) {
    impl_->touched = touched;
}

// The order of the tests is the precedence: a disabled button reports disabled even if selected,
// and a selected one reports selected even with the pointer over it.
BasicButton::State BasicButton::state() const {
    if (!is_enabled())
        return State::disabled;
    if (impl_->selected)
        return State::selected;
    return impl_->active ? State::active : State::normal;
}

void BasicButton::set_selected(bool selected) {
    if (selected == impl_->selected)
        return;
    // The flag changes before the hooks run, so a handler that calls set_selected with the same
    // value returns at once instead of recursing.
    impl_->selected = selected;
    if (selected) {
        on_selected();
        // Selecting from code counts as a click too. It comes last, so nothing of the button is
        // used after the click handler.
        on_click();
    } else {
        on_deselected();
    }
}

void BasicButton::deselect() {
    if (!impl_->selected)
        return;
    impl_->selected = false;
    on_deselected();
}

void BasicButton::set_on_click(std::function<void()> handler) {
    impl_->click_handler = std::move(handler);
}
void BasicButton::set_on_double_click(std::function<void()> handler) {
    impl_->double_click_handler = std::move(handler);
}
void BasicButton::set_on_activation(std::function<void(bool)> handler) {
    impl_->activation_handler = std::move(handler);
}
void BasicButton::set_sound_player(std::function<void(const std::string&)> player) {
    impl_->sound_player = std::move(player);
}
void BasicButton::set_sound_pattern(const std::string& pattern) {
    impl_->sound_pattern = pattern;
}
const std::string& BasicButton::sound_pattern() const {
    return impl_->sound_pattern;
}

void BasicButton::set_input_mask(const std::shared_ptr<Velk::MemoryImage>& mask) {
    if (mask) {
        // The control's own hand cursor is switched off so that the two do not both drive the
        // cursor.
        set_hand_cursor(false);
        impl_->own_hand_cursor = true;
    } else {
        set_hand_cursor(true);
    }
    set_hit_mask(mask);
}

// Gives the button charge of the cursor without changing the hit mask, for instance one the
// constructor took from the skin.
void BasicButton::use_mask_hand_cursor() {
    set_hand_cursor(false);
    impl_->own_hand_cursor = true;
}

void BasicButton::use_widget_hand_cursor() {
    set_hand_cursor(true);
    impl_->own_hand_cursor = false;
}

// No tooltip is offered unless the pointer has made the button active.
std::shared_ptr<Tooltip> BasicButton::tooltip() {
    return impl_->active ? Control::tooltip() : nullptr;
}

AcceptResult BasicButton::accept_event(const events::Event& event) {
    return dynamic_cast<const events::CursorEvent*>(&event) != nullptr;
}

ProcessResult BasicButton::process_event(const events::Event& event) {
    const auto* cursor = dynamic_cast<const CursorEvent*>(&event);
    if (!cursor)
        return false;
    Impl& m = *impl_;
    // An event another control has already handled counts as being off the button: it ends the
    // active state and cannot press or click.
    const bool taken = event.handled() != nullptr;
    // A handler may destroy the button (a close button takes its dialog
    // down); nothing of it is touched afterwards.
    const VitalityWatcher alive(*this);

    if (dynamic_cast<const PositionEvent*>(&event)) {
        const bool over = hit_test(cursor->position());
        ProcessResult result;
        if (over && !taken) {
            // Entering is reported once: further moves over an active button still give true but
            // run no hook.
            if (!m.active) {
                m.touched = true;
                m.active = true;
                on_state_activated();
            }
            result = true;
        } else if (m.active) {
            m.touched = false;
            m.active = false;
            on_state_deactivated();
        }
        // The hook above may have run an activation handler that destroyed the button, and m
        // refers into it.
        if (!alive.alive())
            return result;
        if (m.own_hand_cursor) {
            if (over && !taken) {
                // The application's cursor is asked as well as the flag, because other code may
                // have changed it since; the hand is then set again.
                const bool showing = m.hand_shown && Velk::gVelkApp &&
                                     Velk::gVelkApp->GetCursor() == kHandCursor;
                if (!showing) {
                    set_app_cursor(kHandCursor);
                    m.hand_shown = true;
                }
            } else if (m.hand_shown) {
                show_pointer_cursor();
            }
        }
        return result;
    }

    if (const auto* press = dynamic_cast<const SelectPressEvent*>(&event)) {
        if (taken || !hit_test(cursor->position()))
            return false;
        // With a double-click handler the second press leaves the selected flag alone; without one
        // it is treated as an ordinary press.
        if (press->is_double() && m.double_click_handler) {
            on_double_click();
            return true;
        }
        m.touched = true;
        // A press on a button that is already selected, for example by set_selected(true),
        // deselects it.
        m.selected = !m.selected;
        if (m.selected)
            on_selected();
        else
            on_deselected();
        return true;
    }

    if (dynamic_cast<const SelectReleaseEvent*>(&event)) {
        // A release matters only after a press or set_selected has selected the button, so
        // dragging onto it and letting go does not click.
        if (!m.selected)
            return false;
        ProcessResult result;
        // Letting go elsewhere skips the click but still deselects below, which lets the user back
        // out of a press.
        if (!taken && hit_test(cursor->position())) {
            on_click();
            result = true;
            // The click handler may have destroyed the button, so on_deselected must not run on
            // it.
            if (!alive.alive())
                return result;
        }
        // on_deselected still sees the button selected.
        on_deselected();
        if (alive.alive())
            m.selected = false;
        return result;
    }
    return false;
}

void BasicButton::on_visibility_changed() {
    Control::on_visibility_changed();
    if (is_visible())
        return;
    Impl& m = *impl_;
    if (m.own_hand_cursor && m.hand_shown)
        show_pointer_cursor();
    // Hiding drops the flags silently; disabling, by contrast, runs the deactivation hook with its
    // sound and handler.
    if (m.active)
        m.active = m.selected = m.hand_shown = m.touched = false;
}

void BasicButton::on_enabled_changed() {
    Control::on_enabled_changed();
    if (is_enabled())
        return;
    Impl& m = *impl_;
    if (m.active) {
        // Both flags are cleared before the hook, so the handler already finds is_active() false.
        m.touched = false;
        m.active = false;
        on_state_deactivated();
    }
    if (m.own_hand_cursor && m.hand_shown)
        show_pointer_cursor();
}

void BasicButton::on_selected() {
    play_state_sound("selected");
}

void BasicButton::on_deselected() {
    play_state_sound("deselected");
}

void BasicButton::on_state_activated() {
    play_state_sound("activated");
    if (impl_->activation_handler)
        impl_->activation_handler(true);
}

void BasicButton::on_state_deactivated() {
    play_state_sound("deactivated");
    if (impl_->activation_handler)
        impl_->activation_handler(false);
}

void BasicButton::on_click() {
    if (impl_->click_handler)
        impl_->click_handler();
}

void BasicButton::on_double_click() {
    if (impl_->double_click_handler)
        impl_->double_click_handler();
}

void BasicButton::play_state_sound(const char* word) {
    const Impl& m = *impl_;
    // Without a pattern the player gets the bare word, such as "activated"; with neither pattern
    // nor player the button is silent.
    if (m.sound_pattern.empty()) {
        if (m.sound_player)
            m.sound_player(word);
        return;
    }
    std::string path = m.sound_pattern;
    // A pattern "button_%state%" with the word "selected" becomes "button_selected". The copy
    // keeps the stored pattern usable for the next state.
    apply_string_parameters({{"%state%", word}}, path);
    if (m.sound_player)
        m.sound_player(path);
    else
        play_sound(path, false, true);
}

// Clearing the flag along with the cursor keeps later calls from resetting a cursor that another
// control has set meanwhile.
void BasicButton::show_pointer_cursor() {
    set_app_cursor(kPointerCursor);
    impl_->hand_shown = false;
}

} // namespace tavik::wendle
