// Throughput of the hot software kernels over a 256 x 256 image: copy with
// conversion, alpha blends and fills, each interleaved with pixman's
// equivalent on the same formats (SRC for a copy, OVER for a blend, a fill)
// and reported as the ratio ours / pixman. Keyed copies have no equivalent in
// pixman: they are compared with its plain copy, and with a memcpy of the
// larger of the two images' bytes from that image (counter vs_memcpy). Every case runs once
// with the baseline kernels and once with AVX2 (the name's last part).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_compare.h"
#include "g/ops/ImageOp.h"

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

pixman_format_code_t pixman_format(int id) {
    switch (id) {
    case pel_rgb888:
        return PIXMAN_r8g8b8;
    case pel_rgbx8888:
        return PIXMAN_x8r8g8b8;
    case pel_rgb565:
        return PIXMAN_r5g6b5;
    case pel_rgbx5551:
        return PIXMAN_x1r5g5b5;
    case pel_rgba4444:
        return PIXMAN_a4r4g4b4;
    default:
        return PIXMAN_a8r8g8b8;
    }
}

// The same pseudo-random bytes in a pixman image of the matching format.
struct PixmanImage {
    std::vector<uint32_t> bits;
    pixman_image_t* image;
    PixmanImage(int id, uint32_t seed) {
        const int stride = kSize * bytes_per_pixel(id);
        bits.resize(size_t(stride) * kSize / 4);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(bits.data());
        uint32_t v = seed;
        for (size_t i = 0; i < bits.size() * 4; ++i) {
            v = v * 1664525u + 1013904223u;
            bytes[i] = uint8_t(v >> 24);
        }
        image = pixman_image_create_bits(pixman_format(id), kSize, kSize, bits.data(), stride);
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

void run_binary(benchmark::State& state, BOp& op, Image& dst, Image& src, pixman_op_t pop,
                PixmanImage& pdst, PixmanImage& psrc, pixman_image_t* mask = nullptr) {
    auto ours = [&] {
        op.dst_rect.reset();
        op.src = &src;
        op.src_rect = src.bounds();
        dst.dispatch(op);
        benchmark::ClobberMemory();
    };
    auto theirs = [&] {
        pixman_image_composite32(pop, psrc.image, mask, pdst.image, 0, 0, 0, 0, 0, 0, kSize,
                                 kSize);
        benchmark::ClobberMemory();
    };
    if (src.key_on()) {
        // The larger image's bytes, copied from the image itself to one
        // buffer of their size.
        Image& larger = bytes_per_pixel(dst.format().id()) > bytes_per_pixel(src.format().id())
                            ? dst
                            : src;
        const size_t bytes = size_t(bytes_per_pixel(larger.format().id())) * kSize * kSize;
        std::vector<uint8_t> to(bytes);
        bench::CompareInterleaved(state, ours, theirs, [&] {
            Image::Lock lock(larger, nullptr, lock_read);
            std::memcpy(to.data(), lock.pixels, bytes);
            benchmark::ClobberMemory();
        });
    } else {
        bench::CompareInterleaved(state, ours, theirs);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

template <int Dst, int Src> void BM_Assign(benchmark::State& state) {
    auto dst = make(Dst, 1), src = make(Src, 2);
    if (state.range(0))
        src->set_color_key(0);
    auto op = dst->context().create_assign();
    PixmanImage pdst(Dst, 1), psrc(Src, 2);
    run_binary(state, *op, *dst, *src, PIXMAN_OP_SRC, pdst, psrc);
}

template <int Dst, int Src> void BM_Draw(benchmark::State& state) {
    auto dst = make(Dst, 1), src = make(Src, 2);
    auto op = dst->context().create_draw();
    PixmanImage pdst(Dst, 1), psrc(Src, 2);
    run_binary(state, *op, *dst, *src, PIXMAN_OP_OVER, pdst, psrc);
}

template <int Dst, int Src> void BM_AlphaK(benchmark::State& state) {
    auto dst = make(Dst, 1), src = make(Src, 2);
    auto op = dst->context().create_alpha_k(uint32_t(state.range(0)));
    PixmanImage pdst(Dst, 1), psrc(Src, 2);
    const pixman_color_t k{0, 0, 0, uint16_t(state.range(0) * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&k);
    run_binary(state, *op, *dst, *src, PIXMAN_OP_OVER, pdst, psrc, mask);
    pixman_image_unref(mask);
}

template <int Id> void BM_Fill(benchmark::State& state) {
    auto image = make(Id, 1);
    PixmanImage pimage(Id, 1);
    const int bpp = bytes_per_pixel(Id) * 8;
    const pixman_color_t colour{0x3434, 0x5656, 0x7878, 0x1212};
    const pixman_box32_t box{0, 0, kSize, kSize};
    bench::CompareInterleaved(
        state,
        [&] {
            image->fill(0x12345678);
            benchmark::ClobberMemory();
        },
        [&] {
            // pixman_fill serves 16 and 32 bits; 24 bits take the composite fill.
            if (bpp == 24 || !pixman_fill(pimage.bits.data(), kSize * bpp / 32, bpp, 0, 0, kSize,
                                          kSize, 0x12345678))
                pixman_image_fill_boxes(PIXMAN_OP_SRC, pimage.image, &colour, 1, &box);
            benchmark::ClobberMemory();
        });
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// Registers fn under `name` once per instruction set, with one argument.
void both_isas(const std::string& name, void (*fn)(benchmark::State&), int64_t arg) {
    for (bench::Isa isa : {bench::Isa::Baseline, bench::Isa::Avx2}) {
        const std::string full = name + (isa == bench::Isa::Avx2 ? "/avx2" : "/baseline");
        benchmark::RegisterBenchmark(full.c_str(),
                                     [fn, isa](benchmark::State& state) {
                                         bench::IsaScope scope(isa);
                                         fn(state);
                                     })
            ->Arg(arg)
            ->Apply(bench::Repeated);
    }
}

const int registered = [] {
    // Plain and keyed copies: same type, 32 to 16 bits, 16 to 32 bits, 24 bits.
    for (int keyed : {0, 1}) {
        both_isas("BM_Assign<rgba8888,rgba8888>", BM_Assign<pel_rgba8888, pel_rgba8888>, keyed);
        both_isas("BM_Assign<rgb565,rgba8888>", BM_Assign<pel_rgb565, pel_rgba8888>, keyed);
        both_isas("BM_Assign<rgba8888,rgb565>", BM_Assign<pel_rgba8888, pel_rgb565>, keyed);
    }
    both_isas("BM_Assign<rgbx5551,rgba4444>", BM_Assign<pel_rgbx5551, pel_rgba4444>, 0);
    both_isas("BM_Assign<rgb888,rgbx8888>", BM_Assign<pel_rgb888, pel_rgbx8888>, 0);
    // Per-pixel alpha.
    both_isas("BM_Draw<rgba8888,rgba8888>", BM_Draw<pel_rgba8888, pel_rgba8888>, 0);
    both_isas("BM_Draw<rgb565,rgba8888>", BM_Draw<pel_rgb565, pel_rgba8888>, 0);
    both_isas("BM_Draw<rgbx8888,rgba4444>", BM_Draw<pel_rgbx8888, pel_rgba4444>, 0);
    // Constant alpha: the whole word at 255, the fourth byte kept, Rgb565 fields.
    both_isas("BM_AlphaK<rgba8888,rgba8888>", BM_AlphaK<pel_rgba8888, pel_rgba8888>, 128);
    both_isas("BM_AlphaK<rgbx8888,rgbx8888>", BM_AlphaK<pel_rgbx8888, pel_rgbx8888>, 128);
    both_isas("BM_AlphaK<rgb565,rgb565>", BM_AlphaK<pel_rgb565, pel_rgb565>, 128);
    both_isas("BM_Fill<rgba8888>", BM_Fill<pel_rgba8888>, 0);
    both_isas("BM_Fill<rgb888>", BM_Fill<pel_rgb888>, 0);
    both_isas("BM_Fill<rgb565>", BM_Fill<pel_rgb565>, 0);
    return 0;
}();

} // namespace
