/*
 * Places a picture on a full-screen window and maps pointer positions back into it. The recorded
 * client size is kept on the SDL window itself, and window_to_client combines it with picture_rect
 * to undo the scaling. Apart from that, a list under one mutex holds callbacks for windows about
 * to end: watch_window_end adds to it, and window_ending runs and drops a window's entries.
 */
#include "platform/window/sdl_window.h"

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

SDL_Rect picture_rect(int screen_w, int screen_h, int picture_w, int picture_h) {
    if (screen_w <= 0 || screen_h <= 0 || picture_w <= 0 || picture_h <= 0)
        return SDL_Rect{0, 0, 0, 0};
    // The tighter side sets the scale: 640x480 on 1920x1080 gives min(3, 2.25) = 2.25, so the
    // picture is 1440x1080 at (240, 0).
    const double scale = std::min(double(screen_w) / picture_w, double(screen_h) / picture_h);
    const int w = std::clamp(int(picture_w * scale + 0.5), 1, screen_w);
    const int h = std::clamp(int(picture_h * scale + 0.5), 1, screen_h);
    return SDL_Rect{(screen_w - w) / 2, (screen_h - h) / 2, w, h};
}

void window_to_client(SDL_Window* window, int* x, int* y) {
    int pw = 0, ph = 0, ww = 0, wh = 0;
    if (!fullscreen_client_size(window, &pw, &ph))
        return;
    SDL_GetWindowSize(window, &ww, &wh);
    const SDL_Rect r = picture_rect(ww, wh, pw, ph);
    if (r.w <= 0 || r.h <= 0)
        return;
    // The product is taken in 64 bits so it cannot overflow. With the picture above, x = 960 maps
    // to (960 - 240) * 640 / 1440 = 320, and x = 100, on the left bar, clamps to 0.
    auto map = [](int v, int origin, int shown, int size) {
        return int(std::clamp<int64_t>((int64_t(v) - origin) * size / shown, 0, size - 1));
    };
    *x = map(*x, r.x, r.w, pw);
    *y = map(*y, r.y, r.h, ph);
}

void set_fullscreen_client_size(SDL_Window* window, int width, int height) {
    if (!window)
        return;
    // Both sides share one pointer-sized word, 640x480 as 0x028001E0, so the height must stay
    // below 65536 to read back whole.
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
