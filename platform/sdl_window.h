// The bridge between window handles and SDL: the SDL window of a window made
// by CreateWindowExW, and the client size that a full-screen device records
// on its window (the device switches with SDL_WINDOW_FULLSCREEN_DESKTOP, so
// SDL's own window size is the desktop's; GetClientRect answers the device's
// back-buffer size instead, as after a mode switch on Windows).
#pragma once
#include "platform/types.h"

struct SDL_Window;

namespace platform {

// The SDL window of a handle; null for null, for a window without a size and
// for a destroyed window.
SDL_Window* sdl_window_of(HWND window);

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
