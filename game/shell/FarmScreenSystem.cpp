/*
 * Feeds the pointer's position to the cursor manager through a widget laid over the whole game,
 * and swaps the system pointer for the game's picture. A position event reaches the control, which
 * stores the point in the manager; the next frame update sees that a position exists and hides the
 * system pointer. The control is put back on top after a screen is switched or pushed.
 */
#include "game/shell/FarmScreenSystem.h"

#include "game/shell/CursorManager.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"

namespace tavik::quorvanel {

CursorCtrl::CursorCtrl(CursorManager& cursors, FarmScreenSystem& owner)
    : cursors_(cursors), owner_(owner) {
    widget()->flagsMod.add |= int32_t(kFlag);
    // It lies over the whole game to hear where the pointer is, never to take
    // a press: a slider or any other widget below still gets its clicks and
    // drags.
    cursor_widget()->mouseVisible = false;
}

wendle::AcceptResult CursorCtrl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) != nullptr;
}

wendle::ProcessResult CursorCtrl::process_event(const wendle::events::Event& event) {
    if (const auto* moved = dynamic_cast<const wendle::PositionEvent*>(&event)) {
        const math::Point2<int> p = moved->position();
        cursors_.set_position(p.x, p.y);
    }
    return false;
}

Velk::Widget* CursorCtrl::cursor_widget() const {
    return static_cast<Velk::Widget*>(widget());
}

FarmScreenSystem::FarmScreenSystem(Velk::VelkAppBase& app, CursorManager& cursors)
    : wendle::ScreenSystem(app.GetWidgetManager(), dynamic_cast<wendle::App*>(&app)), app_(app), cursors_(cursors),
      control_(cursors, *this) {}

FarmScreenSystem::~FarmScreenSystem() {
    // The control is a member and is destroyed after this body, so its widget leaves the manager's
    // list first; otherwise the list would keep a pointer to a dead widget.
    if (Velk::WidgetManager* wm = widget_manager(); wm && wm->HasWidget(control_.cursor_widget()))
        wm->RemoveWidget(control_.cursor_widget());
}

void FarmScreenSystem::on_screen_switched_to(const std::shared_ptr<screens::Screen>& screen) {
    // The base handles the new screen first; raising the control before that could leave it under
    // the screen's widgets.
    wendle::ScreenSystem::on_screen_switched_to(screen);
    raise_cursor_control();
}

void FarmScreenSystem::on_screen_pushed(const std::shared_ptr<screens::Screen>& screen) {
    wendle::ScreenSystem::on_screen_pushed(screen);
    raise_cursor_control();
}

void FarmScreenSystem::on_calculate() {
    wendle::ScreenSystem::on_calculate();
    update_system_cursor();
}

bool FarmScreenSystem::raise_cursor_control() {
    control_.set_position({0, 0});
    control_.set_dimensions({app_.GetWidth(), app_.GetHeight()});
    Velk::WidgetManager* wm = widget_manager();
    if (!wm)
        return control_.attached = false;
    // Taking the widget out and adding it again is what moves it above the others. With image
    // cursors off it stays out, so attached ends false.
    if (wm->HasWidget(control_.cursor_widget()))
        wm->RemoveWidget(control_.cursor_widget());
    control_.attached = false;
    if (cursors_.is_enabled()) {
        wm->AddWidget(control_.cursor_widget());
        control_.attached = true;
    }
    return control_.attached;
}

void FarmScreenSystem::update_system_cursor() {
    if (cursors_.is_enabled()) {
        POINT p{0, 0};
        RECT client{};
        // A failed query leaves the pointer as it was.
        if (!platform::GetCursorPos(&p) || !platform::ScreenToClient(app_.mMainWindow, &p))
            return;
        if (!platform::GetClientRect(app_.mMainWindow, &client))
            return;
        if (p.x >= client.left && p.x <= client.right && p.y >= client.top && p.y <= client.bottom) {
            // The system pointer goes only once the game's own picture has a
            // place to be drawn: until the pointer has moved over the game,
            // the control listens for it and the system's pointer stays.
            if (!cursors_.placed()) {
                if (!control_.attached)
                    raise_cursor_control();
            } else {
                const bool edit = wendle::visual_holders_edit_mode();
                // The flag lets ShowCursor run once per change and not each frame, which keeps
                // hides and shows paired: the Windows function of that name counts its calls.
                if (control_.system_cursor_shown) {
                    if (!edit) {
                        platform::ShowCursor(0);
                        control_.system_cursor_shown = false;
                        if (!control_.attached)
                            raise_cursor_control();
                    }
                } else if (edit) {
                    platform::ShowCursor(1);
                    control_.system_cursor_shown = true;
                }
                // Leaving here skips the fallback below, which shows the pointer again when image
                // cursors are off, the pointer is outside the game or no position has come yet.
                return;
            }
        }
    }
    if (!control_.system_cursor_shown) {
        platform::ShowCursor(1);
        control_.system_cursor_shown = true;
    }
}

} // namespace tavik::quorvanel
