#include <gtest/gtest.h>

#include "g/helpers.h"
#include "g/ops/Collector.h"
#include "g/ops/ImageOp.h"

namespace tavik::g {
namespace {

using test::get_pixels;
using test::make_image;

// One 8-bit channel in the blue byte of Rgbx8888.
Rgbx8888 grey(uint32_t v) {
    return Rgbx8888(v);
}
uint32_t blue_of(RGBCollector<Rgbx8888>& c) {
    Rgbx8888 out;
    c.result(out);
    return out.native() & 0xFF;
}

TEST(Collectors, Samples) {
    RGBCollector<Rgbx8888> c;
    c.add(grey(10));
    c.add(grey(20));
    c.add(grey(30));
    EXPECT_EQ(blue_of(c), 20u);
    c.add_linear(grey(10), grey(21), 32768);
    c.add(grey(10));
    EXPECT_EQ(blue_of(c), 12u);

    RGBCollectorVoid<Rgbx8888> keyed(Rgbx8888(0xAB000000));
    keyed.add_bilinear(Rgbx8888(0x00000000), grey(40), grey(80), grey(120), 32768, 32768);
    Rgbx8888 out;
    keyed.result(out);
    EXPECT_EQ(out.native() & 0xFF, 70u);
    // Empty: the whole stored key, unused byte included; again after a result.
    keyed.result(out);
    EXPECT_EQ(out.native(), 0xAB000000u);

    // Linear pairs give all weight to the non-key pixel.
    RGBCollectorVoid<Rgb565> k565(Rgb565(0x1234));
    k565.add_linear(Rgb565(0x4321), Rgb565(0x1234), 50000);
    Rgb565 p;
    k565.result(p);
    EXPECT_EQ(p.native(), 0x4321u);
    k565.add_linear(Rgb565(0x1234), Rgb565(0x4321), 1);
    k565.result(p);
    EXPECT_EQ(p.native(), 0x4321u);
    // Both upper pixels key at b = 0: the lower pair takes full weight.
    k565.add_bilinear(Rgb565(0x1234), Rgb565(0x1234), Rgb565(0x0841), Rgb565(0x0841), 100, 0);
    k565.result(p);
    EXPECT_EQ(p.native(), 0x0841u);

    // Rgbx5551 keys ignore bit 15.
    RGBCollectorVoid<Rgbx5551> k5551(Rgbx5551(0x1234));
    k5551.add(Rgbx5551(0x9234));
    EXPECT_EQ(k5551.count(), 0);

    // 1-bit alpha averages to 1 only when every sample has it.
    RGBACollector<Rgba5551> a;
    for (uint32_t v : {0x8000u, 0x8000u, 0x8000u, 0x0000u})
        a.add(Rgba5551(v));
    Rgba5551 ap;
    a.result(ap);
    EXPECT_EQ(ap.native() & 0x8000, 0u);
    for (int i = 0; i < 4; ++i)
        a.add(Rgba5551(0x8000));
    a.result(ap);
    EXPECT_EQ(ap.native() & 0x8000, 0x8000u);

    // Rgb565 green is a 6-bit value.
    RGBCollector<Rgb565> g;
    g.add(Rgb565(63u << 5));
    g.add(Rgb565(0));
    Rgb565 gp;
    g.result(gp);
    EXPECT_EQ(gp.native(), 31u << 5);

    // An empty plain collector leaves the target.
    RGBCollector<Rgb565> empty;
    Rgb565 untouched(0x5555);
    empty.result(untouched);
    EXPECT_EQ(untouched.native(), 0x5555u);
}

std::vector<uint32_t> scaled(int id, int32_t sw, int32_t sh, const std::vector<uint32_t>& src,
                             int32_t w, int32_t h, ScaleMode mode, const uint32_t* key = nullptr) {
    auto source = make_image(id, sw, sh, src);
    if (key)
        source->set_color_key(*key);
    ImageRow dest;
    dest.assign_scaled(*source, w, h, mode);
    EXPECT_EQ(dest.width(), w);
    EXPECT_EQ(dest.height(), h);
    return get_pixels(dest);
}

TEST(ScaledAssign, AreaAverage) {
    const std::vector<uint32_t> three{0, 30, 60, 90, 120, 150, 180, 210, 240};
    EXPECT_EQ(scaled(pel_rgbx8888, 3, 3, three, 2, 2, 1),
              (std::vector<uint32_t>{60, 97, 172, 210}));
    EXPECT_EQ(scaled(pel_rgbx8888, 3, 3, three, 1, 1, 1), (std::vector<uint32_t>{120}));

    // 4 x 4 to 2 x 2 is the truncated block mean in every averaging mode,
    // Rgb565 channels in their own widths.
    const std::vector<uint32_t> blocks{
        (31u << 11), (30u << 11), 1, 2, (63u << 5), 0, 4, 4, 3, 3, 3, 3, 3, 3, 3, 4,
    };
    for (ScaleMode mode = 1; mode <= 4; ++mode) {
        const auto out = scaled(pel_rgb565, 4, 4, blocks, 2, 2, mode);
        EXPECT_EQ(out, (std::vector<uint32_t>{(15u << 11) | (15u << 5), 2, 3, 3})) << mode;
    }

    // Columns 0, 40, 80, 120 to a width of... the same 4 columns, 3 rows.
    std::vector<uint32_t> columns;
    for (int y = 0; y < 4; ++y)
        for (uint32_t v : {0u, 40u, 80u, 120u})
            columns.push_back(v);
    const auto mode1 = scaled(pel_rgbx8888, 4, 4, columns, 4, 3, 1);
    const auto mode2 = scaled(pel_rgbx8888, 4, 4, columns, 4, 3, 2);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(std::vector<uint32_t>(mode1.begin() + y * 4, mode1.begin() + y * 4 + 4),
                  (std::vector<uint32_t>{0, 35, 70, 90}));
        EXPECT_EQ(std::vector<uint32_t>(mode2.begin() + y * 4, mode2.begin() + y * 4 + 4),
                  (std::vector<uint32_t>{0, 40, 80, 120}));
    }
}

TEST(ScaledAssign, KeyedAverage) {
    const uint32_t key = 0xF81F;
    const std::vector<uint32_t> src{key, key,    key, key, //
                                    key, 0x0841, key, key, //
                                    7,   7,      key, 9,   //
                                    7,   7,      9,   9};
    EXPECT_EQ(scaled(pel_rgb565, 4, 4, src, 2, 2, 1, &key),
              (std::vector<uint32_t>{0x0841, key, 7, 9}));
    // A key with alpha below 0xFF: mode 4 counts the key pixels as colours
    // and gives empty footprints the key with full alpha.
    const uint32_t akey = 0x10FF00FF;
    const std::vector<uint32_t> a{akey, akey, akey, akey};
    EXPECT_EQ(scaled(pel_rgba8888, 2, 2, a, 1, 1, 1, &akey), (std::vector<uint32_t>{akey}));
    EXPECT_EQ(scaled(pel_rgba8888, 2, 2, a, 1, 1, 4, &akey), (std::vector<uint32_t>{0x10FF00FF}));
}

TEST(ScaledAssign, NearestAndSpecialCases) {
    std::vector<uint32_t> sixteen;
    for (uint32_t i = 0; i < 16; ++i)
        sixteen.push_back(i);
    EXPECT_EQ(scaled(pel_rgba4444, 4, 4, sixteen, 2, 2, 0), (std::vector<uint32_t>{5, 7, 13, 15}));
    EXPECT_EQ(scaled(pel_rgb888, 2, 2, {1, 2, 3, 4}, 4, 4, 0),
              (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // Index images take the nearest pixel in every mode.
    for (ScaleMode mode = 0; mode <= 4; ++mode)
        EXPECT_EQ(scaled(pel_index8, 4, 4, sixteen, 2, 2, mode),
                  (std::vector<uint32_t>{5, 7, 13, 15}));
    // One pixel enlarged in mode 4 fills the destination.
    EXPECT_EQ(scaled(pel_rgbx8888, 1, 1, {0x123456}, 3, 2, 4), std::vector<uint32_t>(6, 0x123456));
    // One column, not wrapping: nothing outside the source is read.
    const auto narrow = scaled(pel_rgbx8888, 1, 5, {10, 20, 30, 40, 50}, 3, 2, 1);
    EXPECT_EQ(narrow.size(), 6u);
    EXPECT_EQ(narrow[0], narrow[1]);
    // Mode 5 draws nothing into the resized destination.
    EXPECT_EQ(scaled(pel_rgbx8888, 2, 2, {1, 2, 3, 4}, 1, 1, 5), (std::vector<uint32_t>{0}));
}

TEST(ScaledAssign, SameSizeAndInPlace) {
    auto source = make_image(pel_rgb565, 2, 2, {1, 2, 3, 4});
    source->set_color_key(3);
    ImageRow dest;
    dest.assign_scaled(*source, 2, 2, 1);
    EXPECT_EQ(get_pixels(dest), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(dest.key_on());
    EXPECT_EQ(dest.key(), 3u);

    // In place: its own size changes nothing; another size samples a copy.
    dest.assign_scaled(dest, 2, 2, 0);
    EXPECT_EQ(get_pixels(dest), (std::vector<uint32_t>{1, 2, 3, 4}));
    auto image = make_image(pel_rgbx8888, 2, 2, {10, 20, 30, 40});
    image->assign_scaled(*image, 1, 1, 1);
    EXPECT_EQ(get_pixels(*image), (std::vector<uint32_t>{25}));

    // A palettised source with a key stops at the fill.
    Palette palette;
    ImageRow indexed(2, 2, PelFmt(pel_index8, &palette));
    indexed.set_color_key(1);
    ImageRow target;
    EXPECT_THROW(target.assign_scaled(indexed, 2, 2, 1), tavik::Exception);
}

TEST(ScaledAssign, UnsupportedSizesLeaveTheDestination) {
    auto dest = make_image(pel_rgb565, 2, 1, {7, 8});
    auto source = make_image(pel_rgb565, 2, 2, {1, 2, 3, 4});
    ImageRow empty;
    for (auto [w, h] : {std::pair{0, 2}, {2, 0}, {-1, 2}, {32768, 1}, {1, 40000}}) {
        dest->assign_scaled(*source, w, h, 1);
        EXPECT_EQ(get_pixels(*dest), (std::vector<uint32_t>{7, 8}));
    }
    dest->assign_scaled(empty, 1, 1, 1);
    EXPECT_EQ(get_pixels(*dest), (std::vector<uint32_t>{7, 8}));
}

} // namespace
} // namespace tavik::g
