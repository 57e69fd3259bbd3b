// The fill family: a rectangle filled with a native colour.
#include "g/ops/OpKernels.h"
#include "platform/system/simd.h"

namespace tavik::g {

using namespace kernel;

namespace {

// Stores the colour's low Size bytes into the w pixels from d. Two- and
// four-byte pixels go sixty-four bytes a step (a block of whole pixels in
// each sixteen), the rest one pixel at a time.
template <int Size> void fill_row(uint8_t* d, int64_t w, uint32_t color) {
    int64_t i = 0;
    const int64_t bytes = w * Size;
    if constexpr (Size == 2 || Size == 4) {
        const uint32_t word = Size == 4 ? color : (color & 0xFFFFu) * 0x10001u;
        const platform::simd::Vec<4>::U32 block = {word, word, word, word};
        for (; i + 64 <= bytes; i += 64) {
            platform::simd::Store(d + i, block);
            platform::simd::Store(d + i + 16, block);
            platform::simd::Store(d + i + 32, block);
            platform::simd::Store(d + i + 48, block);
        }
        for (; i + 16 <= bytes; i += 16)
            platform::simd::Store(d + i, block);
    }
    for (; i < bytes; i += Size)
        store_pel<Size>(d + i, color);
}

// Stores the colour's low Size bytes into every pixel of the rectangle.
template <int Size> void fill_pels(Image& image, const Rect& rect, uint32_t color) {
    if (rect.empty())
        return;
    Image::Lock lock(image, &rect, lock_read_write);
    if (!lock.pixels)
        return;
    int64_t w = rect.width(), h = rect.height();
    // Rows back to back (a whole image, as a rule) are filled as one.
    if (lock.pitch == w * Size) {
        w *= h;
        h = 1;
    }
    for (int64_t i = 0; i < h; ++i)
        fill_row<Size>(lock.pixels + ptrdiff_t(i) * lock.pitch, w, color);
}

struct FillKernel {
    template <class P> static void run(UOpFillStd& op) {
        if (op.dst && op.dst_rect)
            fill_pels<P::size>(*op.dst, *op.dst_rect, op.color);
    }
};

} // namespace

template <class Dst> void UOpFillStd::apply_pel() {
    run_unary<UOpFillStd, Dst, FillKernel>(*this);
}
template class ByPel<UOpFillStd, UOpNoIndex>;

} // namespace tavik::g
