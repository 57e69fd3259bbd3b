// What the software device's sources share, not for callers: the device's
// lock, its textures, surfaces and vertex buffers, and the device itself,
// whose calls are defined in three parts: device.cpp (making, loss and reset,
// states, targets and resources), device_draw.cpp (the vertex pipeline:
// vertices, clipping, the rasteriser's states) and device_present.cpp
// (presentation: the window, full screen, the frame into the window).
#pragma once
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/internal.h"
#include "platform/d3d9/raster.h"

namespace platform::d3d9::detail {

using Guard = std::lock_guard<std::recursive_mutex>;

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

inline std::unique_ptr<uint32_t[]> allocate_words(size_t count) {
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[count]());
}

// Sets a flag that must change (lock and unlock, begin and end): INVALIDCALL
// when it already holds the value.
inline HRESULT change_flag(Shared& shared, bool& flag, bool value) {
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

inline bool same_shape(const Image& a, const Image& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height;
}
inline void copy_pixels(Image& to, const Image& from) {
    std::memcpy(to.bits, from.bits, size_t(from.pitch) * from.height);
}

inline float as_float(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline bool rect_inside(const RECT& r, uint32_t w, uint32_t h) {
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
        if (storage_ && format == D3DFMT_X8R8G8B8 && (usage_ & D3DUSAGE_RENDERTARGET)) {
            fill(image, {0, 0, int(w), int(h)}, 0);
            image.opaque_alpha = owner_ && pool_ == D3DPOOL_DEFAULT;
        }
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

inline ULONG SurfaceImpl::AddRef() {
    return owner_ ? owner_->AddRef() : ++refs_;
}
inline ULONG SurfaceImpl::Release() {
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

inline D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

inline D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline DWORD float_bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

inline constexpr DWORD kFvfScreen = 0x2C4, kFvfMesh = 0x2C2;
inline constexpr UINT kStrideScreen = 40, kStrideMesh = 36;

// A vertex before the viewport: clip coordinates and attributes.
struct ClipVertex {
    float X, Y, Z, W;
    float attr[8];
};

class Device final : public IDirect3DDevice9 {
public:
    Device(IDirect3D9* owner, SDL_Window* window);

    ~Device() override;

    // Builds the back buffer and the default state; E_OUTOFMEMORY on failure.
    HRESULT rebuild(const D3DPRESENT_PARAMETERS& p);

    // The window covers its display itself: without a window manager
    // nothing else would make it as large as the screen. Its place and size
    // in a window come back when it leaves full screen.
    void enter_full_screen();
    void leave_full_screen();

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return release_object(this, refs_, shared_); }

    // ------------------------------------------------------------ loss
    HRESULT TestCooperativeLevel() override;

    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;

    HRESULT Present(const RECT* source, const RECT* dest, HWND override,
                    const void* dirty) override;

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;

    // ------------------------------------------------------------ scenes
    HRESULT BeginScene() override { return change_flag(*shared_, in_scene_, true); }
    HRESULT EndScene() override { return change_flag(*shared_, in_scene_, false); }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                  DWORD) override;

    HRESULT SetViewport(const D3DVIEWPORT9* vp) override;
    HRESULT GetViewport(D3DVIEWPORT9* vp) override;
    HRESULT SetScissorRect(const RECT* r) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* m) override;

    // ------------------------------------------------------------ states
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override;
    BOOL GetSoftwareVertexProcessing() override { return 1; }
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;

    HRESULT SetPaletteEntries(UINT slot, const PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT slot) override;

    // ------------------------------------------------------------ targets
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override;

    // ------------------------------------------------------------ resources
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out) override;

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out) override;

    HRESULT UpdateTexture(IDirect3DBaseTexture9* source,
                          IDirect3DBaseTexture9* destination) override;

    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination) override;

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                        IDirect3DSurface9* destination, const RECT* dest_rect,
                        D3DTEXTUREFILTERTYPE filter) override;

    // ------------------------------------------------------------ drawing
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                            UINT stride) override;

    // ------------------------------------------------------------ testing
    void lose(int checks, int resets);
    testing::Frame frame();
    testing::Frame back_buffer();
    static void keep(const Image& img, testing::Frame& f);

private:
    static constexpr DWORD kRenderStates = 256, kStageStates = 33, kSamplerStates = 14;

    // Stores a state value (any value; nothing changes while lost).
    HRESULT store(DWORD* slot, DWORD value);

    SurfaceImpl& target() const { return target_.get() ? *target_.get() : *back_buffer_; }

    SurfaceImpl* own_surface(IDirect3DSurface9* s) const;
    TextureImpl* own_texture(IDirect3DBaseTexture9* t) const;

    D3DMATRIX* transform(D3DTRANSFORMSTATETYPE type);

    void set_defaults();

    // The fill of the last whole clear of the back buffer, until a draw
    // covers it or something reads or draws the back buffer.
    struct PendingClear {
        bool on = false;
        ClipRect rect;
        uint32_t color = 0;
    };
    void settle_clear();
    // The corners top-left, top-right, bottom-left, bottom-right of the
    // rectangle that the first two triangles of a list make when they split
    // it along a diagonal, each corner given alike wherever it repeats.
    bool rectangle_of(const ClipVertex* verts, ScreenVertex* q) const;

    static bool contains(const ClipRect& outer, const ClipRect& inner);

    ClipRect viewport_rect() const;

    static UINT stride_of(DWORD fvf);

    static uint64_t vertex_count(D3DPRIMITIVETYPE type, UINT count);

    // Turns the drawing states into the rasteriser's; false for a value
    // outside what the rasteriser draws, naming it in refusal_.
    bool pixel_state(PixelState& ps) const;

    // States the rasteriser does not follow. A value other than the one it
    // draws as is reported once per state, at the first draw that meets it;
    // the draw goes on as if the state had that value.
    void report_dropped_states();

    // A draw whose states the rasteriser cannot draw is skipped, reported once
    // per refused state; the frame goes on.
    HRESULT skip_draw();

    static std::string hex_word(DWORD v);

    HRESULT draw(D3DPRIMITIVETYPE type, UINT count, const uint8_t* data, UINT stride);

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
    void read_vertices(const uint8_t* data, UINT stride, size_t n, ClipVertex* out) const;

    ScreenVertex screen_vertex(const ClipVertex& c) const;

    // A polygon of the clipper. Each plane at most doubles the corners (one
    // kept and one cut per edge), so a triangle cut by three planes has at
    // most 24 whatever the rounding does; a convex one has six.
    struct Polygon {
        ClipVertex v[24];
        size_t size = 0;
    };

    // Clips a mesh polygon to 0 <= Z <= W, W > 0 (screen polygons pass
    // through); a vertex that is not a number empties it.
    void clip(Polygon& poly) const;

    void draw_triangle(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b,
                       const ClipVertex& c, bool wire, bool cull) const;

    void draw_line(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b) const;

    bool window_unusable() const;

    // Copies the frame into the window's surface: unscaled in a window, and
    // scaled into the picture rectangle with black bars in full screen. With
    // parts, only those rectangles are copied (and scaled) and updated, where
    // the frame goes into the same surface the same way as the last time;
    // otherwise the whole frame is.
    void show(SDL_Window* w, const Image& bb, const std::vector<SDL_Rect>* parts = nullptr);

    // The full-screen frame through the picture scaler, straight into a
    // surface of the back buffer's pixel layout; false for any other surface.
    bool show_scaled(SDL_Window* w, SDL_Surface* dst, const Image& bb,
                     const std::vector<SDL_Rect>* parts);

    void remember_shown(SDL_Window* w, SDL_Surface* dst, bool scaled);

    // While the frame goes to the window unscaled in the window surface's own
    // format and pitch, the back buffer draws into that surface's pixels and
    // Present only updates the window. SDL frees the surface at the first
    // SDL_GetWindowSurface after the window's size changes (or when the window
    // ends), so the frame moves back into the back buffer's own memory first:
    // at once from the event watch when the device's lock is free, else at the
    // device's next call into SDL.
    bool in_window_surface() const;
    void enter_window_surface();
    void leave_window_surface();
    // Watches the device's window for what frees its surface. Never waits for
    // the device's lock: the device may hold it while calling into SDL, which
    // holds its own lock of the watches while calling this.
    static int SDLCALL watch_window(void* self, SDL_Event* e);

    // The window ends before the device: the frame stays in the device's
    // memory and nothing more goes to the window.
    static void window_ends(void* self);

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
    Ref<SurfaceImpl> target_;       // null: the back buffer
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

} // namespace platform::d3d9::detail
