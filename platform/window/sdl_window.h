// The bridge between window handles and SDL: the SDL window of a window made
// by CreateWindowExW, and the client size that a full-screen device records
// on its window. A full-screen device stands for a display mode of its own
// size: the window covers the desktop (SDL_WINDOW_FULLSCREEN_DESKTOP), the
// device shows its back buffer scaled into it with black bars, and the
// window's client size and every pointer position are the back buffer's,
// as after a mode switch on Windows.
#pragma once
#include <SDL_rect.h>

#include "platform/types.h"

struct SDL_Window;

namespace platform {

// The SDL window of a handle; null for null, for a window without a size and
// for a destroyed window.
SDL_Window* sdl_window_of(HWND window);

// Where a picture of (picture_w, picture_h) shows on a screen of (screen_w,
// screen_h) in full screen: the largest size of the picture's shape that
// fits (each side rounded to the nearest pixel), centred, with black bars
// beside or above and below it. Empty for an empty picture or screen.
SDL_Rect picture_rect(int screen_w, int screen_h, int picture_w, int picture_h);

// The client point under a point of the window, in place: in full screen the
// picture's pixel under it (clamped into the picture), else the point itself.
void window_to_client(SDL_Window* window, int* x, int* y);

// Records (width, height) as the window's client size while the device holds
// it in full screen; (0, 0) forgets it.
void set_fullscreen_client_size(SDL_Window* window, int width, int height);
// The recorded size; false when none is recorded.
bool fullscreen_client_size(SDL_Window* window, int* width, int* height);

// Calls `ending(data)` just before DestroyWindow ends the SDL window, on the
// thread that ends it and under a lock that watch_window_end and
// forget_window_end take too (so `ending` calls neither).
void watch_window_end(SDL_Window* window, void (*ending)(void*), void* data);
void forget_window_end(SDL_Window* window, void* data);
// Calls and forgets the watches of the window; DestroyWindow calls it.
void window_ending(SDL_Window* window);

} // namespace platform
