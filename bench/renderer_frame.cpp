// The device benchmark's frame (an 800 x 600 background and 500 soft-edged
// sprites, half of them tinted) four ways, on dummy-driver windows:
// (a) straight on the software device, (b) through the renderer with a
// context's DrawImage calls, (c) through the renderer as one textured
// triangle call streamed in runs of 100, (d) the device-only twin of (c).
// The counters give b/a and c/d as "ratio" (renderer over device); each is
// meant to stay at or below 1.3. Textures are made before timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_compare.h"
#include "bench/d3d9_frame_scene.h"
#include "support/test_window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DImage.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"

namespace {

using namespace d3d9_frame;

// Set by a static initializer, ahead of the benchmarks that open windows. The last argument 0
// leaves a value already in the environment alone, so a caller can still choose a real driver.
const bool headless = [] {
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QV_HEADLESS", "1", 0);
    return true;
}();

// The sprite quads as triangle lists, two per sprite, colours white or tint.
template <class V, class Make>
std::vector<V> SpriteTriangles(Make make) {
    // Each quad gives the triangles a b c and b d c, which share the diagonal b-c. 500 sprites
    // thus make 3,000 vertices, or 1,000 triangles. The make function builds the vertex type, so
    // both sides get the same geometry in the same order.
    std::vector<V> out;
    for (const Placement& q : placements()) {
        const float x0 = float(q.x), y0 = float(q.y), x1 = x0 + kSprite, y1 = y0 + kSprite;
        const V a = make(x0, y0, 0.f, 0.f, q.color), b = make(x1, y0, 1.f, 0.f, q.color),
                c = make(x0, y1, 0.f, 1.f, q.color), d = make(x1, y1, 1.f, 1.f, q.color);
        for (const V& v : {a, b, c, b, d, c})
            out.push_back(v);
    }
    return out;
}

struct DeviceSide {
    qv_test::TestWindow window{kWidth, kHeight};
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<Scene> scene;
    IDirect3DVertexBuffer9* buffer = nullptr;
    std::vector<Vertex> triangles = SpriteTriangles<Vertex>([](float x, float y, float u, float v,
                                                               uint32_t c) {
        // Direct3D 9 puts pixel centres at whole coordinates, so moving the corners back by half a
        // pixel lines texels up with pixels. The renderer's side does the same with Translate.
        return Vertex{x - 0.5f, y - 0.5f, 0, 1, c, 0, u, v, u, v};
    });
    static constexpr UINT kBufferBytes = 40 * 10000 + 500;
    // Starting at the buffer's end means the first run cannot fit, which forces a discarding lock
    // at offset 0.
    UINT end = kBufferBytes;

    DeviceSide() {
        D3DPRESENT_PARAMETERS p = windowed_params(kWidth, kHeight, window.handle());
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                          &p, &dev);
        scene = std::make_unique<Scene>(dev);
        dev->CreateVertexBuffer(kBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x2C4,
                                D3DPOOL_DEFAULT, &buffer);
    }
    // The scene is reset by hand because members are destroyed only after this body, when the
    // device would already be released. The window, declared first, goes last.
    ~DeviceSide() {
        buffer->Release();
        scene.reset();
        dev->Release();
        d3d->Release();
    }
    void present() { dev->Present(nullptr, nullptr, nullptr, nullptr); }
    // (a)
    void blits() {
        scene->draw(dev);
        present();
    }
    // (d): the background, then runs of 100 triangles appended to the buffer.
    void batched() {
        dev->BeginScene();
        Scene::set_states(dev);
        dev->SetTexture(0, scene->background);
        draw_image(dev, 0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        dev->SetTexture(0, scene->sprite);
        dev->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        constexpr UINT run = 300 * sizeof(Vertex);
        // Each pass copies a full 300 vertices, so the list's length must be a multiple of 300;
        // 3,000 vertices make 10 runs.
        for (size_t at = 0; at < triangles.size(); at += 300) {
            // Rounds down to a whole vertex and steps one further: end = 12,000 gives 12,040,
            // which is start vertex 301. The offset must stay a multiple of the 40-byte vertex,
            // because DrawPrimitive below takes offset / 40 as its first vertex.
            UINT offset = (end / 40) * 40 + 40;
            // This flag promises to leave alone the vertices that earlier draws may still be
            // using, so the lock needn't wait for them. When a run doesn't fit, the discarding
            // lock asks for fresh contents instead.
            DWORD flags = D3DLOCK_NOOVERWRITE;
            if (offset + run >= kBufferBytes) {
                offset = 0;
                flags = D3DLOCK_DISCARD;
            }
            void* p = nullptr;
            buffer->Lock(offset, run, &p, flags);
            std::memcpy(p, triangles.data() + at, run);
            buffer->Unlock();
            end = offset + run;
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, offset / 40, 100);
        }
        dev->EndScene();
        // Makes the next frame begin with a discarding lock again. The ten runs of a frame end at
        // byte 120,360, so within a frame only the first one discards.
        end = kBufferBytes;
        present();
    }
};

struct RendererSide {
    qv_test::TestWindow window{kWidth, kHeight};
    std::unique_ptr<Velk::VelkAppBase> app;
    std::unique_ptr<Velk::D3DImage> background, sprite;
    std::vector<Velk::TriangleVertex> triangles =
        SpriteTriangles<Velk::TriangleVertex>([](float x, float y, float u, float v, uint32_t c) {
            return Velk::TriangleVertex{x, y, 0, 1, u, v, u, v, c};
        });
    std::vector<Placement> quads = placements();

    RendererSide() {
        app = std::make_unique<Velk::VelkAppBase>();
        app->mWidth = kWidth;
        app->mHeight = kHeight;
        app->mD3DInterface->InitFromWindow(window.handle(), true);
        // Widens each 5 or 6 bit field to 8 bits, rounding to the nearest: 16 of 31 gives (4080 +
        // 15) / 31 = 132, while 0 and 31 give exactly 0 and 255.
        auto r5g6b5 = [](uint16_t t) {
            auto expand = [](uint32_t v, uint32_t max) { return (v * 255 + max / 2) / max; };
            return 0xFF000000u | expand(t >> 11, 31) << 16 | expand(t >> 5 & 63, 63) << 8 |
                   expand(t & 31, 31);
        };
        std::vector<uint32_t> bg(size_t(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                bg[size_t(y * kWidth + x)] = r5g6b5(background_texel(x, y));
        background = std::make_unique<Velk::D3DImage>(app.get(), app->mD3DInterface);
        background->SetBits(bg.data(), kWidth, kHeight, true);
        sprite = std::make_unique<Velk::D3DImage>(app.get(), app->mD3DInterface);
        sprite->SetBits(sprite_pixels().data(), kSprite, kSprite, true);
        blits(); // the textures exist before timing
        batched();
    }
    // The images were made with the app and its D3DInterface, so they are released before it.
    ~RendererSide() {
        background.reset();
        sprite.reset();
        app.reset();
    }
    // (b)
    void blits() {
        {
            // The inner block destroys the context before the frame is presented.
            Velk::Graphics g(app->mD3DInterface->GetScreenImage());
            g.DrawImage(background.get(), 0, 0);
            for (const Placement& q : quads) {
                // Tinting is switched for each sprite, so white ones take the untinted path even
                // after a tinted neighbour.
                g.SetTintImages(q.color != 0xFFFFFFFFu);
                g.SetColor(Velk::Color(q.color));
                g.DrawImage(sprite.get(), q.x, q.y);
            }
        }
        app->mD3DInterface->Present();
    }
    // (c)
    void batched() {
        {
            Velk::Graphics g(app->mD3DInterface->GetScreenImage());
            g.DrawImage(background.get(), 0, 0);
            // The triangles here hold unshifted corners; this offset matches the half pixel that
            // the device's side stores in its vertices.
            g.Translate(-0.5f, -0.5f);
            g.SetLinearFilter(false);
            // The count is in triangles, not vertices: 3,000 / 3 = 1,000.
            g.DrawTrianglesTex(sprite.get(), triangles.data(), int(triangles.size() / 3));
        }
        app->mD3DInterface->Present();
    }
};

// The renderer comes first and the device second, which makes "ratio" renderer over device. Each
// side has its own window and device, so neither changes the other's state.
void BM_BlitsRendererOverDevice(benchmark::State& state) {
    DeviceSide device;
    RendererSide renderer;
    bench::CompareInterleaved(state, [&] { renderer.blits(); }, [&] { device.blits(); });
}
BENCHMARK(BM_BlitsRendererOverDevice)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

// Both sides draw the same 1,000 triangles, so the ratio shows what the renderer adds when it
// splits one large call into runs itself.
void BM_BatchedRendererOverDevice(benchmark::State& state) {
    DeviceSide device;
    RendererSide renderer;
    bench::CompareInterleaved(state, [&] { renderer.batched(); }, [&] { device.batched(); });
}
BENCHMARK(BM_BatchedRendererOverDevice)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

} // namespace
