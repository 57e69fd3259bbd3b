// Per-pixel behaviour of the span functions: sampling, stores and blends.
#include "simd_isa.h"
#include "sw_test_util.h"

#include <gtest/gtest.h>

using namespace swtest;

TEST(SwSpan, OpaqueCopyStoresEveryFormat) {
    Texture tex(1, 1, 0x80123456u);
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_T, 0, &tex, kWhite, 0.5f, 0.5f), 0xff123456u);
    // Low bits are dropped, not rounded: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and blue 0x56 >>
    // 3 = 10 pack to 0x11aa. With five bits green is 6, and the 5-5-5 word becomes 0x08ca.
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_T, 0, &tex, kWhite, 0.5f, 0.5f), 0x11aa);
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb555_T, 0x8000, &tex, kWhite, 0.5f, 0.5f), 0x08ca);
    tex.px[0] = 0x00ffffffu; // alpha is ignored by the copy
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_T, 0, &tex, kWhite, 0.5f, 0.5f), 0xffff);
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb555_T, 0, &tex, kWhite, 0.5f, 0.5f), 0x7fff);
}

TEST(SwSpan, NearestSamplingBoundsOnlyTheWholeIndex) {
    Texture tex(4, 4);
    for (int i = 0; i < 16; ++i) {
        // Texel i holds i + 1, so the blue byte of a result names the index that was read.
        tex.px[size_t(i)] = 0xff000000u | uint32_t(i + 1);
    }
    // Column 4 runs on into the next row.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_T, 0, &tex, kWhite, 4.25f, 1.5f), 0xff000009u);
    // Row 4, column 1 is index 4 * 4 + 1 = 17, past the 16 texels. The copy then stores opaque
    // black instead of leaving the old pixel.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_T, 0x12345678u, &tex, kWhite, 1.5f, 4.0f),
              0xff000000u);
    // The coordinate is rounded down, so -0.25 means column -1 and index -1, which counts as
    // outside. Rounding towards zero would have read texel 0 and given 0xff000001.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_T, 0, &tex, kWhite, -0.25f, 0.5f), 0xff000000u);
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_T, 0x1234, &tex, kWhite, 1.5f, 4.0f), 0);
    // Texture-alpha members leave a pixel whose texel lies outside untouched.
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_TA, 0x1234, &tex, kWhite, 1.5f, 4.0f), 0x1234);

    Texture big(256, 256);
    big.px.back() = 0xff0000abu;
    // The same index -1 acts as 65535 here: outside a texture of 16 texels, but exactly the last
    // one of 256 * 256. The result is therefore that texel and not black.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_T, 0, &big, kWhite, -0.25f, 0.5f), 0xff0000abu);
}

TEST(SwSpan, BilinearSampling) {
    Texture white2(2, 2, 0xffffffffu);
    // Filtering does not give back full white. Halfway between four texels the result is 251
    // (0xfb), and on a texel centre, as in the 4 x 4 case below, 253 (0xfd).
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_TD, 0, &white2, kWhite, 1.0f, 1.0f),
              0xfffbfbfbu);
    // With texture alpha the filtered colour is taken back to straight colour.
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_TAD, 0, &white2, kWhite, 1.0f, 1.0f),
              Rgb565(31, 63, 31));
    Texture white4(4, 4, 0xffffffffu);
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_TD, 0, &white4, kWhite, 1.5f, 1.5f),
              0xfffdfdfdu);

    Texture red(4, 4, 0);
    red.at(0, 0) = 0xffff0000u;
    // At (0.5, 0.5) the red texel has all the weight and gives 253. At (1, 1) it is one of four
    // equal taps and gives 62, about a quarter.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_TD, 0, &red, kWhite, 0.5f, 0.5f), 0xfffd0000u);
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_TD, 0, &red, kWhite, 1.0f, 1.0f), 0xff3e0000u);

    // Row 0's last tap runs on into row 1, where the white texel sits.
    Texture grey(4, 4, 0xff000000u);
    // At u = 4.0 the taps are columns 3 and 4, half each; at v = 0.75 row 0 weighs three quarters.
    // Column 4 of row 0 is index 4, the white texel, so its share is 0.5 * 0.75 = 0.375, which
    // comes out as 94 (0x5e).
    grey.at(0, 1) = 0xffffffffu;
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_TD, 0, &grey, kWhite, 4.0f, 0.75f),
              0xff5e5e5eu);

    // A transparent white texel among opaque black filters to black.
    Texture hole(3, 3, 0xff000000u);
    // The sample point is the centre of this texel, so it has the full weight. Its white must
    // still vanish, because colour counts in proportion to alpha while filtering.
    hole.at(1, 1) = 0x00ffffffu;
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Rgb888_TD, 0, &hole, kWhite, 1.5f, 1.5f), 0xff000000u);
}

namespace {

// One draw of a single pixel and the word it must leave. `u` comes last with a default, so only
// the row that samples outside the one-texel texture has to give it.
struct BlendCase32 {
    const char* name;
    SwTriangleFunc f;
    uint32_t texel;
    SwTriColor colour;
    uint32_t vertexColour;
    uint32_t dest;
    uint32_t expected;
    float u = 0.5f;
};

} // namespace

// Argb8888 members keep a destination alpha, Rgb888 members treat the destination as opaque and
// store alpha 0xff. So half-covering white over 0 gives 0x80ffffff in the first and 0xff808080 in
// the second. Over black of alpha 128 the result alpha is 128 + 128 * 127 / 255, about 191 (0xbf),
// and the colour is divided by it again: 255 * 128 / 191 gives about 170 (0xaa).
TEST(SwSpan, ThirtyTwoBitBlendsAndThresholds) {
    const uint32_t w128 = 0x80ffffffu;
    // Alpha comes first, then red, green and blue: drawn over white texels this tint gives
    // 0xff8040ff.
    const SwTriColor tint{255, 128, 64, 255};
    const SwTriColor half{128, 255, 255, 255};
    // Coverage falls into three ranges. Up to 8 the pixel is left alone, even its alpha; from 9 to
    // 239 it is blended; from 240 on the source replaces it with alpha 0xff. Where several alphas
    // meet, they are multiplied first: texel 128 with colour 128 gives 64, so TAM over blue leaves
    // red 64 (0x40), green 32 (0x20) and blue 191 (0xbf). In TGM the draw colour counts twice, and
    // 128 twice is also 64.
    const BlendCase32 cases[] = {
        {"TA over transparent", &SwTriangle_Argb8888_TA, w128, kWhite, 0, 0, 0x80ffffffu},
        {"TA over opaque black", &SwTriangle_Argb8888_TA, w128, kWhite, 0, 0xff000000u,
         0xff808080u},
        {"TA over opaque white", &SwTriangle_Argb8888_TA, w128, kWhite, 0, 0xffffffffu,
         0xffffffffu},
        {"TA over white a128", &SwTriangle_Argb8888_TA, w128, kWhite, 0, 0x80ffffffu, 0xbfffffffu},
        {"TA over black a128", &SwTriangle_Argb8888_TA, w128, kWhite, 0, 0x80000000u, 0xbfaaaaaau},
        {"Rgb888 TA over white", &SwTriangle_Rgb888_TA, w128, kWhite, 0, 0xffffffffu, 0xffffffffu},
        {"Rgb888 TA over black", &SwTriangle_Rgb888_TA, w128, kWhite, 0, 0, 0xff808080u},
        {"TA alpha 8 untouched", &SwTriangle_Argb8888_TA, 0x08ffffffu, kWhite, 0, 0x12345678u,
         0x12345678u},
        {"Rgb888 TA alpha 8 untouched", &SwTriangle_Rgb888_TA, 0x08ffffffu, kWhite, 0, 0, 0},
        {"TA alpha 9 blends", &SwTriangle_Argb8888_TA, 0x09ffffffu, kWhite, 0, 0, 0x09ffffffu},
        {"TA alpha 239 blends", &SwTriangle_Argb8888_TA, 0xefffffffu, kWhite, 0, 0xff000000u,
         0xffefefefu},
        {"TA alpha 240 opaque", &SwTriangle_Argb8888_TA, 0xf0123456u, kWhite, 0, 0x00ffffffu,
         0xff123456u},
        {"TM opaque tint", &SwTriangle_Argb8888_TM, 0xffffffffu, tint, 0, 0x12345678u, 0xff8040ffu},
        {"Rgb888 TM opaque tint", &SwTriangle_Rgb888_TM, 0xffffffffu, tint, 0, 0, 0xff8040ffu},
        {"TM half over transparent", &SwTriangle_Argb8888_TM, 0xffffffffu, half, 0, 0, 0x80ffffffu},
        {"TM alpha 239 blends",
         &SwTriangle_Rgb888_TM,
         0xffffffffu,
         {239, 255, 255, 255},
         0,
         0xff000000u,
         0xffefefefu},
        {"TM alpha 240 opaque",
         &SwTriangle_Rgb888_TM,
         0xffffffffu,
         {240, 255, 255, 255},
         0,
         0xff000000u,
         0xffffffffu},
        {"TM outside texture is black", &SwTriangle_Rgb888_TM, 0xffffffffu, half, 0, 0xffffffffu,
         0xff7f7f7fu, 7.5f},
        {"TMD at texel centre",
         &SwTriangle_Argb8888_TMD,
         0xffffffffu,
         {255, 255, 255, 254},
         0,
         0,
         0xfffdfdfcu},
        {"G over transparent", &SwTriangle_Argb8888_G, 0, kWhite, 0x80ff6407u, 0, 0x80ff6407u},
        {"G over opaque black", &SwTriangle_Argb8888_G, 0, kWhite, 0x80ff6407u, 0xff000000u,
         0xff803204u},
        {"Rgb888 G", &SwTriangle_Rgb888_G, 0, kWhite, 0x80ffffffu, 0xffffffffu, 0xffffffffu},
        {"G alpha 8 untouched", &SwTriangle_Argb8888_G, 0, kWhite, 0x08ffffffu, 0x12345678u,
         0x12345678u},
        {"G alpha 241 opaque", &SwTriangle_Argb8888_G, 0, kWhite, 0xf1123456u, 0, 0xff123456u},
        {"TG red 128 blue 255", &SwTriangle_Argb8888_TG, 0xffffffffu, kWhite, 0xff8000ffu, 0,
         0xff8000ffu},
        {"TG half over transparent", &SwTriangle_Argb8888_TG, 0xffffffffu, kWhite, 0x80ffffffu, 0,
         0x80ffffffu},
        {"TAM tinted alpha", &SwTriangle_Argb8888_TAM, 0x80ff8000u, half, 0, 0xff0000ffu,
         0xff4020bfu},
        {"Rgb888 TAM tinted alpha", &SwTriangle_Rgb888_TAM, 0x80ff8000u, half, 0, 0xff0000ffu,
         0xff4020bfu},
        {"TAM over transparent", &SwTriangle_Argb8888_TAM, 0x80ff8000u, half, 0, 0, 0x40ff8000u},
        {"TAG alpha 9", &SwTriangle_Argb8888_TAG, 0x09ffffffu, kWhite, 0xffffffffu, 0xff000000u,
         0xff090909u},
        {"TGM acts twice", &SwTriangle_Rgb888_TGM, 0xffffffffu, half, 0xffffffffu, 0xff000000u,
         0xff404040u},
        {"TGM over transparent", &SwTriangle_Argb8888_TGM, 0xffffffffu, half, 0xffffffffu, 0,
         0x40ffffffu},
        {"TAGM opaque texel", &SwTriangle_Rgb888_TAGM, 0xffffffffu, half, 0xffffffffu, 0xff000000u,
         0xff404040u},
        {"TAGM opaque texel transparent", &SwTriangle_Argb8888_TAGM, 0xffffffffu, half, 0xffffffffu,
         0, 0x40ffffffu},
        {"TAGM texel 128",
         &SwTriangle_Argb8888_TAGM,
         w128,
         {255, 255, 255, 254},
         0xffffffffu,
         0xff000000u,
         0xff80807fu},
        // Alpha 250 twice over the vertices and once more the texel's:
        // 245 * 248 / 255 rounds to 238, 245 * 250 / 255 to 240.
        {"TAGM texel 248 blends",
         &SwTriangle_Argb8888_TAGM,
         0xf8ffffffu,
         {250, 255, 255, 254},
         0xffffffffu,
         0xff000000u,
         0xffeeeeecu},
        {"TAGM texel 250 opaque",
         &SwTriangle_Argb8888_TAGM,
         0xfaffffffu,
         {250, 255, 255, 254},
         0xffffffffu,
         0,
         0xfffffffdu},
    };
    for (const BlendCase32& c : cases) {
        // With a single texel, u = v = 0.5 reads it at its centre, and u = 7.5 gives index 7,
        // which lies outside.
        Texture tex(1, 1, c.texel);
        EXPECT_EQ(OnePixel<uint32_t>(c.f, c.dest, &tex, c.colour, c.u, 0.5f, c.vertexColour),
                  c.expected)
            << c.name;
    }
}

TEST(SwSpan, SixteenBitBlends) {
    const SwTriColor tint{255, 128, 64, 255};
    const SwTriColor half{128, 255, 255, 255};
    // The sums are made with eight bits and cut to the format at the end. Half white over 0 is
    // 128, stored as 128 >> 3 = 16 and 128 >> 2 = 32. For TAM, green 32 becomes 8 in six bits but
    // 4 in five, and blue 191 becomes 23. Destinations with bit 15 set show that 5-5-5 blending
    // ignores that bit.
    const struct {
        const char* name;
        SwTriangleFunc f;
        uint32_t texel;
        SwTriColor colour;
        uint32_t vertexColour;
        uint16_t dest, expected;
    } cases[] = {
        {"565 TA over white", &SwTriangle_Rgb565_TA, 0x80ffffffu, kWhite, 0, 0xffff,
         Rgb565(31, 63, 31)},
        {"565 TA over 0", &SwTriangle_Rgb565_TA, 0x80ffffffu, kWhite, 0, 0, Rgb565(16, 32, 16)},
        {"555 TA over white", &SwTriangle_Rgb555_TA, 0x80ffffffu, kWhite, 0, 0x7fff,
         Rgb555(31, 31, 31)},
        {"555 TA over bit 15", &SwTriangle_Rgb555_TA, 0x80ffffffu, kWhite, 0, 0x8000,
         Rgb555(16, 16, 16)},
        {"565 TM", &SwTriangle_Rgb565_TM, 0xffffffffu, tint, 0, 0, Rgb565(16, 16, 31)},
        {"555 TM", &SwTriangle_Rgb555_TM, 0xffffffffu, tint, 0, 0xffff, Rgb555(16, 8, 31)},
        {"565 TAM", &SwTriangle_Rgb565_TAM, 0x80ff8000u, half, 0, 31, Rgb565(8, 8, 23)},
        {"555 TAM", &SwTriangle_Rgb555_TAM, 0x80ff8000u, half, 0, 31, Rgb555(8, 4, 23)},
        // Untextured gouraud, and every 5-5-5 write clears bit 15.
        {"555 G blended", &SwTriangle_Rgb555_G, 0, kWhite, 0x80ffffffu, 0xffff, Rgb555(31, 31, 31)},
        {"555 G blended over bit 15", &SwTriangle_Rgb555_G, 0, kWhite, 0x80ffffffu, 0x8000,
         Rgb555(16, 16, 16)},
        {"555 G opaque", &SwTriangle_Rgb555_G, 0, kWhite, 0xffffffffu, 0x8000, 0x7fff},
    };
    for (const auto& c : cases) {
        Texture tex(1, 1, c.texel);
        EXPECT_EQ(OnePixel<uint16_t>(c.f, c.dest, &tex, c.colour, 0.5f, 0.5f, c.vertexColour),
                  c.expected)
            << c.name;
    }
}

TEST(SwSpan, FilteredMembersWithColours) {
    Texture white2(2, 2, 0xffffffffu);
    // Only blue differs from 255, so an order mix-up or a factor applied once too often shows in
    // the lowest byte.
    const SwTriColor c{255, 255, 255, 254};
    // Filtered alpha 252 and colour 251 (white); blue 254 applied twice over
    // the vertices gives the factor 253.
    EXPECT_EQ(
        OnePixel<uint32_t>(&SwTriangle_Argb8888_TAGMD, 0, &white2, c, 1.0f, 1.0f, 0xffffffffu),
        0xfffffffdu);
    EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_TAGMD, 0, &white2, c, 1.0f, 1.0f, 0xffffffffu),
              Rgb565(31, 63, 31));
    // Alpha 128 twice gives the factor 64, and 64 * 252 / 255 rounds to 63.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Argb8888_TAGMD, 0, &white2, {128, 255, 255, 255}, 1.0f,
                                 1.0f, 0xffffffffu),
              0x3fffffffu);
    // A blue factor of 0 removes that channel alone; alpha and the other two colours must not
    // change with it.
    EXPECT_EQ(
        OnePixel<uint32_t>(&SwTriangle_Argb8888_TAMD, 0, &white2, {255, 255, 255, 0}, 1.0f, 1.0f),
        0xffffff00u);
    // The tint alpha acts once in this member: 128 * 252 / 255 is 126.5, stored as 126 (0x7e).
    EXPECT_EQ(
        OnePixel<uint32_t>(&SwTriangle_Argb8888_TAMD, 0, &white2, {128, 255, 255, 255}, 1.0f, 1.0f),
        0x7effffffu);
    // One opaque white tap of four: alpha 63, colour 62, which is 252 straight.
    Texture corner(2, 2, 0);
    corner.at(0, 0) = 0xffffffffu;
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Argb8888_TAD, 0, &corner, kWhite, 1.0f, 1.0f),
              0x3ffcfcfcu);
    // Over opaque black the filtered colour already carries its alpha, so 62 (0x3e) is stored as
    // it is. Only the transparent destination above needs the division back to straight colour.
    EXPECT_EQ(
        OnePixel<uint32_t>(&SwTriangle_Argb8888_TAD, 0xff000000u, &corner, kWhite, 1.0f, 1.0f),
        0xff3e3e3eu);
}

// A pixel of coverage 0 is neither read nor written, in every blending member.
TEST(SwSpan, ZeroCoverageLeavesTheDestination) {
    // The texel itself is opaque or half opaque, so the zero coverage in these rows comes from the
    // draw colour or the vertex colours.
    Texture opaque(1, 1, 0xffffffffu);
    Texture half(1, 1, 0x80ffffffu);
    struct Case {
        const char* name;
        // The same member in its four destination formats, so that one row drives all of them.
        SwTriangleFunc f32, f888, f565, f555;
        const Texture* tex;
        SwTriColor colour;
        uint32_t vertexColour;
    } cases[] = {
        {"TM",
         &SwTriangle_Argb8888_TM,
         &SwTriangle_Rgb888_TM,
         &SwTriangle_Rgb565_TM,
         &SwTriangle_Rgb555_TM,
         &opaque,
         {0, 255, 255, 255},
         0},
        {"TAM",
         &SwTriangle_Argb8888_TAM,
         &SwTriangle_Rgb888_TAM,
         &SwTriangle_Rgb565_TAM,
         &SwTriangle_Rgb555_TAM,
         &half,
         {0, 255, 255, 255},
         0},
        {"TMD",
         &SwTriangle_Argb8888_TMD,
         &SwTriangle_Rgb888_TMD,
         &SwTriangle_Rgb565_TMD,
         &SwTriangle_Rgb555_TMD,
         &opaque,
         {0, 255, 255, 255},
         0},
        {"TG", &SwTriangle_Argb8888_TG, &SwTriangle_Rgb888_TG, &SwTriangle_Rgb565_TG,
         &SwTriangle_Rgb555_TG, &opaque, kWhite, 0x00ffffffu},
        {"TAG", &SwTriangle_Argb8888_TAG, &SwTriangle_Rgb888_TAG, &SwTriangle_Rgb565_TAG,
         &SwTriangle_Rgb555_TAG, &half, kWhite, 0x00ffffffu},
        {"TGM",
         &SwTriangle_Argb8888_TGM,
         &SwTriangle_Rgb888_TGM,
         &SwTriangle_Rgb565_TGM,
         &SwTriangle_Rgb555_TGM,
         &opaque,
         {0, 255, 255, 255},
         0xffffffffu},
        // Alpha 11 twice: 11 * 11 / 255 rounds to 0.
        {"TAGM",
         &SwTriangle_Argb8888_TAGM,
         &SwTriangle_Rgb888_TAGM,
         &SwTriangle_Rgb565_TAGM,
         &SwTriangle_Rgb555_TAGM,
         &opaque,
         {11, 255, 255, 255},
         0xffffffffu},
    };
    for (const Case& c : cases) {
        // The last two values catch a needless store: Rgb888 writes alpha 0xff, so a blend with
        // factor 0 would turn 0x80ffffff into 0xffffffff and 0 into 0xff000000.
        for (uint32_t d : {0xffffffffu, 0x80ffffffu, 0u}) {
            EXPECT_EQ(OnePixel<uint32_t>(c.f32, d, c.tex, c.colour, 0.5f, 0.5f, c.vertexColour), d)
                << c.name;
            EXPECT_EQ(OnePixel<uint32_t>(c.f888, d, c.tex, c.colour, 0.5f, 0.5f, c.vertexColour), d)
                << c.name;
        }
        // Likewise 0x8000 is black with bit 15 set, and a 5-5-5 store would clear that bit even if
        // the colour stayed the same.
        for (uint16_t d : {uint16_t(0xffff), uint16_t(0x8000)}) {
            EXPECT_EQ(OnePixel<uint16_t>(c.f565, d, c.tex, c.colour, 0.5f, 0.5f, c.vertexColour), d)
                << c.name;
            EXPECT_EQ(OnePixel<uint16_t>(c.f555, d, c.tex, c.colour, 0.5f, 0.5f, c.vertexColour), d)
                << c.name;
        }
    }
}

TEST(SwSpan, QuotientSaturatesInsteadOfWrapping) {
    // A faint filtered white over a transparent pixel stays white, never
    // past it (64 twice gives the factor 16, and 16 * 252 / 255 rounds to 16).
    Texture white2(2, 2, 0xffffffffu);
    // Colour and alpha are rounded separately, so dividing one by the other can end slightly above
    // 255. Cut to a byte, such a value would turn nearly black instead of white.
    EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Argb8888_TAGMD, 0, &white2, {64, 255, 255, 255}, 1.0f,
                                 1.0f, 0xffffffffu),
              0x10ffffffu);
}

TEST(SwSpan, InterpolantsBelowZeroGiveFactorZero) {
    // Vertex values a few units below 0, as truncated gradients leave them
    // next to a zero edge.
    auto draw = [](SwTriangleFunc f, int32_t alpha, int32_t red, uint32_t dest) {
        // The image starts filled with `dest`, so getting `dest` back means that the pixel was
        // left alone.
        Pixels<uint32_t> img(3, 3, dest);
        Texture tex(1, 1, 0xffffffffu);
        SwTriTexture rec = tex.record();
        const SwTriColor col = kWhite;
        // Vertex fields are 16.16 fixed point: position, then alpha, red, green, blue, then
        // texture coordinates, with 0x8000 for 0.5. All three vertices carry the same values, so
        // the gradients are zero and the pixel at (1, 1) sees exactly what was passed in.
        SwTriVertex vs[3] = {{1 << 16, 1 << 16, alpha, red, 255 << 16, 255 << 16, 0x8000, 0x8000},
                             {2 << 16, 1 << 16, alpha, red, 255 << 16, 255 << 16, 0x8000, 0x8000},
                             {1 << 16, 2 << 16, alpha, red, 255 << 16, 255 << 16, 0x8000, 0x8000}};
        f(vs, img.px.data(), img.pitch(), &rec, &col);
        return img.at(1, 1);
    };
    // Shifted down by 16, -3 becomes -1, whose low byte is 255. Without a stop at 0 an invisible
    // pixel would be drawn fully opaque.
    EXPECT_EQ(draw(&SwTriangle_Argb8888_G, -3, 255 << 16, 0x12345678u), 0x12345678u);
    EXPECT_EQ(draw(&SwTriangle_Rgb565_G, -3, 255 << 16, 0x12345678u), 0x12345678u);
    // The same for a colour channel: red must become 0, not 255, while green and blue stay full.
    EXPECT_EQ(draw(&SwTriangle_Argb8888_TG, 255 << 16, -3, 0), 0xff00ffffu);
    EXPECT_EQ(draw(&SwTriangle_Argb8888_TG, -3, 255 << 16, 0x12345678u), 0x12345678u);
}

// Opaque full-intensity colours come out as they went in, through every
// member the entry picks for an opaque texture drawn in white: plain, with
// white vertex colours, with filtering and with both; and white blended at
// any coverage over white stays white in every format.
TEST(SwSpan, FullColoursSurviveUnchanged) {
    // The tests above call span functions directly. Here Draw leaves the choice of the member to
    // the entry, so the table has to be filled before the first draw.
    InitSwTriangleTable();
    const uint32_t colours[] = {0xffffffffu, 0xffff0000u, 0xff00ff00u, 0xff0000ffu,
                                0xffffff00u, 0xff00ffffu, 0xffff00ffu, 0xff000000u};
    for (uint32_t colour : colours) {
        Texture tex(4, 4, colour);
        // One translucent texel far from the pixels looked at: texture alpha on.
        Texture withAlpha = tex;
        // The colour stays the same and only alpha drops to 128, so the texture no longer counts
        // as opaque although the expected pixels do not change.
        withAlpha.at(3, 3) = 0x80000000u | (colour & 0xffffffu);
        for (const Texture* t : {&tex, &withAlpha}) {
            for (bool filter : {false, true}) {
                for (bool vc : {false, true}) {
                    // The quad is 4 units wide and starts at 0.5, so coordinate 2 maps to texel
                    // position 1.5 and coordinate 3 to 2.5. These are the centres of texels 1 and
                    // 2, clear of the translucent texel in column 3.
                    const std::vector<SwTriInputVertex> quad = {{0.5f, 0.5f, 0, 0, 0xffffffffu},
                                                                {4.5f, 0.5f, 1, 0, 0xffffffffu},
                                                                {0.5f, 4.5f, 0, 1, 0xffffffffu},
                                                                {4.5f, 4.5f, 1, 1, 0xffffffffu}};
                    // The background is translucent and none of the tested colours, so a pixel
                    // that was missed cannot pass for a drawn one. The copy gives `isaImg` the
                    // same size.
                    Pixels<uint32_t> img(6, 6, 0x80102030u), isaImg = img;
                    Draw(img, quad, t, kWhite, {0, 0, 6, 6}, 0x8888, filter, vc);
                    simdtest::ForEachIsa([&](simdtest::Isa isa) {
                        // Refilled for each instruction set; otherwise pixels left by the previous
                        // run could hide one that this run fails to write.
                        isaImg.px.assign(isaImg.px.size(), 0x80102030u);
                        Draw(isaImg, quad, t, kWhite, {0, 0, 6, 6}, 0x8888, filter, vc);
                        // Compares the whole image, edges and background included, so the
                        // instruction sets must agree on which pixels are covered as well as on
                        // their colours.
                        EXPECT_EQ(isaImg.px, img.px) << simdtest::IsaName(isa);
                    });
                    Pixels<uint16_t> img565(6, 6, 0), img555(6, 6, 0);
                    // The format code must fit the pixel type of the image: 0x565 and 0x555 go
                    // with 16-bit pixels, 0x8888 with 32-bit ones.
                    Draw(img565, quad, t, kWhite, {0, 0, 6, 6}, 0x565, filter, vc);
                    Draw(img555, quad, t, kWhite, {0, 0, 6, 6}, 0x555, filter, vc);
                    const uint32_t r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff,
                                   b = colour & 0xff;
                    // The inner pixels: filtering reads no texel outside there.
                    for (int y = 2; y <= 3; ++y) {
                        for (int x = 2; x <= 3; ++x) {
                            SCOPED_TRACE(testing::Message()
                                         << std::hex << colour << " alpha " << (t != &tex)
                                         << " filter " << filter << " vertex colours " << vc
                                         << " at " << x << "," << y);
                            EXPECT_EQ(img.at(x, y), colour);
                            // Channels here are 0 or 255, so the shifts give 0 or the largest
                            // value of the field: 255 >> 3 = 31 and 255 >> 2 = 63.
                            EXPECT_EQ(img565.at(x, y), Rgb565(r >> 3, g >> 2, b >> 3));
                            EXPECT_EQ(img555.at(x, y), Rgb555(r >> 3, g >> 3, b >> 3));
                        }
                    }
                }
            }
        }
    }
    // 9 and 239 are the two ends of the blending range; alpha 8 would leave the pixel alone and
    // 240 would replace it, and neither would test the sum.
    for (uint32_t alpha : {9u, 100u, 128u, 239u}) {
        // Source and destination shares must add up to exactly 255: for alpha 9 that is 9 + 246.
        // Rounding both down separately could lose a unit and darken the white with each further
        // layer.
        Texture white(1, 1, alpha << 24 | 0xffffffu);
        SCOPED_TRACE(alpha);
        EXPECT_EQ(
            OnePixel<uint32_t>(&SwTriangle_Argb8888_TA, 0xffffffffu, &white, kWhite, 0.5f, 0.5f),
            0xffffffffu);
        EXPECT_EQ(
            OnePixel<uint32_t>(&SwTriangle_Rgb888_TA, 0xffffffffu, &white, kWhite, 0.5f, 0.5f),
            0xffffffffu);
        // White vertex colours of full alpha multiply by one, so the coverage is still the texel's
        // alpha and the result must match the plain member.
        EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Argb8888_TAG, 0xffffffffu, &white, kWhite, 0.5f,
                                     0.5f, 0xffffffffu),
                  0xffffffffu);
        EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb565_TA, 0xffff, &white, kWhite, 0.5f, 0.5f),
                  0xffff);
        EXPECT_EQ(OnePixel<uint16_t>(&SwTriangle_Rgb555_TA, 0x7fff, &white, kWhite, 0.5f, 0.5f),
                  0x7fff);
        // Untextured, white vertices of that alpha.
        EXPECT_EQ(OnePixel<uint32_t>(&SwTriangle_Argb8888_G, 0xffffffffu, nullptr, kWhite, 0.5f,
                                     0.5f, alpha << 24 | 0xffffffu),
                  0xffffffffu);
    }
}
