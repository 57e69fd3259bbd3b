// The full-screen presentation's scaler: the 800 x 600 frame drawn bilinear
// onto a 1920 x 1080 screen's 1440 x 1080 picture rectangle, whole (a fade or
// a new screen) and as the few parts an idle menu changes, against pixman's
// bilinear scaling of the same frame onto the same rectangle and a memcpy of
// the rectangle's bytes; with the baseline kernels and the AVX2 ones.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "bench/bench_compare.h"
#include "platform/d3d9/raster.h"

namespace {

constexpr int kW = 800, kH = 600, kScreenW = 1920, kScreenH = 1080;
constexpr int kPicX = 240, kPicW = 1440, kPicH = 1080;

struct Frame {
    std::vector<uint32_t> bits = std::vector<uint32_t>(size_t(kW * kH));
    platform::d3d9::Image image;
    Frame() {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                bits[size_t(y * kW + x)] = 0xFF000000u | uint32_t(x * 5 & 255) << 16 |
                                            uint32_t(y * 7 & 255) << 8 | uint32_t((x ^ y) & 255);
        image.format = D3DFMT_X8R8G8B8;
        image.width = kW;
        image.height = kH;
        image.pitch = kW * 4;
        image.bits = reinterpret_cast<uint8_t*>(bits.data());
    }
};

struct Ours {
    Frame frame;
    std::vector<uint32_t> screen = std::vector<uint32_t>(size_t(kScreenW * kScreenH));
    platform::d3d9::PictureScaler scaler;
    void run(const std::vector<platform::d3d9::ClipRect>& parts) {
        for (const auto& part : parts)
            scaler.scale(frame.image, reinterpret_cast<uint8_t*>(screen.data()), kScreenW * 4,
                         {kPicX, 0, kPicX + kPicW, kPicH}, part);
        benchmark::DoNotOptimize(screen.data());
    }
};

struct Pixman {
    Frame frame;
    std::vector<uint32_t> screen = std::vector<uint32_t>(size_t(kScreenW * kScreenH));
    pixman_image_t *src, *dst;
    Pixman() {
        src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame.bits.data(), kW * 4);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kScreenW, kScreenH, screen.data(), kScreenW * 4);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kW) / kPicW),
                                    pixman_double_to_fixed(double(kH) / kPicH));
        pixman_image_set_transform(src, &t);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    }
    ~Pixman() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    // The destination rectangles the parts scale onto.
    void run(const std::vector<platform::d3d9::ClipRect>& parts) {
        for (const auto& p : parts) {
            const int x0 = p.x0 * kPicW / kW, y0 = p.y0 * kPicH / kH;
            const int x1 = (p.x1 * kPicW + kW - 1) / kW, y1 = (p.y1 * kPicH + kH - 1) / kH;
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, x0, y0, 0, 0, kPicX + x0, y0,
                                     x1 - x0, y1 - y0);
        }
        benchmark::DoNotOptimize(screen.data());
    }
};

struct Copy {
    std::vector<uint32_t> from = std::vector<uint32_t>(size_t(kPicW * kPicH), 0x12345678u);
    std::vector<uint32_t> to = std::vector<uint32_t>(from.size());
    size_t pixels = from.size();
    void run() {
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
    }
};

void Compare(benchmark::State& state, const std::vector<platform::d3d9::ClipRect>& parts) {
    Ours ours;
    Pixman pixman;
    Copy copy;
    size_t area = 0;
    for (const auto& p : parts)
        area += size_t(p.x1 - p.x0) * size_t(p.y1 - p.y0);
    copy.pixels = std::min(copy.pixels, area * kPicW * kPicH / (kW * kH));
    bench::CompareInterleaved(
        state, [&] { ours.run(parts); }, [&] { pixman.run(parts); }, [&] { copy.run(); });
}

void BM_WholeFrameVsPixman(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    Compare(state, {{0, 0, kW, kH}});
}
QV_BENCH_BOTH_ISAS(BM_WholeFrameVsPixman);

// What an idle menu changes in a frame: a few small animated places.
void BM_MenuPartsVsPixman(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    Compare(state, {{100, 80, 164, 130}, {520, 40, 600, 90}, {380, 500, 420, 540}});
}
QV_BENCH_BOTH_ISAS(BM_MenuPartsVsPixman);

// The main menu's cloud band, which moves by a fraction of a pixel in every
// frame: a band the frame's width, a fifth of its height.
void BM_MenuCloudBandVsPixman(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    Compare(state, {{0, 40, kW, 173}});
}
QV_BENCH_BOTH_ISAS(BM_MenuCloudBandVsPixman);

} // namespace
