// The software device: its making, loss and reset, scenes, states, targets
// and resources (textures, surfaces, vertex buffers). Its vertex pipeline is
// in device_draw.cpp and its presentation in device_present.cpp.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/device_internal.h"
#include "platform/window/sdl_window.h"

namespace platform::d3d9 {
namespace detail {

// Leaves the device without a back buffer, so rebuild must succeed before other methods run;
// create_device sees to that. The window may be null, and then no events are watched.
Device::Device(IDirect3D9* owner, SDL_Window* window)
    : shared_(std::make_shared<Shared>()), owner_(owner), window_(window) {
    owner_->AddRef();
    if (window_) {
        window_id_ = SDL_GetWindowID(window_);
        // The watch is given this raw pointer, so it must be removed before the object dies.
        SDL_AddEventWatch(watch_window, this);
        watch_window_end(window_, window_ends, this);
    }
}

// Unhooks the window first, so that no event arrives at a half-destroyed device, then drops
// bindings and back buffer, and gives up the owner last.
Device::~Device() {
    if (window_) {
        SDL_DelEventWatch(watch_window, this);
        forget_window_end(window_, this);
    }
    textures_[0].reset();
    textures_[1].reset();
    stream_.reset();
    target_.reset();
    // Null when the first rebuild failed and create_device released the device.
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

// Serves both creation and Reset. The new buffer is allocated before anything else changes, so
// running out of memory leaves the old device whole; from there on nothing returns an error.
HRESULT Device::rebuild(const D3DPRESENT_PARAMETERS& p) {
    auto* bb =
        new (std::nothrow) SurfaceImpl(shared_, nullptr, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    if (!bb || !bb->allocate(D3DFMT_X8R8G8B8, p.BackBufferWidth, p.BackBufferHeight)) {
        // Also runs when bb is null, where delete does nothing.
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
    // A waiting clear belongs to the old buffer. Kept, its rectangle could reach past a smaller
    // new one, say 800 x 600 pixels into 640 x 480.
    pending_clear_ = PendingClear{};
    shown_surface_ = nullptr;
    params_ = p;
    // Must follow the change of back_buffer_, since the default viewport and scissor take their
    // size from it.
    set_defaults();
    bool want_full = !p.Windowed;
    CallingSdl calling(calling_sdl_);
    // Compares with the mode before this call, so a reset that stays in the same mode doesn't
    // switch the window; fullscreen_ is therefore updated afterwards.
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

// Two kinds of loss are told apart. One that came with the focus depends on the window's state at
// the moment of asking; one made by lose() counts down its scripted answers.
HRESULT Device::TestCooperativeLevel() {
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

// A refused reset leaves the device as it was, apart from using up one scripted failure.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    Guard lock(shared_->mutex);
    if (!params)
        return D3DERR_INVALIDCALL;
    if (lost_ && lost_resets_ > 0) {
        --lost_resets_;
        return D3DERR_DEVICELOST;
    }
    // Works on a copy, so the caller's struct is written on success alone.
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

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps)
        return D3DERR_INVALIDCALL;
    // Needs no lock, as no member of the device is passed or read.
    fill_caps(caps);
    return D3D_OK;
}

// Either fills at once or records one rectangle in pending_clear_ for settle_clear or the next
// draw. Arguments are checked before the loss test, so a bad call fails on a lost device too.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                      DWORD) {
    Guard lock(shared_->mutex);
    if (flags != D3DCLEAR_TARGET || (count > 0 && !rects))
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    target().changed();
    Image& img = target().image;
    const ClipRect vp = viewport_rect();
    // An earlier clear still waiting has to land first. pending_clear_ holds a single rectangle,
    // so recording a small clear over a waiting whole one would lose the whole one.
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
        // Cut to the viewport: in one spanning 0 to 640, a rectangle from -10 to 50 becomes 0 to
        // 50, while one from 700 to 800 becomes 700 to 640, is empty and is skipped. With several
        // rectangles each is filled directly, since just one can wait.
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

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
    Guard lock(shared_->mutex);
    if (!vp)
        return D3DERR_INVALIDCALL;
    const Image& img = target().image;
    // Summed in 64 bits: in 32 bits, X = 0xFFFFFFFF with a Width of 2 would wrap round to 1 and
    // pass.
    if (uint64_t(vp->X) + vp->Width > img.width || uint64_t(vp->Y) + vp->Height > img.height)
        return D3DERR_INVALIDCALL;
    if (!lost_)
        viewport_ = *vp;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
    Guard lock(shared_->mutex);
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* r) {
    Guard lock(shared_->mutex);
    if (!r)
        return D3DERR_INVALIDCALL;
    if (!lost_)
        scissor_ = *r;
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* m) {
    Guard lock(shared_->mutex);
    // Null for a transform the device has no slot for.
    D3DMATRIX* slot = transform(type);
    if (!slot || !m)
        return D3DERR_INVALIDCALL;
    if (!lost_)
        *slot = *m;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The enum is unsigned, so one upper bound is enough. A null slot tells store to refuse the
    // call, and the element's address is formed only for an index in range.
    return store(state < kRenderStates ? &rs_[state] : nullptr, value);
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return store(stage < 8 && type < kStageStates ? &tss_[stage][type] : nullptr, value);
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return store(sampler < 8 && type < kSamplerStates ? &samp_[sampler][type] : nullptr, value);
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    Guard lock(shared_->mutex);
    // The cast gives null both for a null texture and for a foreign class, so the test below looks
    // at the original pointer too: null unbinds the stage, a foreign object is refused. The
    // shared_ comparison rejects textures of another device. Unlike the state setters, this also
    // takes effect while the device is lost.
    auto* t = dynamic_cast<TextureImpl*>(texture);
    if (stage >= 2 || (texture && (!t || t->shared() != shared_.get())))
        return D3DERR_INVALIDCALL;
    textures_[stage].reset(t);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
    Guard lock(shared_->mutex);
    auto* b = dynamic_cast<VertexBufferImpl*>(buffer);
    // Same test as in SetTexture: null unbinds, another device's buffer is refused.
    if (stream != 0 || (buffer && (!b || b->shared() != shared_.get())))
        return D3DERR_INVALIDCALL;
    stream_.reset(b);
    stream_offset_ = offset;
    stream_stride_ = stride;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    Guard lock(shared_->mutex);
    if (!lost_)
        fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* s) {
    return s ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* s) {
    return s ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software) {
    // Vertices are processed in software here, so asking to turn that off is refused.
    return software ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetPaletteEntries(UINT slot, const PALETTEENTRY* entries) {
    Guard lock(shared_->mutex);
    if (slot >= 16384 || !entries)
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    try {
        // The first use of a slot may allocate its entry, which is why the bad_alloc is caught
        // here: an exception must not cross the interface.
        auto& p = palettes_[slot];
        std::copy(entries, entries + 256, p.begin());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Device::SetCurrentTexturePalette(UINT slot) {
    Guard lock(shared_->mutex);
    if (slot >= 16384)
        return D3DERR_INVALIDCALL;
    // The slot may be chosen before its colours have been set.
    if (!lost_)
        palette_ = slot;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    Guard lock(shared_->mutex);
    auto* s = own_surface(surface);
    if (index != 0 || !s || !s->is_target())
        return D3DERR_INVALIDCALL;
    // The back buffer is stored as an empty target_, not as a binding. Clear relies on that to
    // know when it may postpone, and Reset's count of references to the back buffer stays free of
    // the device's own use.
    if (s->is_back_buffer())
        target_.reset();
    else
        target_.reset(s);
    // Replaces the viewport even if the same target is set again.
    viewport_ = {0, 0, s->image.width, s->image.height, 0.f, 1.f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
    Guard lock(shared_->mutex);
    if (index != 0 || !out)
        return D3DERR_INVALIDCALL;
    *out = &target();
    (*out)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* s) {
    return s ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    return D3DERR_NOTFOUND;
}

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize || pool > D3DPOOL_SYSTEMMEM ||
        !texture_format_ok(usage, format) ||
        ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    // Counts the halvings until the larger side is gone. For 256 x 64, 256 >> 8 is still 1 and 256
    // >> 9 is 0, so full ends at 9: sizes 256 down to 1. The smaller side doesn't shorten the
    // chain.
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
    // Memory can run out in two ways, by a false result or by bad_alloc from within; ok stays
    // false in both and one path cleans up.
    try {
        ok = t->allocate(w, h, levels, format);
    } catch (const std::bad_alloc&) {
    }
    if (!ok) {
        // The new object starts with one reference, so Release destroys it; on success that same
        // reference passes to the caller without an AddRef.
        t->Release();
        return E_OUTOFMEMORY;
    }
    *out = t;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Usage bits other than these two are refused, not ignored.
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

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
    Guard lock(shared_->mutex);
    auto* s = own_texture(source);
    auto* d = own_texture(destination);
    // The level counts and the shape of level 0 must agree, so the loop below can pair the levels
    // by index.
    if (!s || !d || s == d || s->pool() != D3DPOOL_SYSTEMMEM || d->pool() != D3DPOOL_DEFAULT ||
        s->level_count() != d->level_count() || !same_shape(s->level(0).image, d->level(0).image))
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    for (size_t i = 0; i < s->level_count(); ++i) {
        d->level(i).changed();
        Image& to = d->level(i).image;
        copy_pixels(to, s->level(i).image);
        // Texels from outside: a target that keeps its alpha whole does so.
        if (to.opaque_alpha)
            for (uint32_t y = 0; y < to.height; ++y) {
                // Rows are treated as 32-bit words, so opaque_alpha may be set only on images with
                // four-byte pixels. The OR turns 0x00123456 into 0xFF123456.
                uint32_t* row = reinterpret_cast<uint32_t*>(to.row(y));
                for (uint32_t x = 0; x < to.width; ++x)
                    row[x] |= 0xFF000000u;
            }
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination) {
    Guard lock(shared_->mutex);
    auto* s = own_surface(target);
    auto* d = own_surface(destination);
    if (!s || !d || !s->is_target() || d->pool() != D3DPOOL_SYSTEMMEM ||
        !same_shape(s->image, d->image))
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    // The source may be the back buffer with a clear still waiting; without this the copy would
    // show the pixels from before it.
    settle_clear();
    d->changed();
    copy_pixels(d->image, s->image);
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                            IDirect3DSurface9* destination, const RECT* dest_rect,
                            D3DTEXTUREFILTERTYPE filter) {
    Guard lock(shared_->mutex);
    auto* s = own_surface(source);
    auto* d = own_surface(destination);
    if (!s || !d || s == d || !s->is_target() || !d->is_target() || filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    const Image &si = s->image, &di = d->image;
    // A missing rectangle means the whole surface; right and bottom lie one past the last pixel.
    RECT sr = source_rect ? *source_rect : RECT{0, 0, LONG(si.width), LONG(si.height)};
    RECT dr = dest_rect ? *dest_rect : RECT{0, 0, LONG(di.width), LONG(di.height)};
    if (!rect_inside(sr, si.width, si.height) || !rect_inside(dr, di.width, di.height))
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    // Matters for both sides: a waiting clear would be missing from the source, or, done later,
    // would wipe the pixels just stretched into the back buffer.
    settle_clear();
    d->changed();
    stretch(si, {sr.left, sr.top, sr.right, sr.bottom}, d->image,
            {dr.left, dr.top, dr.right, dr.bottom}, filter == D3DTEXF_LINEAR);
    return D3D_OK;
}

void Device::lose(int checks, int resets) {
    Guard lock(shared_->mutex);
    leave_window_surface();
    lost_ = true;
    // Selects the scripted kind of loss, so TestCooperativeLevel counts down and doesn't ask the
    // window.
    focus_lost_ = false;
    // Negative counts are taken as zero.
    lost_checks_ = std::max(0, checks);
    lost_resets_ = std::max(0, resets);
}

testing::Frame Device::frame() {
    Guard lock(shared_->mutex);
    return frame_;
}

testing::Frame Device::back_buffer() {
    Guard lock(shared_->mutex);
    // Brings a postponed clear into the pixels, so the copy matches what the calls so far have
    // asked for.
    settle_clear();
    testing::Frame f;
    keep(back_buffer_->image, f);
    return f;
}

void Device::keep(const Image& img, testing::Frame& f) {
    f.width = img.width;
    f.height = img.height;
    f.pitch = img.pitch;
    // A copy of the whole frame at every present while frames are watched:
    // one memcpy into the buffer the last frame left (a byte-wise copy is
    // what an unoptimised std::copy becomes under the sanitizers).
    const size_t bytes = size_t(img.pitch) * img.height;
    f.pixels.resize(bytes);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (bytes != 0)
        std::memcpy(f.pixels.data(), img.bits, bytes);
}

// Common end of the three table setters. The caller works out the slot without the lock, which is
// fine because it is a fixed address inside the device; the write happens under it.
HRESULT Device::store(DWORD* slot, DWORD value) {
    Guard lock(shared_->mutex);
    if (!slot)
        return D3DERR_INVALIDCALL;
    if (!lost_)
        *slot = value;
    return D3D_OK;
}

// Gives null for a null pointer, a foreign class or another device's surface, so callers need a
// single test. Devices are told apart by their Shared object, which each constructor call makes
// anew.
SurfaceImpl* Device::own_surface(IDirect3DSurface9* s) const {
    auto* p = dynamic_cast<SurfaceImpl*>(s);
    return p && p->shared() == shared_.get() ? p : nullptr;
}

TextureImpl* Device::own_texture(IDirect3DBaseTexture9* t) const {
    auto* p = dynamic_cast<TextureImpl*>(t);
    return p && p->shared() == shared_.get() ? p : nullptr;
}

// The pointer leads into the device's own members, so it is used under the lock.
D3DMATRIX* Device::transform(D3DTRANSFORMSTATETYPE type) {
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

// Zeroes the tables first, so a state not named below starts at 0. Also runs on a reset, where it
// throws away the caller's states, transforms and palettes and closes an open scene.
void Device::set_defaults() {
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
    for (auto s : {D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_CCW_STENCILFAIL,
                   D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS})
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
        // Stage 0 multiplies texture by current colour and takes alpha from the texture; stages 1
        // to 7 start switched off.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        DWORD* m = samp_[s];
        std::fill(m, m + kSamplerStates, 0u);
        m[D3DSAMP_ADDRESSU] = m[D3DSAMP_ADDRESSV] = m[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        // The mip filter isn't set here and keeps the 0 from the fill above, which is
        // D3DTEXF_NONE.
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

// Carries out the postponed clear, if there is one. Code that reads or writes the back buffer's
// pixels outside the draw path must call it first.
void Device::settle_clear() {
    if (!pending_clear_.on)
        return;
    pending_clear_.on = false;
    // Goes to the back buffer and not to target(): a clear is postponed just when the back buffer
    // is the target, but another target may have been set since.
    fill(back_buffer_->image, pending_clear_.rect, pending_clear_.color);
}

} // namespace detail

// On failure the half-made device is released, which also returns its reference to the owner, and
// *out is left untouched.
HRESULT create_device(IDirect3D9* owner, SDL_Window* window, const D3DPRESENT_PARAMETERS& params,
                      IDirect3DDevice9** out) {
    auto* d = new (std::nothrow) detail::Device(owner, window);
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

using detail::Device;

void lose(IDirect3DDevice9* device, int lost_checks, int lost_resets) {
    // A null or foreign device is passed over in silence.
    if (auto* d = dynamic_cast<Device*>(device))
        d->lose(lost_checks, lost_resets);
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
