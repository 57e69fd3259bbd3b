/*
 * Keeps two kinds of per-window state: a client size packed into one pointer stored on the SDL
 * window, and a process-wide list of end watches guarded by one mutex. The ending callbacks run
 * with that mutex held, so forget_window_end waits for a running one, and its data is no longer in
 * use by the list once it returns.
 */
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {
namespace {
constexpr const char* kClientSize = "qv.fullscreen_client_size";

struct EndWatch {
    SDL_Window* window;
    void (*ending)(void*);
    void* data;
};
std::mutex g_end_mutex;
std::vector<EndWatch> g_end_watches;
} // namespace

void watch_window_end(SDL_Window* window, void (*ending)(void*), void* data) {
    std::lock_guard lock(g_end_mutex);
    g_end_watches.push_back({window, ending, data});
}

void forget_window_end(SDL_Window* window, void* data) {
    std::lock_guard lock(g_end_mutex);
    std::erase_if(g_end_watches,
                  [&](const EndWatch& w) { return w.window == window && w.data == data; });
}

void window_ending(SDL_Window* window) {
    std::lock_guard lock(g_end_mutex);
    for (const EndWatch& w : g_end_watches)
        if (w.window == window)
            w.ending(w.data);
    std::erase_if(g_end_watches, [&](const EndWatch& w) { return w.window == window; });
}

void set_fullscreen_client_size(SDL_Window* window, int width, int height) {
    if (!window)
        return;
    // Width sits from bit 16 up and height in the low 16 bits, so 1024 by 768 becomes 0x04000300;
    // height must stay below 65536 or it would spill into width. Zero stands for no size.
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
