// What the window services share among their own sources, not for callers.
#pragma once
#include "platform/types.h"

namespace platform {

// Turns SDL's pending events into queued messages (PeekMessageW's first step).
void pump_window_events();
// Whether the window waits for a WM_PAINT.
bool window_needs_paint(HWND window);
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
} // namespace detail

} // namespace platform
