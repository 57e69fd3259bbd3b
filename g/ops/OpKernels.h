// Building blocks of the software kernels, shared by the operation families:
// the per-pixel rules of the copying families, the sources a kernel reads
// from (pixels, palette indices, plain indices) and the row walk of a copy.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "g/formats/Pel.h"
#include "g/Image.h"
#include "g/ops/FastPaths.h"
#include "g/ops/ImageOp.h"
#include "platform/system/simd.h"

namespace tavik::g::kernel {

// --- Per-pixel rules -------------------------------------------------------

// Cells of the assign table that copy the whole source pixel.
template <class D, class S>
inline constexpr bool is_copy_cell = std::is_same_v<D, S> ||
                                     (std::is_same_v<D, Rgbx8888> && std::is_same_v<S, Rgba8888>);

// One pixel of the assign family: a whole-pixel copy in the copy cells,
// otherwise the converted colour and alpha with the destination's unused bits
// kept.
template <class D, class S> inline void assign_pel(uint8_t* d, uint32_t s) {
    if constexpr (is_copy_cell<D, S>)
        store_pel<D::size>(d, s);
    else if constexpr (D::x_mask != 0)
        store_pel<D::size>(d, convert_pel<S, D>(s, load_pel<D::size>(d)));
    else
        store_pel<D::size>(d, convert_pel<S, D>(s, 0));
}

// --- Whole rows of the assign family -----------------------------------------
// Where a row has a form the compiler can vectorise that gives the same bytes
// as assign_pel pixel by pixel: copy cells as a block copy, and the
// conversions between 32-bit colour and Rgb565 with the channel rule done in
// arithmetic instead of tables (checked against the tables below).

// floor(x / 255) for x <= 65534.
constexpr uint32_t div255_floor(uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}
// The channel rule from 8 bits to N (5 or 6) and from N to 8.
template <int N> constexpr uint32_t narrow8(uint32_t v) {
    return div255_floor(v * ((1u << N) - 1) + 127);
}
template <int N> constexpr uint32_t widen8(uint32_t v) {
    if constexpr (N == 5)
        return (v * 527 + 23) >> 6;
    else
        return (v * 259 + 33) >> 6;
}
constexpr bool rules_match_tables() {
    for (uint32_t v = 0; v < 256; ++v)
        if (narrow8<5>(v) != channel_table<8, 5>[v] || narrow8<6>(v) != channel_table<8, 6>[v])
            return false;
    for (uint32_t v = 0; v < 32; ++v)
        if (widen8<5>(v) != channel_table<5, 8>[v])
            return false;
    for (uint32_t v = 0; v < 64; ++v)
        if (widen8<6>(v) != channel_table<6, 8>[v])
            return false;
    return true;
}
static_assert(rules_match_tables());

template <class D, class S>
inline constexpr bool has_assign_row =
    is_copy_cell<D, S> ||
    (std::is_same_v<D, Rgb565> && (std::is_same_v<S, Rgba8888> || std::is_same_v<S, Rgbx8888>)) ||
    (std::is_same_v<D, Rgba8888> && std::is_same_v<S, Rgb565>);

template <class D, class S> inline void assign_row(uint8_t* d, const uint8_t* s, int32_t n) {
    static_assert(has_assign_row<D, S>);
    if constexpr (is_copy_cell<D, S>) {
        std::memcpy(d, s, size_t(n) * D::size);
    } else if constexpr (std::is_same_v<D, Rgb565>) {
        for (int32_t j = 0; j < n; ++j) {
            uint32_t p;
            std::memcpy(&p, s + 4 * j, 4);
            const uint16_t v = uint16_t(narrow8<5>((p >> 16) & 255) << 11 |
                                        narrow8<6>((p >> 8) & 255) << 5 | narrow8<5>(p & 255));
            std::memcpy(d + 2 * j, &v, 2);
        }
    } else {
        for (int32_t j = 0; j < n; ++j) {
            uint16_t p;
            std::memcpy(&p, s + 2 * j, 2);
            const uint32_t v = 0xFF000000u | widen8<5>(uint32_t(p) >> 11) << 16 |
                               widen8<6>((uint32_t(p) >> 5) & 63) << 8 | widen8<5>(p & 31u);
            std::memcpy(d + 4 * j, &v, 4);
        }
    }
}

// Blends the colour fields of source s (type S) into destination value d
// (type D) as combine(d_field, s_field_in_D_width) per channel; the
// destination's alpha and unused bits keep their values.
template <class D, class S, class Combine>
inline uint32_t blend_fields(uint32_t d, uint32_t s, Combine combine) {
    uint32_t v = d & ~D::color_mask;
    v |= combine(D::red(d), convert_channel<S::r_bits, D::r_bits>(S::red(s))) << D::r_shift;
    v |= combine(D::green(d), convert_channel<S::g_bits, D::g_bits>(S::green(s))) << D::g_shift;
    v |= combine(D::blue(d), convert_channel<S::b_bits, D::b_bits>(S::blue(s))) << D::b_shift;
    return v;
}

// The field c over the field d with weight a (0 to 255, out of 255), rounded:
// round((c * a + d * (255 - a)) / 255). Alpha 0 gives d and 255 gives c, so a
// colour blended over itself stays as it was.
inline uint32_t mix255(uint32_t d, uint32_t c, uint32_t a) {
    return platform::simd::Div255(c * a + d * (255 - a));
}

// --- Sources ---------------------------------------------------------------

// Pixels of type S; the key test compares the colour and alpha fields.
template <class S> struct PelSource {
    using Pel = S;
    static constexpr int size = S::size;
    uint32_t read(const uint8_t* p) const { return load_pel<S::size>(p); }
    bool is_key(const uint8_t* p, uint32_t key) const {
        return ((read(p) ^ key) & S::key_mask) == 0;
    }
};

// Palette indices mapped through the palette's entries converted to D; the
// key is compared with the index as a full 32-bit value.
template <class D> struct PaletteSource {
    using Pel = D;
    static constexpr int size = 1;
    const uint8_t* table; // at least 256 entries
    uint32_t read(const uint8_t* p) const { return load_pel<D::size>(table + *p * D::size); }
    bool is_key(const uint8_t* p, uint32_t key) const { return *p == key; }
};

// Plain indices; the key is compared with the key's low byte.
struct IndexSource {
    static constexpr int size = 1;
    uint32_t read(const uint8_t* p) const { return *p; }
    bool is_key(const uint8_t* p, uint32_t key) const { return *p == (key & 0xFF); }
};

// --- The copy walk ---------------------------------------------------------

// Where a copy of source rectangle `src` to x, y lands once it is cut to the
// source image and to the destination image, both moved by the same amounts.
struct CopyArea {
    int32_t x, y;
    Rect src;
};

inline CopyArea cut_copy(const Image& dst, int32_t x, int32_t y, const Image& src, Rect s) {
    int64_t dx = x, dy = y;
    int64_t l = s.left, t = s.top, r = s.right, b = s.bottom;
    // Into the source image.
    if (l < 0) {
        dx -= l;
        l = 0;
    }
    if (t < 0) {
        dy -= t;
        t = 0;
    }
    r = std::min<int64_t>(r, src.width());
    b = std::min<int64_t>(b, src.height());
    // Into the destination image.
    if (dx < 0) {
        l -= dx;
        dx = 0;
    }
    if (dy < 0) {
        t -= dy;
        dy = 0;
    }
    r = std::min<int64_t>(r, l + (dst.width() - dx));
    b = std::min<int64_t>(b, t + (dst.height() - dy));
    if (r <= l || b <= t)
        return CopyArea{0, 0, Rect{}};
    return CopyArea{int32_t(dx), int32_t(dy), Rect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)}};
}

// The skeleton of every binary kernel: locks the destination (read-write) and
// the source (read only), walks the rows by their pitches and hands each
// source value that is not a key pixel (when Keyed) to rule(d, value). A row
// takes the fast path `fast` (given FastArgs whose key this fills in) or the
// rule's row form first where it has one, and the pixel rule for the rest.
template <int DstSize, bool Keyed, class Source, class Rule>
void copy_pels(Image& dst, int32_t x, int32_t y, Image& src, const Rect& src_rect,
               const Source& source, Rule rule, FastRow fast = nullptr, FastArgs args = {}) {
    const CopyArea area = cut_copy(dst, x, y, src, src_rect);
    if (area.src.empty())
        return;
    const int32_t w = area.src.width(), h = area.src.height();
    const Rect drect{area.x, area.y, area.x + w, area.y + h};
    Image::Lock dlock(dst, &drect, lock_read_write);
    Image::Lock slock(src, &area.src, lock_read);
    if (!dlock.pixels || !slock.pixels)
        return;
    const uint32_t key = src.key();
    args.key = key;
    constexpr bool has_row = !Keyed && requires(uint8_t* d) { rule.row(d, d, w); };
    // Rows back to back in both images (whole images, as a rule) are one row
    // to the fast path and the row form, unless the images share bytes.
    int32_t rows = h, len = w;
    if (fast || has_row) {
        const int64_t n = int64_t(w) * h;
        const uint8_t* d = dlock.pixels;
        const uint8_t* s = slock.pixels;
        if (h > 1 && dlock.pitch == int64_t(w) * DstSize && slock.pitch == int64_t(w) * Source::size &&
            n <= INT32_MAX && (d + n * DstSize <= s || s + n * Source::size <= d)) {
            rows = 1;
            len = int32_t(n);
        }
    }
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* d = dlock.pixels + ptrdiff_t(i) * dlock.pitch;
        const uint8_t* s = slock.pixels + ptrdiff_t(i) * slock.pitch;
        int32_t j = 0;
        // Not where the rows share bytes (an image copied onto itself), which
        // the pixel walk reads as it writes.
        if ((fast || has_row) &&
            (d + ptrdiff_t(len) * DstSize <= s || s + ptrdiff_t(len) * Source::size <= d)) {
            if (fast) {
                j = fast(d, s, len, args);
            } else if constexpr (has_row) {
                rule.row(d, s, len);
                continue;
            }
        }
        d += ptrdiff_t(j) * DstSize;
        s += ptrdiff_t(j) * Source::size;
        for (; j < len; ++j, d += DstSize, s += Source::size) {
            if constexpr (Keyed) {
                if (source.is_key(s, key))
                    continue;
            }
            rule(d, source.read(s));
        }
    }
}

// Runs copy_pels with the keyed walk when the source has a colour key.
template <int DstSize, class Source, class Rule>
void copy_pels_keyed_or_not(BOp& op, const Source& source, Rule rule, FastRow fast = nullptr,
                            FastArgs args = {}) {
    if (!op.src || !op.dst || !op.dst_rect)
        return;
    if (op.src->key_on())
        copy_pels<DstSize, true>(*op.dst, op.dst_rect->left, op.dst_rect->top, *op.src, op.src_rect,
                                 source, rule, fast, args);
    else
        copy_pels<DstSize, false>(*op.dst, op.dst_rect->left, op.dst_rect->top, *op.src,
                                  op.src_rect, source, rule, fast, args);
}

// Second level of a copying family: built for destination type Dst and
// dispatched on the source image, whose format picks the kernel. Rules gives
// Rule<Dst, Src> for pixel sources and PaletteRule<Dst> for palettised ones,
// each built from the operation, the family's fast paths (fast_op(Src), one
// of the table's operations) and their constant alpha (fast_alpha(op)).
template <class Family, class Rules, class Dst>
class BinaryImplementation final : public ByPel<BinaryImplementation<Family, Rules, Dst>, Family> {
public:
    explicit BinaryImplementation(const Family& first)
        : ByPel<BinaryImplementation<Family, Rules, Dst>, Family>(first) {}

    template <class Src> void apply_pel() {
        const FastRow fast = this->src ? find_fast_path(Rules::template fast_op<Src>, Dst::id,
                                                        Src::id, this->src->key_on())
                                       : nullptr;
        copy_pels_keyed_or_not<Dst::size>(*this, PelSource<Src>{},
                                          typename Rules::template Rule<Dst, Src>(*this), fast,
                                          FastArgs{0, Rules::fast_alpha(*this)});
    }
    void apply_raw() override {
        const uint8_t* table = this->src->format().palette()->get_in_format(Dst::id);
        copy_pels_keyed_or_not<Dst::size>(*this, PaletteSource<Dst>{table},
                                          typename Rules::template PaletteRule<Dst>(*this));
    }
    void apply_format12() override { raise_not_implemented(); }
    void apply_palette8() override { raise_not_implemented(); }
    void apply_format10() override { raise_not_implemented(); }
    void apply_format11() override { raise_not_implemented(); }
};

// First level of a copying family for destination type Dst.
template <class Family, class Rules, class Dst> void run_binary(const Family& first) {
    if (!first.src)
        return;
    BinaryImplementation<Family, Rules, Dst> second(first);
    first.src->dispatch_format(second);
}

// Second level of a unary family: built for Dst and dispatched on the same
// image, it calls Kernel::template run<Dst>(op).
template <class Family, class Dst, class Kernel>
class UnaryImplementation final : public ByPel<UnaryImplementation<Family, Dst, Kernel>, Family> {
public:
    explicit UnaryImplementation(const Family& first)
        : ByPel<UnaryImplementation<Family, Dst, Kernel>, Family>(first) {}

    // Dispatched on the image it was built for, so P is Dst.
    template <class P> void apply_pel() { Kernel::template run<P>(*this); }
};

template <class Family, class Dst, class Kernel> void run_unary(const Family& first) {
    if (!first.dst)
        return;
    UnaryImplementation<Family, Dst, Kernel> second(first);
    first.dst->dispatch_format(second);
}

} // namespace tavik::g::kernel
