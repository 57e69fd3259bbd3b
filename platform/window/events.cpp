// The translation of SDL's events into window messages: keys and characters,
// the pointer's moves, buttons and wheel, and the window's own events
// (close, focus, size, place, paint, the pointer leaving).
#include <SDL.h>

#include <cstdlib>

#include "platform/system/clock.h"
#include "platform/text/text.h"
#include "platform/window/keys.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window_internal.h"

namespace platform::detail {
namespace {

// The buttons come from the caller, but Shift and Ctrl are read from SDL's modifier state at the
// time of translation.
WPARAM mouse_keys(uint32_t buttons) {
    WPARAM k = 0;
    if (buttons & SDL_BUTTON_LMASK)
        k |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        k |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        k |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        k |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        k |= MK_CONTROL;
    return k;
}

void translate_key(const SDL_KeyboardEvent& e) {
    HWND w = window_of_sdl(e.windowID);
    if (!w)
        w = g_focus;
    if (!w)
        return;
    // A key without a code is dropped before the key table is touched, so it leaves neither a
    // message nor a state.
    int vk = virtual_key(int(e.keysym.scancode), e.keysym.sym);
    if (vk == 0)
        return;
    bool down = e.type == SDL_KEYDOWN;
    set_key_down(vk, down);
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    // Alt and F10 count as system keys by themselves, so they are recognised even when the event's
    // modifiers do not show Alt as held.
    bool sys = alt || vk == VK_MENU || vk == VK_F10;
    // The low word is a repeat count of 1 and bits 16 to 23 hold SDL's scancode. Bit 29 marks Alt,
    // bit 30 a repeat and bit 31 a release. Pressing the A key (SDL scancode 4) with Alt held
    // gives 0x20040001.
    LPARAM lp = 1 | LPARAM(e.keysym.scancode & 0xFF) << 16;
    if (alt)
        lp |= LPARAM(1) << 29;
    if (e.repeat)
        lp |= LPARAM(1) << 30;
    if (!down)
        lp |= LPARAM(1u) << 31;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    enqueue(w, msg, WPARAM(vk), lp);
}

void translate_text(const SDL_TextInputEvent& e) {
    HWND w = window_of_sdl(e.windowID);
    if (!w)
        w = g_focus;
    if (!w)
        return;
    // Only the left Alt makes system characters; the right one is AltGr on many layouts and has to
    // go on typing plain text.
    bool left_alt = (SDL_GetModState() & KMOD_LALT) != 0;
    std::u16string units = wide_to_utf16(utf8_to_wide(e.text));
    // One message goes out per UTF-16 unit, so a character outside the basic plane arrives as two
    // WM_CHAR messages, high surrogate first.
    for (char16_t u : units)
        enqueue(w, left_alt ? WM_SYSCHAR : WM_CHAR, WPARAM(u), 1);
}

void translate_mouse_motion(const SDL_MouseMotionEvent& e) {
    HWND w = window_of_sdl(e.windowID);
    if (!w)
        return;
    // The window's place is refreshed first because the cursor's screen position is computed from
    // it below.
    update_window_position(w);
    int x = e.x, y = e.y;
    window_to_client(w->sdl, &x, &y);
    move_cursor(w->x + x, w->y + y);
    // WM_SETCURSOR is a direct call, not a queued message, so the cursor can change before the
    // move is handled. The procedure may destroy the window, hence the live check after it.
    if (w->procedure)
        w->procedure(w, WM_SETCURSOR, WPARAM(reinterpret_cast<uintptr_t>(w)),
                     MAKELPARAM(1, int(WM_MOUSEMOVE)));
    if (!live(w))
        return;
    if (w->track & TME_HOVER) {
        // Small jitter does not restart the hover time: from an origin at x 100, moving to 102
        // keeps it, while 103 sets a new origin and start time.
        if (std::abs(x - w->hover_origin.x) > 2 || std::abs(y - w->hover_origin.y) > 2) {
            w->hover_origin = {x, y};
            w->hover_since = tick_count();
        }
    }
    enqueue(w, WM_MOUSEMOVE, mouse_keys(e.state), MAKELPARAM(x, y));
}

void translate_button(const SDL_MouseButtonEvent& e) {
    HWND w = window_of_sdl(e.windowID);
    if (!w)
        return;
    int index = e.button == SDL_BUTTON_LEFT ? 0 : e.button == SDL_BUTTON_RIGHT ? 1
                : e.button == SDL_BUTTON_MIDDLE ? 2 : -1;
    if (index < 0)
        return;
    static constexpr UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT dbls[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    static constexpr UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    UINT msg;
    // SDL counts clicks in a row, so every even press is a double click: four quick presses give
    // down, double, down, double. A class without CS_DBLCLKS gets plain downs.
    if (e.type == SDL_MOUSEBUTTONDOWN)
        msg = (e.clicks % 2 == 0 && (w->class_style & CS_DBLCLKS)) ? dbls[index] : downs[index];
    else
        msg = ups[index];
    int x = e.x, y = e.y;
    window_to_client(w->sdl, &x, &y);
    enqueue(w, msg, mouse_keys(SDL_GetMouseState(nullptr, nullptr)), MAKELPARAM(x, y));
}

void translate_wheel(const SDL_MouseWheelEvent& e) {
    HWND w = window_of_sdl(e.windowID);
    if (!w)
        return;
    // A flipped wheel reports its sign reversed, so it is turned back here.
    int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    // The distance is cut to 16 bits before the shift so that its sign stays within the high word:
    // one notch down is -120, stored as 0xFF88.
    WPARAM wp = mouse_keys(SDL_GetMouseState(nullptr, nullptr)) |
                WPARAM(WORD(short(notches * WHEEL_DELTA))) << 16;
    // Unlike the button and move messages, which carry client coordinates, this one carries the
    // cursor's screen position.
    enqueue(w, WM_MOUSEWHEEL, wp, MAKELPARAM(g_cursor_x.load(), g_cursor_y.load()));
}

void translate_window_event(const SDL_WindowEvent& e) {
    HWND w = window_of_sdl(e.windowID);
    if (!w)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        enqueue(w, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        g_focus = w;
        enqueue(w, WM_ACTIVATEAPP, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The focus is cleared only if this window still has it, so a loss arriving after another
        // window's gain does not undo that gain.
        if (g_focus == w)
            g_focus = nullptr;
        clear_key_states();
        enqueue(w, WM_ACTIVATEAPP, 0, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = true;
        enqueue(w, WM_SIZE, SIZE_MINIMIZED, 0);
        enqueue(w, WM_MOVE, 0, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // A restore and a size change share this path: both end the minimized state and report the
        // current client size and position.
        w->minimized = false;
        int cw, ch;
        client_size(w, &cw, &ch);
        update_window_position(w);
        enqueue(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
        enqueue(w, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
        break;
    }
    case SDL_WINDOWEVENT_MOVED:
        update_window_position(w);
        enqueue(w, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        // No message is queued here; the flag only records that the window has to be painted.
        w->needs_paint = true;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (w->track & TME_LEAVE) {
            // A leave request is used up by one WM_MOUSELEAVE. Clearing the whole field ends hover
            // tracking as well, so a window that wants either must ask again.
            w->track = 0;
            enqueue(w, WM_MOUSELEAVE, 0, 0);
        }
        break;
    default:
        break;
    }
}
} // namespace

void translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // A quit request becomes a close of the main window, which leaves the decision to its
        // procedure; without a main window it is dropped.
        if (HWND w = main_window())
            enqueue(w, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        translate_window_event(e.window);
        break;
    case SDL_DISPLAYEVENT:
        for (HWND w : g_windows)
            enqueue(w, WM_DISPLAYCHANGE, 32, 0);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(e.key);
        break;
    case SDL_TEXTINPUT:
        translate_text(e.text);
        break;
    case SDL_MOUSEMOTION:
        translate_mouse_motion(e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate_button(e.button);
        break;
    case SDL_MOUSEWHEEL:
        translate_wheel(e.wheel);
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        translate_drop(e.drop);
        break;
    default:
        break;
    }
}

} // namespace platform::detail
