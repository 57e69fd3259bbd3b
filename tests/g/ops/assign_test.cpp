/*
 * Pins down what assign writes when an image is copied into another of the same or a different
 * pixel format. The tests build small images, call assign on the destination and read the words
 * back with get_pixels. Two sweeps over the format pairs take pel_convert or the pixel types' own
 * assignment as the reference, and the rest use values worked out by hand for colour keys,
 * palettes, index images and overlap. Destinations often start with a non-zero pattern, because
 * that is how kept, skipped and overwritten bits can be told apart.
 */
#include <gtest/gtest.h>

#include "g/helpers.h"
#include "g/ops/ImageOp.h"
#include "simd_isa.h"

namespace tavik::g {
namespace {

using test::filled;
using test::get_pixels;
using test::make_image;

const uint32_t kSamples[] = {0x00000000, 0xFFFFFFFF, 0x12345678, 0x80FF8000, 0x7F00FF80,
                             0xA5A5A5A5, 0x0F0F0F0F, 0xDEADBEEF, 0x01FE7F80};

// Every destination and source pair: colour and alpha fields as pel_convert
// gives them, unused bits kept (or the whole pixel in the copy cells).
TEST(AssignFamily, EveryPairConvertsLikePelConvert) {
    // The lambdas take a type tag, so D and S are known at compile time and their masks and ids
    // can be read as static members. The nesting visits each destination type with each source
    // type.
    test::for_each_pel([&]<class D>(std::type_identity<D>) {
        test::for_each_pel([&]<class S>(std::type_identity<S>) {
            std::vector<uint32_t> source;
            for (uint32_t v : kSamples)
                source.push_back(v & S::word_mask);
            // A pattern with bits set in each byte makes kept unused bits show; with 0 a kernel
            // that cleared them would pass.
            const uint32_t before = 0xC3C3C3C3 & D::word_mask;
            auto dst = filled(D::id, int32_t(source.size()), 1, before);
            auto src = make_image(S::id, int32_t(source.size()), 1, source);
            dst->assign(0, 0, *src);
            const auto out = get_pixels(*dst);
            const bool copy_cell =
                D::id == S::id || (D::id == pel_rgbx8888 && S::id == pel_rgba8888);
            // Colour and alpha are compared apart from the unused bits, because pel_convert sees
            // only the source pixel and cannot know what the destination held in its unused bits.
            const uint32_t fields = D::color_mask | D::alpha_mask;
            for (size_t i = 0; i < source.size(); ++i) {
                const uint32_t converted = pel_convert(S(source[i]), D::id);
                EXPECT_EQ(out[i] & fields, converted & fields)
                    << D::id << " <- " << S::id << " of " << std::hex << source[i];
                EXPECT_EQ(out[i] & D::x_mask,
                          copy_cell ? source[i] & D::x_mask : before & D::x_mask)
                    << D::id << " <- " << S::id << " of " << std::hex << source[i];
            }
        });
    });
}

// Rows long enough for the whole-row forms (groups of eight and a tail) give
// what the pixel rule gives, pixel for pixel.
TEST(AssignFamily, LongRowsConvertLikePelConvert) {
    test::for_each_pel([&]<class D>(std::type_identity<D>) {
        test::for_each_pel([&]<class S>(std::type_identity<S>) {
            // 37 pixels are four groups of eight and a tail of five, so each row runs both the
            // grouped code and the remainder. Three rows also test the step from one row to the
            // next.
            const int32_t w = 37, h = 3;
            std::vector<uint32_t> source(size_t(w * h));
            uint32_t seed = 7;
            for (uint32_t& v : source) {
                // The fixed seed makes failures repeatable. The low bits of such a generator
                // repeat after short cycles, so the next line folds higher bits into them.
                seed = seed * 1664525u + 1013904223u;
                v = (seed ^ (seed >> 13)) & S::word_mask;
            }
            const uint32_t before = 0x5A5A5A5A & D::word_mask;
            auto src = make_image(S::id, w, h, source);
            simdtest::ForEachIsa([&](simdtest::Isa isa) {
                // The destination is rebuilt for each instruction set, or a kernel that wrote
                // nothing would pass on the previous one's result. The source is only read and can
                // be shared.
                auto dst = filled(D::id, w, h, before);
                dst->assign(0, 0, *src);
                const auto out = get_pixels(*dst);
                for (size_t i = 0; i < source.size(); ++i) {
                    // Assigning to a pixel that already holds the old word converts the fields and
                    // keeps the unused bits. Constructing D from the raw word, as the copy pairs
                    // do below, replaces the unused bits too.
                    D want(before);
                    want = S(source[i]);
                    if (D::id == S::id || (D::id == pel_rgbx8888 && S::id == pel_rgba8888))
                        want = D(source[i]);
                    ASSERT_EQ(out[i], want.native())
                        << D::id << " <- " << S::id << " pixel " << i << " of " << std::hex
                        << source[i] << " " << simdtest::IsaName(isa);
                }
            });
        });
    });
}

// Every value of every channel through the grouped narrowing to Rgb565: the
// packing keeps all 16 bits, also where red's top bit makes the value look
// negative to the vector pack.
TEST(AssignFamily, EveryChannelValueNarrowsToRgb565ByTheRule) {
    // Red counts up and green counts down. The factors 97 and 37 are odd, so alpha and blue also
    // take each of the 256 values once, in another order. Pixel 1, for example, has alpha 97, red
    // 1, green 254 and blue 48. From pixel 128 on, red sets the top bit of the 16-bit result.
    std::vector<uint32_t> source(256);
    for (uint32_t i = 0; i < 256; ++i)
        source[i] = ((i * 97) & 255) << 24 | i << 16 | (255 - i) << 8 | ((i * 37 + 11) & 255);
    auto src = make_image(pel_rgba8888, 256, 1, source);
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        auto dst = filled(pel_rgb565, 256, 1, 0);
        dst->assign(0, 0, *src);
        const auto out = get_pixels(*dst);
        for (size_t i = 0; i < source.size(); ++i)
            ASSERT_EQ(out[i], pel_convert(Rgba8888(source[i]), pel_rgb565))
                << "pixel " << i << " " << simdtest::IsaName(isa);
    });
}

// An image copied onto itself one pixel to the right: each pixel reads the
// one before it as already written.
TEST(AssignFamily, CopyOntoItselfReadsAsItWrites) {
    std::vector<uint32_t> row(20);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = 0xFF000000u | uint32_t(i);
    auto image = make_image(pel_rgba8888, 20, 1, row);
    // Only 19 pixels fit to the right of the start. Pixel 1 takes pixel 0, pixel 2 then takes the
    // new pixel 1, and so on, so pixel 0 fills the row. A copy that buffered the row first would
    // give 0, 0, 1, 2 and fail.
    image->assign(1, 0, *image);
    EXPECT_EQ(get_pixels(*image), std::vector<uint32_t>(20, 0xFF000000u));
}

// One pixel's copy: before is the destination's word ahead of it, and expected is the whole word
// after it, unused bits included.
struct PairCase {
    int dst;
    uint32_t before;
    int src;
    uint32_t value;
    uint32_t expected;
};

TEST(AssignFamily, PairValues) {
    // Widening four bits multiplies by 17, so 0x8421 becomes 0x88442211. Narrowing alpha to four
    // bits rounds to nearest: 8 * 15 / 255 is 0.47 and gives 0, while 9 * 15 / 255 is 0.53 and
    // gives 1. One-bit alpha switches between 0x7F and 0x80. A source without alpha counts as
    // opaque.
    const PairCase cases[] = {
        {pel_rgba8888, 0, pel_rgba4444, 0x8421, 0x88442211},
        {pel_rgb565, 0, pel_rgba8888, 0xFF808080, 0x8410},
        {pel_rgbx8888, 0x12000000, pel_rgb565, 0xFFFF, 0x12FFFFFF},
        {pel_rgba5551, 0, pel_rgba8888, 0x7F000000, 0x0000},
        {pel_rgba5551, 0, pel_rgba8888, 0x80000000, 0x8000},
        {pel_rgba4444, 0, pel_rgba8888, 0x08000000, 0x0000},
        {pel_rgba4444, 0, pel_rgba8888, 0x09000000, 0x1000},
        {pel_rgbx8888, 0, pel_rgba8888, 0x80112233, 0x80112233},
        {pel_rgb888, 0, pel_rgba8888, 0x80112233, 0x112233},
        {pel_rgba8888, 0, pel_rgbx8888, 0x00112233, 0xFF112233},
        {pel_rgbx5551, 0, pel_rgbx5551, 0x8000, 0x8000},
        {pel_rgbx5551, 0x8000, pel_rgba5551, 0x0001, 0x8001},
        {pel_rgba5551, 0, pel_rgb565, 0x07E0, 0x83E0},
        {pel_rgba4444, 0, pel_rgb565, 0x07E0, 0xF0F0},
        {pel_rgbx4444, 0x5000, pel_rgb565, 0x07E0, 0x50F0},
        {pel_rgba8888, 0, pel_rgba5551, 0x83E0, 0xFF00FF00},
        {pel_rgba5551, 0, pel_rgbx8888, 0x0000FF00, 0x83E0},
        {pel_rgbx4444, 0xA000, pel_rgbx5551, 0x7C00, 0xAF00},
        {pel_rgba4444, 0, pel_rgbx5551, 0x7C00, 0xFF00},
        {pel_rgbx4444, 0xA000, pel_rgbx5551, 0x001F, 0xA00F},
        {pel_rgba4444, 0, pel_rgbx5551, 0x001F, 0xF00F},
    };
    for (const auto& c : cases) {
        auto dst = make_image(c.dst, 1, 1, {c.before});
        auto src = make_image(c.src, 1, 1, {c.value});
        dst->assign(0, 0, *src);
        EXPECT_EQ(get_pixels(*dst)[0], c.expected)
            << c.dst << " <- " << c.src << " of " << std::hex << c.value;
    }
}

TEST(AssignFamily, Rgb888DestinationLeavesTheNextByteAlone) {
    // A pixel here takes three bytes, so a four-byte store for the middle one would spill into the
    // first byte of its right neighbour. The 0x99 filling shows that.
    auto dst = filled(pel_rgb888, 3, 1, 0x999999);
    auto src = make_image(pel_rgba8888, 1, 1, {0x80112233});
    dst->assign(1, 0, *src);
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{0x999999, 0x112233, 0x999999}));
}

TEST(AssignFamily, KeyedSourcesSkipKeyPixels) {
    // 0xF123 differs from the key only in the unused top four bits and still counts as a key;
    // 0x0124 is one step off and is copied.
    auto src = make_image(pel_rgbx4444, 3, 1, {0xF123, 0x0124, 0x0123});
    src->set_color_key(0x0123);
    auto dst = filled(pel_rgbx4444, 3, 1, 0x0AAA);
    dst->assign(0, 0, *src);
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{0x0AAA, 0x0124, 0x0AAA}));

    // Rgbx8888 ignores the unused byte, Rgba8888 compares alpha.
    auto x = make_image(pel_rgbx8888, 2, 1, {0x77112233, 0x00112234});
    x->set_color_key(0x00112233);
    auto xd = filled(pel_rgba8888, 2, 1, 0);
    xd->assign(0, 0, *x);
    EXPECT_EQ(get_pixels(*xd), (std::vector<uint32_t>{0, 0xFF112234}));
    auto a = make_image(pel_rgba8888, 1, 1, {0x77112233});
    a->set_color_key(0x00112233);
    auto ad = filled(pel_rgba8888, 1, 1, 0);
    ad->assign(0, 0, *a);
    EXPECT_EQ(get_pixels(*ad)[0], 0x77112233u);
}

TEST(AssignFamily, PalettisedSources) {
    Palette palette;
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < 8; ++i)
        entries.push_back(0xAB000000 | i * 0x111111);
    palette.reset(pel_rgba8888, 8, entries.data());
    ImageRow src(4, 1, PelFmt(pel_index8, &palette));
    test::set_pixels(src, {1, 5, 7, 200});
    // Neither the 0x42 here nor the entries' 0xAB survives in the unused byte: index 1 reads
    // 0xAB111111 and arrives as 0x00111111.
    auto dst = filled(pel_rgbx8888, 4, 1, 0x42000000);
    dst->assign(0, 0, src);
    // Whole entries in Rgbx8888 form; an index past the count reads 0.
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{0x111111, 0x555555, 0x777777, 0}));

    // For a palettised source the key is an index, not a colour, so 5 skips the second pixel. The
    // refill matters because the first copy has already overwritten that pixel.
    src.set_color_key(5);
    dst->fill(0x42000000);
    dst->assign(0, 0, src);
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{0x111111, 0x42000000, 0x777777, 0}));

    // The low byte of 261 is 5, so a comparison of low bytes alone would wrongly skip the second
    // pixel.
    src.set_color_key(261); // above 255: matches no index
    dst->fill(0);
    dst->assign(0, 0, src);
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{0x111111, 0x555555, 0x777777, 0}));
    // Into a 16-bit destination the entries come converted.
    auto d16 = filled(pel_rgb565, 1, 1, 0);
    d16->assign(0, 0, src);
    EXPECT_EQ(get_pixels(*d16)[0], pel_convert(Rgba8888(0xAB111111), pel_rgb565));
}

TEST(AssignFamily, IndexCopies) {
    auto src = make_image(pel_index8, 4, 1, {3, 7, 9, 7});
    auto dst = make_image(pel_index8, 4, 1, {1, 1, 1, 1});
    dst->assign(0, 0, *src);
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{3, 7, 9, 7}));

    // Copies from index to index differ from the palette lookup above: 0x107 is cut to 7, and both
    // sevens are skipped.
    src->set_color_key(0x107); // only the low byte is compared
    auto keyed = make_image(pel_index8, 4, 1, {1, 1, 1, 1});
    keyed->assign(0, 0, *src);
    EXPECT_EQ(get_pixels(*keyed), (std::vector<uint32_t>{3, 1, 9, 1}));

    // Into a palettised image: indices too; from a pixel image: nothing.
    Palette palette;
    // The key set above still applies, so the two skipped pixels show the 0 that the new row
    // started with.
    ImageRow indexed(4, 1, PelFmt(pel_index8, &palette));
    indexed.assign(0, 0, *src);
    EXPECT_EQ(get_pixels(indexed), (std::vector<uint32_t>{3, 0, 9, 0}));
    auto rgb = filled(pel_rgb565, 4, 1, 0xFFFF);
    auto untouched = make_image(pel_index8, 4, 1, {1, 2, 3, 4});
    // Colours are not matched to indices; the call returns without an error and without a write.
    untouched->assign(0, 0, *rgb);
    EXPECT_EQ(get_pixels(*untouched), (std::vector<uint32_t>{1, 2, 3, 4}));

    // A source rectangle of width 0 writes nothing.
    const Rect empty{0, 0, 0, 1};
    auto fives = make_image(pel_index8, 4, 1, {5, 5, 5, 5});
    // An empty rectangle must not be treated like an omitted one, which copies the whole source;
    // fives in the result would reveal that.
    dst->assign(0, 0, *fives, &empty);
    EXPECT_EQ(get_pixels(*dst), (std::vector<uint32_t>{3, 7, 9, 7}));
}

} // namespace
} // namespace tavik::g
