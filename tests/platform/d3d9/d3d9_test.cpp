/*
 * Drives a Direct3D 9 device through its interface and compares the pixels it leaves with values
 * worked out by hand, with plain reference rules written here, or with the same draw on the
 * general path. A typical test makes a device, sets states and a texture, draws between BeginScene
 * and EndScene, and copies the target out with read(). The fast path switch, the keeping of
 * presented frames and the diagnostic sink are set without naming a device, so a value left by one
 * test reaches the next unless it is put back.
 */
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/d3d9_frame_scene.h"
#include "platform/d3d9/d3d9.h"
#include "platform/system/diagnostic.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window.h"
#include "simd_isa.h"

namespace {

using d3d9_frame::Vertex;

// Vertex for the transformed draws: a position without W, two colours and two pairs of texture
// coordinates, 36 bytes in all. The order is the one that the format 0x2C2 (XYZ, diffuse,
// specular, two coordinate sets) prescribes, so a field moved here would make the device read the
// wrong bytes.
struct MeshVertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};

using d3d9_frame::windowed_params;

// Gives a test a device without a focus window, 64 x 64 unless the test calls make() again. d3d
// and dev hold one reference each; TearDown expects both counts to reach zero, so a test must give
// back the references it takes, such as the surface from GetRenderTarget.
class D3d9 : public ::testing::Test {
protected:
    void SetUp() override { make(64, 64); }
    void TearDown() override {
        // The switch names no device, so a test that ended with the general path selected would
        // hand that on to the next one.
        platform::d3d9::testing::set_fast_paths(true);
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // Replaces the device and keeps the Direct3D object. Textures, surfaces and states belong to
    // the old device, so a test that wants another size calls this before it creates anything. The
    // parameters stay in params, where at() finds its row width and the tests the argument for
    // Reset.
    void make(UINT w, UINT h) {
        if (dev)
            dev->Release();
        if (!d3d)
            d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params = windowed_params(w, h);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &dev),
                  D3D_OK);
        // 0x2C4 is the layout of Vertex: a position with RHW, diffuse, specular and two coordinate
        // sets, 40 bytes. Direct3D culls counter-clockwise triangles by default; with culling off,
        // the winding of a helper's triangles does not matter. Reset brings both settings back to
        // their defaults, which is why LossAndReset repeats them.
        dev->SetFVF(0x2C4);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // The pixels of a render target through GetRenderTargetData.
    std::vector<uint32_t> read(IDirect3DSurface9* target = nullptr) {
        // With no argument this reads whatever target 0 is at the moment, which after
        // SetRenderTarget need not be the back buffer. GetRenderTarget adds a reference that is
        // dropped at the end; a surface passed in stays the caller's.
        IDirect3DSurface9* rt = target;
        if (!rt)
            dev->GetRenderTarget(0, &rt);
        D3DSURFACE_DESC desc;
        rt->GetDesc(&desc);
        IDirect3DTexture9* copy = nullptr;
        // GetRenderTargetData wants a system-memory surface of the target's size and format, so a
        // call makes its own copy. The checks are EXPECT because ASSERT returns without a value,
        // which a function returning a vector does not allow.
        EXPECT_EQ(dev->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM,
                                     &copy),
                  D3D_OK);
        IDirect3DSurface9* s = nullptr;
        copy->GetSurfaceLevel(0, &s);
        EXPECT_EQ(dev->GetRenderTargetData(rt, s), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> px(size_t(desc.Width) * desc.Height);
        // Rows are copied one at a time, since lr.Pitch may be more than desc.Width * 4. The
        // result has no gaps between its rows.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&px[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        desc.Width * 4);
        s->UnlockRect();
        s->Release();
        copy->Release();
        if (!target)
            rt->Release();
        return px;
    }
    // Takes the back buffer's width as the row length, so px must come from a target that wide. At
    // 64 columns (10, 5) is px[5 * 64 + 10] = px[330]. The 8 x 8 target in
    // RenderTargetAccumulatesAlphaAndReadsBack is indexed directly instead.
    uint32_t at(const std::vector<uint32_t>& px, int x, int y) const {
        return px[size_t(y) * params.BackBufferWidth + size_t(x)];
    }

    // The caller owns the returned texture and releases it before the test ends.
    IDirect3DTexture9* texture(int w, int h, D3DFORMAT f, const void* pixels) {
        return d3d9_frame::make_texture(dev, w, h, f, pixels);
    }

    // Draws with the states and the texture of the moment and returns the draw's own result, so it
    // serves to see a refusal as well as a picture: outside a scene the answer is
    // D3DERR_INVALIDCALL.
    HRESULT quad(float x, float y, float w, float h, uint32_t color) {
        return d3d9_frame::draw_image(dev, x, y, w, h, color);
    }

    // Leaves blending switched on. A test that goes on to draw without it turns
    // D3DRS_ALPHABLENDENABLE off itself.
    void blend(DWORD src, DWORD dst) {
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, src);
        dev->SetRenderState(D3DRS_DESTBLEND, dst);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

// Opaque texels that tell their own place: red is 4x, green 4y, and blue a mix of both. Texel (3,
// 5) is 12, 20 and 21 + 65 = 86, or 0xFF0C1456. Up to 64 x 64 the products fit a byte; a larger
// picture would carry red into alpha and green into red.
std::vector<uint32_t> pattern(int w, int h) {
    std::vector<uint32_t> px(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y * w + x)] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 |
                                    uint32_t((x * 7 + y * 13) & 255);
    return px;
}

TEST(D3d9Object, EnumeratesOneAdapterAndChecksFormats) {
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(31);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE desk;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
    EXPECT_EQ(desk.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &desk), D3DERR_INVALIDCALL);
    // The valid mode indexes are 0 to n - 1, so the call with n itself, after the loop, must be
    // refused. The loop looks for two modes: the desktop's own size, and 800 x 600 at the
    // desktop's refresh rate.
    UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    bool has_desktop = false, has_800 = false;
    for (UINT i = 0; i < n; ++i) {
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        has_desktop |= m.Width == desk.Width && m.Height == desk.Height;
        has_800 |= m.Width == 800 && m.Height == 600 && m.RefreshRate == desk.RefreshRate;
    }
    EXPECT_TRUE(has_desktop && has_800);
    D3DDISPLAYMODE m;
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, n, &m), D3DERR_INVALIDCALL);
    // No display modes in R5G6B5, although the loop below expects textures to have that format.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);

    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0),
              D3DERR_NOTAVAILABLE);
    const D3DFORMAT all[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,  D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                             D3DFMT_R8G8B8,   D3DFMT_P8,        D3DFMT_D16,    D3DFMT_DXT1,
                             D3DFMT_INDEX16,  D3DFMT_VERTEXDATA};
    for (D3DFORMAT f : all) {
        // plain marks the four formats a texture may have, target the two among them that can also
        // be drawn into. R5G6B5, for instance, passes the first check and fails the second. Cube
        // textures and depth surfaces are refused for the whole list.
        bool plain = f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 ||
                     f == D3DFMT_A4R4G4B4;
        bool target = f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8;
        auto check = [&](DWORD usage, D3DRESOURCETYPE type) {
            return d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, f);
        };
        EXPECT_EQ(check(0, D3DRTYPE_TEXTURE), plain ? D3D_OK : D3DERR_NOTAVAILABLE) << f;
        EXPECT_EQ(check(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE),
                  target ? D3D_OK : D3DERR_NOTAVAILABLE)
            << f;
        EXPECT_EQ(check(0, D3DRTYPE_CUBETEXTURE), D3DERR_NOTAVAILABLE);
        EXPECT_EQ(check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE), D3DERR_NOTAVAILABLE);
    }
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // No hardware transform is offered, and the next test expects a device asked for hardware
    // vertex processing to be refused. Two blend stages agree with the stages 0 and 1 that the
    // tests bind textures to.
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 2u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3d9Object, CreatesWindowedAndFullScreenDevicesOnAWindow) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    IDirect3D9* d3d = Direct3DCreate9(31);
    D3DDISPLAYMODE desk;
    d3d->GetAdapterDisplayMode(0, &desk);
    WNDCLASSEXW wc{};
    wc.lpszClassName = L"D3d9TestWindow";
    wc.lpfnWndProc = platform::DefWindowProcW;
    platform::RegisterClassExW(&wc);
    HWND hwnd = platform::CreateWindowExW(0, L"D3d9TestWindow", L"t", 0, 0, 0, int(desk.Width),
                                          int(desk.Height), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    SDL_Window* win = platform::sdl_window_of(hwnd);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(platform::sdl_window_of(nullptr), nullptr);

    // Sizes of zero ask for the window's client size, and CreateDevice writes the sizes it chose
    // back into p. The window was made as large as the desktop, so the desktop's sizes are
    // expected there.
    auto p = windowed_params(0, 0, hwnd);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &dev),
        D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, desk.Width);
    EXPECT_EQ(p.BackBufferHeight, desk.Height);
    // Under the dummy driver the window surface shows the presented frame.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_Surface* s = SDL_GetWindowSurface(win);
    ASSERT_NE(s, nullptr);
    uint32_t px;
    // Reads the pixel at (5, 3): three rows down by the surface's pitch, then five pixels of four
    // bytes. SDL_GetRGB takes the surface's format into account, so channels are compared and not
    // the raw word.
    std::memcpy(&px, static_cast<uint8_t*>(s->pixels) + s->pitch * 3 + 4 * 5, 4);
    Uint8 r, g, b;
    SDL_GetRGB(px, s->format, &r, &g, &b);
    EXPECT_EQ(r, 0x33);
    EXPECT_EQ(g, 0x66);
    EXPECT_EQ(b, 0x99);
    dev->Release();

    auto f = windowed_params(800, 600, hwnd);
    // Full screen is created here with two back buffers and the desktop's refresh rate. The table
    // below expects four back buffers to be refused, and so too a refresh rate given to a windowed
    // device.
    f.Windowed = 0;
    f.BackBufferCount = 2;
    f.FullScreen_RefreshRateInHz = desk.RefreshRate;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &f,
                                &dev),
              D3D_OK);
    // In full screen the client area is the back buffer, not the desktop.
    RECT client{};
    platform::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    // The release must reach zero and also hand the window back: SDL's full-screen flags clear,
    // and the client area returns from 800 to the desktop's width.
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    platform::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, LONG(desk.Width));

    // Each entry spoils one field of parameters that would otherwise do, so that a wrong answer
    // can be traced to that field. A width of 4097 is one more than the 4096 that
    // NearlyOneToOneLinearBlitFiltersLikeTheGeneralPath creates.
    struct Bad {
        void (*edit)(D3DPRESENT_PARAMETERS&);
    } bad[] = {
        {[](D3DPRESENT_PARAMETERS& q) { q.BackBufferFormat = D3DFMT_R5G6B5; }},
        {[](D3DPRESENT_PARAMETERS& q) { q.BackBufferWidth = 4097; }},
        {[](D3DPRESENT_PARAMETERS& q) { q.BackBufferCount = 4; }},
        {[](D3DPRESENT_PARAMETERS& q) { q.MultiSampleType = 2; }},
        {[](D3DPRESENT_PARAMETERS& q) { q.EnableAutoDepthStencil = 1; }},
        {[](D3DPRESENT_PARAMETERS& q) { q.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER; }},
        {[](D3DPRESENT_PARAMETERS& q) { q.FullScreen_RefreshRateInHz = 60; }},
    };
    for (const Bad& b : bad) {
        auto q = windowed_params(100, 100);
        b.edit(q);
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &q, &dev),
                  D3DERR_INVALIDCALL);
        // dev still holds the address of the device released above, so the first refusal has to
        // overwrite it with null. A caller that tests the pointer instead of the result would
        // otherwise go on with a dead device.
        EXPECT_EQ(dev, nullptr);
    }
    auto q = windowed_params(100, 100);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &q,
                                &dev),
              D3DERR_INVALIDCALL);
    platform::DestroyWindow(hwnd);
    EXPECT_EQ(platform::sdl_window_of(hwnd), nullptr);
    d3d->Release();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(D3d9, BlitLandsTexelForTexelWithPointAndLinear) {
    auto px = pattern(64, 64);
    IDirect3DTexture9* t = texture(64, 64, D3DFMT_A8R8G8B8, px.data());
    for (bool fast : {true, false})
        for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            platform::d3d9::testing::set_fast_paths(fast);
            // The clear keeps pixels left by the round before from passing for drawn ones. At 1:1
            // the pixel centres fall on texel centres, so linear filtering has no fraction to
            // blend with, and both filters owe the same texels on both paths.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
            dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            dev->SetTexture(0, t);
            dev->BeginScene();
            ASSERT_EQ(quad(0, 0, 64, 64, 0xFFFFFFFFu), D3D_OK);
            dev->EndScene();
            auto out = read();
            for (int i = 0; i < 64 * 64; ++i)
                ASSERT_EQ(out[size_t(i)], px[size_t(i)]) << i << " filter " << filter;
        }
    t->Release();
}

// A blit whose texture coordinates drift from 1:1 by a few millionths per
// pixel: over 4096 columns linear filtering's fractions change, and the
// shortcut must not pretend they do not.
TEST_F(D3d9, NearlyOneToOneLinearBlitFiltersLikeTheGeneralPath) {
    make(4096, 4);
    std::vector<uint32_t> px(4096 * 4);
    // Black and white columns alternate, so even a filter fraction of 1/256 alters a channel:
    // where a black texel mixes with its white neighbour, 255 / 256 rounds to 1 instead of 0.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (i % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    IDirect3DTexture9* t = texture(4096, 4, D3DFMT_X8R8G8B8, px.data());
    // As a float this is 1 + 2^-20. Over 4096 texels the excess adds up to 2^-8 at the right edge,
    // one whole step of the 1/256 filter fractions, while near the left edge it rounds away.
    const float u1 = 1.00000095f;
    const Vertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                         {4095.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, u1, 0, u1, 0},
                         {-0.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 0, 0, 1, 0, 1},
                         {4095.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 0, u1, 1, u1, 1}};
    std::vector<uint32_t> out[2];
    for (bool fast : {false, true}) {
        platform::d3d9::testing::set_fast_paths(fast);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetTexture(0, t);
        dev->BeginScene();
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        dev->EndScene();
        // The bool is the index: out[0] is the general path's picture and out[1] the fast paths'.
        out[fast] = read();
    }
    // The general path does see the drift: the last columns are blends.
    EXPECT_NE(at(out[0], 4094, 0), px[4094]);
    // Mismatches are counted over the whole frame, so a failure tells how many pixels are off and
    // not merely that one is.
    int differ = 0;
    for (size_t i = 0; i < out[0].size(); ++i)
        differ += out[0][i] != out[1][i];
    EXPECT_EQ(differ, 0);
    t->Release();
}

// Point-sampled rectangles whose texture coordinates are floats divided by an
// atlas's odd width, as text's glyphs are: the corners stray from 1:1 by
// millionths, and the fourth corner leaves the first triangle's plane. While
// every pixel's centre stays inside its texel the picture is the 1:1 copy;
// a drift that reaches the next texel, or a fourth corner far off, must be
// drawn as the general path draws it.
TEST_F(D3d9, NearlyOneToOnePointBlitTakesTheGeneralPathsTexels) {
    make(256, 48);
    constexpr int kW = 1021, kH = 41;
    std::vector<uint32_t> px(size_t(kW) * kH);
    // Red moves by 37 (mod 256) from column to column and blue by 5 from row to row, so a lookup
    // one texel off in either direction shows. Alpha runs from 0x40 to 0xFF and is never zero,
    // which gives the tinted rounds something to blend at all places.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            px[size_t(y) * kW + size_t(x)] = uint32_t(0x40 + (x * 7 + y) % 0xC0) << 24 |
                                             uint32_t(x * 37 & 0xFF) << 16 |
                                             uint32_t(x >> 2 & 0xFF) << 8 | uint32_t(y * 5 & 0xFF);
    IDirect3DTexture9* t = texture(kW, kH, D3DFMT_A8R8G8B8, px.data());
    // x, y, w and h place the quad on the screen in pixels; tx and ty are its first texel, so 1:1
    // means w by h texels from there. The glyph at the atlas's end takes columns 1007 to 1020, the
    // last of the 1021, and rows 15 to 40, the last of the 41.
    struct Case {
        const char* name;
        int x, y, w, h, tx, ty;
        float right_extra, corner_extra; // texels added to the right edge, and to corner 3 alone
        bool one_to_one;                 // the general path's picture is the 1:1 copy
    } cases[] = {
        {"glyph", 9, 15, 12, 12, 600, 3, 0, 0, true},
        {"glyph at the atlas's end", 30, 2, 14, 26, 1007, 15, 0, 0, true},
        {"wide run", 0, 1, 240, 40, 683, 0, 0, 0, true},
        {"drift of 0.3 texel", 3, 4, 200, 30, 100, 5, 0.3f, 0, true},
        {"drift of 0.8 texel", 3, 4, 200, 30, 100, 5, 0.8f, 0, false},
        {"fourth corner off", 3, 4, 40, 30, 100, 5, 0, 2.5f, false},
    };
    for (const Case& c : cases)
        for (bool tinted : {false, true}) {
            const auto u = [&](float tx) { return tx / float(kW); };
            const auto v = [&](float ty) { return ty / float(kH); };
            const uint32_t d = tinted ? 0xC080FF40u : 0xFFFFFFFFu;
            const float x0 = float(c.x) - 0.5f, y0 = float(c.y) - 0.5f, x1 = x0 + float(c.w),
                        y1 = y0 + float(c.h);
            // The extra is added at the right edge and grows evenly along the row. With 0.8 over
            // 200 pixels, column x is off by 0.8 * (x + 0.5) / 200, which passes half a texel at
            // column 125, so the last 75 columns show the next texel. With 0.3 the drift stays
            // under half a texel and the picture remains 1:1.
            const float ul = u(float(c.tx)), ur = u(float(c.tx + c.w) + c.right_extra);
            const float vt = v(float(c.ty)), vb = v(float(c.ty + c.h));
            // Corner 3 belongs to the strip's second triangle alone, so an extra here bends that
            // triangle and leaves the first one at 1:1.
            const float u3 = u(float(c.tx + c.w) + c.right_extra + c.corner_extra);
            const d3d9_frame::Vertex q[4] = {{x0, y0, 0, 1, d, 0, ul, vt, 0, 0},
                                             {x1, y0, 0, 1, d, 0, ur, vt, 0, 0},
                                             {x0, y1, 0, 1, d, 0, ul, vb, 0, 0},
                                             {x1, y1, 0, 1, d, 0, u3, vb, 0, 0}};
            std::vector<uint32_t> out[2];
            for (bool fast : {false, true}) {
                platform::d3d9::testing::set_fast_paths(fast);
                dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1, 0);
                dev->SetRenderState(D3DRS_ALPHABLENDENABLE, tinted);
                dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
                dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
                dev->SetTexture(0, t);
                dev->BeginScene();
                ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
                dev->EndScene();
                out[fast] = read();
            }
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
            int differ = 0;
            for (size_t i = 0; i < out[0].size(); ++i)
                differ += out[0][i] != out[1][i];
            EXPECT_EQ(differ, 0) << c.name << (tinted ? ", tinted" : "");
            // A tinted pixel is a blend with the background, so there is no single texel to
            // compare it with.
            if (tinted)
                continue;
            // Counts the pixels of the general path's quad that are not their own texel, with the
            // alpha byte masked out. The check after it works both ways: a case marked false must
            // really stray, or it would no longer test what its name says.
            int off = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    off += ((at(out[0], c.x + x, c.y + y) ^
                             px[size_t(c.ty + y) * kW + size_t(c.tx + x)]) &
                            0xFFFFFFu) != 0;
            EXPECT_EQ(off == 0, c.one_to_one) << c.name << ": " << off << " pixels off 1:1";
        }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(D3d9, BlendFactorsAndAlphaTest) {
    const uint32_t texel = 0x80FF0000u; // (255, 0, 0) alpha 128
    std::vector<uint32_t> px(16, texel);
    // Index 5 of the 4 x 4 texture is texel (1, 1), which is looked at again after the alpha test.
    px[5] = 0x00FFFFFFu; // alpha 0
    IDirect3DTexture9* t = texture(4, 4, D3DFMT_A8R8G8B8, px.data());
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // With the texel's red 255 and alpha 128, the first case gives 255 * 128 / 255 = 128 over
    // black. A diffuse of 128 halves the texel first, so 128 * 128 / 255 = 64. ONE/ONE adds 255 to
    // 128 and saturates, while green and blue keep the clear's. ZERO/SRCCOLOR multiplies what is
    // there by the source: red becomes 128 * 128 / 255 = 64, green and blue become 0.
    struct Case {
        DWORD src, dst;
        uint32_t clear, diffuse, expect;
    } cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0xFFFFFFFFu, 0xFF800000u},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0xFF808080u, 0xFF400000u},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFF801020u, 0xFFFFFFFFu, 0xFFFF1020u},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF80FF40u, 0xFF8080FFu, 0xFF400000u},
    };
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1, 0);
        blend(c.src, c.dst);
        dev->BeginScene();
        quad(0, 0, 4, 4, c.diffuse);
        dev->EndScene();
        EXPECT_EQ(at(read(), 0, 0), c.expect) << c.src << "/" << c.dst;
    }
    // The alpha test keeps pixels under alpha-0 texels untouched.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1, 0);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    dev->SetRenderState(D3DRS_ALPHAREF, 0);
    dev->BeginScene();
    quad(0, 0, 4, 4, 0xFFFFFFFFu);
    dev->EndScene();
    auto out = read();
    // Alpha 0 is not greater than the reference 0, so (1, 1) keeps the clear's colour. At (0, 1)
    // alpha 128 passes, and with blending off the texel's colour is written as it is.
    EXPECT_EQ(at(out, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(at(out, 0, 1), 0xFFFF0000u);
    // A value outside the drawn set skips the draw (see below).
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
    dev->BeginScene();
    EXPECT_EQ(quad(0, 0, 4, 4, 0xFFFFFFFFu), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(read(), out);
    t->Release();
}

// The lines the device hands to the diagnostic sink while a test runs.
class DiagnosticLines {
public:
    // The sink captures this, so the object has to stay where it was built while the sink is
    // installed. Use one object at a time: a second would take over the sink, and its destructor
    // would leave the first without one.
    DiagnosticLines() {
        platform::set_diagnostic_sink(
            [this](platform::DiagnosticLevel, const std::string& text) { lines.push_back(text); });
    }
    // Takes the sink away before lines is destroyed, so that no later message is appended to a
    // vector that is gone.
    ~DiagnosticLines() { platform::set_diagnostic_sink(nullptr); }
    std::vector<std::string> lines;
};

TEST_F(D3d9, ADrawItCannotDoIsSkippedReportedOnceAndTheSceneGoesOn) {
    DiagnosticLines log;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1, 0);
    dev->BeginScene();
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
    // The skipped draw answers D3D_OK, so a program that checks its results carries on with the
    // scene. This draw and the next meet the same unsupported value and together give one line in
    // the log.
    EXPECT_EQ(quad(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(quad(8, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    dev->SetRenderState(D3DRS_BLENDOP, 5); // D3DBLENDOP_MAX
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    EXPECT_EQ(quad(0, 8, 8, 8, 0xFFFFFFFFu), D3D_OK);
    // The unsupported D3DRS_ALPHAFUNC and D3DRS_BLENDOP values are both still set. With the alpha
    // test and blending off they have no part in a draw, and so the next quad must appear.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // The next draw of the scene is drawn.
    EXPECT_EQ(quad(16, 0, 8, 8, 0xFF00FF00u), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    const auto px = read();
    EXPECT_EQ(at(px, 2, 2), 0xFF000000u);
    EXPECT_EQ(at(px, 10, 2), 0xFF000000u);
    EXPECT_EQ(at(px, 2, 10), 0xFF000000u);
    EXPECT_EQ(at(px, 18, 2), 0xFF00FF00u);
    // The whole vector is compared, so a second report of either state, or a line about anything
    // else, fails too.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "Direct3D device: D3DRS_ALPHAFUNC = 0x00000004 cannot be drawn; draws with "
                  "it are skipped",
                  "Direct3D device: D3DRS_BLENDOP = 0x00000005 cannot be drawn; draws with it "
                  "are skipped"}));
    // Calls the device cannot take at all still fail.
    EXPECT_EQ(quad(0, 0, 4, 4, 0xFFFFFFFFu), D3DERR_INVALIDCALL); // outside a scene
}

TEST_F(D3d9, StatesItDoesNotFollowAreReportedOncePerStateAndTheDrawGoesOn) {
    DiagnosticLines log;
    std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
    IDirect3DTexture9* t = nullptr;
    // The texture has two levels because a mip filter, set further down, has nothing to choose
    // between on a texture with one. Level 0 is the one filled and drawn.
    ASSERT_EQ(dev->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &white[size_t(y) * 16], 64);
    t->UnlockRect(0);
    dev->SetTexture(0, t);
    // Defaults, and values the device draws as, say nothing.
    dev->SetRenderState(D3DRS_LIGHTING, 1); // pre-transformed vertices are not lit
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->BeginScene();
    ASSERT_EQ(quad(0, 0, 16, 16, 0xFFFFFFFFu), D3D_OK);
    EXPECT_TRUE(log.lines.empty());

    // From here on the states ask for things the device leaves out. An unsupported D3DRS_ALPHAFUNC
    // or D3DRS_BLENDOP makes it skip the draw; for these it draws all the same, with the value
    // that the report names.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRS_DITHERENABLE, 1);
    dev->SetRenderState(D3DRS_SPECULARENABLE, 1);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    dev->SetRenderState(D3DRS_CLIPPING, 0);
    // D3DSAMP_MAGFILTER stays linear, so the two filters now disagree. The report expected below
    // says that the minifying filter is drawn as 2, which is D3DTEXF_LINEAR.
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    // Three draws under seven unfollowed states must give seven lines in the log, not twenty-one.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(quad(16, 0, 16, 16, 0xFFFFFFFFu), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(at(read(), 20, 4), 0xFFFFFFFFu); // drawn
    const std::string prefix = "Direct3D device: ";
    EXPECT_EQ(
        log.lines,
        (std::vector<std::string>{
            prefix + "D3DRS_ZENABLE = 0x00000001 is not followed; drawn as 0x00000000",
            prefix + "D3DRS_DITHERENABLE = 0x00000001 is not followed; drawn as 0x00000000",
            prefix + "D3DRS_SPECULARENABLE = 0x00000001 is not followed; drawn as 0x00000000",
            prefix + "D3DRS_COLORWRITEENABLE = 0x00000007 is not followed; drawn as 0x0000000F",
            prefix + "D3DRS_CLIPPING = 0x00000000 is not followed; drawn as 0x00000001",
            prefix + "sampler 0 D3DSAMP_MINFILTER = 0x00000001 is not followed; drawn as "
                     "0x00000002",
            prefix + "sampler 0 D3DSAMP_MIPFILTER = 0x00000002 is not followed; drawn as "
                     "0x00000000"}));
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(D3d9, CoverageScissorSharedEdgesLinesAndWireframe) {
    dev->BeginScene();
    // Scissor (10, 10, 20, 20) limits a full-target fill to 100 pixels.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    // Right and bottom lie outside the rectangle, so it holds columns and rows 10 to 19. The loop
    // below checks where the lit pixels are as well as how many, since a shifted rectangle would
    // give the same count.
    RECT sc{10, 10, 20, 20};
    dev->SetScissorRect(&sc);
    ASSERT_EQ(quad(0, 0, 64, 64, 0xFFFFFFFFu), D3D_OK); // no texture: the diffuse colour
    auto out = read();
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (at(out, x, y) == 0xFFFFFFFFu) {
                ++lit;
                EXPECT_TRUE(x >= 10 && x < 20 && y >= 10 && y < 20);
            }
    EXPECT_EQ(lit, 100);
    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);

    // Triangles sharing edges, added with ONE/ONE, cover every pixel once.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    blend(D3DBLEND_ONE, D3DBLEND_ONE);
    // A fan of four triangles round one common point, at fractional coordinates so that the shared
    // edges run at odd slopes. A triangle adds 1 to each colour channel, so a pixel that two
    // neighbours both claim along their edge reads 2.
    const float cx = 31.3f, cy = 29.7f;
    const float ring[][2] = {{3.2f, 2.9f}, {60.1f, 5.5f}, {58.7f, 61.2f}, {4.4f, 57.9f}};
    for (int i = 0; i < 4; ++i) {
        const float* a = ring[i];
        // Modulo 4 closes the fan: the last triangle goes from corner 3 back to corner 0.
        const float* b = ring[(i + 1) % 4];
        Vertex v[3] = {{cx, cy, 0, 1, 0xFF010101u, 0, 0, 0, 0, 0},
                       {a[0], a[1], 0, 1, 0xFF010101u, 0, 0, 0, 0, 0},
                       {b[0], b[1], 0, 1, 0xFF010101u, 0, 0, 0, 0, 0}};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    }
    out = read();
    // No pixel may exceed 1. The pixel (30, 30), close to the common point, then shows that the
    // fan was drawn at all.
    for (uint32_t p : out)
        ASSERT_LE(p & 0xFF, 1u);
    EXPECT_EQ(at(out, 30, 30) & 0xFF, 1u);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

    // LINESTRIP (0, 5)-(10, 5) lights pixels 0 to 10 of row 5.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    Vertex line[2] = {{0, 5, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                      {10, 5, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINESTRIP, 1, line, sizeof(Vertex)), D3D_OK);
    out = read();
    // The whole target is compared, so the end pixel (10, 5) must be lit and nothing may be lit
    // beyond it or in another row.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(at(out, x, y) == 0xFFFFFFFFu, y == 5 && x <= 10) << x << "," << y;

    // WIREFRAME draws only the edges.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    Vertex tri[3] = {{10, 10, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                     {40, 10, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                     {10, 40, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex)), D3D_OK);
    out = read();
    // The first two probes lie on the sides along row 10 and column 10. The third side runs
    // through the points whose x + y is 50, so (25, 25) is on it.
    EXPECT_EQ(at(out, 25, 10), 0xFFFFFFFFu);
    EXPECT_EQ(at(out, 10, 25), 0xFFFFFFFFu);
    EXPECT_EQ(at(out, 25, 25), 0xFFFFFFFFu); // on the hypotenuse
    EXPECT_EQ(at(out, 15, 15), 0xFF000000u); // inside
    dev->EndScene();
}

TEST_F(D3d9, BadVerticesDrawOnlyInsideTheTarget) {
    const float inf = INFINITY, nan = NAN;
    // Three triangles, or four lines from the first eight vertices, with coordinates too large for
    // an integer and some that are not numbers. The device has to clip or drop them before it
    // turns them into rows and columns, because converting such a float to int is undefined in
    // C++.
    Vertex v[9] = {{-1e6f, -1e6f, 0, 1, 0xFFFFFFFFu, 0, nan, 0, 0, 0},
                   {1e6f, 20, 0, 1, 0xFFFFFFFFu, 0, 1e30f, 0, 0, 0},
                   {10, 1e6f, 0, 1, 0xFFFFFFFFu, 0, 0, -inf, 0, 0},
                   {nan, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {inf, 5, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {3, 3, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {-1e30f, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {1e30f, 1e30f, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {0, 1e30f, 0, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
    auto px = pattern(8, 8);
    IDirect3DTexture9* t = texture(8, 8, D3DFMT_A8R8G8B8, px.data());
    dev->BeginScene();
    // In the second round the NaN and infinite texture coordinates are looked up as well. No
    // picture is the right one for those, so the pixel check is left to the round without a
    // texture.
    for (IDirect3DTexture9* tex : {static_cast<IDirect3DTexture9*>(nullptr), t}) {
        dev->SetTexture(0, tex);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, v, sizeof(Vertex)), D3D_OK);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_LINELIST, 4, v, sizeof(Vertex)), D3D_OK);
        if (!tex) { // the huge triangle still covers the target
            EXPECT_EQ(at(read(), 5, 10), 0xFFFFFFFFu);
        }
    }
    dev->EndScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, v, sizeof(Vertex)), D3DERR_INVALIDCALL);
    t->Release();
}

class D3d9Mesh : public D3d9 {
protected:
    // Direct3D multiplies row vectors, so the offsets are in row 3: x becomes 2x / w - 1 and y
    // becomes 1 - 2y / h. With w = 64, x = 32 gives 0 and x = 64 gives 1. z passes through
    // unchanged, which lets a test choose the depth in clip space by the z of its vertices.
    static D3DMATRIX ortho(float w, float h) {
        // Maps (0..w, 0..h) with y down onto clip space, z 0.5.
        D3DMATRIX m{};
        m.m[0][0] = 2 / w;
        m.m[1][1] = -2 / h;
        m.m[2][2] = 1;
        m.m[3][0] = -1;
        m.m[3][1] = 1;
        m.m[3][3] = 1;
        return m;
    }
    // The identity with the offsets in row 3, so translate(0, 0) serves as a plain identity.
    static D3DMATRIX translate(float x, float y) {
        D3DMATRIX m{};
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1;
        m.m[3][0] = x;
        m.m[3][1] = y;
        return m;
    }
    // Two triangles that share the diagonal from top right to bottom left, clockwise on the screen
    // under ortho(). reversed swaps two vertices in each, which turns the winding and leaves the
    // area alone. The vertex format stays at 0x2C2 afterwards, so a test that then calls quad(),
    // which draws Vertex, has to set 0x2C4 again.
    HRESULT mesh_quad(float x0, float y0, float x1, float y1, float z, uint32_t c, bool reversed) {
        MeshVertex v[6] = {{x0, y0, z, c, 0, 0, 0, 0, 0}, {x1, y0, z, c, 0, 1, 0, 1, 0},
                           {x0, y1, z, c, 0, 0, 1, 0, 1}, {x1, y0, z, c, 0, 1, 0, 1, 0},
                           {x1, y1, z, c, 0, 1, 1, 1, 1}, {x0, y1, z, c, 0, 0, 1, 0, 1}};
        if (reversed) {
            std::swap(v[1], v[2]);
            std::swap(v[4], v[5]);
        }
        dev->SetFVF(0x2C2);
        return dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(MeshVertex));
    }
};

TEST_F(D3d9Mesh, TransformedQuadMatchesPreTransformedAndCulls) {
    auto px = pattern(16, 16);
    IDirect3DTexture9* t = texture(16, 16, D3DFMT_A8R8G8B8, px.data());
    dev->SetTexture(0, t);
    dev->BeginScene();
    // The reference picture is the pre-transformed quad, drawn before a matrix is set. The target
    // is not cleared for it, so the comparison below also rests on a new back buffer being the
    // same as one cleared to 0.
    quad(7, 9, 16, 16, 0xFFFFFFFFu);
    dev->EndScene();
    auto expected = read();

    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // world moves the quad to (7, 9). view takes off half a pixel, because in Direct3D 9 a pixel
    // has its centre on whole screen coordinates; without that, lookups would fall on the edges
    // between texels and not on their centres.
    D3DMATRIX world = translate(7, 9), view = translate(-0.5f, -0.5f), proj = ortho(64, 64);
    dev->SetTransform(D3DTS_WORLD, &world);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->BeginScene();
    ASSERT_EQ(mesh_quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu, false), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(read(), expected);

    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev->BeginScene();
    // The same area with the opposite winding: D3DCULL_CCW drops both triangles, and the target
    // stays as it was cleared.
    ASSERT_EQ(mesh_quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu, true), D3D_OK);
    dev->EndScene();
    for (uint32_t p : read())
        ASSERT_EQ(p, 0xFF000000u);
    // Behind the near plane nothing is drawn.
    dev->BeginScene();
    // ortho() passes z through, so the quad lies at -0.5, outside the range of 0 to 1 that is
    // drawn. The target is still black from the culled quad and needs no clear.
    ASSERT_EQ(mesh_quad(0, 0, 16, 16, -0.5f, 0xFFFFFFFFu, false), D3D_OK);
    dev->EndScene();
    for (uint32_t p : read())
        ASSERT_EQ(p, 0xFF000000u);
    t->Release();
}

TEST_F(D3d9Mesh, LightingAndVertexFogOfTransformedVerticesAreReported) {
    DiagnosticLines log;
    // The world matrix is left at its default, the identity.
    D3DMATRIX view = translate(-0.5f, -0.5f), proj = ortho(64, 64);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP); // lighting stays at its default, on
    dev->BeginScene();
    // The quad is drawn twice to see that the second draw adds no report. D3DRS_LIGHTING says
    // nothing for pre-transformed vertices in the test of unfollowed states, but these vertices
    // would be lit, so here it must be reported.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(mesh_quad(0, 0, 16, 16, 0.5f, 0xFF20A040u, false), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(at(read(), 8, 8), 0xFF20A040u); // unlit, unfogged
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "Direct3D device: D3DRS_LIGHTING = 0x00000001 is not followed; drawn as "
                  "0x00000000",
                  "Direct3D device: D3DRS_FOGVERTEXMODE = 0x00000001 is not followed; drawn as "
                  "0x00000000"}));
}

// A quad whose depth runs from -0.5 at its left edge to 1.5 at its right is
// cut by both the near (z = 0) and the far (z = 1) plane: only its middle
// half, x 8 .. 24 of 0 .. 32, is drawn, and it is drawn whole, in every row.
TEST_F(D3d9Mesh, QuadCutByNearAndFarPlanesDrawsItsMiddle) {
    // ortho() keeps z, so the depth at x is x / 16 - 0.5, which is 0 at x = 8 and 1 at x = 24. The
    // probes at 6, 9, 23 and 25 stay clear of the pixels right at the cuts. Both triangles of the
    // strip are cut, so a piece missing from either shows in some of the rows.
    D3DMATRIX view = translate(-0.5f, -0.5f), proj = ortho(64, 64);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    const uint32_t c = 0xFF20A040u;
    const MeshVertex v[4] = {{0, 0, -0.5f, c, 0, 0, 0, 0, 0},
                             {32, 0, 1.5f, c, 0, 0, 0, 0, 0},
                             {0, 16, -0.5f, c, 0, 0, 0, 0, 0},
                             {32, 16, 1.5f, c, 0, 0, 0, 0, 0}};
    dev->SetFVF(0x2C2);
    dev->BeginScene();
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MeshVertex)), D3D_OK);
    dev->EndScene();
    const auto px = read();
    for (int y = 0; y < 16; ++y) {
        for (int x : {0, 6, 25, 31, 40, 63})
            EXPECT_EQ(at(px, x, y), 0xFF000000u) << x << "," << y;
        for (int x : {9, 16, 23})
            EXPECT_EQ(at(px, x, y), c) << x << "," << y;
    }
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(at(px, x, 20), 0xFF000000u) << x;
}

TEST_F(D3d9Mesh, TextureTransformShiftsAWrappedPicture) {
    auto px = pattern(16, 16);
    IDirect3DTexture9* t = texture(16, 16, D3DFMT_A8R8G8B8, px.data());
    dev->SetTexture(0, t);
    D3DMATRIX view = translate(-0.5f, -0.5f), proj = ortho(64, 64), shift = translate(0, 0);
    // Direct3D extends a coordinate pair with a 1 in the third place, so the offset goes into row
    // 2 and not into row 3 as in translate(). Half of 16 texels is 8: pixel x shows texel (x + 8)
    // % 16, which is 11 at x = 3 and, by wrapping, 4 at x = 12.
    shift.m[2][0] = 0.5f; // u + 0.5 with (u, v, 1, 1)
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetTransform(D3DTS_TEXTURE0, &shift);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    dev->BeginScene();
    ASSERT_EQ(mesh_quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFFu, false), D3D_OK);
    dev->EndScene();
    auto out = read();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(at(out, x, y), px[size_t(y * 16 + (x + 8) % 16)]) << x << "," << y;
    t->Release();
}

TEST_F(D3d9Mesh, ExponentialFogByEyeDepth) {
    // W comes out as the depth, 100 for this quad, so its corners at -100 and 100 project to -1
    // and 1 and fill the target; z / W is 99 / 100, before the far plane. y is not turned over as
    // in ortho(), which reverses the winding, and the fixture's D3DCULL_NONE lets the quad be
    // drawn.
    D3DMATRIX proj{};
    proj.m[0][0] = 1;
    proj.m[1][1] = 1;
    proj.m[2][2] = 1;
    proj.m[2][3] = 1; // W = eye z
    proj.m[3][2] = -1;
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    float density = 0.01f;
    // Render states are 32-bit words, so the density travels as the float's bits. A conversion to
    // DWORD would send 0.
    DWORD bits;
    std::memcpy(&bits, &density, 4);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    dev->SetRenderState(D3DRS_FOGDENSITY, bits);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0);
    dev->BeginScene();
    ASSERT_EQ(mesh_quad(-100, -100, 100, 100, 100, 0xFFFFFFFFu, false), D3D_OK);
    dev->EndScene();
    // The fog factor is e^-(0.01 * 100) = e^-1, about 0.368. White fades by it towards the black
    // fog colour: 255 * 0.368 = 93.8, which rounds to 94 = 0x5E.
    EXPECT_EQ(at(read(), 32, 32), 0xFF5E5E5Eu); // round(255 / e) = 94
}

TEST_F(D3d9, RenderTargetAccumulatesAlphaAndReadsBack) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt),
        D3D_OK);
    IDirect3DSurface9 *surface = nullptr, *back = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    dev->GetRenderTarget(0, &back);
    ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    // SetRenderTarget also sets the viewport to the whole of the new target, so its width goes
    // from 64 to 8.
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 8u);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    dev->BeginScene();
    // The alpha factors are ONE and INVSRCALPHA. The first quad leaves 128 over 0, and the second
    // 128 + 128 * 127 / 255 = 191.7, which rounds to 192.
    quad(0, 0, 8, 8, 0x80FFFFFFu);
    quad(0, 0, 8, 8, 0x80FFFFFFu);
    dev->EndScene();
    auto out = read(surface);
    EXPECT_EQ(out[0] >> 24, 192u);
    IDirect3DSurface9* level = nullptr;
    EXPECT_EQ(rt->GetSurfaceLevel(1, &level), D3DERR_INVALIDCALL);

    // Sampled as a texture it gives the same texels.
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    dev->SetTexture(0, rt);
    // D3DTOP_SELECTARG1 passes the texel on without the diffuse, in colour and in alpha. The copy
    // goes into a second A8R8G8B8 target, which can hold the alpha that is compared with out.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    IDirect3DTexture9* copy = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &copy),
        D3D_OK);
    IDirect3DSurface9* cs = nullptr;
    copy->GetSurfaceLevel(0, &cs);
    dev->SetRenderTarget(0, cs);
    dev->BeginScene();
    quad(0, 0, 8, 8, 0xFFFFFFFFu);
    dev->EndScene();
    EXPECT_EQ(read(cs), out);
    // The device still has cs as its target and rt as its texture. Both are unbound before the
    // test gives up its own references.
    dev->SetRenderTarget(0, back);
    dev->SetTexture(0, nullptr);
    for (IUnknown* u :
         {static_cast<IUnknown*>(cs), static_cast<IUnknown*>(copy), static_cast<IUnknown*>(surface),
          static_cast<IUnknown*>(rt), static_cast<IUnknown*>(back)})
        u->Release();
}

TEST_F(D3d9, StretchRectChangesOnlyItsRows) {
    make(1280, 1024);
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                 D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface9 *src = nullptr, *back = nullptr;
    rt->GetSurfaceLevel(0, &src);
    dev->GetRenderTarget(0, &back);
    dev->SetRenderTarget(0, src);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1, 0);
    dev->SetRenderTarget(0, back);
    // 800 x 600 grown by 1.6 is 1280 x 960, which leaves 32 of the 1024 rows free at the top and
    // 32 at the bottom. The probed rows include the two on either side of both borders.
    RECT to{0, 32, 1280, 992};
    EXPECT_EQ(dev->StretchRect(src, nullptr, back, &to, D3DTEXF_LINEAR), D3D_OK);
    // This rectangle is one column wider than the back buffer. It must be refused, and so must a
    // copy of a surface onto itself; the picture read afterwards has to be that of the first
    // StretchRect alone.
    RECT outside{0, 0, 1281, 10};
    EXPECT_EQ(dev->StretchRect(src, nullptr, back, &outside, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->StretchRect(back, nullptr, back, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    auto out = read();
    for (int y : {0, 31, 32, 500, 991, 992, 1023})
        for (int x : {0, 640, 1279})
            EXPECT_EQ(at(out, x, y), y >= 32 && y < 992 ? 0xFFFFFFFFu : 0xFF000000u) << y;
    src->Release();
    back->Release();
    rt->Release();
}

TEST_F(D3d9, LossAndReset) {
    auto px = pattern(4, 4);
    IDirect3DTexture9* t = texture(4, 4, D3DFMT_A8R8G8B8, px.data());
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1, 0);
    dev->SetFVF(0x2C2);
    // The first number is how often TestCooperativeLevel answers D3DERR_DEVICELOST before the
    // device may be reset, the second how many Resets fail, as the counted losses at the end show.
    // With two zeros it can be reset at once.
    platform::d3d9::testing::lose(dev, 0, 0);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // While lost, draws and Clear answer D3D_OK and change nothing, even when
    // the states they were set up with were dropped.
    dev->SetFVF(0x2C4);
    dev->BeginScene();
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1, 0), D3D_OK);
    dev->SetTexture(0, t);
    EXPECT_EQ(quad(0, 0, 8, 8, 0xFFFFFFFFu), D3D_OK);
    dev->EndScene();
    // The whole back buffer, taken through the test hook, must still have the colour it was
    // cleared to before the loss.
    auto bb = platform::d3d9::testing::back_buffer(dev);
    for (UINT y = 0; y < bb.height; ++y)
        for (UINT x = 0; x < bb.width; ++x) {
            uint32_t p;
            std::memcpy(&p, &bb.pixels[y * bb.pitch + x * 4], 4);
            ASSERT_EQ(p, 0xFF102030u);
        }

    // A living resource of D3DPOOL_DEFAULT blocks Reset. After the Release below, the binding to
    // stage 1 is this texture's last reference, so unbinding it clears the way. A reference to the
    // back buffer blocks Reset in the same manner.
    IDirect3DTexture9* def = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def), D3D_OK);
    dev->SetTexture(1, def);
    def->Release(); // still bound
    EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL);
    dev->SetTexture(1, nullptr);
    IDirect3DSurface9* back = nullptr;
    dev->GetRenderTarget(0, &back);
    EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL);
    back->Release();
    ASSERT_EQ(dev->Reset(&params), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

    // By the defaults: no blending, stage 0 texture x diffuse, alpha from the texture.
    dev->SetFVF(0x2C4);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTexture(0, t);
    dev->BeginScene();
    EXPECT_EQ(quad(0, 0, 4, 4, 0xFF808080u), D3D_OK);
    dev->EndScene();
    // Texel (1, 1) of the 4 x 4 pattern is (4, 4, 20), and times 128 / 255, rounded, it is (2, 2,
    // 10). The texture was made before the loss and has to keep its texels through Reset.
    uint32_t texel = px[5], got = at(read(), 1, 1);
    for (int s = 0; s < 24; s += 8)
        EXPECT_EQ((got >> s) & 255, (((texel >> s) & 255) * 128 + 127) / 255);
    t->Release();

    // Counted losses.
    platform::d3d9::testing::lose(dev, 2, 1);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Reset(&params), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Reset(&params), D3D_OK);
}

TEST_F(D3d9, PoolsLocksAndUpdates) {
    // Managed and system-memory textures round-trip texels in all four formats.
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4})
        for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM}) {
            IDirect3DTexture9* t = nullptr;
            ASSERT_EQ(dev->CreateTexture(13, 5, 0, 0, f, pool, &t), D3D_OK);
            // Zero levels ask for the full chain: 13 x 5, 6 x 2, 3 x 1 and 1 x 1.
            EXPECT_EQ(t->GetLevelCount(), 4u);
            D3DLOCKED_RECT lr;
            ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
            EXPECT_EQ(lr.Pitch % 16, 0);
            // A level that is locked refuses a second lock. That call must also leave lr as it
            // was, because the loop below writes through it.
            EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
            // 26 bytes are a full row of 13 texels in the 16-bit formats and the first half of a
            // row in the 32-bit ones.
            for (int y = 0; y < 5; ++y)
                for (int b = 0; b < 26; ++b)
                    static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + b] = uint8_t(y * 31 + b);
            ASSERT_EQ(t->UnlockRect(0), D3D_OK);
            EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
            RECT r{2, 1, 4, 3};
            ASSERT_EQ(t->LockRect(0, &lr, &r, D3DLOCK_READONLY), D3D_OK);
            // The pointer of a locked rectangle is at its own corner, here texel (2, 1). The byte
            // there was filled with 1 * 31 + 2 * bpp: 35 with two bytes a texel, 39 with four.
            const int bpp = f == D3DFMT_R5G6B5 || f == D3DFMT_A4R4G4B4 ? 2 : 4;
            EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[0], uint8_t(31 + 2 * bpp));
            t->UnlockRect(0);
            // One column more than the 13 there are. The call after it asks for level 4, one past
            // the last of the four levels.
            RECT past{0, 0, 14, 5};
            EXPECT_EQ(t->LockRect(0, &lr, &past, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(t->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);
            t->Release();
        }
    // Refused in turn: a dynamic texture in the default pool, a render target in the managed pool,
    // a palettised format and a width over 4096.
    IDirect3DTexture9* bad = nullptr;
    EXPECT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &bad),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(4097, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad),
              D3DERR_INVALIDCALL);

    // A DEFAULT texture refuses locks and takes its texels from UpdateTexture.
    auto px = pattern(8, 8);
    IDirect3DTexture9 *sys = nullptr, *def = nullptr;
    dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys);
    dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(def->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    sys->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 8; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &px[size_t(y * 8)], 32);
    sys->UnlockRect(0);
    // UpdateTexture copies from system memory into the default pool; with the two exchanged it
    // must refuse.
    EXPECT_EQ(dev->UpdateTexture(def, sys), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->UpdateTexture(sys, def), D3D_OK);
    EXPECT_EQ(def->AddDirtyRect(nullptr), D3D_OK);
    dev->SetTexture(0, def);
    dev->BeginScene();
    quad(0, 0, 8, 8, 0xFFFFFFFFu);
    dev->EndScene();
    auto out = read();
    EXPECT_EQ(at(out, 3, 5), px[5 * 8 + 3]);
    dev->SetTexture(0, nullptr);
    sys->Release();
    def->Release();

    // Vertex buffers: locks and draws past the end answer INVALIDCALL.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(3 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                      0x2C4, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    void* data = nullptr;
    // The buffer has 3 * 40 = 120 bytes, so 40 + 81 reaches one byte past its end. In the next
    // call, offset and size of 0 ask for the whole buffer.
    EXPECT_EQ(vb->Lock(40, 81, &data, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    Vertex tri[3] = {{0, 0, 0, 1, 0xFFFF0000u, 0, 0, 0, 0, 0},
                     {8, 0, 0, 1, 0xFFFF0000u, 0, 0, 0, 0, 0},
                     {0, 8, 0, 1, 0xFFFF0000u, 0, 0, 0, 0, 0}};
    std::memcpy(data, tri, sizeof tri);
    vb->Unlock();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->BeginScene();
    // From vertex 1 on, a triangle needs vertex 3, and the buffer holds 0 to 2. The read that
    // follows shows that nothing was drawn.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(at(read(), 1, 1), 0xFF000000u);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(at(read(), 1, 1), 0xFFFF0000u);
    vb->Release(); // still bound as stream 0
    // The binding is now the buffer's last reference, and as a resource of the default pool the
    // buffer blocks Reset while it lives.
    EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL);
    // DrawPrimitiveUP unbinds stream 0, which lets the buffer go.
    dev->BeginScene();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex)), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(dev->Reset(&params), D3D_OK);
}

// A whole clear of the back buffer, or the clear of one part drawn clipped
// to it, waits for the next draw that touches it: an opaque quad that covers
// it takes its place, anything else shows it; a draw beside the part leaves
// it waiting. Each frame is byte for byte the general path's, which clears
// at once.
TEST_F(D3d9, AClearThatAnOpaqueQuadCoversIsSkippedWithTheSameBytes) {
    make(96, 64);
    // A present keeps a copy of its frame when this is on; presented_frame() below reads that
    // copy.
    platform::d3d9::testing::keep_presented_frames(true);
    constexpr uint32_t kClear = 0xFF336699u;
    // 0x07E0 has the six green bits set and nothing else, so it widens to 0xFF00FF00.
    const std::vector<uint16_t> green(64 * 64, 0x07E0);
    const std::vector<uint32_t> red(64 * 64, 0x80FF0000u);
    IDirect3DTexture9* opaque = texture(64, 64, D3DFMT_R5G6B5, green.data());
    IDirect3DTexture9* translucent = texture(64, 64, D3DFMT_A8R8G8B8, red.data());
    // The two expected pixels are opposite corners of the 64 x 64 square that both kinds of clear
    // fill. A quad 63 wide leaves column 63 uncovered, so the clear must show there although the
    // rest of the square is drawn over.
    struct Case {
        const char* name;
        IDirect3DTexture9* tex; // null: nothing is drawn
        float width;
        uint32_t diffuse;
        bool list;                 // as the first two triangles of a list
        uint32_t at_0_0, at_63_63; // written by hand
    };
    const Case cases[] = {
        {"opaque quad over all", opaque, 64, 0xFFFFFFFFu, false, 0xFF00FF00u, 0xFF00FF00u},
        {"opaque triangles over all", opaque, 64, 0xFFFFFFFFu, true, 0xFF00FF00u, 0xFF00FF00u},
        {"one column short", opaque, 63, 0xFFFFFFFFu, false, 0xFF00FF00u, kClear},
        {"triangles a column short", opaque, 63, 0xFFFFFFFFu, true, 0xFF00FF00u, kClear},
        {"tinted", opaque, 64, 0xFF808080u, false, 0xFF008000u, 0xFF008000u},
        // Red at alpha 128 over 0x33, 0x66, 0x99: round((255 * 128 + 51 * 127) / 255),
        // round(102 * 127 / 255), round(153 * 127 / 255).
        {"translucent", translucent, 64, 0xFFFFFFFFu, false, 0xFF99334Cu, 0xFF99334Cu},
        {"translucent triangles", translucent, 64, 0xFFFFFFFFu, true, 0xFF99334Cu, 0xFF99334Cu},
        {"nothing drawn", nullptr, 0, 0, false, kClear, kClear},
    };
    // The rectangle split along the other diagonal, then one more (empty)
    // triangle of the same list.
    auto triangles = [&](float w, uint32_t color, float x = 0) {
        using d3d9_frame::Vertex;
        // Pixel centres are on whole coordinates, so corners at -0.5 make the rectangle cover w
        // whole pixels from column x, and rows 0 to 63, with the centres in the middle of the
        // texels when w is 64.
        const Vertex tl{x - 0.5f, -0.5f, 0, 1, color, 0, 0, 0, 0, 0};
        const Vertex tr{x + w - 0.5f, -0.5f, 0, 1, color, 0, 1, 0, 1, 0};
        const Vertex bl{x - 0.5f, 63.5f, 0, 1, color, 0, 0, 1, 0, 1};
        const Vertex br{x + w - 0.5f, 63.5f, 0, 1, color, 0, 1, 1, 1, 1};
        const Vertex list[9] = {tl, tr, br, tl, br, bl, tl, tl, tl};
        return dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, list, sizeof(Vertex));
    };
    // The left 64 of the back buffer's 96 columns. The draws beside it, at columns 70 to 85 and 72
    // to 87, do not touch it.
    const D3DRECT part{0, 0, 64, 64};
    for (const Case& c : cases) {
        for (bool clipped : {false, true}) {
            SCOPED_TRACE(clipped ? "a part's clear" : "a whole clear");
            std::vector<uint8_t> frames[2];
            for (bool fast : {false, true}) {
                platform::d3d9::testing::set_fast_paths(fast);
                ASSERT_EQ(clipped ? dev->Clear(1, &part, D3DCLEAR_TARGET, kClear, 1.0f, 0)
                                  : dev->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0),
                          D3D_OK);
                dev->BeginScene();
                d3d9_frame::Scene::set_states(dev);
                if (clipped) {
                    // The scissor is the cleared part, so the two draws beside it leave no pixel.
                    // They are there to be recognised as not touching the part: the clear must
                    // neither get lost nor be put in the wrong place because of them.
                    const RECT scissor{part.x1, part.y1, part.x2, part.y2};
                    dev->SetScissorRect(&scissor);
                    dev->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
                    dev->SetTexture(0, opaque);
                    // Beside the part, as a quad and as triangles.
                    ASSERT_EQ(quad(70, 8, 16, 16, 0xFFFFFFFFu), D3D_OK);
                    ASSERT_EQ(triangles(16, 0xFFFFFFFFu, 72), D3D_OK);
                }
                if (c.tex) {
                    dev->SetTexture(0, c.tex);
                    ASSERT_EQ(c.list ? triangles(c.width, c.diffuse) : quad(0, 0, c.width, 64, c.diffuse),
                              D3D_OK);
                }
                dev->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
                dev->EndScene();
                ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
                const auto f = platform::d3d9::testing::presented_frame(dev);
                uint32_t first, last;
                std::memcpy(&first, &f.pixels[0], 4);
                // Pixel (63, 63): 63 rows down by the frame's pitch, then 63 pixels of four bytes.
                std::memcpy(&last, &f.pixels[63 * f.pitch + 63 * 4], 4);
                EXPECT_EQ(first, c.at_0_0) << c.name << (fast ? ", fast" : ", general");
                EXPECT_EQ(last, c.at_63_63) << c.name << (fast ? ", fast" : ", general");
                frames[fast] = f.pixels;
            }
            // Hand-written values cover two pixels of a frame; this covers the rest, the columns
            // beside the part included.
            EXPECT_TRUE(frames[0] == frames[1]) << c.name;
        }
    }
    dev->SetTexture(0, nullptr);
    opaque->Release();
    translucent->Release();
}

// A kept picture of the screen: a render target of the screen's kind drawn
// while a clear of the back buffer waits, then copied whole onto the back
// buffer under the factors one and zero without an alpha test. The clear
// waits through the draws into the target (it is not the target's) and the
// copy takes its place; the frame is byte for byte the general path's, and
// what comes from outside into such a target keeps its alpha whole.
TEST_F(D3d9, AKeptPictureCopiedOverAWaitingClearShowsItsOwnPixels) {
    make(96, 64);
    platform::d3d9::testing::keep_presented_frames(true);
    constexpr uint32_t kClear = 0xFF336699u;
    const std::vector<uint32_t> red(96 * 64, 0x80FF0000u);
    IDirect3DTexture9* translucent = texture(96, 64, D3DFMT_A8R8G8B8, red.data());
    IDirect3DTexture9* kept = nullptr;
    ASSERT_EQ(dev->CreateTexture(96, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &kept),
              D3D_OK);
    IDirect3DSurface9 *surface = nullptr, *back = nullptr;
    kept->GetSurfaceLevel(0, &surface);
    dev->GetRenderTarget(0, &back);
    std::vector<uint8_t> frames[2];
    for (bool fast : {false, true}) {
        platform::d3d9::testing::set_fast_paths(fast);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        dev->BeginScene();
        d3d9_frame::Scene::set_states(dev);
        // Into the picture (black from its making): the red at half alpha.
        ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
        blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        dev->SetTexture(0, translucent);
        // This fills rows 0 to 31 of the picture and leaves rows 32 to 63 black. Of the two pixels
        // probed below, (10, 10) is in the upper half and (90, 50) in the lower one.
        ASSERT_EQ(quad(0, 0, 96, 32, 0xFFFFFFFFu), D3D_OK);
        // The picture onto the screen, as it is.
        ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
        blend(D3DBLEND_ONE, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        dev->SetTexture(0, kept);
        ASSERT_EQ(quad(0, 0, 96, 64, 0xFFFFFFFFu), D3D_OK);
        dev->EndScene();
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const auto f = platform::d3d9::testing::presented_frame(dev);
        uint32_t top, bottom;
        std::memcpy(&top, &f.pixels[10 * f.pitch + 10 * 4], 4);
        std::memcpy(&bottom, &f.pixels[50 * f.pitch + 90 * 4], 4);
        // Red at alpha 128 over black: round(255 * 128 / 255).
        EXPECT_EQ(top, 0xFF800000u) << (fast ? "fast" : "general");
        EXPECT_EQ(bottom, 0xFF000000u) << (fast ? "fast" : "general") << ": the picture, not the clear";
        frames[fast] = f.pixels;
        // Black again for the next round.
        ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
        // The picture outlives the round. Without this clear the second round would blend red over
        // red, (255 * 128 + 128 * 127) / 255 = 192, and miss the 128 expected.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    }
    EXPECT_TRUE(frames[0] == frames[1]);

    // Texels put into such a target from outside, their alpha bytes zero,
    // are copied onto the screen opaque.
    IDirect3DTexture9* outside = nullptr;
    ASSERT_EQ(dev->CreateTexture(96, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &outside), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(outside->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const uint32_t v = 0x00123456u;
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
        }
    outside->UnlockRect(0);
    // kept is still bound as the texture, and the factors ONE and ZERO and the disabled alpha test
    // still stand from the loop, so the quad below needs no further set-up.
    ASSERT_EQ(dev->UpdateTexture(outside, kept), D3D_OK);
    dev->BeginScene();
    ASSERT_EQ(quad(0, 0, 96, 64, 0xFFFFFFFFu), D3D_OK);
    dev->EndScene();
    EXPECT_EQ(at(read(), 20, 40), 0xFF123456u);

    platform::d3d9::testing::set_fast_paths(true);
    dev->SetTexture(0, nullptr);
    for (IUnknown* u : {static_cast<IUnknown*>(outside), static_cast<IUnknown*>(surface),
                        static_cast<IUnknown*>(back), static_cast<IUnknown*>(kept),
                        static_cast<IUnknown*>(translucent)})
        u->Release();
}

// An R5G6B5 texture drawn 1:1 and opaque is copied from a widened copy that
// the texture keeps; a lock drops the copy, so the next draw shows the new
// texels.
TEST_F(D3d9, AWidenedTextureCopyFollowsItsTexels) {
    std::vector<uint16_t> texels(64 * 64, 0x07E0);
    // One blue texel at (7, 5) among the green ones shows whether the texels keep their places.
    texels[5 * 64 + 7] = 0x001F;
    IDirect3DTexture9* t = texture(64, 64, D3DFMT_R5G6B5, texels.data());
    auto draw = [&] {
        dev->BeginScene();
        d3d9_frame::Scene::set_states(dev);
        dev->SetTexture(0, t);
        EXPECT_EQ(quad(0, 0, 64, 64, 0xFFFFFFFFu), D3D_OK);
        dev->EndScene();
        return read();
    };
    auto px = draw();
    EXPECT_EQ(at(px, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(at(px, 7, 5), 0xFF0000FFu);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Writes a single texel, with the five red bits set. The probes after the next draw cover it
    // and two texels that the lock did not change.
    static_cast<uint16_t*>(lr.pBits)[0] = 0xF800;
    t->UnlockRect(0);
    px = draw();
    EXPECT_EQ(at(px, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(px, 7, 5), 0xFF0000FFu);
    EXPECT_EQ(at(px, 63, 63), 0xFF00FF00u);
    // px holds the last picture of the fast paths, and the general path must draw the same one.
    platform::d3d9::testing::set_fast_paths(false);
    EXPECT_TRUE(draw() == px);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// A sprite drawn tinted comes from a tinted copy that its texture keeps: the
// copy follows a change of tint and a lock of the texels, and every frame
// has the bytes of the general path.
TEST_F(D3d9, ATintedTextureCopyFollowsItsTintAndTexels) {
    std::vector<uint32_t> texels(32 * 32, 0xFFFFFFFFu);
    // Texel (2, 3); the quad starts at (4, 4), so the texel lands on pixel (6, 7).
    texels[3 * 32 + 2] = 0x80FF0000u;
    IDirect3DTexture9* t = texture(32, 32, D3DFMT_A8R8G8B8, texels.data());
    auto draw = [&](uint32_t tint) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
        dev->BeginScene();
        d3d9_frame::Scene::set_states(dev);
        dev->SetTexture(0, t);
        EXPECT_EQ(quad(4, 4, 32, 32, tint), D3D_OK);
        // Half the texture, drawn a second time.
        EXPECT_EQ(quad(40, 40, 16, 32, tint), D3D_OK);
        dev->EndScene();
        return read();
    };
    // Draws one frame on both paths, compares them whole and returns the fast one. The fast paths
    // are left switched on.
    auto both = [&](uint32_t tint) {
        platform::d3d9::testing::set_fast_paths(false);
        const auto general = draw(tint);
        platform::d3d9::testing::set_fast_paths(true);
        const auto fast = draw(tint);
        EXPECT_TRUE(fast == general) << std::hex << tint;
        return fast;
    };
    // White tinted 0x80C0F0; the red texel of alpha 128, tinted 0x80 0 0,
    // over 0x20 0x40 0x60: round((128 * 128 + 32 * 127) / 255) = 80, then
    // round(64 * 127 / 255) = 32 and round(96 * 127 / 255) = 48.
    auto px = both(0xFF80C0F0u);
    EXPECT_EQ(at(px, 4, 4), 0xFF80C0F0u);
    EXPECT_EQ(at(px, 6, 7), 0xFF502030u);
    // Another tint and then the first one again. A copy that did not follow would show the earlier
    // tint's colour at (4, 4).
    px = both(0xFF00FF00u);
    EXPECT_EQ(at(px, 4, 4), 0xFF00FF00u);
    px = both(0xFF80C0F0u);
    EXPECT_EQ(at(px, 4, 4), 0xFF80C0F0u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Black stays black under the tint, so (4, 4) must turn black, while the white neighbour at
    // (5, 4) must still show the tint.
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFF000000u;
    t->UnlockRect(0);
    px = both(0xFF80C0F0u);
    EXPECT_EQ(at(px, 4, 4), 0xFF000000u);
    EXPECT_EQ(at(px, 5, 4), 0xFF80C0F0u);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Two textured stages: the second modulates what the first looked up, on
// the shortcuts as on the plain path, also when both are stretched samples.
TEST_F(D3d9, ASecondTexturedStageModulatesTheFirstStagesLookup) {
    const std::vector<uint32_t> red(4, 0xFFFF0000u), grey(4, 0xFF808080u);
    IDirect3DTexture9* a = texture(2, 2, D3DFMT_A8R8G8B8, red.data());
    IDirect3DTexture9* b = texture(2, 2, D3DFMT_A8R8G8B8, grey.data());
    // Stage 0 keeps its default, texture times diffuse, and so hands on the plain texel under the
    // white diffuse. Stage 1 is disabled by default, so binding a texture to it is not enough: it
    // has to be given its operation.
    dev->SetTexture(0, a);
    dev->SetTexture(1, b);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    for (bool fast : {false, true})
        for (float size : {2.f, 8.f}) {
            platform::d3d9::testing::set_fast_paths(fast);
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
            dev->BeginScene();
            // At size 2 the 2 x 2 textures are drawn texel for texel, at size 8 they are stretched
            // fourfold. Both textures have one colour throughout, so the same pixel is due either
            // way.
            ASSERT_EQ(quad(0, 0, size, size, 0xFFFFFFFFu), D3D_OK);
            dev->EndScene();
            const auto out = read();
            // 255 x 128 / 255 in red, nothing in green and blue.
            EXPECT_EQ(at(out, 1, 1), 0xFF800000u) << "fast " << fast << " size " << size;
        }
    dev->SetTexture(1, nullptr);
    a->Release();
    b->Release();
}

TEST_F(D3d9, PresentKeepsTheFrameAndTheFastPathsMatch) {
    make(d3d9_frame::kWidth, d3d9_frame::kHeight);
    platform::d3d9::testing::keep_presented_frames(true);
    // The scene is a local object built on this device, so it ends before TearDown releases the
    // device.
    d3d9_frame::Scene scene(dev);
    std::vector<uint32_t> frames[2];
    for (bool fast : {true, false}) {
        platform::d3d9::testing::set_fast_paths(fast);
        scene.draw(dev);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        auto f = platform::d3d9::testing::presented_frame(dev);
        ASSERT_EQ(f.width, 800u);
        // After the present, the back buffer must still hold the frame. The kept frame is compared
        // with it at every 37th row and 13th column, and the two paths' frames are compared in
        // full after the loop.
        frames[fast] = read();
        for (UINT y = 0; y < f.height; y += 37)
            for (UINT x = 0; x < f.width; x += 13) {
                uint32_t p;
                std::memcpy(&p, &f.pixels[y * f.pitch + x * 4], 4);
                ASSERT_EQ(p, at(frames[fast], int(x), int(y)));
            }
    }
    EXPECT_TRUE(frames[0] == frames[1]);
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(dev->Present(&r, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // Unwatched, a present keeps nothing: the last kept frame stays.
    platform::d3d9::testing::keep_presented_frames(false);
    // A copy of the bytes, so that the later comparison is not one of a frame with itself.
    const auto kept = platform::d3d9::testing::presented_frame(dev).pixels;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(platform::d3d9::testing::presented_frame(dev).pixels == kept);
}

namespace {

// round(x / 255).
uint32_t Div255(uint32_t x) {
    // Since 255 is odd, no quotient lies exactly halfway, and adding 127 rounds to the nearest: 64
    // * 127 = 8128 gives (8128 + 127) / 255 = 32, where 8128 / 255 is about 31.9.
    return (x + 127) / 255;
}

// The renderer's image quad worked out pixel by pixel: a sprite of straight
// ARGB texels drawn at integer (x, y) with its size times `scale`, the texel
// sampled POINT or LINEAR (texel centres at +0.5, 1/256 fractions rounded to
// nearest, edges clamped), modulated by the tint, blended SRCALPHA over
// INVSRCALPHA into an X8R8G8B8 frame of width w.
void ReferenceSprite(std::vector<uint32_t>& frame, int fw, int fh, const std::vector<uint32_t>& tex,
                     int tw, int th, int x, int y, int scale, bool linear, uint32_t tint) {
    auto texel = [&](int i, int j) {
        // A tap beyond the edge repeats the edge texel.
        i = std::clamp(i, 0, tw - 1), j = std::clamp(j, 0, th - 1);
        return tex[size_t(j * tw + i)];
    };
    // The bounds cut the sprite to the frame, so the index into frame stays valid for a sprite
    // that hangs over a side or lies outside altogether.
    for (int py = std::max(y, 0); py < std::min(y + th * scale, fh); ++py) {
        for (int px = std::max(x, 0); px < std::min(x + tw * scale, fw); ++px) {
            // Texel space at the pixel's centre: (k + 0.5) / scale.
            const int kx = px - x, ky = py - y;
            uint32_t t;
            if (!linear) {
                // kx and ky are not negative, so the division rounds down: at scale 2, pixel 5
                // shows texel 2.
                t = texel(kx / scale, ky / scale);
            } else {
                // Fixed point with 256 steps a texel: (k + 0.5) / scale, less the half texel to a
                // tap's centre. At scale 2, pixel 0 gives 64 - 128 = -64 and pixel 1 gives 192 -
                // 128 = 64. At scale 1 the result is a multiple of 256, so the fraction is 0 and
                // LINEAR equals POINT.
                const int fx = (2 * kx + 1) * 128 / scale - 128,
                          fy = (2 * ky + 1) * 128 / scale - 128;
                // The shift rounds down and the mask below gives the fraction that goes with it:
                // -64 >> 8 is -1 and -64 & 255 is 192, that is three quarters of the way from tap
                // -1, which clamps to texel 0, to tap 0.
                const int ix = fx >> 8, iy = fy >> 8;
                const uint32_t ax = uint32_t(fx & 255), ay = uint32_t(fy & 255);
                const uint32_t taps[4] = {texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1),
                                          texel(ix + 1, iy + 1)};
                // The four weights add up to 65536. A channel's sum is then at most 255 * 65536,
                // and adding 32768 before the shift by 16 rounds it to the nearest.
                const uint32_t w[4] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay,
                                       ax * ay};
                t = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    uint32_t c = 0;
                    for (int k = 0; k < 4; ++k)
                        c += ((taps[k] >> sh) & 255) * w[k];
                    t |= ((c + 32768) >> 16) << sh;
                }
            }
            // Texel times tint is rounded to 8 bits in all four channels before the blend.
            // Carrying the fraction on into the blend would give other bytes in places.
            uint32_t s = 0;
            for (int sh = 0; sh < 32; sh += 8)
                s |= Div255(((t >> sh) & 255) * ((tint >> sh) & 255)) << sh;
            const uint32_t sa = s >> 24;
            uint32_t& d = frame[size_t(py * fw + px)];
            // The frame has no alpha of its own: the byte is written as 255, and the blend uses
            // the source's alpha alone.
            uint32_t out = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8)
                out |= Div255(((s >> sh) & 255) * sa + ((d >> sh) & 255) * (255 - sa)) << sh;
            d = out;
        }
    }
}

} // namespace

// Frames of random sprites (unscaled and doubled, POINT and LINEAR, tinted or
// not, partly outside) over an R5G6B5 background come out as the plain pixel
// rule makes them, with the fast paths on and off and either instruction set.
TEST_F(D3d9, RandomSpriteFramesMatchThePlainPixelRule) {
    const int fw = 96, fh = 72;
    make(fw, fh);
    std::vector<uint16_t> bg(size_t(fw * fh));
    std::vector<uint32_t> want(bg.size());
    uint32_t seed = 24;
    // A linear congruential generator with a fixed start, so a failing frame comes back in the
    // next run. The low bits of such a sequence repeat after a few steps; the lowest eight are
    // dropped, and the values have 24 bits.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (size_t i = 0; i < bg.size(); ++i) {
        bg[i] = uint16_t(next());
        const uint32_t v = bg[i];
        // Widens five bits by round(v * 255 / 31) and six by round(v * 255 / 63), to the bytes the
        // texture lookup must give: 16 of 31 becomes (4080 + 15) / 31 = 132.
        const uint32_t r = (v >> 11) * 255, g = ((v >> 5) & 63) * 255, b = (v & 31) * 255;
        want[i] = 0xFF000000u | (r + 15) / 31 << 16 | (g + 31) / 63 << 8 | (b + 15) / 31;
    }
    IDirect3DTexture9* background = texture(fw, fh, D3DFMT_R5G6B5, bg.data());
    struct Sprite {
        std::vector<uint32_t> px;
        int w, h, x, y, scale;
        bool linear;
        uint32_t tint;
        IDirect3DTexture9* tex;
    };
    // Alpha values at the limits and right beside them, where a shortcut for transparent or opaque
    // texels must begin or end. 255 is listed twice and so comes up more often.
    const uint32_t alphas[] = {0, 1, 128, 254, 255, 255};
    std::vector<Sprite> sprites(60);
    for (Sprite& sp : sprites) {
        sp.w = 1 + int(next() % 24), sp.h = 1 + int(next() % 24);
        sp.scale = 1 + int(next() % 3 == 0);
        // The left edge lies between -20 and 95 and a doubled sprite is up to 48 wide, so some
        // sprites hang over the frame's sides and some may miss it.
        sp.x = int(next() % (fw + 20)) - 20, sp.y = int(next() % (fh + 20)) - 20;
        sp.linear = next() % 2;
        // White, an opaque colour (the tinted write) or any colour.
        const uint32_t kind = next() % 3;
        // next() has 24 bits, so the alpha byte is the constant's: 255 for kind 1, and 1 for kind
        // 2.
        sp.tint = kind == 0 ? 0xFFFFFFFFu : next() | (kind == 1 ? 0xFF000000u : 0x01000000u);
        sp.px.resize(size_t(sp.w * sp.h));
        for (uint32_t& p : sp.px)
            p = alphas[next() % 6] << 24 | (next() & 0xFFFFFF);
        sp.tex = texture(sp.w, sp.h, D3DFMT_A8R8G8B8, sp.px.data());
        // A blend depends on what is below it, so the reference draws the sprites in the same
        // order in which the device gets them later.
        ReferenceSprite(want, fw, fh, sp.px, sp.w, sp.h, sp.x, sp.y, sp.scale, sp.linear, sp.tint);
    }
    for (bool fast : {true, false}) {
        simdtest::ForEachIsa([&](simdtest::Isa isa) {
            platform::d3d9::testing::set_fast_paths(fast);
            dev->BeginScene();
            d3d9_frame::Scene::set_states(dev);
            dev->SetTexture(0, background);
            // The opaque background covers the whole frame, so a round starts afresh without a
            // clear.
            quad(0, 0, float(fw), float(fh), 0xFFFFFFFFu);
            for (const Sprite& sp : sprites) {
                const DWORD filter = sp.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
                dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
                dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
                dev->SetTexture(0, sp.tex);
                quad(float(sp.x), float(sp.y), float(sp.w * sp.scale), float(sp.h * sp.scale),
                     sp.tint);
            }
            dev->EndScene();
            const auto got = read();
            // ASSERT_EQ returns from the lambda and not from the test, so a mismatch does not skip
            // the releases at the end.
            for (int i = 0; i < fw * fh; ++i)
                ASSERT_EQ(got[size_t(i)], want[size_t(i)])
                    << "pixel " << i % fw << "," << i / fw << (fast ? " fast " : " general ")
                    << simdtest::IsaName(isa);
        });
    }
    for (Sprite& sp : sprites)
        sp.tex->Release();
    background->Release();
}

namespace {

// Random texels of w x h in runs of 1 to max_run texels of one kind: alpha
// 0, 255, or any.
std::vector<uint32_t> RunsOfAlphas(int w, int h, uint32_t max_run, uint32_t seed) {
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<uint32_t> px(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            // The inner loop advances x. A run is cut off at the end of its row and the next row
            // starts a new one, so max_run is an upper bound.
            const uint32_t kind = next() % 3, len = 1 + next() % max_run;
            for (uint32_t k = 0; k < len && x < w; ++k, ++x) {
                // Colour is random even where alpha is 0, so a transparent texel that gets written
                // by mistake shows.
                const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : next() & 255;
                px[size_t(y * w + x)] = a << 24 | (next() & 0xFFFFFF);
            }
        }
    return px;
}

} // namespace

// Sprites blended SRCALPHA / INVSRCALPHA under every kind of alpha test and
// alpha factor, into the back buffer and into an A8R8G8B8 target whose alpha
// counts: rows of transparent, opaque and mixed texels (whole groups of
// each and groups that mix them), tinted and not, at unaligned places, come
// out of the fast paths with either instruction set as the general path
// makes them.
TEST_F(D3d9, BlendedSpritesMatchTheGeneralPathForEveryAlphaTestAndTarget) {
    // 37 is odd, so a row cannot end on a whole group of an even number of texels, and the code
    // for the rest of a row is used too.
    const int fw = 80, fh = 40, tw = 37, th = 9;
    make(fw, fh);
    const std::vector<uint32_t> px = RunsOfAlphas(tw, th, 12, 7);
    IDirect3DTexture9* t = texture(tw, th, D3DFMT_A8R8G8B8, px.data());
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(UINT(fw), UINT(fh), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                 D3DPOOL_DEFAULT, &rt),
              D3D_OK);
    IDirect3DSurface9 *alpha_target = nullptr, *back = nullptr;
    rt->GetSurfaceLevel(0, &alpha_target);
    dev->GetRenderTarget(0, &back);
    // -1 stands for no alpha test. The others are references for D3DCMP_GREATER: 0 drops the
    // transparent texels, 254 keeps the opaque ones, and with 255 no texel passes.
    const int refs[] = {-1, 0, 127, 254, 255};
    for (IDirect3DSurface9* target : {back, alpha_target})
        for (DWORD alpha_factor : {DWORD(D3DBLEND_SRCALPHA), DWORD(D3DBLEND_ONE)})
            for (int ref : refs) {
                auto draw = [&] {
                    dev->SetRenderTarget(0, target);
                    // Clears to alpha 0x40, so that in the alpha target the blended alpha also
                    // depends on what was there.
                    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40A06020u, 1, 0);
                    dev->BeginScene();
                    d3d9_frame::Scene::set_states(dev);
                    dev->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
                    dev->SetRenderState(D3DRS_SRCBLENDALPHA, alpha_factor);
                    dev->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
                    dev->SetRenderState(D3DRS_ALPHATESTENABLE, ref >= 0);
                    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
                    dev->SetRenderState(D3DRS_ALPHAREF, DWORD(std::max(ref, 0)));
                    dev->SetTexture(0, t);
                    quad(3, 1, tw, th, 0xFFFFFFFFu);
                    quad(42, 2, tw, th, 0xFF80C0F0u);
                    // Hangs over the left edge. The quad after it hangs over the right and the
                    // bottom one, since 50 + 37 is more than 80 and 35 + 9 more than 40.
                    quad(-5, 14, tw, th, 0xFF3060FFu);
                    quad(50, 35, tw, th, 0xFFFFFFFFu);
                    quad(9, 20, tw, th, 0xC0FFFFFFu); // alpha modulated: the general combine
                    dev->EndScene();
                    return read(target);
                };
                // The general path draws once for a combination, and that picture is the reference
                // for each instruction set.
                platform::d3d9::testing::set_fast_paths(false);
                const auto general = draw();
                platform::d3d9::testing::set_fast_paths(true);
                simdtest::ForEachIsa([&](simdtest::Isa isa) {
                    EXPECT_TRUE(draw() == general)
                        << (target == back ? "back buffer" : "alpha target") << ", alpha factor "
                        << alpha_factor << ", reference " << ref << ", "
                        << simdtest::IsaName(isa);
                });
            }
    // One texel worked out: alpha 128 (255, 0, 0) over 0x40A06020 in the alpha
    // target with the alpha factor ONE: red round((255 * 128 + 160 * 127) /
    // 255) = 208, green round(96 * 127 / 255) = 48, blue 16, alpha
    // round((255 * 128 + 64 * 127) / 255) = 160; under a reference of 128 it
    // stays.
    std::vector<uint32_t> one(16, 0x80FF0000u);
    IDirect3DTexture9* half = texture(4, 4, D3DFMT_A8R8G8B8, one.data());
    // Blending, the separate alpha factors and D3DCMP_GREATER still stand from the last draw
    // above; the loop changes the source's alpha factor, the test and its reference. Alpha 128 is
    // greater than 127 but not greater than 128, so the last round keeps the clear.
    for (int ref : {-1, 127, 128}) {
        dev->SetRenderTarget(0, alpha_target);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40A06020u, 1, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, ref >= 0);
        dev->SetRenderState(D3DRS_ALPHAREF, DWORD(std::max(ref, 0)));
        dev->SetTexture(0, half);
        quad(0, 0, 4, 4, 0xFFFFFFFFu);
        dev->EndScene();
        EXPECT_EQ(at(read(alpha_target), 1, 1), ref < 128 ? 0xA0D03010u : 0x40A06020u) << ref;
    }
    dev->SetRenderTarget(0, back);
    dev->SetTexture(0, nullptr);
    for (IUnknown* u : {static_cast<IUnknown*>(half), static_cast<IUnknown*>(alpha_target),
                        static_cast<IUnknown*>(rt), static_cast<IUnknown*>(back),
                        static_cast<IUnknown*>(t)})
        u->Release();
}

// Parts of one texture drawn over and over, as an atlas is: the writer that
// follows the texture's alpha runs (cut once its draws have covered half its
// texels) meets parts that start and end inside runs, rows narrower than a
// group, parts reaching out of the frame, tinted parts too small for a
// tinted copy of the texture, and runs that change when the texels do; every
// frame, under each alpha test, has the bytes of the general path with
// either instruction set.
TEST_F(D3d9, PartsOfATextureDrawnAlongItsAlphaRunsMatchTheGeneralPath) {
    const int fw = 96, fh = 64, tw = 64, th = 32;
    make(fw, fh);
    const std::vector<uint32_t> px = RunsOfAlphas(tw, th, 20, 11);
    IDirect3DTexture9* t = texture(tw, th, D3DFMT_A8R8G8B8, px.data());
    // u, v, w and h are a rectangle of the texture in texels; x and y are its place on the screen,
    // at the same size.
    struct Part {
        int u, v, w, h, x, y;
        uint32_t tint;
    };
    const Part parts[] = {
        {0, 0, tw, th, 5, 3, 0xFFFFFFFFu},    // the whole texture: the runs are cut
        {3, 1, 2, 7, 80, 2, 0xFFFFFFFFu},     // rows narrower than a group
        {5, 2, 17, 9, 1, 40, 0xFF80C0F0u},    // tinted, without a tinted copy
        {13, 0, 40, th, 30, 30, 0xFFFFFFFFu}, // leaves the frame at the bottom
        {61, 3, 3, 20, 70, 20, 0xFF3060FFu},  // the texture's last columns
        {7, 4, 33, 11, -9, 50, 0xFF3060FFu},  // leaves the frame at the left
        {20, 10, 44, 12, 60, 8, 0xFFFFFFFFu}, // leaves the frame at the right
        {1, 5, 9, 3, 44, 0, 0xFFFFFFFFu},
    };
    auto draw = [&](int ref) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF40A060u, 1, 0);
        dev->BeginScene();
        d3d9_frame::Scene::set_states(dev);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, ref >= 0);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        dev->SetRenderState(D3DRS_ALPHAREF, DWORD(std::max(ref, 0)));
        dev->SetTexture(0, t);
        for (const Part& p : parts) {
            const float x0 = float(p.x) - 0.5f, y0 = float(p.y) - 0.5f;
            const float x1 = x0 + float(p.w), y1 = y0 + float(p.h);
            // tw and th are powers of two, so these quotients are exact in a float and the parts
            // lie exactly on the texels.
            const float u0 = float(p.u) / tw, v0 = float(p.v) / th;
            const float u1 = float(p.u + p.w) / tw, v1 = float(p.v + p.h) / th;
            const Vertex v[4] = {{x0, y0, 0, 1, p.tint, 0, u0, v0, 0, 0},
                                 {x1, y0, 0, 1, p.tint, 0, u1, v0, 0, 0},
                                 {x0, y1, 0, 1, p.tint, 0, u0, v1, 0, 0},
                                 {x1, y1, 0, 1, p.tint, 0, u1, v1, 0, 0}};
            EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        }
        dev->EndScene();
        return read();
    };
    auto check = [&](const char* when) {
        // No alpha test, then one that drops alpha 0, then one that drops alphas up to 200, which
        // cuts into the mixed runs.
        for (int ref : {-1, 0, 200}) {
            platform::d3d9::testing::set_fast_paths(false);
            const auto general = draw(ref);
            platform::d3d9::testing::set_fast_paths(true);
            simdtest::ForEachIsa([&](simdtest::Isa isa) {
                // Twice: the first frame may cut the runs, the second uses them.
                draw(ref);
                const auto fast = draw(ref);
                for (int i = 0; i < fw * fh; ++i)
                    ASSERT_EQ(fast[size_t(i)], general[size_t(i)])
                        << when << ", pixel " << i % fw << "," << i / fw << ", reference " << ref
                        << ", " << simdtest::IsaName(isa);
            });
        }
    };
    check("as made");
    // Texels of every kind change kind: the runs are cut again.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Works in blocks of 8 columns whose kinds move on by one from row to row. In row 0, columns 0
    // to 7 become opaque except for alpha 128 at columns 0 and 5, columns 8 to 15 become
    // transparent, columns 16 to 23 stay as they were, and then the three kinds repeat.
    for (int y = 0; y < th; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (int x = 0; x < tw; ++x)
            if ((x / 8 + y) % 3 == 0)
                row[x] = (row[x] & 0xFFFFFFu) | (x % 5 == 0 ? 0x80000000u : 0xFF000000u);
            else if ((x / 8 + y) % 3 == 1)
                row[x] &= 0xFFFFFFu;
    }
    t->UnlockRect(0);
    // check() draws its reference anew from the changed texels, so runs kept from the old ones
    // would show as a difference.
    check("after a change");
    dev->SetTexture(0, nullptr);
    t->Release();
}

namespace {

// The plain bilinear rule for the taps (x, y), (x + 1, y), (x, y + 1),
// (x + 1, y + 1) and 1/256 fractions ax, ay: each channel
// (sum of tap * weight + 32768) >> 16, the weights on 8 bits.
uint32_t PlainBilinear(const uint32_t taps[4], uint32_t ax, uint32_t ay) {
    // ax and ay are 0 to 255, so the weights add up to 65536. With ax = 128 and ay = 0, taps of 0
    // and 255 weigh 32768 each, and (255 * 32768 + 32768) >> 16 is 128. With both fractions 0 the
    // result is taps[0] itself.
    const uint32_t wt[4] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay};
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += ((taps[k] >> sh) & 255) * wt[k];
        out |= ((sum + 32768) >> 16) << sh;
    }
    return out;
}

} // namespace

// Bilinear sampling of quads that reach over three periods of the texture
// (u and v from -1 to 2), unscaled and doubled, wrapped and clamped, for
// 32-bit and R5G6B5 textures of odd and even sizes, against the plain rule:
// texel centres at +0.5, 1/256 fractions, the four taps weighted on 8 bits.
TEST_F(D3d9, LinearSamplingBeyondTheTextureMatchesThePlainRule) {
    make(48, 24);
    struct Case {
        D3DFORMAT format;
        int w, h, scale;
        bool wrap;
    };
    // The quads are 3 * w * scale by 3 * h * scale pixels and have to fit the 48 x 24 target; 8 x
    // 4 doubled fills it exactly.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 5, 3, 1, true}, {D3DFMT_A8R8G8B8, 5, 3, 2, false},
        {D3DFMT_A8R8G8B8, 8, 4, 2, true}, {D3DFMT_R5G6B5, 5, 3, 2, true},
        {D3DFMT_R5G6B5, 8, 4, 1, false},  {D3DFMT_R5G6B5, 8, 4, 2, true},
        {D3DFMT_X8R8G8B8, 7, 2, 1, true},
    };
    uint32_t seed = 48;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        const bool r565 = c.format == D3DFMT_R5G6B5;
        // px32 or px16 is what the texture is made from; argb is what a lookup should see, with
        // 5-6-5 texels widened to 8 bits a channel and alpha 255.
        std::vector<uint32_t> argb(size_t(c.w * c.h)), px32(argb.size());
        std::vector<uint16_t> px16(argb.size());
        for (size_t i = 0; i < argb.size(); ++i) {
            if (r565) {
                const uint32_t v = px16[i] = uint16_t(next());
                const uint32_t r = (v >> 11) * 255, g = ((v >> 5) & 63) * 255, b = (v & 31) * 255;
                argb[i] = 0xFF000000u | (r + 15) / 31 << 16 | (g + 31) / 63 << 8 | (b + 15) / 31;
            } else {
                argb[i] = px32[i] = 0xFF000000u | next();
            }
        }
        IDirect3DTexture9* t =
            texture(c.w, c.h, c.format, r565 ? static_cast<const void*>(px16.data()) : px32.data());
        auto texel = [&](int i, int j) {
            // In C++ the remainder of a negative index is negative or zero, so the size is added
            // before the second %: with a width of 5, -1 gives -1, then 4.
            if (c.wrap)
                i = (i % c.w + c.w) % c.w, j = (j % c.h + c.h) % c.h;
            else
                i = std::clamp(i, 0, c.w - 1), j = std::clamp(j, 0, c.h - 1);
            return argb[size_t(j * c.w + i)];
        };
        const int qw = 3 * c.w * c.scale, qh = 3 * c.h * c.scale;
        const float x1 = float(qw) - 0.5f, y1 = float(qh) - 0.5f;
        const Vertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, -1, -1, -1, -1},
                             {x1, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 2, -1, 2, -1},
                             {-0.5f, y1, 0, 1, 0xFFFFFFFFu, 0, -1, 2, -1, 2},
                             {x1, y1, 0, 1, 0xFFFFFFFFu, 0, 2, 2, 2, 2}};
        simdtest::ForEachIsa([&](simdtest::Isa isa) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
            dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            const DWORD address = c.wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
            dev->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
            dev->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
            dev->SetTexture(0, t);
            dev->BeginScene();
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
            dev->EndScene();
            const auto got = read();
            for (int y = 0; y < qh; ++y)
                for (int x = 0; x < qw; ++x) {
                    // Texel space at the pixel centre, less the first period.
                    const int fx = (2 * x + 1) * 128 / c.scale - 128 - 256 * c.w,
                              fy = (2 * y + 1) * 128 / c.scale - 128 - 256 * c.h;
                    // For a width of 5 at scale 1, pixel 0 has fx = -1280 and ix = -5, where u is
                    // -1: texel 0, whether wrapped or clamped. Pixel 1 has ix = -4, which wraps to
                    // texel 1 and still clamps to 0.
                    const int ix = fx >> 8, iy = fy >> 8;
                    const uint32_t taps[4] = {texel(ix, iy), texel(ix + 1, iy),
                                              texel(ix, iy + 1), texel(ix + 1, iy + 1)};
                    const uint32_t want =
                        PlainBilinear(taps, uint32_t(fx & 255), uint32_t(fy & 255)) & 0xFFFFFFu;
                    ASSERT_EQ(at(got, x, y) & 0xFFFFFFu, want)
                        << "pixel " << x << "," << y << " format " << c.format << " "
                        << c.w << "x" << c.h << " scale " << c.scale
                        << (c.wrap ? " wrap " : " clamp ") << simdtest::IsaName(isa);
                }
        });
        t->Release();
    }
}

// An A8R8G8B8 render target made the device's target for its lifetime.
class AlphaTarget {
public:
    // Keeps a reference to the target it replaces, for the destructor to put back. It takes no
    // reference to dev, so it must end before the device does; as a local variable of a test it
    // does, since TearDown comes later. Where at() is used on what read() returns, w has to be the
    // back buffer's width.
    AlphaTarget(IDirect3DDevice9* dev, UINT w, UINT h) : dev_(dev) {
        EXPECT_EQ(dev->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture_),
                  D3D_OK);
        texture_->GetSurfaceLevel(0, &surface_);
        dev->GetRenderTarget(0, &back_);
        dev->SetRenderTarget(0, surface_);
    }
    ~AlphaTarget() {
        // The old target goes back first, so that the device no longer has the surface as its
        // target when the references are dropped.
        dev_->SetRenderTarget(0, back_);
        for (IUnknown* u : {static_cast<IUnknown*>(surface_), static_cast<IUnknown*>(back_),
                            static_cast<IUnknown*>(texture_)})
            u->Release();
    }
    // A copy would set the old target and release the three references a second time.
    AlphaTarget(const AlphaTarget&) = delete;
    AlphaTarget& operator=(const AlphaTarget&) = delete;
    IDirect3DSurface9* surface() const { return surface_; }

private:
    IDirect3DDevice9* dev_;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9 *surface_ = nullptr, *back_ = nullptr;
};

// Rows sampled a texel a pixel at fractional offsets, as a scrolling layer
// draws them: every pixel of a row has the same fractions (0, 1, 77, 128 or
// 255 in u and v), and the rows wrap or clamp at both ends of the texture,
// from far left of it and far right. Every channel, alpha too, is the plain
// rule's.
TEST_F(D3d9, LinearRowsATexelAPixelMatchThePlainRule) {
    // The quad is 45 x 11 at (1, 2), inside the 48 x 16 target. Its rows go more than five times
    // across the 8 texels of the texture.
    constexpr int kW = 8, kH = 4, kQw = 45, kQh = 11, kX = 1, kY = 2;
    make(48, 16);
    std::vector<uint32_t> px(kW * kH);
    uint32_t seed = 65;
    for (uint32_t& p : px) {
        // All 32 bits of the texel are random. Alpha is compared too, which takes a target that
        // stores it, hence the AlphaTarget below.
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    IDirect3DTexture9* t = texture(kW, kH, D3DFMT_A8R8G8B8, px.data());
    const AlphaTarget target(dev, 48, 16);
    const int fractions[][2] = {{0, 0}, {77, 0}, {0, 192}, {255, 1}, {1, 255}, {128, 128}};
    // The first origin starts left of the texture and above it and runs past its far edges, the
    // second starts inside it, and the third lies far to its right.
    const int origins[][2] = {{-13, -6}, {3, 1}, {1000, -7}};
    for (bool wrap : {true, false})
        for (const auto& f : fractions)
            for (const auto& o : origins) {
                auto texel = [&](int i, int j) {
                    if (wrap)
                        i = (i % kW + kW) % kW, j = (j % kH + kH) % kH;
                    else
                        i = std::clamp(i, 0, kW - 1), j = std::clamp(j, 0, kH - 1);
                    return px[size_t(j * kW + i)];
                };
                // Texel space at the quad's corner: the origin plus the fractions
                // (exact in floats, as are the texture coordinates over 8 and 4).
                const float sx = float(o[0]) + float(f[0]) / 256,
                            sy = float(o[1]) + float(f[1]) / 256;
                const float u0 = sx / kW, v0 = sy / kH, u1 = (sx + kQw) / kW, v1 = (sy + kQh) / kH;
                // The half pixel taken off here and the half texel to a tap's centre cancel out.
                // Pixel x therefore has its first tap at o[0] + x, with the fraction f[0] just as
                // it was given.
                const float x0 = kX - 0.5f, y0 = kY - 0.5f;
                const Vertex q[4] = {{x0, y0, 0, 1, ~0u, 0, u0, v0, 0, 0},
                                     {x0 + kQw, y0, 0, 1, ~0u, 0, u1, v0, 0, 0},
                                     {x0, y0 + kQh, 0, 1, ~0u, 0, u0, v1, 0, 0},
                                     {x0 + kQw, y0 + kQh, 0, 1, ~0u, 0, u1, v1, 0, 0}};
                simdtest::ForEachIsa([&](simdtest::Isa isa) {
                    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
                    dev->BeginScene();
                    d3d9_frame::set_linear_lookup(dev, t, wrap, wrap);
                    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)),
                              D3D_OK);
                    dev->EndScene();
                    const auto got = read(target.surface());
                    for (int y = 0; y < kQh; ++y)
                        for (int x = 0; x < kQw; ++x) {
                            const int ix = o[0] + x, iy = o[1] + y;
                            const uint32_t taps[4] = {texel(ix, iy), texel(ix + 1, iy),
                                                      texel(ix, iy + 1), texel(ix + 1, iy + 1)};
                            ASSERT_EQ(at(got, kX + x, kY + y),
                                      PlainBilinear(taps, uint32_t(f[0]), uint32_t(f[1])))
                                << "pixel " << x << "," << y << " fractions " << f[0] << "," << f[1]
                                << " origin " << o[0] << "," << o[1]
                                << (wrap ? " wrap " : " clamp ") << simdtest::IsaName(isa);
                        }
                });
            }
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Frames of random triangles whose texture coordinates step about a texel a
// pixel (exactly, or drifting by a float's rounding, or far from the texture
// where floats lose the fraction, or NaN), in each texture format, odd and
// even sizes, wrapped or clamped in u and v apart, with spans from one pixel
// to past a batch: bilinear lookups come out of the fast paths with either
// instruction set as the general path makes them.
TEST_F(D3d9, LinearRunsATexelAPixelMatchTheGeneralPath) {
    constexpr int kFw = 320, kFh = 24;
    make(kFw, kFh);
    const AlphaTarget target(dev, kFw, kFh);
    uint32_t seed = 1;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    struct Texture {
        D3DFORMAT format;
        int w, h;
    };
    const Texture textures[] = {{D3DFMT_A8R8G8B8, 1, 1},   {D3DFMT_A8R8G8B8, 3, 5},
                                {D3DFMT_A8R8G8B8, 256, 3}, {D3DFMT_A8R8G8B8, 33, 17},
                                {D3DFMT_X8R8G8B8, 7, 2},   {D3DFMT_R5G6B5, 64, 4},
                                {D3DFMT_R5G6B5, 5, 3},     {D3DFMT_A4R4G4B4, 16, 9}};
    for (const Texture& tx : textures) {
        // One 32-bit word for each texel is twice what the 16-bit formats need, so those use the
        // first half of the vector.
        std::vector<uint32_t> bits(size_t(tx.w * tx.h));
        // next() has 24 bits, so two values are joined to fill all 32, alpha included.
        for (uint32_t& b : bits)
            b = next() << 8 | (next() & 255);
        IDirect3DTexture9* t = texture(tx.w, tx.h, tx.format, bits.data());
        for (int round = 0; round < 8; ++round) {
            // Bit 0 of round wraps u and bit 1 wraps v, while round / 2 picks the kind of origin.
            // Rounds 2 and 3, for example, take whole texels with 1/256 fractions, with v wrapped
            // and u first clamped, then wrapped.
            const bool wrap_u = round & 1, wrap_v = round & 2;
            // Texel-space origins: anything, whole texels and 1/256 fractions,
            // far out, or no number at all.
            float ox, oy;
            switch (round / 2) {
            case 0:
                ox = float(int(next() % 8000) - 4000) / 97,
                oy = float(int(next() % 800) - 400) / 13;
                break;
            case 1:
                ox = float(int(next() % 40) - 20) + float(next() % 256) / 256,
                oy = float(int(next() % 40) - 20) + float(next() % 256) / 256;
                break;
            case 2:
                // Near 1e5 a float has steps of 1/128, near 3e6 of 1/4 and near 1e7 of 1, so part
                // or all of the filter fraction is lost in the coordinates themselves.
                ox = next() % 2 ? 1e5f + 0.25f : -3e6f, oy = next() % 2 ? 2.5f : -1e7f;
                break;
            default:
                // v is NaN in these rounds and u may be. No rule says which texel that is, so what
                // counts is that the fast paths choose as the general path does.
                ox = next() % 2 ? NAN : 0.5f, oy = NAN;
                break;
            }
            // Six triangles with spans of every length up to the frame's width.
            std::vector<Vertex> tris;
            for (int k = 0; k < 6; ++k)
                for (int c = 0; c < 3; ++c) {
                    // Columns from -20 to 339.75 and rows from -4 to 27 reach past the frame on
                    // all sides. The coordinates are the position plus the origin, over the size,
                    // so they step one texel a pixel; dividing by sizes such as 3, 7 or 33 is not
                    // exact, and that gives the small drift.
                    const float x = float(int(next() % (kFw + 40)) - 20) + float(next() % 4) / 4,
                                y = float(int(next() % (kFh + 8)) - 4);
                    tris.push_back(
                        {x, y, 0, 1, ~0u, 0, (x + ox) / float(tx.w), (y + oy) / float(tx.h), 0, 0});
                }
            auto draw = [&] {
                dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678u, 1, 0);
                dev->BeginScene();
                d3d9_frame::set_linear_lookup(dev, t, wrap_u, wrap_v);
                EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 6, tris.data(), sizeof(Vertex)),
                          D3D_OK);
                dev->EndScene();
                return read(target.surface());
            };
            platform::d3d9::testing::set_fast_paths(false);
            const auto general = draw();
            platform::d3d9::testing::set_fast_paths(true);
            simdtest::ForEachIsa([&](simdtest::Isa isa) {
                const auto fast = draw();
                // first stays -1 while nothing differs, and the message that uses it is then not
                // printed.
                int differ = 0, first = -1;
                for (size_t i = 0; i < fast.size(); ++i)
                    if (fast[i] != general[i]) {
                        differ += 1;
                        first = first < 0 ? int(i) : first;
                    }
                EXPECT_EQ(differ, 0)
                    << "format " << tx.format << " " << tx.w << "x" << tx.h << " origin " << ox
                    << "," << oy << (wrap_u ? " wrap u" : " clamp u")
                    << (wrap_v ? " wrap v " : " clamp v ") << simdtest::IsaName(isa)
                    << ", first at " << first % kFw << "," << first / kFw;
            });
        }
        t->Release();
    }
    dev->SetTexture(0, nullptr);
}

TEST_F(D3d9, ScenesAndBindingsAreChecked) {
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(quad(0, 0, 4, 4, 0xFFFFFFFFu), D3DERR_INVALIDCALL); // outside a scene
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    // 0x142 is a position without RHW, a diffuse colour and a single coordinate set. The result of
    // SetFVF is not looked at; the draw is what must refuse the format.
    dev->SetFVF(0x142);
    EXPECT_EQ(quad(0, 0, 4, 4, 0xFFFFFFFFu), D3DERR_INVALIDCALL);
    dev->SetFVF(0x2C4);
    // Zero primitives need no vertices, so params is passed merely as an address that is not null.
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, &params, 40), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3DERR_INVALIDCALL);
    // 60 columns from column 10 on end at 70, beyond the 64 of the target.
    D3DVIEWPORT9 vp{10, 10, 60, 10, 0, 1};
    EXPECT_EQ(dev->SetViewport(&vp), D3DERR_INVALIDCALL);
    D3DMATRIX m{};
    EXPECT_EQ(dev->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTexture(2, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetSoftwareVertexProcessing(0), D3DERR_INVALIDCALL);
    // Starts with an address that is not null, so that the null found afterwards shows that the
    // failing call wrote it. The test does not read through this pointer.
    IDirect3DSurface9* ds = reinterpret_cast<IDirect3DSurface9*>(&m);
    EXPECT_EQ(dev->GetDepthStencilSurface(&ds), D3DERR_NOTFOUND);
    EXPECT_EQ(ds, nullptr);
    PALETTEENTRY pal[256] = {};
    EXPECT_EQ(dev->SetPaletteEntries(16384, pal), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetPaletteEntries(3, pal), D3D_OK);
}

// A device on a window of the dummy driver, whose window surface has the
// back buffer's format.
class D3d9Window : public ::testing::Test {
protected:
    static constexpr UINT kW = 320, kH = 200;

    // The video subsystem comes first, then the window, then the device on that window. Presented
    // frames are kept from here on, so that shows_presented_frame() has something to compare with
    // the window's surface.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        WNDCLASSEXW wc{};
        wc.lpszClassName = L"D3d9SurfaceTestWindow";
        wc.lpfnWndProc = platform::DefWindowProcW;
        platform::RegisterClassExW(&wc);
        hwnd = platform::CreateWindowExW(0, L"D3d9SurfaceTestWindow", L"t", 0, 0, 0, int(kW),
                                         int(kH), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        win = platform::sdl_window_of(hwnd);
        params = windowed_params(kW, kH, hwnd);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &dev),
                  D3D_OK);
        platform::d3d9::testing::keep_presented_frames(true);
    }
    // Puts the two switches back and takes things down in the reverse order, the device before its
    // window. The null checks cover a test that has destroyed the window itself and a SetUp that
    // stopped halfway, after which GoogleTest still calls this.
    void TearDown() override {
        platform::d3d9::testing::keep_presented_frames(false);
        platform::d3d9::testing::set_fast_paths(true);
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (hwnd)
            platform::DestroyWindow(hwnd);
        if (d3d)
            d3d->Release();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Clears columns x0 to x1 - 1 and rows y0 to y1 - 1 and leaves the rest of the back buffer as
    // it was. It needs no scene.
    void fill(int x0, int y0, int x1, int y1, uint32_t color) {
        D3DRECT r{x0, y0, x1, y1};
        ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, color, 1, 0), D3D_OK);
    }
    // The window surface's word at (x, y), and whether its rows hold the
    // bytes of the last presented frame.
    uint32_t shown(int x, int y) {
        // The surface is asked for anew in each call, because SDL frees the old one when the
        // window's size changes.
        SDL_Surface* s = SDL_GetWindowSurface(win);
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + 4 * x, 4);
        return v;
    }
    bool shows_presented_frame() {
        auto f = platform::d3d9::testing::presented_frame(dev);
        SDL_Surface* s = SDL_GetWindowSurface(win);
        // Also false when the window and the back buffer differ in size, where the frame is shown
        // scaled and its bytes cannot match.
        if (f.width != kW || s->w != int(kW) || s->h != int(kH))
            return false;
        // Rows are compared one by one, since the two pitches may differ.
        for (UINT y = 0; y < kH; ++y)
            if (std::memcmp(&f.pixels[y * f.pitch], static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                            kW * 4) != 0)
                return false;
        return true;
    }
    HRESULT present() { return dev->Present(nullptr, nullptr, nullptr, nullptr); }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    HWND hwnd = nullptr;
    SDL_Window* win = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

TEST_F(D3d9Window, FramesDrawnIntoTheWindowSurfaceShowTheSameBytes) {
    // SDL's RGB888 takes 32 bits a pixel in the layout of X8R8G8B8. The byte comparisons in this
    // fixture depend on that.
    ASSERT_EQ(SDL_GetWindowSurface(win)->format->format, Uint32(SDL_PIXELFORMAT_RGB888));
    fill(0, 0, int(kW), int(kH), 0xFF336699u);
    ASSERT_EQ(present(), D3D_OK);
    EXPECT_TRUE(shows_presented_frame());
    // Later frames are drawn where the window shows them, kept alike, and
    // still build on the frame before.
    fill(10, 20, 30, 40, 0xFF112233u);
    ASSERT_EQ(present(), D3D_OK);
    EXPECT_EQ(shown(15, 25), 0xFF112233u);
    EXPECT_TRUE(shows_presented_frame());
    auto f = platform::d3d9::testing::presented_frame(dev);
    uint32_t kept;
    std::memcpy(&kept, &f.pixels[25 * f.pitch + 15 * 4], 4);
    EXPECT_EQ(kept, 0xFF112233u);
    // Outside the small rectangle the first frame's colour must remain, since nothing was cleared
    // there between the two presents.
    EXPECT_EQ(shown(5, 5), 0xFF336699u);
    for (bool fast : {true, false}) {
        platform::d3d9::testing::set_fast_paths(fast);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1, 0), D3D_OK);
        // A small clear right after a whole one: the later colour must win in its four pixels, and
        // the earlier one must fill the rest up to the last pixel.
        fill(0, 0, 2, 2, 0xFF010203u);
        ASSERT_EQ(present(), D3D_OK);
        EXPECT_TRUE(shows_presented_frame()) << fast;
        EXPECT_EQ(shown(1, 1), 0xFF010203u);
        EXPECT_EQ(shown(kW - 1, kH - 1), 0xFF445566u);
    }
    EXPECT_EQ(platform::d3d9::testing::back_buffer(dev).pixels,
              platform::d3d9::testing::presented_frame(dev).pixels);
}

// SDL frees the window surface once the window's size changes; the frame
// goes on in the device's own memory (the address sanitizer sees any draw
// into a freed surface).
TEST_F(D3d9Window, ResizeAndFullScreenKeepTheFrame) {
    fill(0, 0, int(kW), int(kH), 0xFF0000FFu);
    ASSERT_EQ(present(), D3D_OK);
    ASSERT_EQ(present(), D3D_OK);
    fill(0, 0, 10, 10, 0xFF00FF00u); // drawn before the resize, not yet presented
    // Ends the old surface's use while the green square is still unpresented, so the device has to
    // have that square in its own memory too.
    SDL_SetWindowSize(win, int(kW) + 80, int(kH) + 40);
    SDL_Surface* bigger = SDL_GetWindowSurface(win); // frees the old surface
    ASSERT_EQ(bigger->w, int(kW) + 80);
    fill(20, 20, 30, 30, 0xFFFF0000u);
    // Green from before the resize, red from after it and blue from the last present must all be
    // in the back buffer before it is presented again.
    auto bb = platform::d3d9::testing::back_buffer(dev);
    auto word = [&](UINT x, UINT y) {
        uint32_t v;
        std::memcpy(&v, &bb.pixels[y * bb.pitch + x * 4], 4);
        return v;
    };
    EXPECT_EQ(word(5, 5), 0xFF00FF00u);
    EXPECT_EQ(word(25, 25), 0xFFFF0000u);
    EXPECT_EQ(word(100, 100), 0xFF0000FFu);
    ASSERT_EQ(present(), D3D_OK); // scaled to the larger window
    SDL_SetWindowSize(win, int(kW), int(kH));
    ASSERT_EQ(present(), D3D_OK);
    fill(40, 40, 50, 50, 0xFFFFFF00u);
    ASSERT_EQ(present(), D3D_OK);
    EXPECT_TRUE(shows_presented_frame());
    EXPECT_EQ(shown(5, 5), 0xFF00FF00u);
    EXPECT_EQ(shown(45, 45), 0xFFFFFF00u);

    // Full screen (letterboxed on the desktop) and back.
    D3DDISPLAYMODE desk;
    d3d->GetAdapterDisplayMode(0, &desk);
    D3DPRESENT_PARAMETERS full = params;
    full.Windowed = 0;
    full.FullScreen_RefreshRateInHz = desk.RefreshRate;
    ASSERT_EQ(dev->Reset(&full), D3D_OK);
    // First the full-screen mode that was just set, then the windowed one through a second Reset.
    // The presents after the first add small squares in the top left corner, so the middle of the
    // surface must stay grey, whatever size the surface has.
    for (D3DPRESENT_PARAMETERS* p : {&full, &params}) {
        if (p == &params) {
            ASSERT_EQ(dev->Reset(p), D3D_OK);
        }
        fill(0, 0, int(kW), int(kH), 0xFF808080u);
        ASSERT_EQ(present(), D3D_OK);
        fill(0, 0, 4, 4, 0xFF0000FFu);
        ASSERT_EQ(present(), D3D_OK);
        fill(4, 4, 8, 8, 0xFFFF0000u);
        ASSERT_EQ(present(), D3D_OK);
        SDL_Surface* s = SDL_GetWindowSurface(win);
        EXPECT_EQ(shown(s->w / 2, s->h / 2), 0xFF808080u);
    }
    EXPECT_TRUE(shows_presented_frame());
    EXPECT_EQ(shown(2, 2), 0xFF0000FFu);
    EXPECT_EQ(shown(6, 6), 0xFFFF0000u);
}

// Full screen shows the frame scaled onto the whole screen with black bars
// where the shapes differ; a frame that changed in places scales only those
// places and shows exactly the pixels the whole frame scaled shows.
TEST_F(D3d9Window, FullScreenScalesOnlyWhatChangedAndShowsTheWholeFramesPixels) {
    D3DPRESENT_PARAMETERS full = params;
    full.Windowed = 0;
    ASSERT_EQ(dev->Reset(&full), D3D_OK);
    RECT client{};
    platform::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, LONG(kW)); // the window's client is the back buffer's size
    EXPECT_EQ(client.bottom, LONG(kH));
    // Stripes of four pixels in two colours give the scaled picture edges across its whole width,
    // so a part scaled from slightly wrong places shows.
    for (int x = 0; x < int(kW); x += 8)
        fill(x, 0, x + 4, int(kH), 0xFF2080C0u);
    for (int x = 4; x < int(kW); x += 8)
        fill(x, 0, x + 4, int(kH), 0xFFF0E0D0u);
    ASSERT_EQ(present(), D3D_OK);
    SDL_Surface* s = SDL_GetWindowSurface(win);
    // The dummy display is 1024 x 768: a 320 x 200 frame fills its width,
    // 640 rows high, with bars of 64 rows above and below.
    ASSERT_EQ(s->w, 1024);
    ASSERT_EQ(s->h, 768);
    EXPECT_EQ(shown(512, 10) & 0xFFFFFFu, 0u);
    EXPECT_EQ(shown(512, 760) & 0xFFFFFFu, 0u);
    EXPECT_EQ(shown(1, 70) & 0xFFFFFFu, 0x2080C0u); // the first column, not a bar
    auto surface = [&] {
        SDL_Surface* now = SDL_GetWindowSurface(win);
        std::vector<uint8_t> bytes;
        // The padding at the end of a row is left out, as its bytes say nothing about the picture.
        for (int y = 0; y < now->h; ++y) {
            const auto* row = static_cast<const uint8_t*>(now->pixels) + y * now->pitch;
            bytes.insert(bytes.end(), row, row + now->w * 4);
        }
        return bytes;
    };
    auto present_parts = [&](std::vector<RECT> parts) {
        // Builds a RGNDATA in plain bytes: the header, then the rectangles at the offset of
        // Buffer. Present takes it as the dirty region, which tells the device that nothing
        // outside those rectangles has changed.
        std::vector<char> region(sizeof(RGNDATAHEADER) + parts.size() * sizeof(RECT));
        RGNDATAHEADER header{};
        header.dwSize = sizeof header;
        header.iType = RDH_RECTANGLES;
        header.nCount = DWORD(parts.size());
        std::memcpy(region.data(), &header, sizeof header);
        std::memcpy(region.data() + offsetof(RGNDATA, Buffer), parts.data(), parts.size() * sizeof(RECT));
        return dev->Present(nullptr, nullptr, nullptr, region.data());
    };
    for (int step = 0; step < 3; ++step) {
        // The places are (17, 13), (108, 70) and (199, 127), each 23 x 31 and inside the frame. At
        // a scale of 3.2 the left edges come to 54.4, 345.6 and 636.8, between two screen pixels,
        // where scaling a part could differ from scaling the whole.
        const int x = 17 + 91 * step, y = 13 + 57 * step;
        fill(x, y, std::min(x + 23, int(kW)), std::min(y + 31, int(kH)), 0xFFFF0000u + uint32_t(step * 40));
        fill(0, int(kH) - 1, 1, int(kH), 0xFF00FF00u); // a corner pixel at the picture's edge
        ASSERT_EQ(present_parts({{x, y, std::min(x + 23, int(kW)), std::min(y + 31, int(kH))},
                                 {0, LONG(kH) - 1, 1, LONG(kH)}}),
                  D3D_OK);
        // Saved before the present without a region, which covers the whole frame; the surface
        // must then come out with the same bytes.
        const auto partial = surface();
        ASSERT_EQ(present(), D3D_OK);
        EXPECT_TRUE(surface() == partial) << "step " << step;
    }
}

// Switching screen modes, the program ends its window before the device:
// the device draws on in its own memory and presents to nothing.
TEST_F(D3d9Window, TheWindowEndsBeforeTheDevice) {
    fill(0, 0, int(kW), int(kH), 0xFF204060u);
    ASSERT_EQ(present(), D3D_OK);
    ASSERT_EQ(present(), D3D_OK);
    platform::DestroyWindow(hwnd);
    // Keeps TearDown from destroying the window again. win points to nothing from here on, so
    // shown() and shows_presented_frame() must not be called.
    hwnd = nullptr;
    fill(0, 0, 4, 4, 0xFF00FF00u);
    ASSERT_EQ(present(), D3D_OK);
    // The present with no window must still keep its frame, with the new square at (2, 2) and the
    // older colour at (100, 100).
    auto f = platform::d3d9::testing::presented_frame(dev);
    uint32_t corner, middle;
    std::memcpy(&corner, &f.pixels[2 * f.pitch + 2 * 4], 4);
    std::memcpy(&middle, &f.pixels[100 * f.pitch + 100 * 4], 4);
    EXPECT_EQ(corner, 0xFF00FF00u);
    EXPECT_EQ(middle, 0xFF204060u);
}

TEST(D3d9Threads, LateReleasesFromOtherThreadsAreSafe) {
    IDirect3D9* d3d = Direct3DCreate9(31);
    auto p = windowed_params(16, 16);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p,
                                &dev),
              D3D_OK);
    std::vector<IDirect3DTexture9*> textures(32);
    for (auto& t : textures)
        ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    std::thread worker([&] {
        // The even entries are released here while the main thread binds and releases the odd
        // ones. The two threads share the device but no texture.
        for (size_t i = 0; i < textures.size(); i += 2)
            textures[i]->Release();
    });
    for (size_t i = 1; i < textures.size(); i += 2) {
        // After the Release below, the binding is the texture's last reference, so the next
        // SetTexture ends it on this thread while the worker releases others. The last texture
        // stays bound until the device itself goes.
        dev->SetTexture(0, textures[i]);
        textures[i]->Release();
    }
    worker.join();
    EXPECT_EQ(d3d->Release(), 1u); // the device keeps it alive
    EXPECT_EQ(dev->Release(), 0u);
}

} // namespace
