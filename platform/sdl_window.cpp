#include "platform/sdl_window.h"

#include <SDL.h>

#include <cstdint>

namespace platform {
namespace {
constexpr const char* kClientSize = "qv.fullscreen_client_size";
}

void set_fullscreen_client_size(SDL_Window* window, int width, int height) {
    if (!window)
        return;
    uintptr_t v = width > 0 && height > 0 ? uintptr_t(uint32_t(width)) << 16 | uint32_t(height) : 0;
    SDL_SetWindowData(window, kClientSize, reinterpret_cast<void*>(v));
}

bool fullscreen_client_size(SDL_Window* window, int* width, int* height) {
    if (!window)
        return false;
    auto v = reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, kClientSize));
    if (v == 0)
        return false;
    *width = int(v >> 16);
    *height = int(v & 0xFFFF);
    return true;
}

} // namespace platform
