// One 800 x 600 frame of the 2D renderer's kind (a background and 500
// sprites) through the software Direct3D 9 device, interleaved with the same
// frame in pixman (its tinted sprites tinted on the fly through a mask, or
// tinted in advance) and with a memcpy of the frame's bytes.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>

#include "bench/bench_compare.h"
#include "bench/d3d9_frame_scene.h"

namespace {

using namespace d3d9_frame;

struct DeviceFrame {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<Scene> scene;

    DeviceFrame() {
        D3DPRESENT_PARAMETERS p = windowed_params(kWidth, kHeight);
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &dev);
        scene = std::make_unique<Scene>(dev);
    }
    ~DeviceFrame() {
        scene.reset();
        dev->Release();
        d3d->Release();
    }
    void run() { scene->draw(dev); }
};

struct PixmanFrame {
    std::vector<uint32_t> dst_bits = std::vector<uint32_t>(size_t(kWidth * kHeight));
    std::vector<uint16_t> bg_bits = std::vector<uint16_t>(size_t(kWidth * kHeight));
    std::vector<uint32_t> sprite_bits, tinted_bits;
    pixman_image_t *dst, *bg, *sprite, *tinted = nullptr;
    std::vector<Placement> quads = placements();
    bool pretinted;

    // Tinted sprites take a mask of the tint unless `pretinted`, when they
    // take a copy of the sprite tinted in advance.
    explicit PixmanFrame(bool pretinted) : pretinted(pretinted) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                bg_bits[size_t(y * kWidth + x)] = background_texel(x, y);
        sprite_bits = sprite_pixels();
        for (uint32_t& p : sprite_bits) { // premultiplied copy
            uint32_t a = p >> 24;
            auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
            p = a << 24 | m((p >> 16) & 255) << 16 | m((p >> 8) & 255) << 8 | m(p & 255);
        }
        dst =
            pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, dst_bits.data(), kWidth * 4);
        bg = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                      reinterpret_cast<uint32_t*>(bg_bits.data()), kWidth * 2);
        sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, sprite_bits.data(),
                                          kSprite * 4);
        tinted_bits = sprite_bits;
        const uint32_t tint = 0xFF80C0F0u;
        for (uint32_t& p : tinted_bits) {
            auto m = [&](int s) { return (((p >> s) & 255) * ((tint >> s) & 255) + 127) / 255; };
            p = (p & 0xFF000000u) | m(16) << 16 | m(8) << 8 | m(0);
        }
        tinted = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, tinted_bits.data(),
                                          kSprite * 4);
        for (Placement& q : quads)
            if (q.color != 0xFFFFFFFFu) {
                pixman_color_t c{uint16_t(((q.color >> 16) & 255) * 257),
                                 uint16_t(((q.color >> 8) & 255) * 257),
                                 uint16_t((q.color & 255) * 257), 0xFFFF};
                masks.push_back(pixman_image_create_solid_fill(&c));
                pixman_image_set_component_alpha(masks.back(), 1);
            }
    }
    ~PixmanFrame() {
        for (auto* m : masks)
            pixman_image_unref(m);
        pixman_image_unref(dst);
        pixman_image_unref(bg);
        pixman_image_unref(sprite);
        pixman_image_unref(tinted);
    }
    void run() {
        pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        size_t m = 0;
        for (const Placement& q : quads) {
            const bool tint = q.color != 0xFFFFFFFFu;
            pixman_image_composite32(PIXMAN_OP_OVER, tint && pretinted ? tinted : sprite,
                                     tint && !pretinted ? masks[m] : nullptr, dst, 0, 0, 0, 0, q.x,
                                     q.y, kSprite, kSprite);
            m += tint;
        }
        benchmark::DoNotOptimize(dst_bits.data());
    }
    std::vector<pixman_image_t*> masks;
};

// A copy of the frame's bytes, the floor of any frame.
struct MemcpyFrame {
    std::vector<uint32_t> from = std::vector<uint32_t>(size_t(kWidth * kHeight), 0x12345678u);
    std::vector<uint32_t> to = std::vector<uint32_t>(size_t(kWidth * kHeight));
    void run() {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
};

// The device frame against pixman's, its tinted sprites tinted on the fly.
void BM_FrameVsPixman(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    DeviceFrame device;
    PixmanFrame pixman(false);
    bench::CompareInterleaved(
        state, [&] { device.run(); }, [&] { pixman.run(); });
}
QV_BENCH_BOTH_ISAS(BM_FrameVsPixman);

// The same with pixman's tinted sprites tinted in advance.
void BM_FrameVsPixmanPretinted(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    DeviceFrame device;
    PixmanFrame pixman(true);
    bench::CompareInterleaved(
        state, [&] { device.run(); }, [&] { pixman.run(); });
}
QV_BENCH_BOTH_ISAS(BM_FrameVsPixmanPretinted);

// The device frame against a memcpy of its bytes.
void BM_FrameVsMemcpy(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    DeviceFrame device;
    MemcpyFrame copy;
    bench::CompareInterleaved(
        state, [&] { device.run(); }, [&] { copy.run(); });
}
QV_BENCH_BOTH_ISAS(BM_FrameVsMemcpy);

} // namespace

BENCHMARK_MAIN();
