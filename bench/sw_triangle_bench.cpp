// The software rasteriser against pixman on the same work: a 64 x 64
// soft-edged sprite drawn into an 800 x 600 ARGB buffer, as the matrix blit
// draws it (the four corners as a strip, moved by -0.5). Each benchmark times
// both interleaved, one frame each per iteration, and reports ours / pixman as
// "ratio", once with the baseline kernels and once with AVX2.
#include "bench/bench_compare.h"
#include "velk/graphics/Color.h"
#include "velk/raster/SwTriangle.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <vector>

namespace {

using namespace Velk;

constexpr int kSize = 64, kDestW = 800, kDestH = 600;

// A disc of radius 30, opaque inside radius 26, alpha falling linearly to 0 at
// radius 30; colours a gradient.
std::vector<uint32_t> MakeSprite() {
    std::vector<uint32_t> px(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = r <= 26.0f ? 1.0f : (r >= 30.0f ? 0.0f : (30.0f - r) / 4.0f);
            const uint32_t alpha = uint32_t(a * 255.0f + 0.5f);
            px[size_t(y * kSize + x)] =
                alpha << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80u;
        }
    }
    return px;
}

std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& px) {
    std::vector<uint32_t> out(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        const uint32_t a = px[i] >> 24;
        auto ch = [&](int s) { return ((((px[i] >> s) & 0xff) * a + 127) / 255) << s; };
        out[i] = a << 24 | ch(16) | ch(8) | ch(0);
    }
    return out;
}

struct Setup {
    std::vector<uint32_t> sprite = MakeSprite();
    std::vector<uint32_t> premul = Premultiplied(sprite);
    std::vector<uint32_t> dest = std::vector<uint32_t>(kDestW * kDestH, 0xff336699u);
    pixman_image_t* src;
    pixman_image_t* dst;
    Setup() {
        InitSwTriangleTable();
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, premul.data(), kSize * 4);
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDestW, kDestH, dest.data(), kDestW * 4);
    }
    ~Setup() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
};

// Times the entry drawing `strip` against pixman compositing the sprite over
// the destination rectangle (x, y, w, h).
void Compare(benchmark::State& state, Setup& s, const SwTriInputVertex* strip, bool filter, int x,
             int y, int w, int h) {
    const SwTriSource tex{s.sprite.data(), kSize, kSize, true, true};
    bench::CompareInterleaved(
        state,
        [&] {
            DrawTriangleStripSW(strip, 4, &tex, {255, 255, 255, 255}, 0, {0, 0, kDestW, kDestH},
                                s.dest.data(), kDestW * 4, 0x8888, filter, false);
            benchmark::DoNotOptimize(s.dest.data());
        },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, s.src, nullptr, s.dst, 0, 0, 0, 0, x, y, w, h);
            benchmark::DoNotOptimize(s.dest.data());
        });
}

void BM_SpriteBlit(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    Setup s;
    const float x0 = 300, y0 = 200;
    const SwTriInputVertex strip[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 0, 0},
                                       {x0 + kSize - 0.5f, y0 - 0.5f, 1, 0, 0},
                                       {x0 - 0.5f, y0 + kSize - 0.5f, 0, 1, 0},
                                       {x0 + kSize - 0.5f, y0 + kSize - 0.5f, 1, 1, 0}};
    Compare(state, s, strip, false, int(x0), int(y0), kSize, kSize);
}

void BM_RotatedBilinearBlit(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    Setup s;
    const double angle = 30.0 * M_PI / 180.0, c = std::cos(angle), sn = std::sin(angle);
    const double cx = 400, cy = 300; // the sprite's centre on the destination
    SwTriInputVertex strip[4];
    const double corners[4][2] = {{0, 0}, {kSize, 0}, {0, kSize}, {kSize, kSize}};
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int i = 0; i < 4; ++i) {
        const double dx = corners[i][0] - kSize / 2.0, dy = corners[i][1] - kSize / 2.0;
        const double x = cx + dx * c - dy * sn, y = cy + dx * sn + dy * c;
        strip[i] = {float(x - 0.5), float(y - 0.5), float(corners[i][0] / kSize),
                    float(corners[i][1] / kSize), 0};
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    const int bx = int(std::floor(minX)), by = int(std::floor(minY));
    const int bw = int(std::ceil(maxX)) - bx, bh = int(std::ceil(maxY)) - by;
    // pixman maps destination pixel centres (relative to the composite origin)
    // back into the sprite: rotate by -30 degrees about the sprite's centre.
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-(cx - bx)),
                               pixman_double_to_fixed(-(cy - by)));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-sn));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(kSize / 2.0),
                               pixman_double_to_fixed(kSize / 2.0));
    pixman_image_set_transform(s.src, &t);
    pixman_image_set_filter(s.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    Compare(state, s, strip, true, bx, by, bw, bh);
}

} // namespace

QV_BENCH_BOTH_ISAS(BM_SpriteBlit);
QV_BENCH_BOTH_ISAS(BM_RotatedBilinearBlit);
