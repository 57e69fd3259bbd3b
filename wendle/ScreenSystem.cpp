/*
 * Delivers events to controls and adds or removes screen widgets as screens come and go. dispatch
 * first collects the interested controls and only then calls them, so a handler that changes the
 * widget tree cannot disturb the walk through it. Screens that are not a BasicScreen get no widget
 * and no layout here.
 */
#include "wendle/ScreenSystem.h"

#include <atomic>
#include <utility>

#include "t/Log.h"
#include "velk/VelkAppBase.h"
#include "velk/Widget.h"
#include "velk/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/Input.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/Control.h"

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
    // Reverse order visits the topmost child first. A window with children A and B, B on top,
    // yields B, A, window, if all accept the event.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Control* child = Control::from_widget(*it))
            collect(child, event, targets);
    // The watcher is stored beside the raw pointer so that dispatch can tell whether the control
    // still exists.
    if (control->filter_event(event))
        targets.emplace_back(VitalityWatcher(*control), control);
}

} // namespace

ScreenSystem::ScreenSystem(Velk::WidgetManager* widget_manager, App* app)
    : widget_manager_(widget_manager), app_(app) {}

ScreenSystem::~ScreenSystem() {
    log_text_entry(layer_screens_log, "wendle::~ScreenSystem_Impl_");
}

void ScreenSystem::dispatch(events::Event& event) {
    // While commands wait, the event is dropped, not queued.
    if (!commands_empty())
        return;
    current_event_ = &event;
    event.set_handled(nullptr);
    std::vector<Target> targets;
    // Clears current_event_ on every way out, also when a handler throws; otherwise it would point
    // to an event that may be gone.
    struct Reset {
        events::Event*& current;
        ~Reset() { current = nullptr; }
    } reset{current_event_};
    if (widget_manager_) {
        const auto& top_level = widget_manager_->GetChildren();
        for (auto it = top_level.rbegin(); it != top_level.rend(); ++it)
            if (Control* control = Control::from_widget(*it))
                collect(control, event, targets);
    }
    for (const Target& target : targets) {
        // An earlier handler may have destroyed this control, so its pointer is used only after
        // this test.
        if (!target.first.alive())
            continue;
        // Every living target receives the event, even after one has handled it; only the first to
        // answer true is recorded. handle_event must stay on the left, or later targets would be
        // skipped.
        if (target.second->handle_event(event) && !event.handled())
            event.set_handled(target.second);
    }
}

void ScreenSystem::relayout_screens() {
    for (const std::shared_ptr<screens::Screen>& s : screens())
        if (auto* basic = dynamic_cast<BasicScreen*>(s.get()))
            basic->center();
}

Input& ScreenSystem::input() {
    // One state serves the whole process, not one for each ScreenSystem.
    static Input state;
    return state;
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
    // The screen prepares before its widget is added, and the push effect starts afterwards.
    // Without a widget manager both calls still run.
    basic->before_widget_added();
    if (widget_manager_)
        widget_manager_->AddWidget(static_cast<Velk::Widget*>(basic->control()->widget()));
    basic->start_push_effect();
}

void ScreenSystem::on_screen_switched_to(const std::shared_ptr<screens::Screen>& screen) {
    add_screen_widget(screen);
}

void ScreenSystem::on_screen_pushed(const std::shared_ptr<screens::Screen>& screen) {
    add_screen_widget(screen);
}

void ScreenSystem::on_screen_popped() {
    // The screen to remove is taken from top(), so this must run while the leaving screen is still
    // on top.
    auto* basic = dynamic_cast<BasicScreen*>(top().get());
    if (!basic)
        return;
    if (widget_manager_)
        widget_manager_->RemoveWidget(static_cast<Velk::Widget*>(basic->control()->widget()));
    basic->after_widget_removed();
}

namespace {
std::atomic<bool> g_visual_holders_edit_mode{false};
}

bool visual_holders_edit_mode() { return g_visual_holders_edit_mode; }

void set_visual_holders_edit_mode(bool on) { g_visual_holders_edit_mode = on; }

} // namespace tavik::wendle
