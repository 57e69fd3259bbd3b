/*
 * Checks the arithmetic that turns pixels of one format into another, from single channels up to
 * palettes. The channel tables are compared with the exact ratio, and whole pixels are then
 * checked by worked values and by round trips through the pixel types. The palette tests build on
 * the same conversions: they look up nearest entries, convert whole tables and read past the last
 * entry. The final test covers who owns the palette inside a pixel format.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "g/formats/Pel.h"
#include "g/formats/PelFmt.h"
#include "g/helpers.h"

namespace tavik::g {
namespace {

template <int N, int M> void expect_table() {
    const auto& table = channel_table<N, M>;
    for (uint32_t v = 0; v < table.size(); ++v) {
        // Full scale maps to full scale, so the factor is (2^M - 1) / (2^N - 1). The divisor is
        // odd, so a result can't lie exactly halfway between two integers and the rounding
        // direction for ties doesn't matter.
        const double exact = v * double((1 << M) - 1) / double((1 << N) - 1);
        EXPECT_EQ(table[v], uint32_t(std::lround(exact))) << N << " to " << M << " bits, v " << v;
    }
}

TEST(ChannelRule, EveryTableEntryIsTheRoundedRatio) {
    expect_table<1, 4>();
    expect_table<1, 8>();
    expect_table<4, 1>();
    expect_table<4, 5>();
    expect_table<4, 6>();
    expect_table<4, 8>();
    expect_table<5, 4>();
    expect_table<5, 6>();
    expect_table<5, 8>();
    expect_table<6, 4>();
    expect_table<6, 5>();
    expect_table<6, 8>();
    expect_table<8, 1>();
    expect_table<8, 4>();
    expect_table<8, 5>();
    expect_table<8, 6>();
    // A few rows by hand.
    EXPECT_EQ((convert_channel<5, 8>(3)), 25u);
    EXPECT_EQ((convert_channel<6, 8>(11)), 45u);
    EXPECT_EQ((convert_channel<8, 4>(127)), 7u);
    EXPECT_EQ((convert_channel<8, 1>(127)), 0u);
    EXPECT_EQ((convert_channel<8, 1>(128)), 1u);
    EXPECT_EQ((convert_channel<4, 5>(8)), 17u);
}

// The value and the expected result are native bits of their own formats, not a common ARGB form.
struct ConvertCase {
    int from;
    uint32_t value;
    int to;
    uint32_t expected;
};

TEST(PelConvert, WorkedValues) {
    // 0x645C in Rgb565 holds red 12, green 34 and blue 28, which scale to 0x63, 0x8A and 0xE6. A
    // source without alpha becomes opaque in a target with alpha, as in 0xF68E, while unused
    // target bits come out as 0, as in 0x68E.
    const ConvertCase cases[] = {
        {pel_rgb565, 0xF81F, pel_rgba8888, 0xFFFF00FF},
        {pel_rgb565, 0x07E0, pel_rgba8888, 0xFF00FF00},
        {pel_rgb565, 0x07E0, pel_rgbx8888, 0xFF00},
        {pel_rgb565, 0x07E0, pel_rgb888, 0xFF00},
        {pel_rgb565, 0x645C, pel_rgbx8888, 0x638AE6},
        {pel_rgb565, 0x645C, pel_rgbx4444, 0x68E},
        {pel_rgb565, 0x645C, pel_rgba4444, 0xF68E},
        {pel_rgba4444, 0x8F0F, pel_rgba8888, 0x88FF00FF},
        {pel_rgbx4444, 0xF123, pel_rgba8888, 0xFF112233},
        {pel_rgbx5551, 0x9234, pel_rgba8888, 0xFF218CA5},
        {pel_rgbx5551, 0x1234, pel_rgba4444, 0xF28A},
        {pel_rgba5551, 0xAE96, pel_rgbx8888, 0x5AA5B5},
        {pel_rgba5551, 0x83E0, pel_rgbx8888, 0xFF00},
        {pel_rgba5551, 0x2E96, pel_rgba8888, 0x005AA5B5},
        {pel_rgb888, 0x123456, pel_rgb565, 0x11AA},
        {pel_rgba8888, 0x80FF8000, pel_rgba5551, 0xFE00},
        {pel_rgba8888, 0x7F123456, pel_rgba5551, 0x8CA},
        {pel_rgba8888, 0x7F123456, pel_rgba4444, 0x7135},
        {pel_rgbx8888, 0x4DC232A6, pel_rgba5551, 0xE0D4},
        // Own format: 16-bit values keep their unused bits, Rgbx8888 loses
        // its unused byte.
        {pel_rgbx5551, 0xAAB7, pel_rgbx5551, 0xAAB7},
        {pel_rgbx4444, 0xF123, pel_rgbx4444, 0xF123},
        {pel_rgbx8888, 0xAB123456, pel_rgbx8888, 0x123456},
        {pel_rgba8888, 0xAB123456, pel_rgba8888, 0xAB123456},
        // Targets without a pixel type.
        {pel_rgb565, 0xFFFF, 0, 0},
        {pel_rgb565, 0xFFFF, 9, 0},
        {pel_rgb565, 0xFFFF, 10, 0},
        {pel_rgb565, 0xFFFF, 12, 0},
        {0, 0xFFFF, pel_rgba8888, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pel_convert_native(c.from, c.value, c.to), c.expected)
            << std::hex << c.value << " from " << c.from << " to " << c.to;
}

// Every pair of different types: going up to a wider type and back gives the value
// again (colour and alpha fields), and building a type keeps 0 in its unused
// bits while assigning keeps the target's.
TEST(PelConvert, RoundTripsThroughEveryPairKeepTheFields) {
    const uint32_t samples[] = {0x00000000, 0xFFFFFFFF, 0x12345678, 0x80FF8000,
                                0x7F00FF80, 0xA5A5A5A5, 0x0F0F0F0F, 0xDEADBEEF};
    // The nested calls run the body for each ordered pair of pixel types. The type_identity
    // argument carries only the type, so no pixel has to be built to pass it.
    test::for_each_pel([&]<class S>(std::type_identity<S>) {
        test::for_each_pel([&]<class T>(std::type_identity<T>) {
            if constexpr (std::is_same_v<S, T>)
                return; // a copy, not a conversion
            for (uint32_t sample : samples) {
                // The mask cuts the 32-bit sample to the width of S, so one list of samples serves
                // the 16, 24 and 32-bit types.
                const S s(sample & S::word_mask);
                const T t(s);
                EXPECT_EQ(t.native() & T::x_mask, 0u);
                EXPECT_EQ(t.native(), (convert_pel<S, T>(s.native(), 0)));
                // Starting from all ones makes the target's unused bits visible: they must still
                // be ones after the assignment, while the other bits must equal those of the
                // freshly built t.
                T kept(0xFFFFFFFFu & T::word_mask);
                kept = s;
                EXPECT_EQ(kept.native() & T::x_mask, T::x_mask);
                EXPECT_EQ(kept.native() & ~T::x_mask, t.native());
                // Through an at-least-as-wide type and back.
                if constexpr (T::r_bits >= S::r_bits && T::g_bits >= S::g_bits &&
                              T::b_bits >= S::b_bits && T::a_bits >= S::a_bits) {
                    // Widening is off by at most half a step of the wider scale, which is less
                    // than half a step of the narrower one, so rounding back finds the old value.
                    // For example, 3 in 5 bits becomes 25 in 8 bits, and 25 * 31 / 255 is 3.04,
                    // again 3.
                    const S back(t);
                    // The unused bits of S are left out, because back is newly built and has zeros
                    // there whatever the sample held.
                    const uint32_t fields = S::color_mask | (T::a_bits ? S::alpha_mask : 0);
                    EXPECT_EQ(back.native() & fields, s.native() & fields)
                        << S::id << " -> " << T::id << " -> " << S::id << " of " << std::hex
                        << sample;
                }
            }
        });
    });
}

TEST(Palette, NearestEntry) {
    Palette blue_red;
    const uint32_t entries[] = {0x000000FF, 0x00FF0000};
    blue_red.reset(pel_rgbx8888, 2, entries);
    // The argument is ARGB: 0xFE0000 is one step of red away from entry 1.
    EXPECT_EQ(blue_red.nearest(0x00FE0000), 1u);
    EXPECT_EQ(blue_red.nearest(0xFF0000FF), 0u); // exact match, alpha ignored

    // Far from every entry: the nearest still wins.
    Palette grey;
    const uint32_t greys[] = {0x000000, 0x808080};
    grey.reset(pel_rgbx8888, 2, greys);
    // White is 127 away from the grey in each channel and 255 away from black.
    EXPECT_EQ(grey.nearest(0xFFFFFF), 1u);

    // Equally near entries: the first wins.
    Palette twins;
    const uint32_t pair[] = {0x000010, 0x000030};
    twins.reset(pel_rgbx8888, 2, pair);
    // 0x20 lies 0x10 from both blues, so a later entry must be strictly nearer to replace an
    // earlier one.
    EXPECT_EQ(twins.nearest(0x000020), 0u);

    // An empty palette also answers 0, so the result alone doesn't prove that an entry exists.
    EXPECT_EQ(Palette().nearest(0x123456), 0u);
}

TEST(Palette, ConvertedEntriesCoverEveryIndex) {
    Palette p;
    const uint16_t entries[] = {0xF800, 0x07E0, 0x001F};
    p.reset(pel_rgb565, 3, entries);
    // Entry i lies at i times the target's pixel size, so table + 4 is the second entry. The table
    // has 256 places whatever the entry count, which lets any 8-bit index be looked up without a
    // range check.
    const uint8_t* table = p.get_in_format(pel_rgba8888);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(test::get_native(table + 4, 4), 0xFF00FF00u);
    for (int i = 3; i < 256; ++i)
        EXPECT_EQ(test::get_native(table + 4 * i, 4), 0u) << i;
    // Asking again for the same format returns the same table, without building another.
    EXPECT_EQ(p.get_in_format(pel_rgba8888), table);
    // The palette remembers one converted format, so this request takes the place of the Rgba8888
    // one. Don't rely on the earlier pointer after it.
    const uint8_t* other = p.get_in_format(pel_rgbx4444);
    EXPECT_EQ(test::get_native(other + 2, 2), 0x00F0u);
    EXPECT_EQ(p.converted_format(), pel_rgbx4444);

    EXPECT_EQ(p.convert_entry(2, pel_rgbx8888), 0xFFu);
    EXPECT_EQ(p.convert_entry(3, pel_rgbx8888), 0u);
    // The largest index must be refused by the range check too, without wrapping round in the
    // offset.
    EXPECT_EQ(p.convert_entry(0xFFFFFFFF, pel_rgbx8888), 0u);
    EXPECT_EQ(p.get_in_format(0), nullptr);
}

TEST(Palette, Colors) {
    Palette p;
    const uint32_t entries[] = {0x80112233};
    p.reset(pel_rgba8888, 1, entries);
    // The nines show that get_color writes all four bytes, in the order red, green, blue, alpha,
    // even for an index past the end.
    uint8_t out[4] = {9, 9, 9, 9};
    p.get_color(0, out);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(out[2], 0x33);
    EXPECT_EQ(out[3], 0x80);
    p.get_color(1, out);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
}

TEST(PelFmt, CopyOwnsItsOwnPalette) {
    Palette source;
    const uint32_t entries[] = {0x112233, 0x445566};
    source.reset(pel_rgbx8888, 2, entries);
    // Converting the source first gives it a converted format, so the 0 expected from the copy
    // shows that only the entries are copied.
    source.get_in_format(pel_rgb565);
    // The format merely points to the palette here, so source has to outlive borrowed.
    PelFmt borrowed(pel_index8, &source);
    EXPECT_FALSE(borrowed.owns_palette());
    {
        PelFmt copy(borrowed);
        ASSERT_NE(copy.palette(), nullptr);
        EXPECT_NE(copy.palette(), &source);
        EXPECT_TRUE(copy.owns_palette());
        EXPECT_EQ(copy.palette()->count(), 2u);
        EXPECT_EQ(copy.palette()->converted_format(), 0);
        EXPECT_EQ(copy.convert(1, pel_rgba8888), 0xFF445566u);
        // Assigning a format without a palette must drop the copy's own one. The checks after the
        // block show that the source is still usable.
        copy = PelFmt(pel_rgb565);
        EXPECT_EQ(copy.palette(), nullptr);
    }
    EXPECT_EQ(source.convert_entry(1, pel_rgbx8888), 0x445566u);
    // For an indexed format the result is the index of the nearest entry, here 0 because 0x112234
    // is one step from 0x112233.
    EXPECT_EQ(borrowed.from_argb(0xFF112234), 0u);
    EXPECT_EQ(PelFmt(pel_rgb565).from_argb(0xFFFF0000), 0xF800u);
    EXPECT_EQ(PelFmt(11).from_argb(0xFFFF0000), 0u);
}

} // namespace
} // namespace tavik::g
