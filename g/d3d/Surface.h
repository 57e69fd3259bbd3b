// An image over a Direct3D surface: every lock of the image is a LockRect of
// the surface and every unlock an UnlockRect, so the image operations read and
// write the surface's pixels in place. The surface owns one reference to the
// Direct3D surface. A lock that Direct3D answers with a lost device hands on
// no pixel pointer, so image operations then write nothing.
#pragma once
#include "g/Image.h"
#include "platform/d3d9/d3d9.h"

namespace tavik::g::d3d {

class Surface : public Image {
public:
    // Takes over the caller's reference. Without a pixel format, the one of
    // the surface's Direct3D format (no palette) is used.
    Surface(IDirect3DSurface9* surface, const PelFmt* format);
    ~Surface() override;

    // Not supported for a surface: gives null.
    std::unique_ptr<Image> clone() override { return nullptr; }
    void allocate_pixels() override {}
    void free_pixels() override {}
    void lock(Lock& lock, const Rect* rect, int mode) override;
    void unlock(Lock& lock) override;

    IDirect3DSurface9* surface() const { return surface_; }
    D3DFORMAT d3d_format() const { return format_d3d_; }
    DWORD usage() const { return usage_; }

private:
    IDirect3DSurface9* surface_;
    D3DFORMAT format_d3d_ = D3DFMT_UNKNOWN;
    DWORD usage_ = 0;
};

} // namespace tavik::g::d3d
