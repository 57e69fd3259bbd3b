// The software device, its textures, surfaces and vertex buffers.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "platform/d3d9/internal.h"
#include "platform/d3d9/raster.h"
#include "platform/window/msgbox.h"
#include "platform/window/sdl_window.h"

namespace platform::d3d9 {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Whether Present keeps a copy of each frame (testing::keep_presented_frames).
std::atomic<bool> g_keep_frames{false};

// Marks a call into SDL for as long as it lasts; nests.
class CallingSdl {
public:
    explicit CallingSdl(std::atomic<bool>& flag) : flag_(flag), was_(flag.exchange(true)) {}
    CallingSdl(const CallingSdl&) = delete;
    CallingSdl& operator=(const CallingSdl&) = delete;
    ~CallingSdl() { flag_ = was_; }

private:
    std::atomic<bool>& flag_;
    bool was_;
};

// What every object of a device keeps alive: the device's lock and the count
// of DEFAULT-pool objects that stop a Reset.
struct Shared {
    std::recursive_mutex mutex;
    int live_default = 0;
};

std::unique_ptr<uint32_t[]> allocate_words(size_t count) {
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[count]());
}

// Sets a flag that must change (lock and unlock, begin and end): INVALIDCALL
// when it already holds the value.
HRESULT change_flag(Shared& shared, bool& flag, bool value) {
    Guard lock(shared.mutex);
    if (flag == value)
        return D3DERR_INVALIDCALL;
    flag = value;
    return D3D_OK;
}

// Drops one reference; the last one ends the object under its device's lock,
// which the shared storage keeps alive until then.
template <class T>
ULONG release_object(T* self, std::atomic<ULONG>& refs, const std::shared_ptr<Shared>& shared) {
    ULONG n = --refs;
    if (n == 0) {
        auto keep = shared;
        Guard lock(keep->mutex);
        delete self;
    }
    return n;
}

bool same_shape(const Image& a, const Image& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height;
}
void copy_pixels(Image& to, const Image& from) {
    std::memcpy(to.bits, from.bits, size_t(from.pitch) * from.height);
}

float as_float(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool rect_inside(const RECT& r, uint32_t w, uint32_t h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           uint32_t(r.right) <= w && uint32_t(r.bottom) <= h;
}

class TextureImpl;

// A texture level or the back buffer.
class SurfaceImpl final : public IDirect3DSurface9 {
public:
    SurfaceImpl(std::shared_ptr<Shared> shared, TextureImpl* owner, DWORD usage, D3DPOOL pool)
        : shared_(std::move(shared)), owner_(owner), usage_(usage), pool_(pool) {}

    // Allocates the pixels; false when memory runs out.
    bool allocate(D3DFORMAT format, uint32_t w, uint32_t h) {
        image.format = format;
        image.width = w;
        image.height = h;
        image.pitch = pitch_of(format, w);
        storage_ = allocate_words(size_t(image.pitch) / 4 * h);
        image.bits = reinterpret_cast<uint8_t*>(storage_.get());
        if (storage_ && format == D3DFMT_X8R8G8B8 && (usage_ & D3DUSAGE_RENDERTARGET))
            fill(image, {0, 0, int(w), int(h)}, 0);
        if (format == D3DFMT_A8R8G8B8 && owner_) {
            image.tinted = &tinted_;
            image.runs = &runs_;
        }
        return storage_ != nullptr;
    }

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {image.format, usage_, image.width, image.height};
        return D3D_OK;
    }

    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        Guard lock(shared_->mutex);
        if (!locked || pool_ == D3DPOOL_DEFAULT || locked_)
            return D3DERR_INVALIDCALL;
        changed();
        RECT r = rect ? *rect : RECT{0, 0, LONG(image.width), LONG(image.height)};
        if (!rect_inside(r, image.width, image.height))
            return D3DERR_INVALIDCALL;
        locked->Pitch = INT(image.pitch);
        locked->pBits = image.row(uint32_t(r.top)) + size_t(r.left) * bytes_per_texel(image.format);
        locked_ = true;
        return D3D_OK;
    }

    HRESULT UnlockRect() override { return change_flag(*shared_, locked_, false); }

    // The texels may change: a widened copy is made again when next needed.
    void changed() {
        image.words = nullptr;
        tinted_.valid = false;
        runs_.valid = false;
        runs_.drawn = 0;
    }
    // Keeps the texels of an R5G6B5 surface widened to X8R8G8B8 words (one
    // conversion per change instead of one per draw); nothing when memory
    // runs out or for another format.
    void keep_widened() {
        if (image.format != D3DFMT_R5G6B5 || image.words)
            return;
        if (!widened_)
            widened_ = allocate_words(size_t(image.width) * image.height);
        if (!widened_)
            return;
        widen_texels(image, widened_.get());
        image.words = widened_.get();
    }

    bool is_back_buffer() const { return owner_ == nullptr; }
    bool is_target() const { return (usage_ & D3DUSAGE_RENDERTARGET) || !owner_; }
    const Shared* shared() const { return shared_.get(); }
    TextureImpl* owner() const { return owner_; }
    // References held by callers (the back buffer's own count less the device's).
    ULONG count() const { return refs_; }
    D3DPOOL pool() const { return pool_; }
    bool locked() const { return locked_; }

    // Draws into pixels of the same shape and pitch that the caller keeps
    // alive until take_pixels_back, which copies them into the surface's own.
    void lend_pixels(uint8_t* bits) { image.bits = bits; }
    bool lent() const { return image.bits != own_bits(); }
    void take_pixels_back() {
        if (!lent())
            return;
        std::memcpy(own_bits(), image.bits, size_t(image.pitch) * image.height);
        image.bits = own_bits();
    }

    Image image;

private:
    uint8_t* own_bits() const { return reinterpret_cast<uint8_t*>(storage_.get()); }

    std::shared_ptr<Shared> shared_;
    TextureImpl* owner_;
    DWORD usage_;
    D3DPOOL pool_;
    bool locked_ = false;
    std::atomic<ULONG> refs_{1}; // back buffer only; levels count on their texture
    std::unique_ptr<uint32_t[]> storage_;
    std::unique_ptr<uint32_t[]> widened_;
    TintedCopy tinted_;
    AlphaRuns runs_;
};

class TextureImpl final : public IDirect3DTexture9 {
public:
    TextureImpl(std::shared_ptr<Shared> shared, DWORD usage, D3DPOOL pool)
        : shared_(std::move(shared)), usage_(usage), pool_(pool) {}

    // Makes the levels; false when memory runs out.
    bool allocate(uint32_t w, uint32_t h, uint32_t levels, D3DFORMAT format) {
        for (uint32_t i = 0; i < levels; ++i) {
            auto s = std::unique_ptr<SurfaceImpl>(new (std::nothrow)
                                                      SurfaceImpl(shared_, this, usage_, pool_));
            if (!s || !s->allocate(format, w, h))
                return false;
            levels_.push_back(std::move(s));
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        if (pool_ == D3DPOOL_DEFAULT) {
            Guard lock(shared_->mutex);
            ++shared_->live_default;
            counted_ = true;
        }
        return true;
    }

    ~TextureImpl() override {
        if (counted_)
            --shared_->live_default;
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return release_object(this, refs_, shared_); }

    DWORD GetLevelCount() override { return DWORD(levels_.size()); }

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= levels_.size())
            return D3DERR_INVALIDCALL;
        return levels_[level]->GetDesc(desc);
    }

    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override {
        if (!out || level >= levels_.size())
            return D3DERR_INVALIDCALL;
        AddRef();
        *out = levels_[level].get();
        return D3D_OK;
    }

    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        if (level >= levels_.size())
            return D3DERR_INVALIDCALL;
        return levels_[level]->LockRect(locked, rect, flags);
    }

    HRESULT UnlockRect(UINT level) override {
        if (level >= levels_.size())
            return D3DERR_INVALIDCALL;
        return levels_[level]->UnlockRect();
    }

    HRESULT AddDirtyRect(const RECT* rect) override { return rect ? D3DERR_INVALIDCALL : D3D_OK; }

    const Shared* shared() const { return shared_.get(); }
    D3DPOOL pool() const { return pool_; }
    DWORD usage() const { return usage_; }
    SurfaceImpl& level(size_t i) { return *levels_[i]; }
    size_t level_count() const { return levels_.size(); }

private:
    std::shared_ptr<Shared> shared_;
    DWORD usage_;
    D3DPOOL pool_;
    bool counted_ = false;
    std::atomic<ULONG> refs_{1};
    std::vector<std::unique_ptr<SurfaceImpl>> levels_;
};

ULONG SurfaceImpl::AddRef() {
    return owner_ ? owner_->AddRef() : ++refs_;
}
ULONG SurfaceImpl::Release() {
    if (owner_)
        return owner_->Release();
    return release_object(this, refs_, shared_);
}

class VertexBufferImpl final : public IDirect3DVertexBuffer9 {
public:
    VertexBufferImpl(std::shared_ptr<Shared> shared, D3DPOOL pool)
        : shared_(std::move(shared)), pool_(pool) {}

    bool allocate(UINT length) {
        length_ = length;
        storage_ = allocate_words((size_t(length) + 3) / 4);
        if (storage_ && pool_ == D3DPOOL_DEFAULT) {
            Guard lock(shared_->mutex);
            ++shared_->live_default;
            counted_ = true;
        }
        return storage_ != nullptr;
    }
    ~VertexBufferImpl() override {
        if (counted_)
            --shared_->live_default;
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return release_object(this, refs_, shared_); }

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        Guard lock(shared_->mutex);
        if (!data || locked_ || offset > length_)
            return D3DERR_INVALIDCALL;
        if (size == 0)
            size = length_ - offset;
        if (size > length_ - offset)
            return D3DERR_INVALIDCALL;
        *data = bytes() + offset;
        locked_ = true;
        return D3D_OK;
    }

    HRESULT Unlock() override { return change_flag(*shared_, locked_, false); }

    const Shared* shared() const { return shared_.get(); }
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(storage_.get()); }
    UINT length() const { return length_; }

private:
    std::shared_ptr<Shared> shared_;
    D3DPOOL pool_;
    UINT length_ = 0;
    bool locked_ = false;
    bool counted_ = false;
    std::atomic<ULONG> refs_{1};
    std::unique_ptr<uint32_t[]> storage_;
};

// Holds one reference to an interface, released when replaced.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset(T* p = nullptr) {
        if (p)
            p->AddRef();
        if (p_)
            p_->Release();
        p_ = p;
    }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

DWORD float_bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

constexpr DWORD kFvfScreen = 0x2C4, kFvfMesh = 0x2C2;
constexpr UINT kStrideScreen = 40, kStrideMesh = 36;

// A vertex before the viewport: clip coordinates and attributes.
struct ClipVertex {
    float X, Y, Z, W;
    float attr[8];
};

class Device final : public IDirect3DDevice9 {
public:
    Device(IDirect3D9* owner, SDL_Window* window)
        : shared_(std::make_shared<Shared>()), owner_(owner), window_(window) {
        owner_->AddRef();
        if (window_) {
            window_id_ = SDL_GetWindowID(window_);
            SDL_AddEventWatch(watch_window, this);
            watch_window_end(window_, window_ends, this);
        }
    }

    ~Device() override {
        if (window_) {
            SDL_DelEventWatch(watch_window, this);
            forget_window_end(window_, this);
        }
        textures_[0].reset();
        textures_[1].reset();
        stream_.reset();
        target_.reset();
        if (back_buffer_) {
            // A caller's reference may outlive the window.
            back_buffer_->take_pixels_back();
            back_buffer_->Release();
        }
        if (window_ && fullscreen_) {
            CallingSdl calling(calling_sdl_);
            leave_full_screen();
            set_fullscreen_client_size(window_, 0, 0);
        }
        owner_->Release();
    }

    // Builds the back buffer and the default state; E_OUTOFMEMORY on failure.
    HRESULT rebuild(const D3DPRESENT_PARAMETERS& p) {
        auto* bb = new (std::nothrow)
            SurfaceImpl(shared_, nullptr, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        if (!bb || !bb->allocate(D3DFMT_X8R8G8B8, p.BackBufferWidth, p.BackBufferHeight)) {
            delete bb;
            return E_OUTOFMEMORY;
        }
        textures_[0].reset();
        textures_[1].reset();
        stream_.reset();
        target_.reset();
        if (back_buffer_) {
            back_buffer_->take_pixels_back();
            back_buffer_->Release();
        }
        back_buffer_ = bb;
        pending_clear_ = PendingClear{};
        shown_surface_ = nullptr;
        params_ = p;
        set_defaults();
        bool want_full = !p.Windowed;
        CallingSdl calling(calling_sdl_);
        if (window_ && want_full != fullscreen_) {
            if (want_full)
                enter_full_screen();
            else
                leave_full_screen();
        }
        if (window_)
            set_fullscreen_client_size(window_, want_full ? int(p.BackBufferWidth) : 0,
                                       want_full ? int(p.BackBufferHeight) : 0);
        fullscreen_ = want_full;
        lost_ = false;
        focus_lost_ = false;
        lost_checks_ = lost_resets_ = 0;
        return D3D_OK;
    }

    // The window covers its display itself: without a window manager
    // nothing else would make it as large as the screen. Its place and size
    // in a window come back when it leaves full screen.
    void enter_full_screen() {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0) {
            SDL_SetWindowPosition(window_, screen.x, screen.y);
            SDL_SetWindowSize(window_, screen.w, screen.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    void leave_full_screen() {
        SDL_SetWindowFullscreen(window_, 0);
        if (windowed_.w > 0 && windowed_.h > 0) {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return release_object(this, refs_, shared_); }

    // ------------------------------------------------------------ loss
    HRESULT TestCooperativeLevel() override {
        Guard lock(shared_->mutex);
        if (!lost_)
            return D3D_OK;
        if (focus_lost_)
            return window_unusable() ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
        if (lost_checks_ > 0) {
            --lost_checks_;
            return D3DERR_DEVICELOST;
        }
        return D3DERR_DEVICENOTRESET;
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
        Guard lock(shared_->mutex);
        if (!params)
            return D3DERR_INVALIDCALL;
        if (lost_ && lost_resets_ > 0) {
            --lost_resets_;
            return D3DERR_DEVICELOST;
        }
        D3DPRESENT_PARAMETERS p = *params;
        if (check_present_params(p, window_) != D3D_OK)
            return D3DERR_INVALIDCALL;
        // The device's own binding of the back buffer is not a caller's.
        if (shared_->live_default > 0 || back_buffer_->count() > 1)
            return D3DERR_INVALIDCALL;
        if (HRESULT hr = rebuild(p); hr != D3D_OK)
            return hr;
        *params = p;
        return D3D_OK;
    }

    HRESULT Present(const RECT* source, const RECT* dest, HWND override,
                    const void* dirty) override {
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
                std::memcpy(&r, region->Buffer + i * sizeof(RECT), sizeof r);
                const Image& bb = back_buffer_->image;
                const LONG x0 = std::max<LONG>(r.left, 0), y0 = std::max<LONG>(r.top, 0);
                const LONG x1 = std::min<LONG>(r.right, LONG(bb.width)), y1 = std::min<LONG>(r.bottom, LONG(bb.height));
                if (x1 > x0 && y1 > y0)
                    parts.push_back(SDL_Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)});
            }
        }
        if (!lost_ && fullscreen_ && window_unusable()) {
            lost_ = true;
            focus_lost_ = true;
        }
        if (lost_) {
            leave_window_surface();
            return D3DERR_DEVICELOST;
        }
        settle_clear();
        const Image& bb = back_buffer_->image;
        if (g_keep_frames.load(std::memory_order_relaxed))
            keep(bb, frame_);
        SDL_Window* w = override ? sdl_window_of(override) : window_;
        if (!w)
            return D3D_OK;
        CallingSdl calling(calling_sdl_);
        // Drawn straight into the window's surface: nothing to copy, and a
        // dirty region updates only its parts of the window.
        if (w == window_ && in_window_surface()) {
            const int ok = !dirty ? SDL_UpdateWindowSurface(w)
                           : parts.empty() ? 0
                           : SDL_UpdateWindowSurfaceRects(w, parts.data(), int(parts.size()));
            if (ok == 0)
                return D3D_OK;
        }
        if (surface_stale_) // SDL may have made the window a new surface
            shown_surface_ = nullptr;
        leave_window_surface();
        surface_stale_ = false;
        show(w, bb, dirty ? &parts : nullptr);
        if (w == window_)
            enter_window_surface();
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        if (!caps)
            return D3DERR_INVALIDCALL;
        fill_caps(caps);
        return D3D_OK;
    }

    // ------------------------------------------------------------ scenes
    HRESULT BeginScene() override { return change_flag(*shared_, in_scene_, true); }
    HRESULT EndScene() override { return change_flag(*shared_, in_scene_, false); }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                  DWORD) override {
        Guard lock(shared_->mutex);
        if (flags != D3DCLEAR_TARGET || (count > 0 && !rects))
            return D3DERR_INVALIDCALL;
        if (lost_)
            return D3D_OK;
        target().changed();
        Image& img = target().image;
        const ClipRect vp = viewport_rect();
        settle_clear();
        if (count == 0) {
            if (vp.empty())
                return D3D_OK;
            // A whole clear of the back buffer waits for the next draw, which
            // may cover it with opaque pixels; the general path fills at once.
            if (!target_.get() && fast_paths_enabled())
                pending_clear_ = PendingClear{true, vp, color};
            else
                fill(img, vp, color);
            return D3D_OK;
        }
        for (DWORD i = 0; i < count; ++i) {
            ClipRect r{std::max<int>(rects[i].x1, vp.x0), std::max<int>(rects[i].y1, vp.y0),
                       std::min<int>(rects[i].x2, vp.x1), std::min<int>(rects[i].y2, vp.y1)};
            if (r.empty())
                continue;
            // So does the clear of one part of the back buffer (a partial
            // frame clears each part it draws).
            if (count == 1 && !target_.get() && fast_paths_enabled())
                pending_clear_ = PendingClear{true, r, color};
            else
                fill(img, r, color);
        }
        return D3D_OK;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* vp) override {
        Guard lock(shared_->mutex);
        if (!vp)
            return D3DERR_INVALIDCALL;
        const Image& img = target().image;
        if (uint64_t(vp->X) + vp->Width > img.width || uint64_t(vp->Y) + vp->Height > img.height)
            return D3DERR_INVALIDCALL;
        if (!lost_)
            viewport_ = *vp;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* vp) override {
        Guard lock(shared_->mutex);
        if (!vp)
            return D3DERR_INVALIDCALL;
        *vp = viewport_;
        return D3D_OK;
    }
    HRESULT SetScissorRect(const RECT* r) override {
        Guard lock(shared_->mutex);
        if (!r)
            return D3DERR_INVALIDCALL;
        if (!lost_)
            scissor_ = *r;
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* m) override {
        Guard lock(shared_->mutex);
        D3DMATRIX* slot = transform(type);
        if (!slot || !m)
            return D3DERR_INVALIDCALL;
        if (!lost_)
            *slot = *m;
        return D3D_OK;
    }

    // ------------------------------------------------------------ states
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return store(state < kRenderStates ? &rs_[state] : nullptr, value);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return store(stage < 8 && type < kStageStates ? &tss_[stage][type] : nullptr, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        return store(sampler < 8 && type < kSamplerStates ? &samp_[sampler][type] : nullptr, value);
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        Guard lock(shared_->mutex);
        auto* t = dynamic_cast<TextureImpl*>(texture);
        if (stage >= 2 || (texture && (!t || t->shared() != shared_.get())))
            return D3DERR_INVALIDCALL;
        textures_[stage].reset(t);
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override {
        Guard lock(shared_->mutex);
        auto* b = dynamic_cast<VertexBufferImpl*>(buffer);
        if (stream != 0 || (buffer && (!b || b->shared() != shared_.get())))
            return D3DERR_INVALIDCALL;
        stream_.reset(b);
        stream_offset_ = offset;
        stream_stride_ = stride;
        return D3D_OK;
    }

    HRESULT SetFVF(DWORD fvf) override {
        Guard lock(shared_->mutex);
        if (!lost_)
            fvf_ = fvf;
        return D3D_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
        return s ? D3DERR_INVALIDCALL : D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
        return s ? D3DERR_INVALIDCALL : D3D_OK;
    }
    BOOL GetSoftwareVertexProcessing() override { return 1; }
    HRESULT SetSoftwareVertexProcessing(BOOL software) override {
        return software ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT SetPaletteEntries(UINT slot, const PALETTEENTRY* entries) override {
        Guard lock(shared_->mutex);
        if (slot >= 16384 || !entries)
            return D3DERR_INVALIDCALL;
        if (lost_)
            return D3D_OK;
        try {
            auto& p = palettes_[slot];
            std::copy(entries, entries + 256, p.begin());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }
    HRESULT SetCurrentTexturePalette(UINT slot) override {
        Guard lock(shared_->mutex);
        if (slot >= 16384)
            return D3DERR_INVALIDCALL;
        if (!lost_)
            palette_ = slot;
        return D3D_OK;
    }

    // ------------------------------------------------------------ targets
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        Guard lock(shared_->mutex);
        auto* s = own_surface(surface);
        if (index != 0 || !s || !s->is_target())
            return D3DERR_INVALIDCALL;
        if (s->is_back_buffer())
            target_.reset();
        else
            target_.reset(s);
        viewport_ = {0, 0, s->image.width, s->image.height, 0.f, 1.f};
        return D3D_OK;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override {
        Guard lock(shared_->mutex);
        if (index != 0 || !out)
            return D3DERR_INVALIDCALL;
        *out = &target();
        (*out)->AddRef();
        return D3D_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override {
        return s ? D3DERR_INVALIDCALL : D3D_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        return D3DERR_NOTFOUND;
    }

    // ------------------------------------------------------------ resources
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize || pool > D3DPOOL_SYSTEMMEM ||
            !texture_format_ok(usage, format) ||
            ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
            return D3DERR_INVALIDCALL;
        UINT full = 1;
        while ((std::max(w, h) >> full) > 0)
            ++full;
        if (levels == 0)
            levels = full;
        if (levels > full)
            return D3DERR_INVALIDCALL;
        auto* t = new (std::nothrow) TextureImpl(shared_, usage, pool);
        if (!t)
            return E_OUTOFMEMORY;
        bool ok = false;
        try {
            ok = t->allocate(w, h, levels, format);
        } catch (const std::bad_alloc&) {
        }
        if (!ok) {
            t->Release();
            return E_OUTOFMEMORY;
        }
        *out = t;
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (length == 0 || pool > D3DPOOL_SYSTEMMEM ||
            (usage & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC)) != 0)
            return D3DERR_INVALIDCALL;
        auto* b = new (std::nothrow) VertexBufferImpl(shared_, pool);
        if (!b)
            return E_OUTOFMEMORY;
        if (!b->allocate(length)) {
            b->Release();
            return E_OUTOFMEMORY;
        }
        *out = b;
        return D3D_OK;
    }

    HRESULT UpdateTexture(IDirect3DBaseTexture9* source,
                          IDirect3DBaseTexture9* destination) override {
        Guard lock(shared_->mutex);
        auto* s = own_texture(source);
        auto* d = own_texture(destination);
        if (!s || !d || s == d || s->pool() != D3DPOOL_SYSTEMMEM || d->pool() != D3DPOOL_DEFAULT ||
            s->level_count() != d->level_count() ||
            !same_shape(s->level(0).image, d->level(0).image))
            return D3DERR_INVALIDCALL;
        if (lost_)
            return D3D_OK;
        for (size_t i = 0; i < s->level_count(); ++i) {
            d->level(i).changed();
            copy_pixels(d->level(i).image, s->level(i).image);
        }
        return D3D_OK;
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* target,
                                IDirect3DSurface9* destination) override {
        Guard lock(shared_->mutex);
        auto* s = own_surface(target);
        auto* d = own_surface(destination);
        if (!s || !d || !s->is_target() || d->pool() != D3DPOOL_SYSTEMMEM ||
            !same_shape(s->image, d->image))
            return D3DERR_INVALIDCALL;
        if (lost_)
            return D3D_OK;
        settle_clear();
        d->changed();
        copy_pixels(d->image, s->image);
        return D3D_OK;
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                        IDirect3DSurface9* destination, const RECT* dest_rect,
                        D3DTEXTUREFILTERTYPE filter) override {
        Guard lock(shared_->mutex);
        auto* s = own_surface(source);
        auto* d = own_surface(destination);
        if (!s || !d || s == d || !s->is_target() || !d->is_target() || filter > D3DTEXF_LINEAR)
            return D3DERR_INVALIDCALL;
        const Image &si = s->image, &di = d->image;
        RECT sr = source_rect ? *source_rect : RECT{0, 0, LONG(si.width), LONG(si.height)};
        RECT dr = dest_rect ? *dest_rect : RECT{0, 0, LONG(di.width), LONG(di.height)};
        if (!rect_inside(sr, si.width, si.height) || !rect_inside(dr, di.width, di.height))
            return D3DERR_INVALIDCALL;
        if (lost_)
            return D3D_OK;
        settle_clear();
        d->changed();
        stretch(si, {sr.left, sr.top, sr.right, sr.bottom}, d->image,
                {dr.left, dr.top, dr.right, dr.bottom}, filter == D3DTEXF_LINEAR);
        return D3D_OK;
    }

    // ------------------------------------------------------------ drawing
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        Guard lock(shared_->mutex);
        // A lost device drops draws silently: the states they would be checked
        // against were not stored either.
        if (lost_)
            return D3D_OK;
        VertexBufferImpl* vb = stream_.get();
        if (!vb || stream_stride_ != stride_of(fvf_))
            return D3DERR_INVALIDCALL;
        uint64_t vertices = vertex_count(type, count);
        uint64_t first = uint64_t(stream_offset_) + uint64_t(start) * stream_stride_;
        if (vertices > 0 && first + vertices * stream_stride_ > vb->length())
            return D3DERR_INVALIDCALL;
        return draw(type, count, vb->bytes() + (vertices > 0 ? first : 0), stream_stride_);
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                            UINT stride) override {
        Guard lock(shared_->mutex);
        if (!data)
            return D3DERR_INVALIDCALL;
        if (lost_)
            return D3D_OK;
        if (stride != stride_of(fvf_))
            return D3DERR_INVALIDCALL;
        HRESULT hr = draw(type, count, static_cast<const uint8_t*>(data), stride);
        if (hr == D3D_OK) {
            stream_.reset();
            stream_offset_ = stream_stride_ = 0;
        }
        return hr;
    }

    // ------------------------------------------------------------ testing
    void lose(int checks, int resets) {
        Guard lock(shared_->mutex);
        leave_window_surface();
        lost_ = true;
        focus_lost_ = false;
        lost_checks_ = std::max(0, checks);
        lost_resets_ = std::max(0, resets);
    }
    testing::Frame frame() {
        Guard lock(shared_->mutex);
        return frame_;
    }
    testing::Frame back_buffer() {
        Guard lock(shared_->mutex);
        settle_clear();
        testing::Frame f;
        keep(back_buffer_->image, f);
        return f;
    }
    static void keep(const Image& img, testing::Frame& f) {
        f.width = img.width;
        f.height = img.height;
        f.pitch = img.pitch;
        f.pixels.assign(img.bits, img.bits + size_t(img.pitch) * img.height);
    }

private:
    static constexpr DWORD kRenderStates = 256, kStageStates = 33, kSamplerStates = 14;

    // Stores a state value (any value; nothing changes while lost).
    HRESULT store(DWORD* slot, DWORD value) {
        Guard lock(shared_->mutex);
        if (!slot)
            return D3DERR_INVALIDCALL;
        if (!lost_)
            *slot = value;
        return D3D_OK;
    }

    SurfaceImpl& target() const { return target_.get() ? *target_.get() : *back_buffer_; }

    SurfaceImpl* own_surface(IDirect3DSurface9* s) const {
        auto* p = dynamic_cast<SurfaceImpl*>(s);
        return p && p->shared() == shared_.get() ? p : nullptr;
    }
    TextureImpl* own_texture(IDirect3DBaseTexture9* t) const {
        auto* p = dynamic_cast<TextureImpl*>(t);
        return p && p->shared() == shared_.get() ? p : nullptr;
    }

    D3DMATRIX* transform(D3DTRANSFORMSTATETYPE type) {
        switch (type) {
        case D3DTS_VIEW:
            return &view_;
        case D3DTS_PROJECTION:
            return &projection_;
        case D3DTS_TEXTURE0:
            return &texture_m_[0];
        case D3DTS_TEXTURE1:
            return &texture_m_[1];
        case D3DTS_WORLD:
            return &world_;
        default:
            return nullptr;
        }
    }

    void set_defaults() {
        std::fill(std::begin(rs_), std::end(rs_), 0u);
        auto set = [&](D3DRENDERSTATETYPE s, DWORD v) { rs_[s] = v; };
        set(D3DRS_ZENABLE, D3DZB_FALSE);
        set(D3DRS_FILLMODE, D3DFILL_SOLID);
        set(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        set(D3DRS_ZWRITEENABLE, 1);
        set(D3DRS_LASTPIXEL, 1);
        set(D3DRS_SRCBLEND, D3DBLEND_ONE);
        set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        set(D3DRS_CULLMODE, D3DCULL_CCW);
        set(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        set(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
        set(D3DRS_FOGEND, float_bits(1.f));
        set(D3DRS_FOGDENSITY, float_bits(1.f));
        for (auto s : {D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
                       D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS})
            set(s, D3DSTENCILOP_KEEP);
        set(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        set(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
        for (auto s : {D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR,
                       D3DRS_MULTISAMPLEMASK, D3DRS_BLENDFACTOR})
            set(s, 0xFFFFFFFFu);
        set(D3DRS_CLIPPING, 1);
        set(D3DRS_LIGHTING, 1);
        set(D3DRS_COLORVERTEX, 1);
        set(D3DRS_LOCALVIEWER, 1);
        set(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        set(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
        set(D3DRS_POINTSIZE, float_bits(1.f));
        set(D3DRS_POINTSIZE_MIN, float_bits(1.f));
        set(D3DRS_POINTSCALE_A, float_bits(1.f));
        set(D3DRS_MULTISAMPLEANTIALIAS, 1);
        set(D3DRS_POINTSIZE_MAX, float_bits(64.f));
        for (auto s : {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                       D3DRS_COLORWRITEENABLE3})
            set(s, 0xF);
        set(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        set(D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC);
        set(D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR);
        set(D3DRS_MINTESSELLATIONLEVEL, float_bits(1.f));
        set(D3DRS_MAXTESSELLATIONLEVEL, float_bits(1.f));
        set(D3DRS_ADAPTIVETESS_Z, float_bits(1.f));
        set(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
        set(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
        set(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
        for (DWORD s = 0; s < 8; ++s) {
            DWORD* t = tss_[s];
            std::fill(t, t + kStageStates, 0u);
            t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
            t[D3DTSS_TEXCOORDINDEX] = s;
            DWORD* m = samp_[s];
            std::fill(m, m + kSamplerStates, 0u);
            m[D3DSAMP_ADDRESSU] = m[D3DSAMP_ADDRESSV] = m[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
            m[D3DSAMP_MAGFILTER] = m[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
            m[D3DSAMP_MAXANISOTROPY] = 1;
        }
        world_ = view_ = projection_ = texture_m_[0] = texture_m_[1] = identity();
        fvf_ = 0;
        const Image& bb = back_buffer_->image;
        viewport_ = {0, 0, bb.width, bb.height, 0.f, 1.f};
        scissor_ = {0, 0, LONG(bb.width), LONG(bb.height)};
        palettes_.clear();
        palette_ = 0;
        in_scene_ = false;
    }

    // The fill of the last whole clear of the back buffer, until a draw
    // covers it or something reads or draws the back buffer.
    struct PendingClear {
        bool on = false;
        ClipRect rect;
        uint32_t color = 0;
    };
    void settle_clear() {
        if (!pending_clear_.on)
            return;
        pending_clear_.on = false;
        fill(back_buffer_->image, pending_clear_.rect, pending_clear_.color);
    }
    // The corners top-left, top-right, bottom-left, bottom-right of the
    // rectangle that the first two triangles of a list make when they split
    // it along a diagonal, each corner given alike wherever it repeats.
    bool rectangle_of(const ClipVertex* verts, ScreenVertex* q) const {
        ScreenVertex v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = screen_vertex(verts[i]);
        auto same_place = [](const ScreenVertex& a, const ScreenVertex& b) {
            return a.x == b.x && a.y == b.y;
        };
        auto same = [](const ScreenVertex& a, const ScreenVertex& b) {
            return std::memcmp(&a, &b, sizeof a) == 0;
        };
        ScreenVertex corners[4];
        int n = 0, shared = 0;
        for (int i = 0; i < 6; ++i) {
            int k = 0;
            while (k < n && !same_place(corners[k], v[i]))
                ++k;
            if (k < n) {
                if (!same(corners[k], v[i]))
                    return false;
                if (i < 3)
                    return false; // a corner twice in the first triangle
                ++shared;
                continue;
            }
            if (n == 4)
                return false;
            corners[n++] = v[i];
        }
        if (n != 4 || shared != 2 || same_place(v[3], v[4]) || same_place(v[3], v[5]) ||
            same_place(v[4], v[5]))
            return false;
        // The two corners the second triangle adds and leaves out of the
        // first lie on a diagonal: the one corner it adds is opposite the one
        // of the first triangle it does not use.
        std::sort(corners, corners + 4, [](const ScreenVertex& a, const ScreenVertex& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        auto in_first = [&](const ScreenVertex& c) {
            return same_place(c, v[0]) || same_place(c, v[1]) || same_place(c, v[2]);
        };
        auto in_second = [&](const ScreenVertex& c) {
            return same_place(c, v[3]) || same_place(c, v[4]) || same_place(c, v[5]);
        };
        int only_first = -1, only_second = -1;
        for (int k = 0; k < 4; ++k) {
            if (!in_second(corners[k]))
                only_first = k;
            if (!in_first(corners[k]))
                only_second = k;
        }
        if (only_first < 0 || only_second < 0 || only_first + only_second != 3)
            return false;
        for (int k = 0; k < 4; ++k)
            q[k] = corners[k];
        return true;
    }

    static bool contains(const ClipRect& outer, const ClipRect& inner) {
        return !outer.empty() && outer.x0 <= inner.x0 && outer.y0 <= inner.y0 &&
               inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
    }

    ClipRect viewport_rect() const {
        return {int(viewport_.X), int(viewport_.Y), int(viewport_.X + viewport_.Width),
                int(viewport_.Y + viewport_.Height)};
    }

    static UINT stride_of(DWORD fvf) {
        return fvf == kFvfScreen ? kStrideScreen : fvf == kFvfMesh ? kStrideMesh : 0;
    }

    static uint64_t vertex_count(D3DPRIMITIVETYPE type, UINT count) {
        if (count == 0)
            return 0;
        switch (type) {
        case D3DPT_LINELIST:
            return uint64_t(count) * 2;
        case D3DPT_LINESTRIP:
            return uint64_t(count) + 1;
        case D3DPT_TRIANGLELIST:
            return uint64_t(count) * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return uint64_t(count) + 2;
        default:
            return 0;
        }
    }

    // Turns the drawing states into the rasteriser's; false for a value
    // outside what the rasteriser draws, naming it in refusal_.
    bool pixel_state(PixelState& ps) const {
        auto in = [](DWORD v, std::initializer_list<DWORD> set) {
            return std::find(set.begin(), set.end(), v) != set.end();
        };
        auto refuse = [this](const char* name, DWORD value) {
            refusal_ = {name, value};
            return false;
        };
        const DWORD blends[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA};
        auto blend_ok = [&](DWORD v) {
            return std::find(std::begin(blends), std::end(blends), v) != std::end(blends);
        };
        if (!in(rs_[D3DRS_FILLMODE], {D3DFILL_WIREFRAME, D3DFILL_SOLID}))
            return refuse("D3DRS_FILLMODE", rs_[D3DRS_FILLMODE]);
        if (!in(rs_[D3DRS_CULLMODE], {D3DCULL_NONE, D3DCULL_CCW}))
            return refuse("D3DRS_CULLMODE", rs_[D3DRS_CULLMODE]);
        if (rs_[D3DRS_ALPHATESTENABLE]) {
            if (rs_[D3DRS_ALPHAFUNC] == D3DCMP_GREATER && rs_[D3DRS_ALPHAREF] <= 255)
                ps.alpha_ref = int(rs_[D3DRS_ALPHAREF]);
            else if (rs_[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
                return rs_[D3DRS_ALPHAFUNC] == D3DCMP_GREATER
                           ? refuse("D3DRS_ALPHAREF", rs_[D3DRS_ALPHAREF])
                           : refuse("D3DRS_ALPHAFUNC", rs_[D3DRS_ALPHAFUNC]);
        }
        if (rs_[D3DRS_ALPHABLENDENABLE]) {
            DWORD sc = rs_[D3DRS_SRCBLEND], dc = rs_[D3DRS_DESTBLEND];
            DWORD sa = sc, da = dc;
            if (rs_[D3DRS_SEPARATEALPHABLENDENABLE]) {
                sa = rs_[D3DRS_SRCBLENDALPHA];
                da = rs_[D3DRS_DESTBLENDALPHA];
                if (rs_[D3DRS_BLENDOPALPHA] != D3DBLENDOP_ADD)
                    return refuse("D3DRS_BLENDOPALPHA", rs_[D3DRS_BLENDOPALPHA]);
            }
            if (!blend_ok(sc))
                return refuse("D3DRS_SRCBLEND", sc);
            if (!blend_ok(dc))
                return refuse("D3DRS_DESTBLEND", dc);
            if (!blend_ok(sa))
                return refuse("D3DRS_SRCBLENDALPHA", sa);
            if (!blend_ok(da))
                return refuse("D3DRS_DESTBLENDALPHA", da);
            if (rs_[D3DRS_BLENDOP] != D3DBLENDOP_ADD)
                return refuse("D3DRS_BLENDOP", rs_[D3DRS_BLENDOP]);
            ps.blend = true;
            ps.src_color = blend_factor(sc);
            ps.dst_color = blend_factor(dc);
            ps.src_alpha = blend_factor(sa);
            ps.dst_alpha = blend_factor(da);
            ps.src_alpha_over = sc == D3DBLEND_SRCALPHA && dc == D3DBLEND_INVSRCALPHA &&
                                (sa == D3DBLEND_SRCALPHA || sa == D3DBLEND_ONE) &&
                                da == D3DBLEND_INVSRCALPHA;
        }
        if (rs_[D3DRS_FOGENABLE]) {
            if (rs_[D3DRS_FOGTABLEMODE] == D3DFOG_EXP) {
                ps.fog = true;
                ps.fog_density = as_float(rs_[D3DRS_FOGDENSITY]);
                ps.fog_color = rs_[D3DRS_FOGCOLOR];
                ps.fog_eye = projection_.m[2][3] != 0;
            } else if (rs_[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
                return refuse("D3DRS_FOGTABLEMODE", rs_[D3DRS_FOGTABLEMODE]);
            }
        }
        auto arg = [&](DWORD v, Arg& out) {
            if (v > D3DTA_TEXTURE)
                return false;
            out = v == D3DTA_TEXTURE   ? Arg::Texture
                  : v == D3DTA_DIFFUSE ? Arg::Diffuse
                                       : Arg::Current;
            return true;
        };
        auto op = [&](DWORD v, Op& out, Arg& a1, Arg& a2) {
            if (v == D3DTOP_SELECTARG2)
                a1 = a2;
            else if (v != D3DTOP_SELECTARG1 && v != D3DTOP_MODULATE)
                return false;
            out = v == D3DTOP_MODULATE ? Op::Modulate : Op::Select;
            return true;
        };
        for (int s = 0; s < 2; ++s) {
            const DWORD* t = tss_[s];
            if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
            StageSetup& st = ps.stages[s];
            TextureImpl* tex = textures_[s].get();
            if (!arg(t[D3DTSS_COLORARG1], st.color1))
                return refuse("D3DTSS_COLORARG1", t[D3DTSS_COLORARG1]);
            if (!arg(t[D3DTSS_COLORARG2], st.color2))
                return refuse("D3DTSS_COLORARG2", t[D3DTSS_COLORARG2]);
            if (!arg(t[D3DTSS_ALPHAARG1], st.alpha1))
                return refuse("D3DTSS_ALPHAARG1", t[D3DTSS_ALPHAARG1]);
            if (!arg(t[D3DTSS_ALPHAARG2], st.alpha2))
                return refuse("D3DTSS_ALPHAARG2", t[D3DTSS_ALPHAARG2]);
            if (t[D3DTSS_TEXCOORDINDEX] > 1)
                return refuse("D3DTSS_TEXCOORDINDEX", t[D3DTSS_TEXCOORDINDEX]);
            if (!in(t[D3DTSS_TEXTURETRANSFORMFLAGS], {D3DTTFF_DISABLE, D3DTTFF_COUNT3}))
                return refuse("D3DTSS_TEXTURETRANSFORMFLAGS", t[D3DTSS_TEXTURETRANSFORMFLAGS]);
            if (!tex && st.color1 == Arg::Texture)
                break; // without a texture the stage acts as DISABLE
            if (!op(t[D3DTSS_COLOROP], st.color_op, st.color1, st.color2))
                return refuse("D3DTSS_COLOROP", t[D3DTSS_COLOROP]);
            if (t[D3DTSS_ALPHAOP] == D3DTOP_DISABLE) {
                st.alpha_op = Op::Select;
                st.alpha1 = Arg::Current;
            } else if (!op(t[D3DTSS_ALPHAOP], st.alpha_op, st.alpha1, st.alpha2)) {
                return refuse("D3DTSS_ALPHAOP", t[D3DTSS_ALPHAOP]);
            }
            if (tex) {
                const DWORD* m = samp_[s];
                if (!in(m[D3DSAMP_ADDRESSU], {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}))
                    return refuse("D3DSAMP_ADDRESSU", m[D3DSAMP_ADDRESSU]);
                if (!in(m[D3DSAMP_ADDRESSV], {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}))
                    return refuse("D3DSAMP_ADDRESSV", m[D3DSAMP_ADDRESSV]);
                if (!in(m[D3DSAMP_MAGFILTER], {D3DTEXF_POINT, D3DTEXF_LINEAR}))
                    return refuse("D3DSAMP_MAGFILTER", m[D3DSAMP_MAGFILTER]);
                SurfaceImpl& level = tex->level(0);
                if (fast_paths_enabled())
                    level.keep_widened();
                st.texture = &level.image;
                st.linear = m[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
                st.wrap_u = m[D3DSAMP_ADDRESSU] == D3DTADDRESS_WRAP;
                st.wrap_v = m[D3DSAMP_ADDRESSV] == D3DTADDRESS_WRAP;
            }
            st.coord_set = s;
            ps.stage_count = s + 1;
        }
        return true;
    }

    // States the rasteriser does not follow. A value other than the one it
    // draws as is reported once per state, at the first draw that meets it;
    // the draw goes on as if the state had that value.
    void report_dropped_states() {
        const auto check = [this](unsigned slot, const char* name, DWORD value, DWORD drawn_as,
                                  int sampler = -1) {
            if (value == drawn_as || (dropped_reported_ >> slot & 1u))
                return;
            dropped_reported_ |= 1u << slot;
            const std::string where =
                sampler < 0 ? std::string() : "sampler " + std::to_string(sampler) + " ";
            report_diagnostic("Direct3D device: " + where + name + " = " + hex_word(value) +
                              " is not followed; drawn as " + hex_word(drawn_as));
        };
        check(0, "D3DRS_ZENABLE", rs_[D3DRS_ZENABLE], D3DZB_FALSE);
        check(1, "D3DRS_DITHERENABLE", rs_[D3DRS_DITHERENABLE], 0);
        check(2, "D3DRS_SPECULARENABLE", rs_[D3DRS_SPECULARENABLE], 0);
        check(3, "D3DRS_COLORWRITEENABLE", rs_[D3DRS_COLORWRITEENABLE], 0xF);
        check(4, "D3DRS_CLIPPING", rs_[D3DRS_CLIPPING], 1);
        // Pre-transformed vertices are neither lit nor fogged per vertex.
        if (fvf_ != kFvfScreen) {
            check(5, "D3DRS_LIGHTING", rs_[D3DRS_LIGHTING], 0);
            // Table fog, when set, takes the place of vertex fog.
            if (rs_[D3DRS_FOGENABLE] && rs_[D3DRS_FOGTABLEMODE] == D3DFOG_NONE)
                check(6, "D3DRS_FOGVERTEXMODE", rs_[D3DRS_FOGVERTEXMODE], D3DFOG_NONE);
        }
        for (int s = 0; s < 2; ++s) {
            TextureImpl* tex = textures_[s].get();
            if (!tex || tss_[s][D3DTSS_COLOROP] == D3DTOP_DISABLE)
                continue;
            const DWORD* m = samp_[s];
            // Minified texels are filtered as magnified ones.
            check(7, "D3DSAMP_MINFILTER", m[D3DSAMP_MINFILTER], m[D3DSAMP_MAGFILTER], s);
            // Only the first level of a texture is drawn.
            if (tex->GetLevelCount() > 1)
                check(8, "D3DSAMP_MIPFILTER", m[D3DSAMP_MIPFILTER], D3DTEXF_NONE, s);
        }
    }

    // A draw whose states the rasteriser cannot draw is skipped, reported once
    // per refused state; the frame goes on.
    HRESULT skip_draw() {
        const std::string key = std::string(refusal_.name) + "=" + std::to_string(refusal_.value);
        if (refusals_reported_.insert(key).second)
            report_diagnostic("Direct3D device: " + std::string(refusal_.name) + " = " +
                              hex_word(refusal_.value) +
                              " cannot be drawn; draws with it are skipped");
        return D3D_OK;
    }

    static std::string hex_word(DWORD v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
        return text;
    }

    HRESULT draw(D3DPRIMITIVETYPE type, UINT count, const uint8_t* data, UINT stride) {
        if (!in_scene_ || type < D3DPT_LINELIST || type > D3DPT_TRIANGLEFAN || stride_of(fvf_) == 0)
            return D3DERR_INVALIDCALL;
        if (lost_ || count == 0)
            return D3D_OK;
        report_dropped_states();
        PixelState ps;
        if (!pixel_state(ps))
            return skip_draw();
        const size_t n = size_t(vertex_count(type, count));
        // The vertex store is kept from draw to draw; it only grows.
        try {
            if (verts_.size() < n)
                verts_.resize(n);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ClipVertex* verts = verts_.data();
        read_vertices(data, stride, n, verts);

        this->target().changed();
        Target target{&this->target().image, {}};
        ClipRect c = viewport_rect();
        c.x1 = std::min<int>(c.x1, int(target.image->width));
        c.y1 = std::min<int>(c.y1, int(target.image->height));
        if (rs_[D3DRS_SCISSORTESTENABLE]) {
            c.x0 = std::max<int>(c.x0, scissor_.left);
            c.y0 = std::max<int>(c.y0, scissor_.top);
            c.x1 = std::min<int>(c.x1, scissor_.right);
            c.y1 = std::min<int>(c.y1, scissor_.bottom);
        }
        target.clip = c;
        if (c.empty())
            return D3D_OK;
        // Triangles on the screen whose box misses the clip (a partial frame
        // draws each part clipped) touch no pixel: a draw of only such
        // triangles is dropped whole, before it settles a waiting clear.
        const bool screen = fvf_ == kFvfScreen && type >= D3DPT_TRIANGLELIST;
        if (screen && misses(verts, verts + n, c))
            return D3D_OK;
        Rasterizer raster(target, ps);
        const bool wire = rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
        const bool cull = rs_[D3DRS_CULLMODE] == D3DCULL_CCW;

        if (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) {
            settle_clear();
            const size_t step = type == D3DPT_LINELIST ? 2 : 1;
            for (size_t i = 0; i + 1 < n; i += step)
                draw_line(raster, verts[i], verts[i + 1]);
            return D3D_OK;
        }
        // Screen-aligned quads of the 2D renderer go through the rectangle path.
        if (fvf_ == kFvfScreen && type == D3DPT_TRIANGLESTRIP && count == 2 && !wire) {
            ScreenVertex q[4];
            for (int i = 0; i < 4; ++i)
                q[i] = screen_vertex(verts[size_t(i)]);
            // A waiting clear that this quad paints over with opaque rows is
            // dropped: the quad replaces every pixel the clear would fill.
            if (pending_clear_.on && !target_.get() &&
                contains(raster.replaced_area(q), pending_clear_.rect))
                pending_clear_ = PendingClear{};
            settle_clear();
            if (raster.quad(q))
                return D3D_OK;
        }
        // The same for a list whose first two triangles make such a rectangle
        // (the background of a scene): drawn first, they replace every pixel
        // of it as the rectangle path would.
        ScreenVertex q[4];
        if (pending_clear_.on && !target_.get() && fvf_ == kFvfScreen && !wire && !cull &&
            type == D3DPT_TRIANGLELIST && count >= 2 && rectangle_of(verts, q) &&
            contains(raster.replaced_area(q), pending_clear_.rect))
            pending_clear_ = PendingClear{};
        settle_clear();
        for (size_t t = 0; t < count; ++t) {
            size_t i0, i1, i2;
            if (type == D3DPT_TRIANGLELIST)
                i0 = 3 * t, i1 = 3 * t + 1, i2 = 3 * t + 2;
            else if (type == D3DPT_TRIANGLESTRIP)
                i0 = t % 2 ? t + 1 : t, i1 = t % 2 ? t : t + 1, i2 = t + 2;
            else
                i0 = 0, i1 = t + 1, i2 = t + 2;
            if (screen) {
                const ClipVertex* tri[3] = {&verts[i0], &verts[i1], &verts[i2]};
                if (misses(tri, tri + 3, c))
                    continue;
            }
            draw_triangle(raster, verts[i0], verts[i1], verts[i2], wire, cull);
        }
        return D3D_OK;
    }

    // Whether screen vertices all lie beyond one side of the clip, by more
    // than a pixel (NaN never does).
    static const ClipVertex& vertex_of(const ClipVertex& v) { return v; }
    static const ClipVertex& vertex_of(const ClipVertex* v) { return *v; }
    template <class It> static bool misses(It first, It last, const ClipRect& c) {
        bool left = true, right = true, above = true, below = true;
        for (It i = first; i != last; ++i) {
            const ClipVertex& v = vertex_of(*i);
            left = left && v.X < float(c.x0 - 1);
            right = right && v.X > float(c.x1 + 1);
            above = above && v.Y < float(c.y0 - 1);
            below = below && v.Y > float(c.y1 + 1);
        }
        return first != last && (left || right || above || below);
    }

    // Reads the vertices into clip space (screen vertices keep W = 1 / rhw).
    void read_vertices(const uint8_t* data, UINT stride, size_t n, ClipVertex* out) const {
        const bool screen = fvf_ == kFvfScreen;
        const D3DMATRIX m = multiply(multiply(world_, view_), projection_);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = data + i * stride;
            float pos[4] = {0, 0, 0, 1};
            std::memcpy(pos, p, screen ? 16 : 12);
            const uint8_t* rest = p + (screen ? 16 : 12);
            uint32_t color;
            std::memcpy(&color, rest, 4);
            float uv[4];
            std::memcpy(uv, rest + 8, 16);
            ClipVertex& v = out[i];
            if (screen) {
                v.X = pos[0];
                v.Y = pos[1];
                v.Z = pos[2];
                v.W = pos[3]; // rhw, kept as is
            } else {
                float r[4];
                for (int j = 0; j < 4; ++j)
                    r[j] = pos[0] * m.m[0][j] + pos[1] * m.m[1][j] + pos[2] * m.m[2][j] + m.m[3][j];
                v.X = r[0], v.Y = r[1], v.Z = r[2], v.W = r[3];
            }
            v.attr[0] = float(color >> 24);
            v.attr[1] = float((color >> 16) & 255);
            v.attr[2] = float((color >> 8) & 255);
            v.attr[3] = float(color & 255);
            for (int s = 0; s < 2; ++s) {
                const DWORD set = tss_[s][D3DTSS_TEXCOORDINDEX] & 1;
                float u = uv[2 * set], w = uv[2 * set + 1];
                if (!screen && tss_[s][D3DTSS_TEXTURETRANSFORMFLAGS] == D3DTTFF_COUNT3) {
                    const D3DMATRIX& t = texture_m_[s];
                    float tu = u * t.m[0][0] + w * t.m[1][0] + t.m[2][0] + t.m[3][0];
                    float tv = u * t.m[0][1] + w * t.m[1][1] + t.m[2][1] + t.m[3][1];
                    u = tu, w = tv;
                }
                v.attr[4 + 2 * s] = u;
                v.attr[5 + 2 * s] = w;
            }
        }
    }

    ScreenVertex screen_vertex(const ClipVertex& c) const {
        ScreenVertex s;
        std::copy(std::begin(c.attr), std::end(c.attr), s.attr);
        if (fvf_ == kFvfScreen) {
            s.x = c.X, s.y = c.Y, s.z = c.Z, s.rhw = c.W;
            return s;
        }
        const float rhw = 1.f / c.W;
        s.x = float(viewport_.X) + (1 + c.X * rhw) * float(viewport_.Width) / 2;
        s.y = float(viewport_.Y) + (1 - c.Y * rhw) * float(viewport_.Height) / 2;
        s.z = viewport_.MinZ + c.Z * rhw * (viewport_.MaxZ - viewport_.MinZ);
        s.rhw = rhw;
        return s;
    }

    // A polygon of the clipper. Each plane at most doubles the corners (one
    // kept and one cut per edge), so a triangle cut by three planes has at
    // most 24 whatever the rounding does; a convex one has six.
    struct Polygon {
        ClipVertex v[24];
        size_t size = 0;
    };

    // Clips a mesh polygon to 0 <= Z <= W, W > 0 (screen polygons pass
    // through); a vertex that is not a number empties it.
    void clip(Polygon& poly) const {
        if (fvf_ == kFvfScreen)
            return;
        Polygon next;
        for (int plane = 0; plane < 3 && poly.size != 0; ++plane) {
            auto dist = [&](const ClipVertex& v) {
                return plane == 0 ? v.Z : plane == 1 ? v.W - v.Z : v.W - 1e-6f;
            };
            next.size = 0;
            for (size_t i = 0; i < poly.size; ++i) {
                const ClipVertex &a = poly.v[i], &b = poly.v[(i + 1) % poly.size];
                const float da = dist(a), db = dist(b);
                if (!(da == da) || !(db == db)) {
                    poly.size = 0;
                    return;
                }
                if (da >= 0)
                    next.v[next.size++] = a;
                if ((da >= 0) != (db >= 0)) {
                    const float t = da / (da - db);
                    ClipVertex& r = next.v[next.size++];
                    r.X = a.X + t * (b.X - a.X);
                    r.Y = a.Y + t * (b.Y - a.Y);
                    r.Z = a.Z + t * (b.Z - a.Z);
                    r.W = a.W + t * (b.W - a.W);
                    for (int k = 0; k < 8; ++k)
                        r.attr[k] = a.attr[k] + t * (b.attr[k] - a.attr[k]);
                }
            }
            poly = next;
        }
    }

    void draw_triangle(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b,
                       const ClipVertex& c, bool wire, bool cull) const {
        Polygon poly;
        poly.v[0] = a, poly.v[1] = b, poly.v[2] = c, poly.size = 3;
        clip(poly);
        ScreenVertex s[24];
        for (size_t i = 0; i < poly.size; ++i)
            s[i] = screen_vertex(poly.v[i]);
        for (size_t i = 2; i < poly.size; ++i) {
            const ScreenVertex &v0 = s[0], &v1 = s[i - 1], &v2 = s[i];
            const double area = (double(v1.x) - v0.x) * (double(v2.y) - v0.y) -
                                (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
            if (!(area == area) || (cull && area < 0))
                continue;
            if (wire) {
                raster.line(v0, v1);
                raster.line(v1, v2);
                raster.line(v2, v0);
            } else {
                raster.triangle(v0, v1, v2);
            }
        }
    }

    void draw_line(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b) const {
        Polygon poly;
        poly.v[0] = a, poly.v[1] = b, poly.size = 2;
        clip(poly);
        if (poly.size >= 2)
            raster.line(screen_vertex(poly.v[0]), screen_vertex(poly.v[1]));
    }

    bool window_unusable() const {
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

    // Copies the frame into the window's surface: unscaled in a window, and
    // scaled into the picture rectangle with black bars in full screen. With
    // parts, only those rectangles are copied (and scaled) and updated, where
    // the frame goes into the same surface the same way as the last time;
    // otherwise the whole frame is.
    void show(SDL_Window* w, const Image& bb, const std::vector<SDL_Rect>* parts = nullptr) {
        SDL_Surface* dst = SDL_GetWindowSurface(w);
        if (!dst)
            return;
        const bool scaled = fullscreen_ && w == window_;
        const bool same = parts && dst == shown_surface_ && dst->w == shown_width_ &&
                          dst->h == shown_height_ && scaled == shown_scaled_;
        shown_surface_ = nullptr;
        if (scaled && show_scaled(w, dst, bb, same ? parts : nullptr))
            return;
        SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
            bb.bits, int(bb.width), int(bb.height), 32, int(bb.pitch), SDL_PIXELFORMAT_RGB888);
        if (!src)
            return;
        if (same && !scaled && dst->w == int(bb.width) && dst->h == int(bb.height)) {
            for (SDL_Rect r : *parts) {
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

    // The full-screen frame through the picture scaler, straight into a
    // surface of the back buffer's pixel layout; false for any other surface.
    bool show_scaled(SDL_Window* w, SDL_Surface* dst, const Image& bb,
                     const std::vector<SDL_Rect>* parts) {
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
                const ClipRect d = scaler_.scale(bb, pixels, pitch, to, {r.x, r.y, r.x + r.w, r.y + r.h});
                if (!d.empty())
                    shown.push_back(SDL_Rect{d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0});
            }
            if (!shown.empty())
                SDL_UpdateWindowSurfaceRects(w, shown.data(), int(shown.size()));
        } else {
            // The bars, then the whole picture.
            const Uint32 black = SDL_MapRGB(dst->format, 0, 0, 0);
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

    void remember_shown(SDL_Window* w, SDL_Surface* dst, bool scaled) {
        // Only the main window's frames let the next Present show parts.
        shown_surface_ = w == window_ ? dst : nullptr;
        shown_width_ = dst->w;
        shown_height_ = dst->h;
        shown_scaled_ = scaled;
    }

    // While the frame goes to the window unscaled in the window surface's own
    // format and pitch, the back buffer draws into that surface's pixels and
    // Present only updates the window. SDL frees the surface at the first
    // SDL_GetWindowSurface after the window's size changes (or when the window
    // ends), so the frame moves back into the back buffer's own memory first:
    // at once from the event watch when the device's lock is free, else at the
    // device's next call into SDL.
    bool in_window_surface() const {
        if (!back_buffer_->lent() || surface_stale_)
            return false;
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        return w == int(back_buffer_->image.width) && h == int(back_buffer_->image.height);
    }
    void enter_window_surface() {
        if (fullscreen_ || back_buffer_->locked())
            return;
        SDL_Surface* s = SDL_GetWindowSurface(window_); // the one show just filled
        const Image& bb = back_buffer_->image;
        if (!s || !s->pixels || SDL_MUSTLOCK(s) || s->format->format != SDL_PIXELFORMAT_RGB888 ||
            s->w != int(bb.width) || s->h != int(bb.height) || s->pitch != int(bb.pitch) ||
            reinterpret_cast<uintptr_t>(s->pixels) % alignof(uint32_t) != 0)
            return;
        // The blit may not keep the unused byte of each pixel.
        std::memcpy(s->pixels, bb.bits, size_t(bb.pitch) * bb.height);
        back_buffer_->lend_pixels(static_cast<uint8_t*>(s->pixels));
    }
    void leave_window_surface() {
        if (back_buffer_)
            back_buffer_->take_pixels_back();
    }
    // Watches the device's window for what frees its surface. Never waits for
    // the device's lock: the device may hold it while calling into SDL, which
    // holds its own lock of the watches while calling this.
    static int SDLCALL watch_window(void* self, SDL_Event* e) {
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
        d->surface_stale_ = true;
        if (d->calling_sdl_) // the device's own call: it moves the frame when it needs to
            return 1;
        std::unique_lock<std::recursive_mutex> lock(d->shared_->mutex, std::try_to_lock);
        if (lock.owns_lock())
            d->leave_window_surface();
        return 1;
    }

    // The window ends before the device: the frame stays in the device's
    // memory and nothing more goes to the window.
    static void window_ends(void* self) {
        auto* d = static_cast<Device*>(self);
        Guard lock(d->shared_->mutex);
        d->leave_window_surface();
        SDL_DelEventWatch(watch_window, d);
        d->window_ = nullptr;
    }

    std::shared_ptr<Shared> shared_;
    IDirect3D9* owner_;
    SDL_Window* window_; // null once the window has ended
    Uint32 window_id_ = 0;
    std::atomic<bool> surface_stale_{false}; // the window surface may be freed
    std::atomic<bool> calling_sdl_{false};   // the device is inside a call into SDL
    std::atomic<ULONG> refs_{1};
    D3DPRESENT_PARAMETERS params_{};
    bool fullscreen_ = false;
    SurfaceImpl* back_buffer_ = nullptr;
    PendingClear pending_clear_;
    // The window surface the last whole frame went to, unscaled.
    SDL_Surface* shown_surface_ = nullptr;
    int shown_width_ = 0, shown_height_ = 0;
    bool shown_scaled_ = false;
    PictureScaler scaler_;
    SDL_Rect windowed_{0, 0, 0, 0}; // the window's place before full screen
    Ref<SurfaceImpl> target_; // null: the back buffer
    Ref<TextureImpl> textures_[2];
    Ref<VertexBufferImpl> stream_;
    UINT stream_offset_ = 0, stream_stride_ = 0;
    DWORD rs_[kRenderStates] = {};
    DWORD tss_[8][kStageStates] = {};
    DWORD samp_[8][kSamplerStates] = {};
    D3DMATRIX world_{}, view_{}, projection_{}, texture_m_[2]{};
    DWORD fvf_ = 0;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    std::map<UINT, std::array<PALETTEENTRY, 256>> palettes_;
    UINT palette_ = 0;
    bool in_scene_ = false;
    bool lost_ = false, focus_lost_ = false;
    int lost_checks_ = 0, lost_resets_ = 0;
    testing::Frame frame_;
    std::vector<ClipVertex> verts_; // the vertices of the current draw
    // What pixel_state refused last, and what has been reported.
    struct Refusal {
        const char* name = "";
        DWORD value = 0;
    };
    mutable Refusal refusal_;
    std::set<std::string> refusals_reported_;
    uint32_t dropped_reported_ = 0;
};

} // namespace

HRESULT create_device(IDirect3D9* owner, SDL_Window* window, const D3DPRESENT_PARAMETERS& params,
                      IDirect3DDevice9** out) {
    auto* d = new (std::nothrow) Device(owner, window);
    if (!d)
        return E_OUTOFMEMORY;
    if (HRESULT hr = d->rebuild(params); hr != D3D_OK) {
        d->Release();
        return hr;
    }
    *out = d;
    return D3D_OK;
}

} // namespace platform::d3d9

namespace platform::d3d9::testing {

void lose(IDirect3DDevice9* device, int lost_checks, int lost_resets) {
    if (auto* d = dynamic_cast<Device*>(device))
        d->lose(lost_checks, lost_resets);
}

void keep_presented_frames(bool on) {
    g_keep_frames = on;
}

Frame presented_frame(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->frame() : Frame{};
}

Frame back_buffer(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->back_buffer() : Frame{};
}

void set_fast_paths(bool on) {
    set_fast_paths_enabled(on);
}

} // namespace platform::d3d9::testing
