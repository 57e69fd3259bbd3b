/*
 * Switches between the game's image cursor and the system cursor. A control as large as the window
 * passes mouse positions to the cursor manager; it is removed and added again after each screen
 * switch or push. on_calculate() then decides whether the system cursor shows, from the enabled
 * setting, the mouse position and the edit mode.
 */
#include "game/FarmScreenSystem.h"

#include "game/CursorManager.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "velk/VelkAppBase.h"
#include "velk/WidgetManager.h"

namespace tavik::quorvanel {

CursorCtrl::CursorCtrl(CursorManager& cursors, FarmScreenSystem& owner)
    : cursors_(cursors), owner_(owner) {
    set_flags(flags() | kFlag);
}

bool CursorCtrl::accept_event(const wendle::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) != nullptr;
}

bool CursorCtrl::process_event(const wendle::Event& event) {
    if (const auto* position = dynamic_cast<const wendle::PositionEvent*>(&event))
        cursors_.set_position(position->x, position->y);
    return false;
}

FarmScreenSystem::FarmScreenSystem(Velk::VelkAppBase& app, CursorManager& cursors)
    : wendle::ScreenSystem(app.GetWidgetManager()), app_(app), cursors_(cursors),
      control_(cursors, *this) {}

FarmScreenSystem::~FarmScreenSystem() {
    // The widget is part of control_, which dies with this object, so the manager must let go of
    // it first.
    if (Velk::WidgetManager* wm = widget_manager(); wm && wm->HasWidget(&control_.widget()))
        wm->RemoveWidget(&control_.widget());
}

void FarmScreenSystem::on_screen_switched_to(screens::Screen* screen) {
    wendle::ScreenSystem::on_screen_switched_to(screen);
    raise_cursor_control();
}

void FarmScreenSystem::on_screen_pushed(screens::Screen* screen) {
    wendle::ScreenSystem::on_screen_pushed(screen);
    raise_cursor_control();
}

void FarmScreenSystem::on_calculate() {
    wendle::ScreenSystem::on_calculate();
    update_system_cursor();
}

bool FarmScreenSystem::raise_cursor_control() {
    control_.set_position(0, 0);
    control_.set_size(app_.GetWidth(), app_.GetHeight());
    Velk::WidgetManager* wm = widget_manager();
    if (!wm)
        return control_.attached = false;
    // Removing and adding again places the widget after those the new screen brought in; with
    // image cursors off it stays out.
    if (wm->HasWidget(&control_.widget()))
        wm->RemoveWidget(&control_.widget());
    control_.attached = false;
    if (cursors_.is_enabled()) {
        wm->AddWidget(&control_.widget());
        control_.attached = true;
    }
    return control_.attached;
}

// system_cursor_shown remembers the last ShowCursor call, so the calls, which Win32 counts, are
// made only on a change.
void FarmScreenSystem::update_system_cursor() {
    if (cursors_.is_enabled()) {
        POINT p{0, 0};
        RECT client{};
        // If the position cannot be found, the cursor stays as it was.
        if (!platform::GetCursorPos(&p) || !platform::ScreenToClient(app_.mMainWindow, &p))
            return;
        if (!platform::GetClientRect(app_.mMainWindow, &client))
            return;
        if (p.x >= client.left && p.x <= client.right && p.y >= client.top && p.y <= client.bottom) {
            const bool edit = wendle::visual_holders_edit_mode();
            if (control_.system_cursor_shown) {
                if (!edit) {
                    platform::ShowCursor(0);
                    control_.system_cursor_shown = false;
                    // Image cursors may have been turned on since the last screen change, when the
                    // control was left out.
                    if (!control_.attached)
                        raise_cursor_control();
                }
            } else if (edit) {
                platform::ShowCursor(1);
                control_.system_cursor_shown = true;
            }
            return;
        }
    }
    // Reached with image cursors off or the mouse outside the client area.
    if (!control_.system_cursor_shown) {
        platform::ShowCursor(1);
        control_.system_cursor_shown = true;
    }
}

} // namespace tavik::quorvanel
