/*
 * Wraps a Direct3D surface and owns the reference it is given, which the destructor releases. The
 * constructor reads the description once, and lock relies on the size and usage kept from it. A
 * null surface is allowed and makes lock and unlock do nothing.
 */
#include "g/d3d/Surface.h"

#include "g/d3d/d3d.h"
#include "g/d3d/ExcD3d.h"

namespace tavik::g::d3d {

Surface::Surface(IDirect3DSurface9* surface, const PelFmt* format) : surface_(surface) {
    if (!surface_)
        return;
    D3DSURFACE_DESC desc{};
    check_res(surface_->GetDesc(&desc));
    width_ = int32_t(desc.Width);
    height_ = int32_t(desc.Height);
    format_d3d_ = desc.Format;
    usage_ = desc.Usage;
    // A caller's format takes precedence over the one derived from the description.
    format_ = format ? *format : PelFmt(pel_fmt_of(desc.Format));
}

Surface::~Surface() {
    if (surface_)
        surface_->Release();
}

void Surface::lock(Lock& lock, const Rect* rect, int mode) {
    if (!surface_)
        return;
    const Rect r = rect ? *rect : Rect{0, 0, width_, height_};
    DWORD flags = 0;
    // Direct3D allows discarding only on dynamic resources, so other surfaces get a plain lock.
    if (mode == lock_write_whole)
        flags = (usage_ & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0;
    else if (mode == lock_read)
        flags = D3DLOCK_READONLY;
    const RECT locked_rect{r.left, r.top, r.right, r.bottom};
    D3DLOCKED_RECT locked{0, nullptr};
    const HRESULT hr = surface_->LockRect(&locked, &locked_rect, flags);
    // Raises before the caller's lock is touched, except for the lost-device results, which
    // continue with null pixels.
    check_res(hr);
    lock.rect = r;
    // A lost device locks nothing, whatever the answer holds.
    lock.pixels = hr < 0 ? nullptr : static_cast<uint8_t*>(locked.pBits);
    lock.pitch = locked.Pitch;
}

void Surface::unlock(Lock&) {
    if (surface_)
        check_res(surface_->UnlockRect());
}

} // namespace tavik::g::d3d
