// The frame of the device benchmark: an 800 x 600 R5G6B5 background and 500
// soft-edged 64 x 64 sprites, half of them tinted, drawn the way the 2D
// renderer draws images. Shared by the benchmark and the rasteriser tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace d3d9_frame {

inline constexpr int kWidth = 800, kHeight = 600, kSprite = 64, kQuads = 500;

// The sprite in straight ARGB: a disc of radius 30, opaque inside 26, alpha
// falling linearly to 0 at 30, colours a gradient.
inline std::vector<uint32_t> sprite_pixels() {
    std::vector<uint32_t> px(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
            uint32_t a = r <= 26 ? 255 : r >= 30 ? 0 : uint32_t(255 * (30 - r) / 4 + 0.5);
            px[size_t(y * kSprite + x)] =
                a << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 160;
        }
    return px;
}

inline uint16_t background_texel(int x, int y) {
    return uint16_t(((x / 8) & 31) << 11 | ((y / 4) & 63) << 5 | ((x + y) / 16 & 31));
}

struct Placement {
    int x, y;
    uint32_t color;
};

// Fixed pseudo-random integer positions inside the frame.
inline std::vector<Placement> placements() {
    std::vector<Placement> out;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 214013 + 2531011;
        return (seed >> 16) & 0x7fff;
    };
    for (int i = 0; i < kQuads; ++i) {
        int x = int(next() % (kWidth - kSprite + 1)), y = int(next() % (kHeight - kSprite + 1));
        out.push_back({x, y, i % 2 ? 0xFF80C0F0u : 0xFFFFFFFFu});
    }
    return out;
}

// Windowed presentation parameters of the given size.
inline D3DPRESENT_PARAMETERS windowed_params(UINT w, UINT h, HWND window = nullptr) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};

// One image quad as the renderer's blit draws it.
inline HRESULT draw_image(IDirect3DDevice9* d, float x, float y, float w, float h, uint32_t color) {
    Vertex v[4] = {{x - 0.5f, y - 0.5f, 0, 1, color, 0, 0, 0, 0, 0},
                   {x - 0.5f + w, y - 0.5f, 0, 1, color, 0, 1, 0, 1, 0},
                   {x - 0.5f, y - 0.5f + h, 0, 1, color, 0, 0, 1, 0, 1},
                   {x - 0.5f + w, y - 0.5f + h, 0, 1, color, 0, 1, 1, 1, 1}};
    return d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
}

inline IDirect3DTexture9* make_texture(IDirect3DDevice9* d, int w, int h, D3DFORMAT f,
                                       const void* pixels) {
    IDirect3DTexture9* t = nullptr;
    if (d->CreateTexture(UINT(w), UINT(h), 1, 0, f, D3DPOOL_MANAGED, &t) != D3D_OK)
        return nullptr;
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    const int bpp = f == D3DFMT_R5G6B5 || f == D3DFMT_A4R4G4B4 ? 2 : 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch),
                    static_cast<const uint8_t*>(pixels) + size_t(y * w * bpp), size_t(w * bpp));
    t->UnlockRect(0);
    return t;
}

// Stage 0 writing its texture's bilinear lookup as it is, blending off,
// each axis wrapped or clamped.
inline void set_linear_lookup(IDirect3DDevice9* d, IDirect3DTexture9* t, bool wrap_u, bool wrap_v) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, wrap_u ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, wrap_v ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    d->SetTexture(0, t);
}

struct Scene {
    IDirect3DTexture9* background = nullptr;
    IDirect3DTexture9* sprite = nullptr;
    std::vector<Placement> quads;

    explicit Scene(IDirect3DDevice9* d) {
        std::vector<uint16_t> bg(size_t(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                bg[size_t(y * kWidth + x)] = background_texel(x, y);
        background = make_texture(d, kWidth, kHeight, D3DFMT_R5G6B5, bg.data());
        auto sp = sprite_pixels();
        sprite = make_texture(d, kSprite, kSprite, D3DFMT_A8R8G8B8, sp.data());
        quads = placements();
    }
    ~Scene() {
        if (background)
            background->Release();
        if (sprite)
            sprite->Release();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The renderer's image state: blending over, texture x diffuse, POINT.
    static void set_states(IDirect3DDevice9* d) {
        d->SetFVF(0x2C4);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    // BeginScene to EndScene of one frame.
    void draw(IDirect3DDevice9* d) const {
        // As the renderer's frames do, the frame starts from a cleared back
        // buffer that the background then covers.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        set_states(d);
        d->SetTexture(0, background);
        draw_image(d, 0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        d->SetTexture(0, sprite);
        for (const Placement& q : quads)
            draw_image(d, float(q.x), float(q.y), kSprite, kSprite, q.color);
        d->EndScene();
    }
};

} // namespace d3d9_frame
