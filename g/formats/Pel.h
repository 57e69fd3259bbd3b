// Pixel types of the graphics library, the channel rule that converts colour
// channels between bit widths, and the conversion of one pixel between types.
//
// A native value is a pixel read as an unsigned 32-bit integer: the 32-bit
// word, the 16-bit word zero-extended, or blue | green << 8 | red << 16 for
// the three bytes of Rgb888. Pixels live in byte buffers that may be
// unaligned, so every load and store goes through memcpy.
#pragma once
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace tavik::g {

static_assert(std::endian::native == std::endian::little,
              "pixels are stored as little-endian words");

// Format ids: 0 no format, 1 to 8 the pixel types below, 9 an 8-bit palette
// index, 10 to 12 formats with a size but no pixel type.
enum : int {
    pel_none = 0,
    pel_rgb888 = 1,
    pel_rgbx8888 = 2,
    pel_rgba8888 = 3,
    pel_rgb565 = 4,
    pel_rgbx5551 = 5,
    pel_rgba5551 = 6,
    pel_rgbx4444 = 7,
    pel_rgba4444 = 8,
    pel_index8 = 9,
};

// Bytes per pixel of format ids 0 to 12; 0 for any other id.
constexpr int bytes_per_pixel(int id) {
    constexpr int table[13] = {4, 3, 4, 4, 2, 2, 2, 2, 2, 1, 2, 4, 2};
    return id >= 0 && id <= 12 ? table[id] : 0;
}

// Loads and stores of native values, 1 to 4 bytes, at any alignment.
template <int Size> inline uint32_t load_pel(const uint8_t* p) {
    if constexpr (Size == 1) {
        return *p;
    } else if constexpr (Size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (Size == 3) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    } else {
        static_assert(Size == 4);
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int Size> inline void store_pel(uint8_t* p, uint32_t v) {
    if constexpr (Size == 1) {
        *p = uint8_t(v);
    } else if constexpr (Size == 2) {
        uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Size == 3) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    } else {
        static_assert(Size == 4);
        std::memcpy(p, &v, 4);
    }
}

// The channel rule: an n-bit value v becomes round(v * (2^m - 1) / (2^n - 1))
// in m bits. No value of the widths in use falls halfway.
template <int N, int M> constexpr std::array<uint8_t, (1u << N)> make_channel_table() {
    std::array<uint8_t, (1u << N)> t{};
    constexpr uint32_t from = (1u << N) - 1, to = (1u << M) - 1;
    for (uint32_t v = 0; v <= from; ++v)
        t[v] = uint8_t((2 * v * to + from) / (2 * from));
    return t;
}

// The sixteen tables in use: alpha 1 to 4 and 1 to 8, and 4 to 1, 4 to 5,
// 4 to 6, 4 to 8, 5 to 4, 5 to 6, 5 to 8, 6 to 4, 6 to 5, 6 to 8, 8 to 1,
// 8 to 4, 8 to 5 and 8 to 6 bits.
template <int N, int M>
inline constexpr std::array<uint8_t, (1u << N)> channel_table = make_channel_table<N, M>();

// Converts one channel value from N to M bits (equal widths copy it).
template <int N, int M> constexpr uint32_t convert_channel(uint32_t v) {
    if constexpr (N == M)
        return v;
    else
        return channel_table<N, M>[v];
}

template <class P>
concept PixelType = requires(const P& p) {
    P::id;
    P::key_mask;
    { p.native() } -> std::same_as<uint32_t>;
};

template <class S, class T> constexpr uint32_t convert_pel(uint32_t s, uint32_t old_t);

// A pixel type: its bytes in memory and its field layout. Bits that belong to
// no channel are the unused (X) bits.
template <class Self, int Id, int Size, int RBits, int RShift, int GBits, int GShift, int BBits,
          int BShift, int ABits, int AShift>
struct PelType {
    static constexpr int id = Id;
    static constexpr int size = Size;
    static constexpr int r_bits = RBits, r_shift = RShift;
    static constexpr int g_bits = GBits, g_shift = GShift;
    static constexpr int b_bits = BBits, b_shift = BShift;
    static constexpr int a_bits = ABits, a_shift = AShift; // a_bits 0: no alpha

    static constexpr uint32_t field_mask(int bits, int shift) {
        return bits ? ((1u << bits) - 1u) << shift : 0u;
    }
    static constexpr uint32_t word_mask = Size == 4 ? 0xFFFFFFFFu : (1u << (8 * Size)) - 1u;
    static constexpr uint32_t color_mask =
        field_mask(RBits, RShift) | field_mask(GBits, GShift) | field_mask(BBits, BShift);
    static constexpr uint32_t alpha_mask = field_mask(ABits, AShift);
    static constexpr uint32_t x_mask = word_mask & ~(color_mask | alpha_mask);
    // Bits compared with a colour key: the colour and alpha fields.
    static constexpr uint32_t key_mask = color_mask | alpha_mask;

    uint8_t bytes[Size];

    constexpr PelType() : bytes{} {}
    explicit PelType(uint32_t native) : bytes{} { set_native(native); }
    // Built from another pixel type: every field the type has is converted,
    // unused bits 0. Assigned from one: unused bits keep their value.
    template <PixelType S>
    requires(!std::is_same_v<S, Self>) explicit PelType(const S& s) : bytes{} {
        set_native(convert_pel<S, Self>(s.native(), 0));
    }
    template <PixelType S>
    requires(!std::is_same_v<S, Self>) Self& operator=(const S& s) {
        set_native(convert_pel<S, Self>(s.native(), native()));
        return static_cast<Self&>(*this);
    }

    uint32_t native() const { return load_pel<Size>(bytes); }
    void set_native(uint32_t v) { store_pel<Size>(bytes, v); }

    static constexpr uint32_t red(uint32_t v) { return (v >> RShift) & ((1u << RBits) - 1u); }
    static constexpr uint32_t green(uint32_t v) { return (v >> GShift) & ((1u << GBits) - 1u); }
    static constexpr uint32_t blue(uint32_t v) { return (v >> BShift) & ((1u << BBits) - 1u); }
    static constexpr uint32_t alpha(uint32_t v) {
        if constexpr (ABits == 0)
            return 0;
        else
            return (v >> AShift) & ((1u << ABits) - 1u);
    }
};

// Conversion of one native pixel from type S to type T: colour channels by the
// channel rule, alpha converted when both have it, full when only T has it,
// dropped when T has none; T's unused bits are taken from old_t.
template <class S, class T> constexpr uint32_t convert_pel(uint32_t s, uint32_t old_t) {
    uint32_t v = old_t & T::x_mask;
    v |= convert_channel<S::r_bits, T::r_bits>(S::red(s)) << T::r_shift;
    v |= convert_channel<S::g_bits, T::g_bits>(S::green(s)) << T::g_shift;
    v |= convert_channel<S::b_bits, T::b_bits>(S::blue(s)) << T::b_shift;
    if constexpr (T::a_bits != 0) {
        if constexpr (S::a_bits != 0)
            v |= convert_channel<S::a_bits, T::a_bits>(S::alpha(s)) << T::a_shift;
        else
            v |= T::alpha_mask;
    }
    return v;
}

struct Rgb888 : PelType<Rgb888, 1, 3, 8, 16, 8, 8, 8, 0, 0, 0> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgbx8888 : PelType<Rgbx8888, 2, 4, 8, 16, 8, 8, 8, 0, 0, 0> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgba8888 : PelType<Rgba8888, 3, 4, 8, 16, 8, 8, 8, 0, 8, 24> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgb565 : PelType<Rgb565, 4, 2, 5, 11, 6, 5, 5, 0, 0, 0> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgbx5551 : PelType<Rgbx5551, 5, 2, 5, 10, 5, 5, 5, 0, 0, 0> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgba5551 : PelType<Rgba5551, 6, 2, 5, 10, 5, 5, 5, 0, 1, 15> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgbx4444 : PelType<Rgbx4444, 7, 2, 4, 8, 4, 4, 4, 0, 0, 0> {
    using PelType::PelType;
    using PelType::operator=;
};
struct Rgba4444 : PelType<Rgba4444, 8, 2, 4, 8, 4, 4, 4, 0, 4, 12> {
    using PelType::PelType;
    using PelType::operator=;
};

static_assert(sizeof(Rgb888) == 3 && sizeof(Rgbx8888) == 4 && sizeof(Rgba8888) == 4);
static_assert(sizeof(Rgb565) == 2 && sizeof(Rgbx5551) == 2 && sizeof(Rgba5551) == 2);
static_assert(sizeof(Rgbx4444) == 2 && sizeof(Rgba4444) == 2);

// The eight pixel types in format-id order.
using PixelTypes =
    std::tuple<Rgb888, Rgbx8888, Rgba8888, Rgb565, Rgbx5551, Rgba5551, Rgbx4444, Rgba4444>;

// Calls f(std::type_identity<P>{}) for the pixel type P of format id 1 to 8
// and returns its result; any other id returns the fallback.
template <class R, class F> R visit_pel(int id, R fallback, F&& f) {
    switch (id) {
    case 1:
        return f(std::type_identity<Rgb888>{});
    case 2:
        return f(std::type_identity<Rgbx8888>{});
    case 3:
        return f(std::type_identity<Rgba8888>{});
    case 4:
        return f(std::type_identity<Rgb565>{});
    case 5:
        return f(std::type_identity<Rgbx5551>{});
    case 6:
        return f(std::type_identity<Rgba5551>{});
    case 7:
        return f(std::type_identity<Rgbx4444>{});
    case 8:
        return f(std::type_identity<Rgba4444>{});
    default:
        return fallback;
    }
}

// The native value of a pixel converted to format id `target`, unused bits 0.
// A pixel converted to its own type keeps its value (unused bits included),
// except that Rgbx8888 clears its unused byte. A target outside 1 to 8 gives 0.
template <PixelType S> uint32_t pel_convert(const S& pel, int target) {
    const uint32_t s = pel.native();
    if (target == S::id)
        return std::is_same_v<S, Rgbx8888> ? s & 0xFFFFFFu : s;
    return visit_pel(target, 0u,
                     [s]<class T>(std::type_identity<T>) { return convert_pel<S, T>(s, 0); });
}

// pel_convert of a native value of format id `source` (0 for ids outside 1 to 8).
uint32_t pel_convert_native(int source, uint32_t native, int target);

} // namespace tavik::g
