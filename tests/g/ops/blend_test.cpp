/*
 * Checks the blending operations, both those that use the source's own alpha and those with one
 * constant alpha. The blend helper picks the operation, dispatches it on the destination and hands
 * back the resulting pixels. A table of single pixels fixes rounding and the treatment of alpha
 * and unused bits; sweeps over the format pairs then check properties that need no worked result,
 * such as alpha 0 changing nothing. The last tests cover colour keys, palettes and the
 * combinations that raise.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "g/helpers.h"
#include "g/ops/ImageOp.h"
#include "simd_isa.h"

namespace tavik::g {
namespace {

using test::get_pixels;
using test::make_image;

// Runs a draw (alpha < 0) or constant-alpha operation of the whole source
// onto the destination at 0, 0 and returns the destination's pixels.
std::vector<uint32_t> blend(Image& dst, Image& src, int alpha) {
    // Only a negative alpha selects the draw operation; 0 is a real constant alpha and must reach
    // create_alpha_k. The destination's context creates the operation, and the destination then
    // dispatches it.
    std::unique_ptr<BOp> op;
    if (alpha < 0)
        op = dst.context().create_draw();
    else
        op = dst.context().create_alpha_k(uint32_t(alpha));
    op->src = &src;
    // The source rectangle is set by hand, while the destination rectangle keeps its default. A
    // larger source is clipped, which the 1 x 1 destinations below rely on.
    op->src_rect = src.bounds();
    // An exception for an unsupported pair passes straight through to the caller, and
    // FormatsWithoutKernelsRaise depends on that.
    dst.dispatch(*op);
    return get_pixels(dst);
}

// One pixel's blend: expected is the whole destination word afterwards, so a case also states what
// happens to alpha and unused bits. The text in what labels a failure.
struct BlendCase {
    const char* what;
    int alpha; // -1: draw with the source's own alpha
    int dst;
    uint32_t before;
    int src;
    uint32_t value;
    uint32_t expected;
};

TEST(Blends, PixelValues) {
    // White at alpha 1 over 170 gives (255 + 170 * 254) / 255 = 170.33, so 170 stays; alpha 2
    // gives 170.67 and rounds to 171, or 0xAB. Narrow fields blend in their own range: full
    // five-bit red at 128 over black is 31 * 128 / 255 = 15.56, so 16, and black at 128 over full
    // red is 31 * 127 / 255 = 15.44, so 15. Four-bit alpha 8 is first widened to 8 * 17 = 136,
    // which turns 31 into 16.53, so 17.
    const BlendCase cases[] = {
        // Draw family.
        {"alpha 0 leaves the destination", -1, pel_rgbx8888, 0x12345678, pel_rgba8888, 0x00FFFFFF,
         0x12345678},
        {"alpha 255 writes the whole word", -1, pel_rgbx8888, 0x12345678, pel_rgba8888, 0xFF112233,
         0xFF112233},
        // Each field round((c * a + d * (255 - a)) / 255).
        {"half red over alpha 0x40", -1, pel_rgba8888, 0x40000000, pel_rgba8888, 0x80FF0000,
         0x40800000},
        {"white at alpha 1 over 170", -1, pel_rgb888, 0xAAAAAA, pel_rgba8888, 0x01FFFFFF, 0xAAAAAA},
        {"white at alpha 2 over 170 rounds up", -1, pel_rgb888, 0xAAAAAA, pel_rgba8888,
         0x02FFFFFF, 0xABABAB},
        {"alpha 254 over 0", -1, pel_rgb888, 0, pel_rgba8888, 0xFEFFFFFF, 0xFEFEFE},
        {"alpha 100 of 0x64 over 0xC8", -1, pel_rgb888, 0xC8C8C8, pel_rgba8888, 0x64646464,
         0xA1A1A1},
        {"half white over Rgb565 black", -1, pel_rgb565, 0, pel_rgba8888, 0x80FFFFFF,
         (16u << 11) | (32u << 5) | 16u},
        {"4444 alpha 8 red over black", -1, pel_rgb888, 0, pel_rgba4444, 0x8F00, 0x880000},
        {"4444 alpha 15 copies", -1, pel_rgb888, 0, pel_rgba4444, 0xFF00, 0xFF0000},
        {"5551 without alpha bit", -1, pel_rgb565, 0x1234, pel_rgba5551, 0x7FFF, 0x1234},
        {"5551 with alpha bit, X kept", -1, pel_rgbx8888, 0x55000000, pel_rgba5551, 0x83E0,
         0x5500FF00},
        {"4444 blend keeps the 5551 alpha", -1, pel_rgba5551, 0x0000, pel_rgba4444, 0x8FFF,
         0x0000 | (17u << 10) | (17u << 5) | 17u},
        {"source without alpha assigns", -1, pel_rgba8888, 0, pel_rgb565, 0xF800, 0xFFFF0000},
        // Constant alpha.
        {"255 into the same Rgbx8888 keeps the fourth byte", 255, pel_rgbx8888, 0x99000000, pel_rgbx8888,
         0x22FF00FF, 0x99FF00FF},
        {"128 into the same Rgbx8888", 128, pel_rgbx8888, 0x99FFFFFF, pel_rgbx8888, 0x22000000, 0x997F7F7F},
        {"rule E at 255 copies exactly", 255, pel_rgbx8888, 0, pel_rgb888, 0xFF00FF, 0xFF00FF},
        {"rule E at 255 sets full alpha", 255, pel_rgba8888, 0, pel_rgb888, 0x123456, 0xFF123456},
        {"rule E at 255 takes 4444 alpha", 255, pel_rgba8888, 0, pel_rgba4444, 0x5123, 0x55112233},
        {"rule E at 255, X takes the alpha", 255, pel_rgbx8888, 0, pel_rgba8888, 0x80123456,
         0x80123456},
        {"565 at 128", 128, pel_rgb565, 0, pel_rgb565, 0xFFFF, (16u << 11) | (32u << 5) | 16u},
        {"565 at 255 copies", 255, pel_rgb565, 0x0800 | 0x0020, pel_rgb565, 0xF800 | 0x0020,
         (31u << 11) | (1u << 5)},
        {"565 black at 128 over red", 128, pel_rgb565, 31u << 11, pel_rgb565, 0, 15u << 11},
        {"rule E at 128", 128, pel_rgb888, 0, pel_rgb888, 0xFFFFFF, 0x808080},
        {"rule E keeps the 5551 alpha bit", 100, pel_rgba5551, 0x0000, pel_rgb888, 0xFFFFFF,
         (12u << 10) | (12u << 5) | 12u},
        {"alpha 0, fourth byte kept", 0, pel_rgbx8888, 0x12345678, pel_rgbx8888, 0xFFFFFF, 0x12345678},
        {"alpha 0, 565", 0, pel_rgb565, 0x1234, pel_rgb565, 0xFFFF, 0x1234},
        {"alpha 0, rule E", 0, pel_rgba4444, 0x1234, pel_rgb888, 0xFFFFFF, 0x1234},
    };
    for (const auto& c : cases) {
        auto dst = make_image(c.dst, 1, 1, {c.before});
        auto src = make_image(c.src, 1, 1, {c.value});
        EXPECT_EQ(blend(*dst, *src, c.alpha)[0], c.expected) << c.what;
    }
}

// An opaque colour whose channels are all full or empty, blended over the
// same colour, comes out unchanged at every alpha, under every rule and every
// pair, by the fast paths (rows long enough for their groups) and the general
// one under each instruction set.
TEST(Blends, FullIntensityColoursSurviveEveryBlend) {
    // Full and empty channels convert exactly between field widths, so source and destination hold
    // the same colour in any pair of formats. A middling value could differ after conversion and
    // would blur the check.
    const uint32_t colours[] = {0b111, 0b100, 0b010, 0b001, 0b110, 0b000}; // red, green, blue
    // 70 is no multiple of 4, 8, 16, 32 or 64, so grouped code of any of these widths also leaves
    // a tail.
    const int32_t w = 70;
    simdtest::ForEachIsa([&](simdtest::Isa isa) {
        test::for_each_pel([&]<class D>(std::type_identity<D>) {
            test::for_each_pel([&]<class S>(std::type_identity<S>) {
                for (uint32_t rgb : colours) {
                    // Builds the colour from the three bits of rgb in the layout of the type it is
                    // given: 0b110 fills the red and green fields and leaves blue empty. Alpha is
                    // left out because the runs below add their own.
                    auto value = [rgb]<class P>(std::type_identity<P>) {
                        return (rgb & 4 ? P::field_mask(P::r_bits, P::r_shift) : 0) |
                               (rgb & 2 ? P::field_mask(P::g_bits, P::g_shift) : 0) |
                               (rgb & 1 ? P::field_mask(P::b_bits, P::b_shift) : 0);
                    };
                    const uint32_t d = value(std::type_identity<D>{}) | D::alpha_mask;
                    const uint32_t s = value(std::type_identity<S>{});
                    // Constant alphas over the opaque source; the draw family
                    // with the source's own alpha at the ends and between.
                    std::vector<std::pair<int, uint32_t>> runs;
                    for (int alpha : {1, 77, 128, 254, 255})
                        runs.emplace_back(alpha, s | S::alpha_mask);
                    // Eight-bit alpha gives 1, 127, 254 and 255, and one-bit alpha gives 1, 0, 0
                    // and 1. The shift binds before the mask, which keeps the value inside the
                    // alpha field for formats with narrow alpha or none.
                    const uint32_t amax = (1u << S::a_bits) - 1;
                    for (uint32_t a : {1u, amax / 2, amax - 1, amax})
                        runs.emplace_back(-1, s | (a << S::a_shift & S::alpha_mask));
                    for (const auto& [alpha, pixel] : runs) {
                        // Both images are rebuilt for each run, so an error in one blend cannot
                        // carry over into the next.
                        auto dst = test::filled(D::id, w, 2, d);
                        auto src = test::filled(S::id, w, 2, pixel);
                        // Only the colour bits have to survive; the rules for alpha and unused
                        // bits differ between pairs and are fixed by the table in PixelValues.
                        for (uint32_t out : blend(*dst, *src, alpha))
                            ASSERT_EQ(out & D::color_mask, d & D::color_mask)
                                << D::id << " <- " << S::id << " colour " << rgb << " alpha "
                                << alpha << " source " << std::hex << pixel << " "
                                << simdtest::IsaName(isa);
                    }
                }
            });
        });
    });
}

// Alpha 0 changes nothing under any rule, for every pair.
TEST(Blends, AlphaZeroChangesNothing) {
    test::for_each_pel([&]<class D>(std::type_identity<D>) {
        test::for_each_pel([&]<class S>(std::type_identity<S>) {
            // The second pixel starts with all its bits set and the first with a mixed pattern, so
            // both a lost bit and an added one show up.
            auto dst = make_image(D::id, 2, 1, {0x12345678 & D::word_mask, D::word_mask});
            auto src = make_image(S::id, 2, 1, {S::word_mask, 0x9ABCDEF0 & S::word_mask});
            // The reference is read back from the image before the blend, so both sides of the
            // comparison went through the same storage.
            const auto before = get_pixels(*dst);
            EXPECT_EQ(blend(*dst, *src, 0), before) << D::id << " <- " << S::id;
        });
    });
}

TEST(Blends, KeysAndPalettes) {
    // Draw: a key with alpha 0x80 skips only pixels with that alpha.
    auto src = make_image(pel_rgba8888, 2, 1, {0x80FF0000, 0xFFFF0000});
    // Both pixels are the same red and differ only in alpha. The first equals the key and leaves
    // the 1 in place; the second does not, and being opaque it replaces the whole word.
    src->set_color_key(0x80FF0000);
    auto dst = make_image(pel_rgba8888, 2, 1, {1, 1});
    EXPECT_EQ(blend(*dst, *src, -1), (std::vector<uint32_t>{1, 0xFFFF0000}));

    // Constant alpha: Rgbx8888 keys ignore the unused byte, Rgba8888 keys not.
    auto x = make_image(pel_rgbx8888, 1, 1, {0x55FFFFFF});
    x->set_color_key(0x00FFFFFF);
    auto xd = make_image(pel_rgb888, 1, 1, {0});
    EXPECT_EQ(blend(*xd, *x, 128)[0], 0u);
    auto a = make_image(pel_rgba8888, 1, 1, {0x55FFFFFF});
    // The pixel's 0x55 differs from the key's 0x00, so it is blended. With a constant alpha its
    // own alpha plays no part: 255 * 128 / 255 = 128, or 0x80, in each channel.
    a->set_color_key(0x00FFFFFF);
    auto ad = make_image(pel_rgb888, 1, 1, {0});
    EXPECT_EQ(blend(*ad, *a, 128)[0], 0x808080u);

    // Palettised sources blend their entries; key 300 skips nothing.
    Palette palette;
    const uint32_t entries[] = {0x000000, 0xFFFFFF};
    palette.reset(pel_rgbx8888, 2, entries);
    ImageRow indexed(2, 1, PelFmt(pel_index8, &palette));
    test::set_pixels(indexed, {1, 0});
    indexed.set_color_key(300);
    // The indices are 1 and 0, so white lands on black and black on white. The 0x11 in the unused
    // byte must stay, although alpha 255 replaces the colour completely.
    auto pd = make_image(pel_rgbx8888, 2, 1, {0x11000000, 0x11FFFFFF});
    EXPECT_EQ(blend(*pd, indexed, 255), (std::vector<uint32_t>{0x11FFFFFF, 0x11000000}));
    // The destination has room for one pixel, so only index 1, white, is blended.
    auto p565 = make_image(pel_rgb565, 1, 1, {0});
    EXPECT_EQ(blend(*p565, indexed, 128)[0], (16u << 11) | (32u << 5) | 16u);
    // The draw family copies palette entries whole.
    auto drawn = make_image(pel_rgba8888, 2, 1, {5, 5});
    Palette argb;
    // Alpha 0x10 would leave mostly the destination if it were blended; the expected result is the
    // entry itself, alpha included. No indices are set in the row below, and both pixels read
    // entry 0.
    const uint32_t translucent[] = {0x10203040};
    argb.reset(pel_rgba8888, 1, translucent);
    ImageRow indexed2(2, 1, PelFmt(pel_index8, &argb));
    EXPECT_EQ(blend(*drawn, indexed2, -1), (std::vector<uint32_t>{0x10203040, 0x10203040}));
}

TEST(Blends, FormatsWithoutKernelsRaise) {
    Palette palette;
    // An index image cannot receive a blend even with a palette attached. It raises, whereas
    // assigning colour pixels to an index image quietly writes nothing.
    ImageRow indexed(1, 1, PelFmt(pel_index8, &palette));
    auto rgb = make_image(pel_rgb565, 1, 1, {0});
    EXPECT_THROW(blend(indexed, *rgb, 10), tavik::Exception);
    // As a source, an index image needs a palette to supply colours. Without one, both the
    // constant alpha and the draw operation raise.
    ImageRow plain_index(1, 1, PelFmt(pel_index8));
    EXPECT_THROW(blend(*rgb, plain_index, 10), tavik::Exception);
    EXPECT_THROW(blend(*rgb, plain_index, -1), tavik::Exception);
}

} // namespace
} // namespace tavik::g
