// One 800 x 600 frame of the 2D renderer's kind (a background and 500
// sprites) through the software Direct3D 9 device and through pixman.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <memory>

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
    std::vector<uint32_t> sprite_bits;
    pixman_image_t *dst, *bg, *sprite;
    std::vector<Placement> quads = placements();

    PixmanFrame() {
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
    }
    void run() {
        pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        size_t m = 0;
        for (const Placement& q : quads)
            pixman_image_composite32(PIXMAN_OP_OVER, sprite,
                                     q.color != 0xFFFFFFFFu ? masks[m++] : nullptr, dst, 0, 0, 0, 0,
                                     q.x, q.y, kSprite, kSprite);
    }
    std::vector<pixman_image_t*> masks;
};

void BM_Device(benchmark::State& state) {
    DeviceFrame f;
    for (auto _ : state)
        f.run();
}
BENCHMARK(BM_Device)->Unit(benchmark::kMillisecond);

void BM_Pixman(benchmark::State& state) {
    PixmanFrame f;
    for (auto _ : state) {
        f.run();
        benchmark::DoNotOptimize(f.dst_bits.data());
    }
}
BENCHMARK(BM_Pixman)->Unit(benchmark::kMillisecond);

template <class F> double ms_per_frame(F& f) {
    f.run();
    const int frames = 50;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        f.run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
               .count() /
           frames;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    DeviceFrame device;
    PixmanFrame pixman;
    const double d = ms_per_frame(device), p = ms_per_frame(pixman);
    std::printf("device %.3f ms/frame, pixman %.3f ms/frame, ratio %.2f (goal <= 1.5)\n", d, p,
                d / p);
    benchmark::Shutdown();
    return 0;
}
