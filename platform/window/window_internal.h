// What the window services share among their own sources, not for callers:
// the window record, the window list and the message queue, and the parts of
// the pump kept apart (window.cpp the windows, their messages and the pump;
// events.cpp the translation of SDL's events; drop.cpp dropped files).
#pragma once
#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/types.h"
#include "platform/window/window.h"

struct HWND__ {
    std::wstring class_name;
    UINT class_style = 0;
    WNDPROC procedure = nullptr;
    intptr_t user_data = 0;
    SDL_Window* sdl = nullptr;
    std::wstring title;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool minimized = false;
    bool needs_paint = false;
    bool disabled = false;
    // TrackMouseEvent.
    DWORD track = 0;
    uint32_t hover_ms = 400;
    POINT hover_origin{0, 0};
    uint32_t hover_since = 0;
    // Dropped files.
    bool accepts_files = false;
    IDropTarget* drop_target = nullptr;
};


namespace platform {

// Turns SDL's pending events into queued messages (PeekMessageW's first step).
void pump_window_events();
// The pointer position in screen coordinates, as the pump last saw it; tests
// set it without moving a real pointer.
void set_cursor_position(LONG x, LONG y);
// The screen point at which a drop arrives; null takes the pointer's.
void set_drop_point(const POINT* point);

namespace detail {
// Posts the message to every window of the process, and to no other.
void post_to_own_windows(UINT message, WPARAM w, LPARAM l);
// The single instance's notify socket: a refused process sends a registered
// broadcast there, and the holder's pump reads it.
void notify_earlier_instance(UINT message, WPARAM w, LPARAM l);
void poll_notifications();

// The focused window (main thread).
extern HWND g_focus;
// The window list is read by PostMessageW from any thread.
extern std::mutex g_list_mutex;
extern std::vector<HWND> g_windows;
// The pointer in screen coordinates, as the pump last saw it.
extern std::atomic<LONG> g_cursor_x, g_cursor_y;

// Moves the pointer as the pump sees it, waking the cursor's watchers.
void move_cursor(LONG x, LONG y);
// Whether w is a window of the list.
bool live(HWND w);
// Queues a message, at the back or (`front`) the front.
void enqueue(HWND w, UINT message, WPARAM wp, LPARAM lp, bool front = false);
HWND window_of_sdl(uint32_t id);
// The main window: the first window with a size.
HWND main_window();
// The client size, or the display mode's size of a full-screen device.
void client_size(HWND w, int* cw, int* ch);
// Reads the window's place from SDL.
void update_window_position(HWND w);

// Turns one SDL event into the messages it stands for (events.cpp).
void translate(const SDL_Event& e);
// The drop events of one drop (drop.cpp).
void translate_drop(const SDL_DropEvent& e);
// Turns SDL's drop events on while any window accepts files (drop.cpp).
void update_drop_events();
} // namespace detail

} // namespace platform
