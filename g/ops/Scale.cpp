/*
 * Fills an image with a resized copy of another image or of itself. Image::assign_scaled checks
 * the sizes, settles equal sizes without resampling, recreates the target and locks both images.
 * It then goes through scale_pels or scale_pels_keyed, depending on whether the sampled image has
 * its key on. scale_dispatch turns the runtime format id and mode into template arguments and ends
 * in scale_nearest or in average, which feeds a collector the samples of one destination pixel at
 * a time. The loops check no bounds themselves and rely on the size limit applied at the start.
 */
#include "g/ops/Scale.h"

#include <memory>

#include "g/formats/Pel.h"
#include "g/ops/Collector.h"
#include "g/ops/ImageOp.h"

namespace tavik::g {

namespace {

// Offsets are widened to ptrdiff_t before multiplying, so a large image cannot overflow 32 bits.
// The caller must keep x and y inside the source.
template <class P> P pel_at(const uint8_t* src, int32_t pitch, int32_t x, int32_t y) {
    return P(load_pel<P::size>(src + ptrdiff_t(y) * pitch + ptrdiff_t(x) * P::size));
}

// One driver body for every wrap variant.
template <class C, class P, bool WrapX, bool WrapY>
void average(uint8_t* dest, int32_t dest_pitch, int32_t w, int32_t h, const uint8_t* src,
             int32_t src_pitch, int32_t sw, int32_t sh, uint32_t key) {
    // One collector serves the whole image and nothing here clears it between pixels, so the loops
    // rely on result() to leave it ready for the next one.
    C collector{P(key)};
    const int32_t step_x = int32_t((int64_t(sw) * 65536) / w);
    const int32_t step_y = int32_t((int64_t(sh) * 65536) / h);
    auto at = [&](int32_t x, int32_t y) { return pel_at<P>(src, src_pitch, x, y); };
    auto put = [&](int32_t j, int32_t i) {
        uint8_t* d = dest + ptrdiff_t(i) * dest_pitch + ptrdiff_t(j) * P::size;
        // The old destination pixel is loaded first because result() works on it in place: what it
        // leaves alone is written back unchanged.
        P target(load_pel<P::size>(d));
        collector.result(target);
        store_pel<P::size>(d, target.native());
    };

    // Zero fraction bits mean an exact division, since with sizes up to 32767 a remainder is too
    // large to vanish in 16 bits. 6 to 3 gives 131072 and qualifies, 5 to 2 gives 163840 and does
    // not.
    if ((step_x & 0xFFFF) == 0 && (step_y & 0xFFFF) == 0 && sw >= 2 && sh >= 2) {
        // Whole reduction factors: every source pixel of the block.
        for (int32_t i = 0; i < h; ++i) {
            // The end of one block is the start of the next, so no source pixel is skipped or
            // counted twice. From 6 to 3, block 1 covers source pixels 2 and 3.
            const int32_t y0 = int32_t(uint64_t(i) * sh / h);
            const int32_t y1 = int32_t(uint64_t(i + 1) * sh / h);
            for (int32_t j = 0; j < w; ++j) {
                const int32_t x0 = int32_t(uint64_t(j) * sw / w);
                const int32_t x1 = int32_t(uint64_t(j + 1) * sw / w);
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x)
                        collector.add(at(x, y));
                put(j, i);
            }
        }
        return;
    }

    // Without shrinking or wrapping, positions are spread over one pixel less, so the last one
    // still has a real partner. From 2 to 4 columns they are 0, 0.25, 0.5 and 0.75; with wrapping
    // they are 0, 0.5, 1 and 1.5, the last blending column 1 with column 0.
    const int64_t swe = (!WrapX && step_x <= 65536) ? sw - 1 : sw;
    const int64_t she = (!WrapY && step_y <= 65536) ? sh - 1 : sh;
    // Partner column or row of the interpolation: the next one, the first
    // when wrapping past the last, the pixel itself at the last otherwise.
    auto next = [](int32_t c, int32_t size, bool wrap) {
        return c + 1 < size ? c + 1 : (wrap ? 0 : c);
    };
    for (int32_t i = 0; i < h; ++i) {
        const uint32_t y0 = uint32_t(uint64_t(i) * she * 65536 / uint64_t(h));
        const uint32_t y1 = uint32_t(uint64_t(i + 1) * she * 65536 / uint64_t(h));
        const int32_t cy = int32_t(y0 >> 16), fy = int32_t(y0 & 0xFFFF);
        const int32_t ny = next(cy, sh, WrapY);
        // The whole rows that begin after y0 and before y1; the row holding y0 is left to the
        // interpolated samples. The 64-bit subtraction matters when she is 0 (a source one row
        // high): y1 - 1 is then -1 and the row loop stays empty instead of running to a huge
        // wrapped value.
        const int32_t row_first = int32_t((uint64_t(y0) + 65536) >> 16);
        const int32_t row_last = int32_t((int64_t(y1) - 1) >> 16);
        for (int32_t j = 0; j < w; ++j) {
            const uint32_t x0 = uint32_t(uint64_t(j) * swe * 65536 / uint64_t(w));
            const uint32_t x1 = uint32_t(uint64_t(j + 1) * swe * 65536 / uint64_t(w));
            const int32_t cx = int32_t(x0 >> 16), fx = int32_t(x0 & 0xFFFF);
            const int32_t nx = next(cx, sw, WrapX);
            // From 5 to 2 columns, pixel 0 spans 0 to 2.5: cx is 0, followed by whole columns 1
            // and 2. Pixel 1 starts at 2.5: cx is 2 with fx 32768, followed by columns 3 and 4.
            const int32_t col_first = int32_t((uint64_t(x0) + 65536) >> 16);
            const int32_t col_last = int32_t((int64_t(x1) - 1) >> 16);
            // Taken for every destination pixel, so the collector gets a sample even when both
            // whole ranges are empty, as happens when enlarging.
            collector.add_bilinear(at(cx, cy), at(nx, cy), at(cx, ny), at(nx, ny), fx, fy);
            for (int32_t n = col_first; n <= col_last; ++n)
                collector.add_linear(at(n, cy), at(n, ny), fy);
            for (int32_t r = row_first; r <= row_last; ++r) {
                collector.add_linear(at(cx, r), at(nx, r), fx);
                for (int32_t n = col_first; n <= col_last; ++n)
                    collector.add(at(n, r));
            }
            put(j, i);
        }
    }
}

// Recovers the pel type from a collector type, so the entry templates below need only the
// collector as argument.
template <class C> struct PelOf;
template <class P, bool A, bool K> struct PelOf<Collector<P, A, K>> { using type = P; };

} // namespace

template <class C>
void scale_average(uint8_t* d, int32_t dp, int32_t w, int32_t h, const uint8_t* s, int32_t sp,
                   int32_t sw, int32_t sh, uint32_t key) {
    average<C, typename PelOf<C>::type, false, false>(d, dp, w, h, s, sp, sw, sh, key);
}
template <class C>
void scale_average_wrap_x(uint8_t* d, int32_t dp, int32_t w, int32_t h, const uint8_t* s,
                          int32_t sp, int32_t sw, int32_t sh, uint32_t key) {
    average<C, typename PelOf<C>::type, true, false>(d, dp, w, h, s, sp, sw, sh, key);
}
template <class C>
void scale_average_wrap_y(uint8_t* d, int32_t dp, int32_t w, int32_t h, const uint8_t* s,
                          int32_t sp, int32_t sw, int32_t sh, uint32_t key) {
    average<C, typename PelOf<C>::type, false, true>(d, dp, w, h, s, sp, sw, sh, key);
}
template <class C>
void scale_average_wrap_xy(uint8_t* d, int32_t dp, int32_t w, int32_t h, const uint8_t* s,
                           int32_t sp, int32_t sw, int32_t sh, uint32_t key) {
    average<C, typename PelOf<C>::type, true, true>(d, dp, w, h, s, sp, sw, sh, key);
}

template <int Size>
void scale_nearest(uint8_t* dest, int32_t dest_pitch, int32_t w, int32_t h, const uint8_t* src,
                   int32_t src_pitch, int32_t sw, int32_t sh) {
    // Sizes up to 32767 survive the int16_t cast, and 32767 * 65536 = 2147418112 still fits
    // int32_t.
    const int32_t step_x = int32_t(int16_t(sw)) * 65536 / w;
    const int32_t step_y = int32_t(int16_t(sh)) * 65536 / h;
    for (int32_t i = 0; i < h; ++i) {
        // Adding half a step samples at the centre of the destination pixel: 4 to 2 rows picks
        // rows 1 and 3, 2 to 4 picks 0, 0, 1, 1. The result stays below sh because h * step_y is
        // at most sh * 65536.
        const int32_t y = int32_t((int64_t(i) * step_y + step_y / 2) >> 16);
        uint8_t* d = dest + ptrdiff_t(i) * dest_pitch;
        const uint8_t* row = src + ptrdiff_t(y) * src_pitch;
        for (int32_t j = 0; j < w; ++j, d += Size) {
            const int32_t x = int32_t((step_x / 2 + int64_t(j) * step_x) >> 16);
            store_pel<Size>(d, load_pel<Size>(row + ptrdiff_t(x) * Size));
        }
    }
}

namespace {

template <bool Keyed>
void scale_dispatch(int32_t w, int32_t h, ScaleMode mode, Image::Lock& dest_lock,
                    Image::Lock& source_lock, uint32_t key, const PelFmt& format,
                    const Image& sampled) {
    uint8_t* d = dest_lock.pixels;
    const uint8_t* s = source_lock.pixels;
    const int32_t dp = dest_lock.pitch, sp = source_lock.pitch;
    // The sizes must come from the sampled image: when an image is scaled onto itself, the
    // original has already been recreated at the new size.
    const int32_t sw = sampled.width(), sh = sampled.height();
    const int id = format.id();
    // An id or mode out of range leaves the destination as create() left it.
    if (id < 1 || id > 9 || mode < 0 || mode > 4)
        return;
    // Palette indices cannot be averaged, as the index between two others may be an unrelated
    // colour. This path does not look at the key, so key pixels are copied like the rest.
    if (mode == scale_mode_nearest || id == pel_index8) {
        switch (bytes_per_pixel(id)) {
        case 1:
            return scale_nearest<1>(d, dp, w, h, s, sp, sw, sh);
        case 2:
            return scale_nearest<2>(d, dp, w, h, s, sp, sw, sh);
        case 3:
            return scale_nearest<3>(d, dp, w, h, s, sp, sw, sh);
        default:
            return scale_nearest<4>(d, dp, w, h, s, sp, sw, sh);
        }
    }
    visit_pel(id, 0, [&]<class P>(std::type_identity<P>) {
        using C = CollectorFor<P, Keyed>;
        uint32_t k = key & P::word_mask;
        if (mode == scale_mode_average_wrap_xy && std::is_same_v<P, Rgba8888>)
            k |= 0xFF000000u;
        switch (mode) {
        case scale_mode_average:
            scale_average<C>(d, dp, w, h, s, sp, sw, sh, k);
            break;
        case scale_mode_average_wrap_x:
            scale_average_wrap_x<C>(d, dp, w, h, s, sp, sw, sh, k);
            break;
        case scale_mode_average_wrap_y:
            scale_average_wrap_y<C>(d, dp, w, h, s, sp, sw, sh, k);
            break;
        default:
            scale_average_wrap_xy<C>(d, dp, w, h, s, sp, sw, sh, k);
            break;
        }
        return 0;
    });
}

// Zero would divide by zero in the step computations, and 32768 * 65536 would be one past the
// int32_t range.
bool scalable(int32_t w, int32_t h) {
    return w > 0 && h > 0 && w <= max_scale_size && h <= max_scale_size;
}

// Makes `target` an exact copy of `source`: same size and format, key pixels
// included, with the source's colour key.
void exact_copy(Image& target, Image& source) {
    target.create(source.width(), source.height(), source.format());
    // Filling with the key before the assign means that any pixel the assign leaves out still
    // holds the key.
    if (source.key_on()) {
        target.fill(source.key());
        target.copy_color_key(source);
    }
    target.assign(0, 0, source);
}

} // namespace

// The first image goes unused: pixels come from the locks and the source size from `sampled`.
void scale_pels(Image&, int32_t width, int32_t height, ScaleMode mode, Image::Lock& dest_lock,
                Image::Lock& source_lock, uint32_t key, const PelFmt& dest_format,
                const Image& sampled) {
    scale_dispatch<false>(width, height, mode, dest_lock, source_lock, key, dest_format, sampled);
}

void scale_pels_keyed(Image&, int32_t width, int32_t height, ScaleMode mode, Image::Lock& dest_lock,
                      Image::Lock& source_lock, uint32_t key, const PelFmt& dest_format,
                      const Image& sampled) {
    scale_dispatch<true>(width, height, mode, dest_lock, source_lock, key, dest_format, sampled);
}

void Image::assign_scaled(Image& source, int32_t width, int32_t height, ScaleMode mode) {
    // A refused size leaves this image untouched.
    if (!scalable(width, height) || !scalable(source.width(), source.height()))
        return;
    if (source.width() == width && source.height() == height) {
        if (&source != this)
            exact_copy(*this, source);
        return;
    }
    // Scaling onto itself needs a copy, because create() below replaces the pixels still to be
    // read. It is declared before the locks so that source_lock is released before the copy is
    // freed.
    std::unique_ptr<ImageRow> copy;
    Image* sampled = &source;
    if (&source == this) {
        copy = std::make_unique<ImageRow>();
        exact_copy(*copy, source);
        sampled = copy.get();
    }
    create(width, height, sampled->format());
    Lock dest_lock(*this, nullptr, lock_write_whole);
    Lock source_lock(*sampled, nullptr, lock_read);
    // An image that gives no pixels (a surface of a lost device) is left alone.
    if (!dest_lock.pixels || !source_lock.pixels)
        return;
    if (sampled->key_on())
        scale_pels_keyed(source, width, height, mode, dest_lock, source_lock, sampled->key(),
                         format_, *sampled);
    else
        scale_pels(source, width, height, mode, dest_lock, source_lock, sampled->key(), format_,
                   *sampled);
}

} // namespace tavik::g
