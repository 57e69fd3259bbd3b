// The SDL window behind a window handle. Until the application shell gives
// handles of its own windows, a handle is made from an SDL_Window* with
// `window_handle` and turned back with `sdl_window_of`.
#pragma once
#include "platform/types.h"

struct SDL_Window;

namespace platform {

// The SDL window of a handle; null for a null handle.
SDL_Window* sdl_window_of(HWND window);
// The handle of an SDL window; null for null.
HWND window_handle(SDL_Window* window);

} // namespace platform
