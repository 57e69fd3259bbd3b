// The fill family: a rectangle filled with a native colour.
#include "g/OpKernels.h"

namespace tavik::g {

using namespace kernel;

namespace {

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
    for (int64_t i = 0; i < h; ++i) {
        uint8_t* d = lock.pixels + ptrdiff_t(i) * lock.pitch;
        for (int64_t j = 0; j < w; ++j, d += Size)
            store_pel<Size>(d, color);
    }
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
