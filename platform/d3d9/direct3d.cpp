// The Direct3D object: one adapter, its modes, format checks and devices.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/d3d9/internal.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window.h"

namespace platform::d3d9 {

// Answers what a software Direct3D 9 adapter can do and creates devices on it. Direct3DCreate9
// hands out a Direct3D object, whose queries accept adapter 0 alone and lean on the free helpers
// above the class, so the formats and limits are stated in one place. CreateDevice runs its
// arguments through check_present_params and passes the completed parameters to create_device. The
// desktop mode is read afresh at every use, so answers can change between calls. The two refusal
// flags are shared by all Direct3D objects.
D3DDISPLAYMODE desktop_mode() {
    D3DDISPLAYMODE mode{1024, 768, 60, D3DFMT_X8R8G8B8};
    // The modes are listed before any window exists: the display is asked
    // for them, not the default.
    SDL_DisplayMode m;
    if (has_display() && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        mode.Width = UINT(m.w);
        mode.Height = UINT(m.h);
        // SDL reports a rate of 0 when it is unknown; 60 stands in, so listed modes never carry a
        // zero rate.
        mode.RefreshRate = m.refresh_rate > 0 ? UINT(m.refresh_rate) : 60;
    }
    return mode;
}

UINT mode_list(D3DDISPLAYMODE out[2]) {
    out[0] = desktop_mode();
    out[1] = {800, 600, out[0].RefreshRate, D3DFMT_X8R8G8B8};
    // An 800 x 600 desktop would be listed twice, so the count drops to 1. Both entries are
    // written even then, so the array needs room for two.
    return out[0].Width == 800 && out[0].Height == 600 ? 1 : 2;
}

void fill_caps(D3DCAPS9* caps) {
    *caps = D3DCAPS9{};
    caps->MaxTextureWidth = kMaxSize;
    caps->MaxTextureHeight = kMaxSize;
    caps->MaxStreams = 1;
    caps->MaxTextureBlendStages = 2;
    // Version 0.0 tells callers there are no vertex shaders.
    caps->VertexShaderVersion = D3DVS_VERSION(0, 0);
}

bool texture_format_ok(DWORD usage, D3DFORMAT f) {
    // The usage is compared whole, not bit by bit: a render target flag combined with another flag
    // is refused.
    if (usage == 0)
        return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 ||
               f == D3DFMT_A4R4G4B4;
    // The rasteriser writes its targets as 32-bit words, so the two 16-bit formats serve only as
    // textures to read.
    if (usage == D3DUSAGE_RENDERTARGET)
        return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8;
    return false;
}

HRESULT check_present_params(D3DPRESENT_PARAMETERS& p, SDL_Window* window) {
    // A width or height of 0 passes here and is filled in below; p is untouched on every refusal.
    if (p.BackBufferFormat != D3DFMT_X8R8G8B8 || p.BackBufferWidth > kMaxSize ||
        p.BackBufferHeight > kMaxSize || p.BackBufferCount < 1 || p.BackBufferCount > 3 ||
        p.MultiSampleType != 0 || p.SwapEffect != D3DSWAPEFFECT_FLIP ||
        p.EnableAutoDepthStencil != 0 || p.Flags != 0 ||
        p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;
    // A windowed device must leave the refresh rate 0; a full-screen one may give 0 or exactly the
    // desktop's rate.
    if (p.Windowed) {
        if (p.FullScreen_RefreshRateInHz != 0)
            return D3DERR_INVALIDCALL;
    } else if (p.FullScreen_RefreshRateInHz != 0 &&
               p.FullScreen_RefreshRateInHz != desktop_mode().RefreshRate) {
        return D3DERR_INVALIDCALL;
    }
    // Without a window these stay 1, so a size of 0 becomes 1.
    int w = 1, h = 1;
    if (window)
        SDL_GetWindowSize(window, &w, &h);
    // Each dimension is filled on its own: 0 x 600 on a 1280 x 720 window gives 1280 x 600, and a
    // window 5000 wide gives 4096.
    if (p.BackBufferWidth == 0)
        p.BackBufferWidth = UINT(std::max(1, std::min(w, int(kMaxSize))));
    if (p.BackBufferHeight == 0)
        p.BackBufferHeight = UINT(std::max(1, std::min(h, int(kMaxSize))));
    return D3D_OK;
}

namespace {

std::atomic<bool> g_refuse_windowed{false}, g_refuse_full_screen{false};

class Direct3D final : public IDirect3D9 {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone after the delete; the atomic
        // decrement lets just one caller see 0.
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (adapter != 0 || !id)
            return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9{};
        std::snprintf(id->Driver, sizeof id->Driver, "quorvanel software rasteriser");
        std::snprintf(id->Description, sizeof id->Description,
                      "Quorvanel software Direct3D 9 device");
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter != 0 || format != D3DFMT_X8R8G8B8)
            return 0;
        D3DDISPLAYMODE modes[2];
        return mode_list(modes);
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT i, D3DDISPLAYMODE* out) override {
        if (adapter != 0 || !out || format != D3DFMT_X8R8G8B8)
            return D3DERR_INVALIDCALL;
        D3DDISPLAYMODE modes[2];
        // mode_list fills the array and gives its length, so this test must come before modes[i]
        // is read.
        if (i >= mode_list(modes))
            return D3DERR_INVALIDCALL;
        *out = modes[i];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != 0 || !mode)
            return D3DERR_INVALIDCALL;
        *mode = desktop_mode();
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back_buffer,
                            BOOL) override {
        // Bad arguments answer D3DERR_INVALIDCALL, while a well-formed question about something
        // unsupported answers D3DERR_NOTAVAILABLE; the other checks keep the same split.
        if (!valid(adapter, type))
            return D3DERR_INVALIDCALL;
        return display == D3DFMT_X8R8G8B8 && back_buffer == D3DFMT_X8R8G8B8 ? D3D_OK
                                                                            : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                              D3DRESOURCETYPE resource, D3DFORMAT format) override {
        if (!valid(adapter, type))
            return D3DERR_INVALIDCALL;
        return resource == D3DRTYPE_TEXTURE && texture_format_ok(usage, format)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality) override {
        if (!valid(adapter, type))
            return D3DERR_INVALIDCALL;
        if (samples != 0)
            return D3DERR_NOTAVAILABLE;
        if (quality)
            *quality = 1;
        return D3D_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT) override {
        // No depth format ever matches, in line with check_present_params refusing an automatic
        // depth buffer.
        return valid(adapter, type) ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (!valid(adapter, type) || !caps)
            return D3DERR_INVALIDCALL;
        fill_caps(caps);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        // The multithreaded flag is masked out and optional; what remains must be software vertex
        // processing and nothing else.
        if (!valid(adapter, type) || !params ||
            (behavior & ~D3DCREATE_MULTITHREADED) != D3DCREATE_SOFTWARE_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        if (params->Windowed ? g_refuse_windowed.load() : g_refuse_full_screen.load())
            return D3DERR_NOTAVAILABLE;
        SDL_Window* window = sdl_window_of(params->hDeviceWindow ? params->hDeviceWindow : focus);
        // The sizes are filled in a copy, so the caller's parameters change only once the device
        // exists.
        D3DPRESENT_PARAMETERS p = *params;
        if (HRESULT hr = check_present_params(p, window); hr != D3D_OK)
            return hr;
        HRESULT hr = create_device(this, window, p, device);
        if (hr == D3D_OK)
            *params = p;
        return hr;
    }

private:
    static bool valid(UINT adapter, D3DDEVTYPE type) {
        return adapter == 0 && (type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF);
    }

    // Starts at 1: that reference belongs to the caller of Direct3DCreate9.
    std::atomic<ULONG> refs_{1};
};

} // namespace

namespace testing {
// The flags hold until the next call and are read only in CreateDevice, so existing devices are
// unaffected.
void refuse_devices(bool windowed, bool full_screen) {
    g_refuse_windowed = windowed;
    g_refuse_full_screen = full_screen;
}
} // namespace testing
} // namespace platform::d3d9

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
    if (sdk_version != D3D_SDK_VERSION)
        return nullptr;
    // Running out of memory gives null, like a wrong version, instead of throwing.
    return new (std::nothrow) platform::d3d9::Direct3D();
}
