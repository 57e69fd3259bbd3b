// Throughput of the hot software kernels: copy with conversion, alpha blends
// and fills over a 256 x 256 image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "g/ImageOp.h"

namespace {

using namespace tavik::g;

constexpr int32_t kSize = 256;

// An image of pseudo-random bytes.
std::unique_ptr<ImageRow> make(int id, uint32_t seed) {
    auto image = std::make_unique<ImageRow>(kSize, kSize, PelFmt(id));
    Image::Lock lock(*image, nullptr, lock_read_write);
    uint32_t v = seed;
    for (int32_t i = 0; i < image->pitch() * kSize; ++i) {
        v = v * 1664525u + 1013904223u;
        lock.pixels[i] = uint8_t(v >> 24);
    }
    return image;
}

void run_binary(benchmark::State& state, BOp& op, Image& dst, Image& src) {
    for (auto _ : state) {
        op.dst_rect.reset();
        op.src = &src;
        op.src_rect = src.bounds();
        dst.dispatch(op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

template <int Dst, int Src> void BM_Assign(benchmark::State& state) {
    auto dst = make(Dst, 1), src = make(Src, 2);
    if (state.range(0))
        src->set_color_key(0);
    auto op = dst->context().create_assign();
    run_binary(state, *op, *dst, *src);
}

template <int Dst, int Src> void BM_Draw(benchmark::State& state) {
    auto dst = make(Dst, 1), src = make(Src, 2);
    auto op = dst->context().create_draw();
    run_binary(state, *op, *dst, *src);
}

template <int Dst, int Src> void BM_AlphaK(benchmark::State& state) {
    auto dst = make(Dst, 1), src = make(Src, 2);
    auto op = dst->context().create_alpha_k(uint32_t(state.range(0)));
    run_binary(state, *op, *dst, *src);
}

template <int Id> void BM_Fill(benchmark::State& state) {
    auto image = make(Id, 1);
    for (auto _ : state) {
        image->fill(0x12345678);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// Plain and keyed copies: same type, 32 to 16 bits, 16 to 32 bits, 24 bits.
BENCHMARK(BM_Assign<pel_rgba8888, pel_rgba8888>)->Arg(0)->Arg(1);
BENCHMARK(BM_Assign<pel_rgb565, pel_rgba8888>)->Arg(0)->Arg(1);
BENCHMARK(BM_Assign<pel_rgba8888, pel_rgb565>)->Arg(0)->Arg(1);
BENCHMARK(BM_Assign<pel_rgbx5551, pel_rgba4444>)->Arg(0);
BENCHMARK(BM_Assign<pel_rgb888, pel_rgbx8888>)->Arg(0);
// Per-pixel alpha.
BENCHMARK(BM_Draw<pel_rgba8888, pel_rgba8888>);
BENCHMARK(BM_Draw<pel_rgb565, pel_rgba8888>);
BENCHMARK(BM_Draw<pel_rgbx8888, pel_rgba4444>);
// Constant alpha under the exact-ends, two-term and difference rules.
BENCHMARK(BM_AlphaK<pel_rgba8888, pel_rgba8888>)->Arg(128);
BENCHMARK(BM_AlphaK<pel_rgbx8888, pel_rgbx8888>)->Arg(128);
BENCHMARK(BM_AlphaK<pel_rgb565, pel_rgb565>)->Arg(128);
BENCHMARK(BM_Fill<pel_rgba8888>);
BENCHMARK(BM_Fill<pel_rgb888>);
BENCHMARK(BM_Fill<pel_rgb565>);

} // namespace
