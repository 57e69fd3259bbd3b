// The software device's presentation: the frame into its window (unscaled in
// a window, through the picture scaler in full screen, only the dirty parts
// where it can), full screen entered and left, and the window's surface
// lent to the back buffer while the frame can be drawn straight into it.
#include <algorithm>

#include "platform/d3d9/device_internal.h"
#include "platform/window/sdl_window.h"

namespace platform::d3d9 {
namespace detail {
namespace {

// Whether Present keeps a copy of each frame (testing::keep_presented_frames).
std::atomic<bool> g_keep_frames{false};

} // namespace

// The windowed place and size are read first, since the calls below overwrite them and
// leave_full_screen has no other record. A negative display index, SDL's failure value, becomes
// display 0. If the bounds can't be read, the window keeps its size and only the full-screen
// request is made.
void Device::enter_full_screen() {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0) {
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Full screen ends before the size and place are set, so that they apply to an ordinary window. A
// zero saved size means nothing was stored, and the window is left as SDL restores it.
void Device::leave_full_screen() {
    SDL_SetWindowFullscreen(window_, 0);
    if (windowed_.w > 0 && windowed_.h > 0) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND override, const void* dirty) {
    Guard lock(shared_->mutex);
    if (source || dest)
        return D3DERR_INVALIDCALL;
    std::vector<SDL_Rect> parts;
    if (dirty) {
        const auto* region = static_cast<const RGNDATA*>(dirty);
        if (region->rdh.dwSize != sizeof(RGNDATAHEADER) || region->rdh.iType != RDH_RECTANGLES)
            return D3DERR_INVALIDCALL;
        RECT r;
        for (DWORD i = 0; i < region->rdh.nCount; ++i) {
            // Buffer is a plain char array, so each rectangle is copied out instead of being read
            // through a cast pointer.
            std::memcpy(&r, region->Buffer + i * sizeof(RECT), sizeof r);
            const Image& bb = back_buffer_->image;
            // Clamps to the back buffer and drops what is empty: with 800x600, left -10, top 590,
            // right 50, bottom 700 becomes x 0, y 590, w 50, h 10.
            const LONG x0 = std::max<LONG>(r.left, 0), y0 = std::max<LONG>(r.top, 0);
            const LONG x1 = std::min<LONG>(r.right, LONG(bb.width)),
                       y1 = std::min<LONG>(r.bottom, LONG(bb.height));
            if (x1 > x0 && y1 > y0)
                parts.push_back(SDL_Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)});
        }
    }
    if (!lost_ && fullscreen_ && window_unusable()) {
        lost_ = true;
        focus_lost_ = true;
    }
    if (lost_) {
        // The frame returns to the device's own memory, so a lost device holds no pointer into the
        // window's surface.
        leave_window_surface();
        return D3DERR_DEVICELOST;
    }
    // A clear may still be pending; it has to reach the pixels before they are kept or shown.
    settle_clear();
    const Image& bb = back_buffer_->image;
    if (g_keep_frames.load(std::memory_order_relaxed))
        keep(bb, frame_);
    SDL_Window* w = override ? sdl_window_of(override) : window_;
    if (!w)
        return D3D_OK;
    // From here to the return, watch_window only marks the surface stale. The mutex is recursive,
    // so on this thread its try_lock would succeed and move the frame in the middle of an SDL
    // call.
    CallingSdl calling(calling_sdl_);
    // Drawn straight into the window's surface: nothing to copy, and a
    // dirty region updates only its parts of the window.
    if (w == window_ && in_window_surface()) {
        // A dirty region with nothing left inside the back buffer counts as success without
        // calling SDL. A failed update falls through to the copying path.
        const int ok = !dirty ? SDL_UpdateWindowSurface(w)
                       : parts.empty()
                           ? 0
                           : SDL_UpdateWindowSurfaceRects(w, parts.data(), int(parts.size()));
        if (ok == 0)
            return D3D_OK;
    }
    // A new surface could have the old one's address, so the pointer comparison in show is not
    // enough. This must be tested before the flag is cleared below.
    if (surface_stale_) // SDL may have made the window a new surface
        shown_surface_ = nullptr;
    // Must come before show, whose SDL_GetWindowSurface may free the lent pixels. It also makes
    // bb.bits the device's own memory, so show never copies a surface onto itself.
    leave_window_surface();
    surface_stale_ = false;
    show(w, bb, dirty ? &parts : nullptr);
    if (w == window_)
        enter_window_surface();
    return D3D_OK;
}

// Without a window there is nothing to lose, so the answer is false. A minimized window is
// unusable under any driver; missing focus counts only outside the dummy driver.
bool Device::window_unusable() const {
    if (!window_)
        return false;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (flags & SDL_WINDOW_MINIMIZED)
        return true;
    // The dummy driver never gives keyboard focus to a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool dummy = driver && std::strcmp(driver, "dummy") == 0;
    return !dummy && !(flags & SDL_WINDOW_INPUT_FOCUS);
}

void Device::show(SDL_Window* w, const Image& bb, const std::vector<SDL_Rect>* parts) {
    SDL_Surface* dst = SDL_GetWindowSurface(w);
    if (!dst)
        return;
    const bool scaled = fullscreen_ && w == window_;
    // Parts suffice only if this surface still holds the previous frame, at the same size and
    // drawn the same way.
    const bool same = parts && dst == shown_surface_ && dst->w == shown_width_ &&
                      dst->h == shown_height_ && scaled == shown_scaled_;
    // Forgotten until a path below finishes, so an early return makes the next Present copy the
    // whole frame.
    shown_surface_ = nullptr;
    if (scaled && show_scaled(w, dst, bb, same ? parts : nullptr))
        return;
    // Wraps the back buffer's pixels without copying them; freeing src leaves them alone.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
        bb.bits, int(bb.width), int(bb.height), 32, int(bb.pitch), SDL_PIXELFORMAT_RGB888);
    if (!src)
        return;
    if (same && !scaled && dst->w == int(bb.width) && dst->h == int(bb.height)) {
        for (SDL_Rect r : *parts) {
            // SDL_BlitSurface writes the clipped result into its destination rectangle, so it gets
            // a copy.
            SDL_Rect at = r;
            SDL_BlitSurface(src, &r, dst, &at);
        }
        SDL_FreeSurface(src);
        if (!parts->empty())
            SDL_UpdateWindowSurfaceRects(w, parts->data(), int(parts->size()));
        remember_shown(w, dst, false);
        return;
    }
    SDL_Rect to{0, 0, dst->w, dst->h};
    if (scaled) {
        SDL_FillRect(dst, nullptr, SDL_MapRGB(dst->format, 0, 0, 0));
        to = picture_rect(dst->w, dst->h, int(bb.width), int(bb.height));
    }
    if (to.w == int(bb.width) && to.h == int(bb.height))
        SDL_BlitSurface(src, nullptr, dst, &to);
    else
        SDL_BlitScaled(src, nullptr, dst, &to);
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurface(w);
    // Only frames shown by the scaler's own rule may be followed by parts.
    if (!scaled)
        remember_shown(w, dst, false);
}

bool Device::show_scaled(SDL_Window* w, SDL_Surface* dst, const Image& bb,
                         const std::vector<SDL_Rect>* parts) {
    // The scaler writes straight to the pixels without locking, so a surface that needs locking is
    // left to show's SDL blits.
    if (dst->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(dst) || !dst->pixels ||
        bb.format != D3DFMT_X8R8G8B8)
        return false;
    const SDL_Rect pic = picture_rect(dst->w, dst->h, int(bb.width), int(bb.height));
    const ClipRect to{pic.x, pic.y, pic.x + pic.w, pic.y + pic.h};
    auto* pixels = static_cast<uint8_t*>(dst->pixels);
    const uint32_t pitch = uint32_t(dst->pitch);
    if (parts) {
        std::vector<SDL_Rect> shown;
        for (const SDL_Rect& r : *parts) {
            // The scaler returns the area it touched in the window, which is what has to be
            // updated, not the back buffer's rectangle.
            const ClipRect d =
                scaler_.scale(bb, pixels, pitch, to, {r.x, r.y, r.x + r.w, r.y + r.h});
            if (!d.empty())
                shown.push_back(SDL_Rect{d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0});
        }
        if (!shown.empty())
            SDL_UpdateWindowSurfaceRects(w, shown.data(), int(shown.size()));
    } else {
        // The bars, then the whole picture.
        const Uint32 black = SDL_MapRGB(dst->format, 0, 0, 0);
        // For a 1440x1080 picture at x 240 on a 1920x1080 surface, the side bars are 240 wide and
        // start at 0 and 1680; the top and bottom ones have height 0 and are skipped.
        const SDL_Rect bars[4] = {{0, 0, dst->w, pic.y},
                                  {0, pic.y + pic.h, dst->w, dst->h - pic.y - pic.h},
                                  {0, pic.y, pic.x, pic.h},
                                  {pic.x + pic.w, pic.y, dst->w - pic.x - pic.w, pic.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0)
                SDL_FillRect(dst, &bar, black);
        scaler_.scale(bb, pixels, pitch, to, {0, 0, int(bb.width), int(bb.height)});
        SDL_UpdateWindowSurface(w);
    }
    remember_shown(w, dst, true);
    return true;
}

void Device::remember_shown(SDL_Window* w, SDL_Surface* dst, bool scaled) {
    // Only the main window's frames let the next Present show parts.
    shown_surface_ = w == window_ ? dst : nullptr;
    shown_width_ = dst->w;
    shown_height_ = dst->h;
    shown_scaled_ = scaled;
}

// Asks for the window's size rather than its surface, because fetching the surface could free the
// very pixels being drawn into.
bool Device::in_window_surface() const {
    if (!back_buffer_->lent() || surface_stale_)
        return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return w == int(back_buffer_->image.width) && h == int(back_buffer_->image.height);
}

void Device::enter_window_surface() {
    // A caller holding a lock has a pointer into the current pixels, and lending would leave it
    // pointing at memory no longer shown.
    if (fullscreen_ || back_buffer_->locked())
        return;
    SDL_Surface* s = SDL_GetWindowSurface(window_); // the one show just filled
    const Image& bb = back_buffer_->image;
    // The pitch must match exactly because the frame is moved both ways as one block of pitch
    // times height bytes.
    if (!s || !s->pixels || SDL_MUSTLOCK(s) || s->format->format != SDL_PIXELFORMAT_RGB888 ||
        s->w != int(bb.width) || s->h != int(bb.height) || s->pitch != int(bb.pitch) ||
        reinterpret_cast<uintptr_t>(s->pixels) % alignof(uint32_t) != 0)
        return;
    // The blit may not keep the unused byte of each pixel.
    std::memcpy(s->pixels, bb.bits, size_t(bb.pitch) * bb.height);
    back_buffer_->lend_pixels(static_cast<uint8_t*>(s->pixels));
}

// Does nothing before a back buffer exists or when its pixels are not lent, so callers need not
// check.
void Device::leave_window_surface() {
    if (back_buffer_)
        back_buffer_->take_pixels_back();
}

int SDLCALL Device::watch_window(void* self, SDL_Event* e) {
    auto* d = static_cast<Device*>(self);
    if (e->type != SDL_WINDOWEVENT || e->window.windowID != d->window_id_)
        return 1;
    switch (e->window.event) {
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_CLOSE:
        break;
    default:
        return 1;
    }
    // Set before trying the lock: if the lock is taken, in_window_surface still turns false and
    // the next Present moves the frame.
    d->surface_stale_ = true;
    if (d->calling_sdl_) // the device's own call: it moves the frame when it needs to
        return 1;
    std::unique_lock<std::recursive_mutex> lock(d->shared_->mutex, std::try_to_lock);
    if (lock.owns_lock())
        d->leave_window_surface();
    return 1;
}

// Unlike watch_window, this waits for the lock, because the frame must be out before the surface
// goes with its window. Later Presents without an override window succeed and show nothing.
void Device::window_ends(void* self) {
    auto* d = static_cast<Device*>(self);
    Guard lock(d->shared_->mutex);
    d->leave_window_surface();
    SDL_DelEventWatch(watch_window, d);
    d->window_ = nullptr;
}

} // namespace detail

// One switch for every device in the process; Present reads it at each frame.
void testing::keep_presented_frames(bool on) {
    detail::g_keep_frames = on;
}

} // namespace platform::d3d9
