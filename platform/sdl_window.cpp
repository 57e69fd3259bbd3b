#include "platform/sdl_window.h"

namespace platform {

SDL_Window* sdl_window_of(HWND window) {
    return reinterpret_cast<SDL_Window*>(window);
}

HWND window_handle(SDL_Window* window) {
    return reinterpret_cast<HWND>(window);
}

} // namespace platform
