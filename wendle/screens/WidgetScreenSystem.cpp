/*
 * Binds the screen stack to the widget manager, the pointer and the app's update clock. The stack
 * hooks add a screen's widget to the manager or remove it, stamp the moment it was shown, and let
 * a change effect hold back further commands until it has finished. dispatch gathers the controls
 * that want an event, topmost first, and compares its press counters with those stamps to keep
 * clicks meant for an earlier view away from a new screen. Tooltips go through the manager's popup
 * widget, with tooltip_ as a weak reference to the one on display.
 */
#include "wendle/screens/WidgetScreenSystem.h"

#include <algorithm>
#include <utility>

#include "platform/window/window.h"
#include "t/Log.h"
#include "velk/app/VelkAppBase.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/config/Settings.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/screens/ChangeScreenEffect.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/VelkInputProcessor.h"

namespace tavik::wendle {

namespace {

Logger layer_screens_log("ScreenSystem", kLogInfo, 0);

using Target = std::pair<VitalityWatcher, Control*>;

// Children (topmost first) before the control itself; a hidden or disabled
// control is skipped with its whole subtree.
void collect(Control* control, const events::Event& event, std::vector<Target>& targets) {
    if (!control->is_visible() || !control->is_enabled())
        return;
    const auto& children = control->widget()->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Control* child = Control::from_widget(*it))
            collect(child, event, targets);
    // The target list is complete before any handler runs, so a handler may destroy a control
    // still waiting in it; the watcher lets dispatch notice that before using the raw pointer.
    if (control->filter_event(event))
        targets.emplace_back(VitalityWatcher(*control), control);
}

// The control whose tooltip shows at a point: a visible, enabled control hit
// by the point asks its children topmost first, then itself.
std::shared_ptr<Tooltip> find_tooltip(Control* control, const math::Point2<int>& point) {
    // The hit test cuts off the whole subtree, so a child reaching outside its parent shows no
    // tooltip there.
    if (!control->is_visible() || !control->is_enabled() || !control->hit_test(point))
        return nullptr;
    const auto& children = control->widget()->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Control* child = Control::from_widget(*it))
            if (std::shared_ptr<Tooltip> found = find_tooltip(child, point))
                return found;
    return control->tooltip();
}

// The buttons of a control's visible subtree that the pointer lights.
void collect_lit_buttons(Control* control, std::vector<Target>& lit) {
    // Disabled controls are not skipped here, unlike in collect: visibility alone decides.
    if (!control->is_visible())
        return;
    for (Velk::Widget* child : control->widget()->GetChildren())
        if (Control* c = Control::from_widget(child))
            collect_lit_buttons(c, lit);
    if (auto* button = dynamic_cast<BasicButton*>(control); button && button->is_active())
        lit.emplace_back(VitalityWatcher(*control), control);
}

Velk::Widget* widget_of(Control* control) {
    return static_cast<Velk::Widget*>(control->widget());
}

} // namespace

ScreenSystem::ScreenSystem(Velk::WidgetManager* widget_manager, App* app)
    : widget_manager_(widget_manager), app_(app),
      processor_(std::make_shared<VelkInputProcessor>(this)) {
    if (widget_manager_)
        widget_manager_->SetInputProcessor(processor_);
}

ScreenSystem::~ScreenSystem() {
    log_text_entry(layer_screens_log, "wendle::~ScreenSystem_Impl_");
    change_effect_.reset();
    tooltip_.reset();
    // The manager may have been given another processor since; only this system's own is taken
    // out.
    if (widget_manager_ && widget_manager_->inputProcessor == processor_)
        widget_manager_->SetInputProcessor(nullptr);
    processor_.reset();
}

void ScreenSystem::dispatch(events::Event& event) {
    // While stack commands wait, the controls on display are about to change, so the event is
    // dropped and a press is not even counted.
    if (!commands_empty())
        return;
    // Counted before the staleness checks, which read these fields: a screen shown at press count
    // 5 sees its first own press as 6.
    if (dynamic_cast<const PressEvent*>(&event)) {
        ++presses_;
        press_calculation_ = calculations();
        press_ms_ = clock_ms_;
    }
    current_event_ = &event;
    event.set_handled(nullptr);
    std::vector<Target> targets;
    // A screen that the event began before takes it at its place in the
    // order, in place of its controls.
    std::vector<std::pair<size_t, Target>> stops;
    // Clears current_event_ however dispatch ends, an exception from a handler included.
    struct Reset {
        events::Event*& current;
        ~Reset() { current = nullptr; }
    } reset{current_event_};
    if (widget_manager_) {
        const auto& top_level = widget_manager_->GetChildren();
        for (auto it = top_level.rbegin(); it != top_level.rend(); ++it) {
            Control* control = Control::from_widget(*it);
            if (!control)
                continue;
            switch (is_stale_for(control, event)) {
            case Stale::stop:
                stops.emplace_back(targets.size(), Target(VitalityWatcher(*control), control));
                break;
            case Stale::pass:
                break;
            case Stale::no:
                collect(control, event, targets);
                break;
            }
        }
    }
    // A stop's index is the number of targets gathered above its screen. If the upper widgets gave
    // 3 targets, the stop has index 3 and acts after targets 0 to 2, and only if none of them took
    // the event. The loop goes one past the last target so that a stop at the very end is reached.
    auto stop = stops.begin();
    for (size_t i = 0; i <= targets.size(); ++i) {
        for (; stop != stops.end() && stop->first == i; ++stop)
            if (stop->second.first.alive() && !event.handled())
                event.set_handled(stop->second.second);
        if (i == targets.size())
            break;
        const Target& target = targets[i];
        if (!target.first.alive())
            continue;
        // A handled event still goes to the remaining targets, but a later one does not replace
        // the handler already recorded.
        if (target.second->handle_event(event) && !event.handled())
            event.set_handled(target.second);
    }
}

BasicScreen::ShownMark ScreenSystem::shown_mark_now() const {
    return {calculations(), presses_, press_calculation_, clock_ms_, press_ms_};
}

namespace {

// A press in the calculate that showed the screen, right behind a press of
// the calculate before (or of the same): queued before the player saw it.
bool is_queued_click(const BasicScreen::ShownMark& shown, uint64_t press_calculation) {
    // A screen shown in calculate 10 with its last press in 9 treats another press in 10 as
    // queued, since 9 + 1 >= 10; with the last press in 8 it does not. The presses test rules out
    // a screen shown before any press.
    return press_calculation == shown.calculation && shown.presses > 0 &&
           shown.last_press_calculation + 1 >= shown.calculation;
}

// A press on a popup that opened right behind a click, before the player
// can have seen it.
bool is_unseen_press(const BasicScreen& popup, uint64_t press_ms) {
    // Both spans must be short: from the last press to the showing, and from the showing to this
    // press. The times are unsigned, so press_ms must not lie before the showing; is_stale_for
    // makes sure of that by testing since first.
    const BasicScreen::ShownMark& shown = popup.shown_mark();
    return popup.is_popup() && shown.presses > 0 &&
           shown.time_ms - shown.last_press_ms <= ScreenSystem::kUnseenAfterPressMs &&
           press_ms - shown.time_ms < ScreenSystem::kUnseenMs;
}

} // namespace

bool ScreenSystem::is_unseen_now(const BasicScreen& popup) const {
    return is_unseen_press(popup, clock_ms_);
}

// Judges an event for one top-level widget: stop lets the screen swallow it, pass skips the screen
// so that those below may take it, and no gives it to the screen's controls as usual. Anything but
// a press or release is no.
ScreenSystem::Stale ScreenSystem::is_stale_for(const Control* top_level,
                                               const events::Event& event) const {
    const auto* root = dynamic_cast<const ScreenControl*>(top_level);
    const BasicScreen* screen = root ? root->screen() : nullptr;
    if (!screen || !screen->is_shown() || !root->is_visible() || !root->is_enabled())
        return Stale::no;
    const BasicScreen::ShownMark& shown = screen->shown_mark();
    const bool press = dynamic_cast<const PressEvent*>(&event) != nullptr;
    const bool release = dynamic_cast<const SelectReleaseEvent*>(&event) ||
                         dynamic_cast<const ContextReleaseEvent*>(&event) ||
                         dynamic_cast<const MiddleReleaseEvent*>(&event);
    if (!press && !release)
        return Stale::no;
    // The press, or the one this release ends, came after the screen showed.
    const bool since = presses_ > shown.presses;
    // press_calculation_ and press_ms_ keep the values of the last press, so the release that ends
    // a stopped press is judged the same way as the press.
    if (since && is_queued_click(shown, press_calculation_))
        return Stale::stop;
    // A popup opened by press 7 is stamped with 7; when that button is let go the count is still
    // 7, so the release is not the popup's.
    if (release && !since)
        return Stale::stop;
    if (since && is_unseen_press(*screen, press_ms_)) {
        if (press)
            log_text_entry(layer_screens_log, "a press in a box's first moments after a click: not the box's");
        return screen->lets_unseen_presses_through() ? Stale::pass : Stale::stop;
    }
    return Stale::no;
}

void ScreenSystem::relayout_screens() {
    for (const std::shared_ptr<screens::Screen>& s : screens())
        if (auto* basic = dynamic_cast<BasicScreen*>(s.get()))
            basic->center();
}

Input& ScreenSystem::input() {
    if (processor_)
        return processor_->input();
    static Input state;
    return state;
}

void ScreenSystem::on_window_message(uint32_t, uintptr_t, intptr_t) {}

void ScreenSystem::window_message(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    if (commands_empty() && msg == 160 && widget_manager_) {
        // The signed 16-bit casts keep coordinates left of or above the origin negative: a low
        // word of 65526 becomes -10.
        int x = int16_t(LOWORD(uintptr_t(lparam)));
        int y = int16_t(HIWORD(uintptr_t(lparam)));
        widget_manager_->MapMousePoint(x, y);
        leave_test(x, y);
    }
    on_window_message(msg, wparam, lparam);
}

void ScreenSystem::hide_tooltip() {
    const std::shared_ptr<Control> shown = tooltip_.lock();
    // Forgotten before on_hide runs, so a call back into this system finds no tooltip on display.
    tooltip_.reset();
    if (auto* t = dynamic_cast<Tooltip*>(shown.get()))
        t->on_hide();
    if (widget_manager_)
        widget_manager_->RemovePopupWidget();
}

void ScreenSystem::leave_test(int x, int y) {
    const std::shared_ptr<Control> shown = tooltip_.lock();
    if (shown && !shown->hit_test({x, y}))
        hide_tooltip();
}

void ScreenSystem::track_mouse_move(int x, int y) {
    leave_test(x, y);
    arm_hover_tracking();
}

// Windows ends hover tracking once it has posted the hover message, so each tracked move asks for
// it again. A negative setting selects the system's own hover time.
void ScreenSystem::arm_hover_tracking() {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_HOVER;
    track.hwndTrack = Velk::gVelkApp ? Velk::gVelkApp->mMainWindow : nullptr;
    const int32_t time = settings::mouse_hover_time().value();
    track.dwHoverTime = time < 0 ? HOVER_DEFAULT : DWORD(time);
    platform::TrackMouseEvent(&track);
}

void ScreenSystem::show_tooltip(const std::shared_ptr<Control>& tooltip) {
    tooltip_ = tooltip;
    if (!widget_manager_ || !tooltip)
        return;
    widget_manager_->RemovePopupWidget();
    widget_manager_->SetPopupWidget(widget_of(tooltip.get()));
}

void ScreenSystem::close_tooltip() {
    hide_tooltip();
}

void ScreenSystem::hover(int x, int y) {
    if (visual_holders_edit_mode() || !widget_manager_)
        return;
    // The popup widget was removed by other means, so the tooltip is no longer on display;
    // forgetting it lets the search below run.
    if (!tooltip_.expired() && !widget_manager_->popupWidget)
        tooltip_.reset();
    const math::Point2<int> point{x, y};
    if (const std::shared_ptr<Control> shown = tooltip_.lock(); shown && shown->hit_test(point))
        return;
    std::shared_ptr<Tooltip> found;
    const auto& top_level = widget_manager_->GetChildren();
    for (auto it = top_level.rbegin(); it != top_level.rend() && !found; ++it) {
        Control* control = Control::from_widget(*it);
        if (!control)
            continue;
        found = find_tooltip(control, point);
        // The search ends at the topmost screen even when it has no tooltip; only widgets above
        // that screen are asked as well.
        if (dynamic_cast<ScreenControl*>(control))
            break;
    }
    if (!found) {
        hide_tooltip();
        return;
    }
    show_tooltip(found);
    const math::Dimensions2<int> size = found->dimensions();
    const int screen_width = screen_size().width;
    // Centred on the pointer, then kept on the screen: x 100 with width 240 gives -20, so 0; x 750
    // with width 200 on a screen 800 wide gives 650, so 600.
    int left = x - size.width / 2;
    if (left < 0)
        left = 0;
    if (left + size.width > screen_width)
        left = screen_width - size.width;
    // The lower edge lies 2 below the pointer: y 50 with height 30 gives 22, while y 10 gives -18,
    // so 0.
    int top = y - size.height + 2;
    if (top < 0)
        top = 0;
    const math::Point2<int> anchor = found->anchor_offset();
    found->set_position({left - anchor.x, top - anchor.y});
}

void ScreenSystem::set_change_effect(std::shared_ptr<ChangeScreenEffect> effect) {
    change_effect_ = std::move(effect);
}

void ScreenSystem::on_commands_applied() {
    if (change_effect_)
        change_effect_->on_commands_applied();
}

// The clock also runs while the stack is suspended. A negative step counts as zero, because the
// unsigned spans in is_unseen_press need a clock that never goes back.
void ScreenSystem::on_calculation_started() {
    if (app_)
        clock_ms_ += uint64_t(std::max<int64_t>(app_->update_step(), 0));
}

void ScreenSystem::on_calculate() {
    if (change_effect_)
        change_effect_->update(step_seconds());
}

// A change effect plays on during suspension, though commands it held back still wait for resume.
void ScreenSystem::on_suspended_calculate() {
    if (change_effect_)
        change_effect_->update(step_seconds());
}

// An unfinished effect holds back stack commands, and with them input, since dispatch drops events
// while any command waits.
bool ScreenSystem::is_transition_finished() {
    return change_effect_ ? change_effect_->is_finished() : true;
}

void ScreenSystem::show_cursor(bool show) {
    if (show) {
        set_cursor(saved_cursor_);
        return;
    }
    // Hiding and showing must alternate: a second hide would save kind 11 itself as the cursor to
    // restore.
    saved_cursor_ = cursor();
    set_cursor(11);
}

bool ScreenSystem::is_windowed() const {
    return Velk::gVelkApp ? Velk::gVelkApp->mIsWindowed : true;
}

void ScreenSystem::enable_custom_cursors(bool on) {
    if (Velk::gVelkApp)
        Velk::gVelkApp->EnableCustomCursors(on);
}

bool ScreenSystem::custom_cursors_enabled() const {
    return Velk::gVelkApp && Velk::gVelkApp->mCustomCursors;
}

void ScreenSystem::set_screen_mode(bool windowed, bool accelerated) {
    if (Velk::gVelkApp && (is_windowed() != windowed || is_3d_accelerated() != accelerated))
        Velk::gVelkApp->SwitchScreenMode(windowed, accelerated, false);
}

float ScreenSystem::step_seconds() const {
    // The step is in milliseconds, so 16 gives 0.016; without an app, effects stand still.
    return app_ ? float(app_->update_step()) / 1000.0f : 0.0f;
}

int ScreenSystem::cursor() const {
    return Velk::gVelkApp ? Velk::gVelkApp->GetCursor() : 0;
}

void ScreenSystem::set_cursor(int kind) {
    if (Velk::gVelkApp && Velk::gVelkApp->GetCursor() != kind)
        Velk::gVelkApp->SetCursor(kind);
}

void ScreenSystem::add_screen_widget(const std::shared_ptr<screens::Screen>& screen) {
    auto* basic = dynamic_cast<BasicScreen*>(screen.get());
    if (!basic)
        return;
    basic->before_widget_added();
    // Stamped before the widget joins the manager, so the screen cannot be offered an event with
    // an old mark. The push effect starts last, when the root control is in place.
    basic->mark_shown(shown_mark_now());
    if (widget_manager_)
        widget_manager_->AddWidget(static_cast<Velk::Widget*>(basic->control()->widget()));
    basic->start_push_effect();
}

// Only the top screen shows tooltips: one shown for a control of the screen
// that now goes below (the town under its game menu) would stay drawn above
// the new screen until the pointer left it, so it is taken down first.
void ScreenSystem::on_screen_switched_to(const std::shared_ptr<screens::Screen>& screen) {
    if (!tooltip_.expired())
        close_tooltip();
    add_screen_widget(screen);
}

void ScreenSystem::on_screen_pushed(const std::shared_ptr<screens::Screen>& screen) {
    if (!tooltip_.expired())
        close_tooltip();
    add_screen_widget(screen);
    release_pointer_below(screen);
}

// A dialog opened by a click leaves the pointer where it was: without this,
// the button that opened it (the main menu's greeting) would stay lit under
// the dialog's veil until the pointer moved, though it takes nothing there.
// Only the lit buttons are told, as the next move would tell them.
void ScreenSystem::release_pointer_below(const std::shared_ptr<screens::Screen>& pushed) {
    auto* over = dynamic_cast<BasicScreen*>(pushed.get());
    if (!over)
        return;
    // Marked as handled by the new screen's control before any button gets it, so the buttons
    // below see a move that something above them has taken.
    PositionEvent still(&input(), {0, 0});
    still.set_handled(over->control());
    std::vector<Target> lit;
    for (const std::shared_ptr<screens::Screen>& s : screens())
        if (auto* below = dynamic_cast<BasicScreen*>(s.get()); below && below != over)
            collect_lit_buttons(below->control(), lit);
    // One button's handler may destroy another, so each is checked just before its turn.
    for (const Target& button : lit)
        if (button.first.alive())
            button.second->handle_event(still);
}

void ScreenSystem::on_screen_popped() {
    // The base class runs this hook before it drops the entry, so top() is still the leaving
    // screen, already deactivated and hidden. A change effect is told while the widget is still in
    // the manager.
    auto* basic = dynamic_cast<BasicScreen*>(top().get());
    if (change_effect_) {
        if (!basic)
            return;
        change_effect_->on_screen_popped(basic);
    }
    if (!basic)
        return;
    if (widget_manager_)
        widget_manager_->RemoveWidget(static_cast<Velk::Widget*>(basic->control()->widget()));
    basic->after_widget_removed();
}

} // namespace tavik::wendle
