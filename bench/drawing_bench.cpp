// Software drawing of memory images against pixman on the same work: a sprite
// blitted onto an opaque and onto a translucent 800 x 600 image, and the same
// sprite turned by 30 degrees with bilinear filtering. Each benchmark times
// both interleaved and reports their ratio (ours / pixman), once with the
// baseline kernels and once with AVX2.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <vector>

#include "bench/bench_compare.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

namespace {

constexpr int kSprite = 64;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A disc of radius 30 centred in 64 x 64: opaque inside radius 26, alpha
// falling linearly to 0 at radius 30, transparent outside; colours a gradient.
std::vector<uint32_t> SpriteWords() {
    std::vector<uint32_t> words(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            const double r = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
            uint32_t a = 0;
            if (r <= 26.0)
                a = 255;
            else if (r < 30.0)
                a = uint32_t(255.0 * (30.0 - r) / 4.0);
            const uint32_t red = uint32_t(x * 4), green = uint32_t(y * 4), blue = 160;
            words[size_t(y * kSprite + x)] = (a << 24) | (red << 16) | (green << 8) | blue;
        }
    }
    return words;
}

std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> out(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i], a = w >> 24;
        const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        out[i] =
            (a << 24) | (mul((w >> 16) & 0xFF) << 16) | (mul((w >> 8) & 0xFF) << 8) | mul(w & 0xFF);
    }
    return out;
}

struct Fixture {
    std::vector<uint32_t> sprite = SpriteWords();
    std::vector<uint32_t> spritePremul = Premultiplied(sprite);
    Velk::MemoryImage spriteImage;
    pixman_image_t* pixSprite = nullptr;
    std::vector<uint32_t> pixDest = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    pixman_image_t* pixDestImage = nullptr;

    Fixture(pixman_format_code_t destFormat, uint32_t destWord) {
        spriteImage.SetBits(sprite.data(), kSprite, kSprite, true);
        pixSprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, spritePremul.data(),
                                             kSprite * 4);
        std::fill(pixDest.begin(), pixDest.end(), destWord);
        pixDestImage =
            pixman_image_create_bits(destFormat, kWidth, kHeight, pixDest.data(), kWidth * 4);
    }
    ~Fixture() {
        pixman_image_unref(pixSprite);
        pixman_image_unref(pixDestImage);
    }
};

// The sprite drawn at integer positions onto destination words, against
// pixman's OVER onto a destination of the given format.
void SpriteBlit(benchmark::State& state, bench::Isa isa, const std::vector<uint32_t>& words,
                pixman_format_code_t pixFormat, uint32_t pixWord) {
    bench::IsaScope scope(isa);
    Fixture f(pixFormat, pixWord);
    Velk::MemoryImage dest;
    dest.SetBits(words.data(), kWidth, kHeight, true);
    Velk::Graphics g(&dest);
    int i = 0;
    bench::CompareInterleaved(
        state,
        [&] {
            g.DrawImage(&f.spriteImage, 100 + (i % 500), 100 + (i % 300));
            benchmark::DoNotOptimize(dest.GetBits());
        },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, f.pixSprite, nullptr, f.pixDestImage, 0, 0, 0,
                                     0, 100 + (i % 500), 100 + (i % 300), kSprite, kSprite);
            benchmark::DoNotOptimize(f.pixDest.data());
            ++i;
        });
}

// (a) onto an opaque destination whose alpha flags are scanned clear (runs).
void BM_SpriteOntoOpaque(benchmark::State& state, bench::Isa isa) {
    SpriteBlit(state, isa, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF336699),
               PIXMAN_x8r8g8b8, 0xFF336699);
}
QV_BENCH_BOTH_ISAS(BM_SpriteOntoOpaque);

// (b) onto a destination with transparency (per-pixel blending).
void BM_SpriteOntoTranslucent(benchmark::State& state, bench::Isa isa) {
    std::vector<uint32_t> words(size_t(kWidth) * kHeight);
    for (size_t k = 0; k < words.size(); ++k)
        words[k] = (uint32_t(k * 7 % 256) << 24) | 0x00336699;
    SpriteBlit(state, isa, words, PIXMAN_a8r8g8b8, 0x40112233);
}
QV_BENCH_BOTH_ISAS(BM_SpriteOntoTranslucent);

// (c) turned by 30 degrees about its centre, bilinear, onto the opaque image.
void BM_SpriteRotated(benchmark::State& state, bench::Isa isa) {
    bench::IsaScope scope(isa);
    Fixture f(PIXMAN_a8r8g8b8, 0xFF336699);
    Velk::MemoryImage dest;
    std::vector<uint32_t> words(size_t(kWidth) * kHeight, 0xFF336699);
    dest.SetBits(words.data(), kWidth, kHeight, true);
    Velk::Graphics g(&dest);
    const double angle = 30.0 * 3.14159265358979 / 180.0;
    const float x = 300, y = 200, cx = 32, cy = 32;
    Velk::FRect bounds;
    dest.GetRotatedBounds(x, y, Velk::Rect(0, 0, kSprite, kSprite),
                          Velk::Rect(0, 0, kWidth, kHeight), angle, cx, cy, bounds);
    const double c = std::cos(angle), s = std::sin(angle);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(-s);
    t.matrix[0][2] = pixman_double_to_fixed(cx - c * (x + cx) + s * (y + cy));
    t.matrix[1][0] = pixman_double_to_fixed(s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(cy - s * (x + cx) - c * (y + cy));
    pixman_image_set_transform(f.pixSprite, &t);
    pixman_image_set_filter(f.pixSprite, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const int bx = int(bounds.x), by = int(bounds.y);
    const int bw = int(std::ceil(bounds.width)), bh = int(std::ceil(bounds.height));
    bench::CompareInterleaved(
        state,
        [&] {
            g.DrawImageRotated(&f.spriteImage, x, y, angle, cx, cy, nullptr);
            benchmark::DoNotOptimize(dest.GetBits());
        },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, f.pixSprite, nullptr, f.pixDestImage, bx, by,
                                     0, 0, bx, by, bw, bh);
            benchmark::DoNotOptimize(f.pixDest.data());
        });
}
QV_BENCH_BOTH_ISAS(BM_SpriteRotated);

} // namespace
