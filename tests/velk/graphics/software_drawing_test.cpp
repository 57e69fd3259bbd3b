// Software drawing into memory images: blits, primitives, stretching,
// rotation, and calls that reach past the images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "image_helpers.h"
#include "simd_isa.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Matrix3.h"
#include "velk/graphics/PixelOps.h"
#include "velk/raster/SwTriangle.h"

using namespace Velk;
using velk_test::At;
using velk_test::MakeFilled;
using velk_test::MakeImage;
using velk_test::Words;

namespace {

// Draws into small memory images and compares the resulting words with literals or with a second,
// plain computation of the blend. OverUntinted and OverOpaque, both built on Mix, are that
// computation: the first for destinations of any alpha, the second for ones taken as opaque. Some
// draws go through a Graphics made for the image, others straight to its blit methods; afterwards
// the tests read the words and, where it matters, the guard word or the change count. Random input
// comes from fixed seeds, and several blend tests repeat under each instruction set that
// ForEachIsa runs.
const Color kWhite(255, 255, 255, 255);

uint32_t Channel(uint32_t w, int shift) {
    return (w >> shift) & 0xFF;
}

// The channels of s over d with weight m out of 255, each rounded to the
// nearest: (s * m + d * (255 - m)) / 255.
uint32_t Mix(uint32_t s, uint32_t d, uint32_t m) {
    uint32_t out = 0;
    // Adding 127 before the division rounds to the nearest, and with the odd divisor no tie can
    // occur: 200 over 0 with weight 128 is 25727 / 255 = 100. The alpha byte stays 0 for the
    // caller to fill.
    for (int shift : {0, 8, 16})
        out |= ((Channel(s, shift) * m + Channel(d, shift) * (255 - m) + 127) / 255) << shift;
    return out;
}

// Source s over destination d, untinted.
uint32_t OverUntinted(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24, dA = d >> 24;
    // Besides skipping clear pixels, this keeps oA above 0, so the division by it below is
    // defined.
    if (a == 0)
        return d;
    // Alpha 128 over alpha 0 gives oA = 128 and weight 128 * 255 / 128 = 255, so the source colour
    // stays exact; over alpha 255 oA is 255 and the weight is the source alpha itself. Both
    // divisions round down, unlike the one in Mix.
    const uint32_t oA = dA + ((255 - dA) * a) / 255;
    return (oA << 24) | Mix(s, d, (a * 255) / oA);
}

// The same onto an opaque destination: opaque words copied, the rest blended
// with weight a.
uint32_t OverOpaque(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    // For a destination of alpha 255 this equals OverUntinted. For others it differs: d's alpha
    // isn't looked at, and a blended pixel comes out with alpha 255.
    return a == 0 ? d : a == 255 ? s : 0xFF000000u | Mix(s, d, a);
}

} // namespace

TEST(Blit, RunLengthPathCopiesSkipsAndBlends) {
    const std::vector<uint32_t> row = {0xFF112233, 0xFF445566, 0x00FFFFFF, 0x00ABCDEF, 0x80C86432};
    auto src = MakeImage(5, 1, row);
    auto opaque = MakeFilled(5, 1, 0xFF000000);
    // With neither flag set the destination counts as opaque, which the run-length path depends
    // on.
    ASSERT_FALSE(opaque->HasTransparency());
    ASSERT_FALSE(opaque->HasTranslucency());
    opaque->BlitImage(src.get(), 0, 0, Rect(0, 0, 5, 1), kWhite, 0);
    // Over black the last pixel is weighted by 128: 200, 100 and 50 become 100, 50 and 25, or 64,
    // 32 and 19 in hex.
    EXPECT_EQ(Words(*opaque),
              (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF000000, 0xFF000000, 0xFF643219}));

    MemoryImage fresh;
    // A created image has both flags set and zero words, so this blit has to work out the
    // resulting alpha as well.
    fresh.Create(5, 1);
    fresh.BlitImage(src.get(), 0, 0, Rect(0, 0, 5, 1), kWhite, 0);
    // Alone on a transparent pixel the colour keeps its exact channels.
    EXPECT_EQ(At(fresh, 4, 0), 0x80C86432u);
    EXPECT_EQ(At(fresh, 0, 0), 0xFF112233u);
    EXPECT_EQ(At(fresh, 2, 0), 0u);
}

TEST(Blit, TintsTakeTheirOwnFormulas) {
    auto src = MakeImage(1, 1, {0xFFC86432});
    struct Case {
        Color tint;
        uint32_t want;
    } cases[] = {
        // grey t = 200 over transparent: m = 255, each channel c * 200 / 255
        // rounded (156.9, 78.4, 39.2).
        {Color(200, 200, 200, 255), 0xFF9D4E27},
        // colour tint (255, 0, 0): red kept exactly.
        {Color(255, 0, 0, 255), 0xFFC80000},
        // white at alpha 128: the pixel's alpha 128, its colour exact.
        {Color(255, 255, 255, 128), 0x80C86432},
        // cA = 0 draws nothing.
        {Color(255, 0, 0, 0), 0x00000000},
    };
    for (const Case& c : cases) {
        MemoryImage dest;
        dest.Create(1, 1);
        dest.BlitImage(src.get(), 0, 0, Rect(0, 0, 1, 1), c.tint, 0);
        EXPECT_EQ(At(dest, 0, 0), c.want) << std::hex << c.want;
    }
}

TEST(Blit, MirroredRowRunsBackwards) {
    auto src = MakeImage(3, 1, {0xFF0000AA, 0xFF0000BB, 0xFF0000CC});
    auto dest = MakeFilled(4, 1, 0xFF000000);
    Graphics g(dest.get());
    // Source column 0 goes to x = 2 and column 2 to x = 0; x = 3 lies outside the rectangle and
    // stays black.
    g.DrawImageMirror(src.get(), 0, 0, Rect(0, 0, 3, 1), true);
    EXPECT_EQ(Words(*dest),
              (std::vector<uint32_t>{0xFF0000CC, 0xFF0000BB, 0xFF0000AA, 0xFF000000}));
}

TEST(Blit, AdditiveSaturatesAndHonoursTheSourceTranslucency) {
    // Both images start with the same word of alpha 0; the second pixel of the other one is there
    // just to set its translucency flag.
    auto plain = MakeImage(1, 1, {0x00C80000});
    auto translucent = MakeImage(2, 1, {0x00C80000, 0x80000000});
    ASSERT_FALSE(plain->HasTranslucency());
    ASSERT_TRUE(translucent->HasTranslucency());
    auto a = MakeFilled(1, 1, 0xFF640000);
    auto b = MakeFilled(1, 1, 0xFF640000);
    // Mode 1 adds. Without translucency in the source its alpha is ignored and red is 100 + 200,
    // held at 255; with it, alpha 0 adds nothing.
    a->BlitImage(plain.get(), 0, 0, Rect(0, 0, 1, 1), kWhite, 1);
    b->BlitImage(translucent.get(), 0, 0, Rect(0, 0, 1, 1), kWhite, 1);
    EXPECT_EQ(At(*a, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(*b, 0, 0), 0xFF640000u);
}

TEST(Blit, MultiplyModeTouchesNothing) {
    auto src = MakeFilled(2, 2, 0xFFFFFFFF);
    auto dest = MakeFilled(2, 2, 0xFF102030);
    // An equal change count shows that the calls return without marking the image as changed,
    // which equal words alone wouldn't tell.
    const int32_t before = dest->GetChangeCount();
    Graphics g(dest.get());
    g.SetBlendMode(2);
    g.DrawImage(src.get(), 0, 0);
    g.DrawImageMirror(src.get(), 0, 0, Rect(0, 0, 2, 2), true);
    EXPECT_EQ(dest->GetChangeCount(), before);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(4, 0xFF102030));
}

TEST(Primitives, LinesSpansAndFills) {
    auto dest = MakeFilled(8, 8, 0xFF000000);
    dest->DrawLine(0, 0, 5, 5, kWhite, 0);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(At(*dest, i, i), 0xFFFFFFFFu) << i;
    // Opaque red stays red; at alpha 128 over white each channel is
    // (c * 128 + 255 * 127) / 255 rounded.
    dest->DrawLine(0, 1, 4, 5, Color(255, 0, 0, 255), 0);
    EXPECT_EQ(At(*dest, 2, 3), 0xFFFF0000u);
    auto white = MakeFilled(4, 4, 0xFFFFFFFF);
    white->DrawLine(0, 0, 3, 3, Color(0, 64, 255, 128), 0);
    // Red is 255 * 127 / 255 = 127, green (64 * 128 + 255 * 127) / 255 = 159, and blue stays 255.
    EXPECT_EQ(At(*white, 1, 1), 0xFF7F9FFFu);
    EXPECT_EQ(At(*dest, 6, 6), 0xFF000000u);
    EXPECT_EQ(At(*dest, 1, 0), 0xFF000000u);

    // Single point and additive vertical line go through FillRect.
    auto point = MakeFilled(3, 3, 0xFF000000);
    point->DrawLine(1, 1, 1, 1, kWhite, 0);
    EXPECT_EQ(Words(*point),
              (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                                     0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}));

    auto spans = MakeFilled(3, 1, 0xFF000000);
    const uint8_t coverage[3] = {255, 0, 255};
    Span span{0, 0, 3};
    spans->FillCoverageSpans(&span, 1, Color(255, 0, 0, 255), 0, coverage, 0, 0, 3, 1);
    EXPECT_EQ(Words(*spans), (std::vector<uint32_t>{0xFFFF0000, 0xFF000000, 0xFFFF0000}));

    auto aa = MakeFilled(12, 8, 0xFF101010);
    const std::vector<uint32_t> aaBefore = Words(*aa);
    const int32_t count = aa->GetChangeCount();
    // In mode 1 the antialiased line leaves the words alone, yet it counts as one change, unlike
    // the multiply blit.
    aa->DrawLineAntialiased(0, 0, 10, 5, kWhite, 1);
    EXPECT_EQ(Words(*aa), aaBefore);
    EXPECT_EQ(aa->GetChangeCount(), count + 1);

    auto fill = MakeImage(2, 1, {0x00123456, 0xFF123456});
    // A colour of alpha 0 leaves the opaque pixel, but the clear one becomes a plain zero word and
    // loses the colour stored under its alpha 0.
    fill->FillRect(Rect(0, 0, 2, 1), Color(200, 100, 50, 0), 0);
    EXPECT_EQ(Words(*fill), (std::vector<uint32_t>{0x00000000, 0xFF123456}));
}

TEST(Primitives, AntialiasedLineStartsAtFullWeight) {
    MemoryImage img;
    img.Create(12, 8);
    // On a transparent image a white line leaves its weight as the pixel's alpha, so coverage can
    // be read straight from the word.
    img.DrawLineAntialiased(0, 0, 10, 5, kWhite, 0);
    EXPECT_EQ(At(img, 0, 0), 0xFFFFFFFFu); // weight 255 over transparent
    // Slope 1/2: the last step's coverage is 128, so the end pixel gets 127.
    EXPECT_EQ(At(img, 10, 5) >> 24, 127u);
    EXPECT_EQ(At(img, 11, 0), 0u);
    // Both end points in one pixel: only that pixel is touched.
    MemoryImage one;
    one.Create(3, 3);
    one.DrawLineAntialiased(1.2, 1.2, 1.7, 1.7, Color(255, 0, 0, 255), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(one, x, y) != 0, x == 1 && y == 1) << x << "," << y;
}

TEST(Stretch, FastDoublingRepeatsEachPixel) {
    auto src = MakeImage(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    MemoryImage dest;
    dest.Create(4, 4);
    Graphics g(&dest);
    g.SetFastStretch(true);
    g.DrawImage(src.get(), 0, 0, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At(dest, x, y), At(*src, x / 2, y / 2)) << x << "," << y;
        }
    }
    const std::vector<uint32_t> before = Words(dest);
    const int32_t count = dest.GetChangeCount();
    g.SetTintImages(true);
    g.SetColor(Color(10, 20, 30));
    // The tint colour doesn't show in the fast stretch: the words stay as the untinted draw left
    // them, while the change count goes up by one.
    g.DrawImage(src.get(), 0, 0, 4, 4);
    EXPECT_EQ(Words(dest), before);
    EXPECT_EQ(dest.GetChangeCount(), count + 1);
}

TEST(Stretch, FilteredOneToOneReadsBackEachChannel) {
    std::mt19937 rng(3);
    std::vector<uint32_t> words(6 * 5);
    for (auto& w : words)
        w = rng();
    auto src = MakeImage(6, 5, words);
    MemoryImage replaced;
    replaced.Create(6, 5);
    {
        Graphics g(&replaced);
        g.SetBlendMode(3);
        g.DrawImage(src.get(), Rect(0, 0, 6, 5), Rect(0, 0, 6, 5));
    }
    EXPECT_EQ(Words(replaced), words);

    // This half blends, so the source is made opaque: the grey below must be covered in full. At
    // equal size the filter mustn't mix in a neighbour either.
    for (auto& w : words)
        w |= 0xFF000000;
    auto opaque = MakeImage(6, 5, words);
    auto blended = MakeFilled(6, 5, 0xFF7F7F7F);
    {
        Graphics g(blended.get());
        g.DrawImage(opaque.get(), Rect(0, 0, 6, 5), Rect(0, 0, 6, 5));
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t got = Words(*blended)[i];
        EXPECT_EQ(got >> 24, 255u);
        for (int shift : {0, 8, 16}) {
            const uint32_t c = Channel(words[i], shift);
            EXPECT_EQ(Channel(got, shift), c) << i;
        }
    }
}

TEST(Transform, FloatBlitDropsTheEdgeColumnsAndLastRow) {
    auto src = MakeFilled(8, 6, 0xFFFFFFFF);
    auto dest = MakeFilled(40, 40, 0xFF000000);
    Graphics g(dest.get());
    g.DrawImageF(src.get(), 10.0f, 20.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // The 8 by 6 source at (10, 20) would cover columns 10 to 17 and rows 20 to 25;
            // columns 10 and 17 and row 25 are left out.
            const bool inside = x >= 11 && x <= 16 && y >= 20 && y <= 24;
            ASSERT_EQ(At(*dest, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    // Turned, the inside stays white and opaque red stays red once tinted.
    auto big = MakeFilled(16, 16, 0xFFFFFFFF);
    // The turning point (8, 8) of the source lands at (12, 12), which therefore stays inside the
    // picture at any angle.
    g.DrawImageRotated(big.get(), 4.0f, 4.0f, 0.3, 8.0f, 8.0f, nullptr);
    EXPECT_EQ(At(*dest, 12, 12), 0xFFFFFFFFu);
    g.SetTintImages(true);
    g.SetColor(Color(255, 0, 0, 255));
    g.DrawImageRotated(big.get(), 4.0f, 4.0f, 0.3, 8.0f, 8.0f, nullptr);
    EXPECT_EQ(At(*dest, 12, 12), 0xFFFF0000u);
}

TEST(Transform, RotatedModeTwoAddsLikeModeOne) {
    auto src = MakeFilled(10, 10, 0xC0405060);
    auto one = MakeFilled(30, 30, 0xFF202020);
    auto two = MakeFilled(30, 30, 0xFF202020);
    const std::vector<uint32_t> before = Words(*one);
    // An alpha of C0 and a fractional position make weights between 0 and 255 occur, so the two
    // modes are compared on more than whole pixels.
    one->BlitImageRotated(src.get(), 8.5f, 9.25f, Rect(0, 0, 10, 10), Rect(0, 0, 30, 30), kWhite, 1,
                          0.6, 5.0f, 5.0f);
    two->BlitImageRotated(src.get(), 8.5f, 9.25f, Rect(0, 0, 10, 10), Rect(0, 0, 30, 30), kWhite, 2,
                          0.6, 5.0f, 5.0f);
    // Without this, two draws that do nothing would pass as equal.
    EXPECT_NE(Words(*one), before);
    EXPECT_EQ(Words(*one), Words(*two));
}

TEST(Transform, HalfCoverageOverOpaqueAverages) {
    // Exactly half a column of coverage: the sample straddles an opaque and a
    // transparent source column.
    auto src =
        MakeImage(3, 2, {0xFFFF0000, 0x00000000, 0x00000000, 0xFFFF0000, 0x00000000, 0x00000000});
    auto dest = MakeFilled(6, 4, 0xFF0000FF);
    // Moved left by half a pixel, destination column 0 lies half on the opaque red column and half
    // on a clear one, so red and blue come out near 127 and 128; column 1 sees two clear columns
    // and stays blue.
    dest->BlitImageRotated(src.get(), -0.5f, 0.0f, Rect(0, 0, 3, 2), Rect(0, 0, 6, 4), kWhite, 0,
                           0.0, 0.0f, 0.0f);
    const uint32_t p = At(*dest, 0, 0);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(double(Channel(p, 16)), 127.0, 2.0);
    EXPECT_NEAR(double(Channel(p, 0)), 128.0, 2.0);
    EXPECT_EQ(At(*dest, 1, 0), 0xFF0000FFu);
}

TEST(Transform, NonFiniteRotationDrawsNothing) {
    auto src = MakeFilled(4, 4, 0xFFFFFFFF);
    auto dest = MakeFilled(10, 10, 0xFF000000);
    const int32_t count = dest->GetChangeCount();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Graphics g(dest.get());
    // NaN and infinity have no integer value, and 1e9 is finite but far off the image. Each call
    // has to give up before the image is marked as changed, so the count is compared besides the
    // words.
    g.DrawImageRotated(src.get(), 2.0f, 2.0f, std::nan(""), 1.0f, 1.0f, nullptr);
    g.DrawImageRotated(src.get(), nan, 2.0f, 0.5, 1.0f, 1.0f, nullptr);
    g.DrawImageRotated(src.get(), 2.0f, 2.0f, 0.5, inf, 1.0f, nullptr);
    g.DrawImageRotated(src.get(), 1.0e9f, 2.0f, 0.5, 1.0f, 1.0f, nullptr);
    g.DrawImageF(src.get(), 2.0f, -1.0e9f);
    EXPECT_EQ(dest->GetChangeCount(), count);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(100, 0xFF000000));
}

TEST(Transform, IdentityMatrixBlitCoversTheCentredRectangle) {
    InitSwTriangleTable();
    std::mt19937 rng(3);
    std::vector<uint32_t> words(100 * 50);
    for (uint32_t& w : words)
        w = 0xFF000000u | (rng() & 0xFFFFFF);
    auto src = MakeImage(100, 50, words);
    constexpr uint32_t kMarker = 0xFF123456;
    auto dest = MakeFilled(100, 50, kMarker);
    const int32_t count = dest->GetChangeCount();
    Graphics g(dest.get());
    // Without the linear filter a destination pixel is one source word, which allows the exact
    // comparison below.
    g.SetLinearFilter(false);
    // (50, 25) is where the picture's centre goes, so the 100 by 50 picture lands on its own
    // coordinates.
    g.DrawImageMatrix(src.get(), Matrix3(), Rect(0, 0, 100, 50), 50.0f, 25.0f);
    EXPECT_NE(dest->GetChangeCount(), count);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint32_t want = (x < 99 && y < 49) ? words[size_t(y * 100 + x)] : kMarker;
            ASSERT_EQ(At(*dest, x, y), want) << x << "," << y;
        }

    // A view is drawn from its parent, and a source rectangle reaching past
    // the source draws only the part inside, where it would have been.
    auto viewDest = MakeFilled(100, 50, kMarker);
    Image view;
    // src stays the owner, so the shared pointer gets a deleter that does nothing; the usual one
    // would free the image twice.
    view.SetView(std::shared_ptr<Image>(src.get(), [](Image*) {}), Rect(10, 5, 20, 10));
    // The view's pixel (0, 0) is the parent's (10, 5), and it's drawn to (10, 5), so the expected
    // word has the same index in source and destination. The view ends well inside the
    // destination, and all its 20 columns and 10 rows appear.
    viewDest->BlitImageMatrix(&view, 20.0f, 10.0f, Matrix3(), Rect(0, 0, 100, 50), kWhite, 0,
                              Rect(0, 0, 20, 10), false);
    auto pastDest = MakeFilled(100, 50, kMarker);
    // The centre belongs to the whole 20 by 10 rectangle, even though just its first 10 columns
    // and 5 rows lie in the source. Cutting the rectangle must not move what's left.
    pastDest->BlitImageMatrix(src.get(), 100.0f, 50.0f, Matrix3(), Rect(0, 0, 100, 50), kWhite, 0,
                              Rect(90, 45, 20, 10), false);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // The view's (0, 0) lands at (20 - 10, 10 - 5) - 0.5.
            const bool inView = x >= 10 && x < 30 && y >= 5 && y < 15;
            ASSERT_EQ(At(*viewDest, x, y), inView ? words[size_t(y * 100 + x)] : kMarker)
                << x << "," << y;
            // The corner (90, 45) lands at (100 - 10, 50 - 5) - 0.5.
            const bool inPast = x >= 90 && x < 99 && y >= 45 && y < 49;
            ASSERT_EQ(At(*pastDest, x, y), inPast ? words[size_t(y * 100 + x)] : kMarker)
                << x << "," << y;
        }
}

TEST(Transform, MatrixBlitOfAPicturelessSourceOnlyMarksTheBits) {
    auto dest = MakeFilled(10, 10, 0xFF000000);
    const int32_t count = dest->GetChangeCount();
    Image plain;
    // A plain image has no pixels to draw: the words and the guard stay, yet the change count
    // moves.
    dest->BlitImageMatrix(&plain, 5.0f, 5.0f, Matrix3(), Rect(0, 0, 10, 10), kWhite, 0,
                          Rect(0, 0, 4, 4), true);
    EXPECT_NE(dest->GetChangeCount(), count);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(100, 0xFF000000));
    EXPECT_EQ(dest->GetBits()[100], kBitsGuard);
}

TEST(Mended, ContextOverAnImageRecreatedSmallerStaysInside) {
    auto dest = MakeFilled(100, 100, 0xFF000000);
    auto src = MakeFilled(60, 60, 0xFF80FF80);
    Graphics g(dest.get());
    // The context was made while the image had 100 by 100 pixels; from here on, draws sized for
    // that meet an image of 10 by 10, and word 100 is the guard.
    dest->Create(10, 10);
    g.SetColor(Color(255, 255, 255, 200));
    g.FillRect(0, 0, 100, 100);
    g.DrawLine(0, 0, 99, 98);
    g.DrawLine(0, 50, 99, 50);
    g.DrawImage(src.get(), 0, 0);
    g.DrawImage(src.get(), 0, 0, 90, 90);
    g.SetFastStretch(true);
    g.DrawImage(src.get(), 0, 0, 90, 90);
    g.DrawImageMirror(src.get(), 0, 0, Rect(0, 0, 60, 60), true);
    g.DrawImageRotated(src.get(), 5.0f, 5.0f, 0.3, 30.0f, 30.0f, nullptr);
    g.DrawImageMatrix(src.get(), Matrix3(), Rect(0, 0, 60, 60), 30.0f, 30.0f);
    g.SetBlendMode(1);
    g.DrawImage(src.get(), 0, 0);
    EXPECT_EQ(dest->GetBits()[100], kBitsGuard);
    EXPECT_EQ(At(*dest, 9, 9) >> 24, 0xFFu);
}

TEST(Mended, AdditiveBlitIsClipped) {
    auto src = MakeImage(4, 1, {0xFF010000, 0xFF020000, 0xFF030000, 0xFF040000});
    auto dest = MakeFilled(3, 1, 0xFF100000);
    // Source pixels 2 and 3 land at 0 and 1, so red becomes 10 + 3 and 10 + 4 in hex. The two
    // before them fall left of the image, and column 2 gets no source.
    dest->BlitImage(src.get(), -2, 0, Rect(0, 0, 4, 1), kWhite, 1);
    EXPECT_EQ(Words(*dest), (std::vector<uint32_t>{0xFF130000, 0xFF140000, 0xFF100000}));
    EXPECT_EQ(dest->GetBits()[3], kBitsGuard);
    // A source rectangle reaching past the source is cut to it as well.
    dest->BlitImage(src.get(), 0, 0, Rect(2, 0, 5, 3), kWhite, 0);
    EXPECT_EQ(Words(*dest), (std::vector<uint32_t>{0xFF030000, 0xFF040000, 0xFF100000}));
}

TEST(Mended, RandomTransformedDrawsStayInside) {
    // A fixed seed repeats the rounds within one build. Another compiler may draw other numbers,
    // since the order in which call arguments are evaluated is left open, as are the
    // distributions' methods.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-30.0f, 40.0f);
    std::uniform_real_distribution<double> turn(-7.0, 7.0);
    std::uniform_int_distribution<int> size(1, 9);
    auto src = MakeFilled(9, 9, 0x80FFFFFF);
    for (int i = 0; i < 400; ++i) {
        auto dest = MakeFilled(size(rng) + 3, size(rng) + 3, 0xFF000000, i % 2 == 0);
        const Rect srcRect(size(rng) - 3, size(rng) - 3, size(rng) + 2, size(rng) + 2);
        const Rect clip(int(pos(rng)), int(pos(rng)), size(rng) * 5, size(rng) * 5);
        const Color colour = i % 3 ? kWhite : Color(100, 150, 200, 180);
        dest->BlitImageRotated(src.get(), pos(rng), pos(rng), srcRect, clip, colour, i % 2,
                               turn(rng), pos(rng) / 4, pos(rng) / 4);
        dest->BlitImageStretched(src.get(),
                                 Rect(int(pos(rng)), int(pos(rng)), size(rng) * 3, size(rng) * 3),
                                 srcRect, clip, colour, i % 4 == 0 ? 3 : 0, i % 5 == 0);
        dest->BlitImageMirrored(src.get(), int(pos(rng)), int(pos(rng)), srcRect, colour, i % 2);
        Span spans[2] = {{int(pos(rng)), int(pos(rng)), size(rng) * 4}, {1, -3, 30}};
        std::vector<uint8_t> coverage(size_t(200 * 200), 128);
        // The pointer goes to the middle of the 200 by 200 table, so negative coordinates down to
        // -100 still fall inside it.
        dest->FillCoverageSpans(spans, 2, colour, 0, coverage.data() + 100 * 200 + 100, 0, 0, 200,
                                200);
        dest->DrawLineAntialiased(pos(rng), pos(rng), pos(rng), pos(rng), colour, 0);
        dest->DrawLine(pos(rng), pos(rng), pos(rng), pos(rng), colour, i % 2);
        Matrix3 m;
        m.Scale(pos(rng) / 10, pos(rng) / 10);
        m.Rotate(float(turn(rng)));
        dest->BlitImageMatrix(src.get(), pos(rng), pos(rng), m, clip, colour, 0, srcRect, i % 2);
        // The guard directly follows the last pixel, so it tells of a write running past the end
        // in this round.
        ASSERT_EQ(dest->GetBits()[dest->GetWidth() * dest->GetHeight()], kBitsGuard);
    }
}

TEST(Mended, BlitOntoItselfReadsLiveWordsPixelByPixel) {
    // Each pixel in turn, row by row and left to right, reads the words as
    // the pixels before it left them, whatever the instruction set.
    struct Case {
        const char* name;
        uint32_t alphas[2];
        int x, y;
        bool mirror;
    } const cases[] = {
        {"translucent, one right", {0x80, 0xC0}, 1, 0, false},
        {"opaque, one right", {0xFF, 0xFF}, 1, 0, false},
        {"translucent, three right and one down", {0x80, 0xC0}, 3, 1, false},
        {"opaque, one left", {0xFF, 0xFF}, -1, 0, false},
        {"translucent, mirrored", {0x80, 0xC0}, 0, 0, true},
    };
    const int w = 40, h = 2;
    for (const Case& c : cases) {
        std::mt19937 rng(3);
        std::vector<uint32_t> words(size_t(w * h));
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = (c.alphas[i % 2] << 24) | (rng() & 0xFFFFFF);
        std::vector<uint32_t> want = words;
        const bool opaque = c.alphas[0] == 0xFF;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                // Mirrored, source column 0 goes to the far end, w - 1, and from the middle of the
                // row on the source pixels have already been overwritten.
                const int dx = c.mirror ? c.x + w - 1 - i : c.x + i, dy = c.y + j;
                if (dx < 0 || dx >= w || dy < 0 || dy >= h)
                    continue;
                // Read from want, not from words, so that earlier writes count: with opaque pixels
                // moved one right, pixel 0 spreads over the whole row.
                const uint32_t s = want[size_t(j * w + i)];
                uint32_t& d = want[size_t(dy * w + dx)];
                d = opaque ? OverOpaque(s, d) : OverUntinted(s, d);
            }
        }
        simdtest::ForEachIsa([&](simdtest::Isa isa) {
            // A new image for each instruction set, since the blit overwrites its own source.
            auto img = MakeImage(w, h, words);
            if (c.mirror)
                img->BlitImageMirrored(img.get(), c.x, c.y, Rect(0, 0, w, h), kWhite, 0);
            else
                img->BlitImage(img.get(), c.x, c.y, Rect(0, 0, w, h), kWhite, 0);
            EXPECT_EQ(Words(*img), want) << c.name << " " << simdtest::IsaName(isa);
        });
    }
}

TEST(Blit, PerPixelBlendMatchesTheFormulaForEveryAlphaPair) {
    // Row j of the destination has alpha j; column i of the source alpha i.
    std::mt19937 rng(5);
    // Source row y has its alphas turned by 64 * y columns but still holds all 256, so each
    // destination row, with its single alpha, meets each source alpha once.
    std::vector<uint32_t> srcWords(256 * 4), destWords(256 * 256);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 256; ++i)
            srcWords[size_t(y * 256 + i)] =
                (uint32_t((i + 64 * y) % 256) << 24) | (rng() & 0xFFFFFF);
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i)
            destWords[size_t(j * 256 + i)] = (uint32_t(j) << 24) | (rng() & 0xFFFFFF);
    auto src = MakeImage(256, 4, srcWords);
    auto dest = MakeImage(256, 256, destWords);
    for (int y = 0; y < 256; y += 4)
        dest->BlitImage(src.get(), 0, y, Rect(0, 0, 256, 4), kWhite, 0);
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t s = srcWords[size_t((j % 4) * 256 + i)];
            const uint32_t d = destWords[size_t(j * 256 + i)];
            const uint32_t want = OverUntinted(s, d);
            ASSERT_EQ(At(*dest, i, j), want) << i << "," << j;
        }
    }
}

TEST(Blit, UntintedGroupsMatchTheFormulaOverRandomRuns) {
    // Sources of runs of every class and length up to 20 (alphas 0, 255 and
    // 1, 2, 127, 128, 253, 254 or any between), cut at random columns so
    // widths and offsets fall anywhere against the groups; destinations opaque
    // (the run form) or of any alpha. Blitted, and blended row by row in both
    // forms with both group widths, and in the general form over opaque
    // pixels.
    std::mt19937 rng(17);
    const uint32_t edges[] = {1, 2, 127, 128, 253, 254};
    // Class 0 is clear, 1 opaque and 2 anything from 1 to 254, where about half the draws pick an
    // edge value.
    const auto alphaOf = [&](uint32_t cls) -> uint32_t {
        if (cls < 2)
            return cls == 0 ? 0 : 255;
        return rng() % 2 ? edges[rng() % 6] : 1 + rng() % 254;
    };
    // 53 exceeds the longest source row, 45, so a cut always fits, and rows of 212 bytes begin at
    // shifting alignments.
    const int destW = 53;
    for (int trial = 0; trial < 400; ++trial) {
        const int srcW = 1 + int(rng() % 45), rows = 1 + int(rng() % 3), destH = rows + 2;
        std::vector<uint32_t> srcWords(size_t(srcW * rows));
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < srcW;) {
                const uint32_t cls = rng() % 3;
                for (int end = std::min(srcW, x + 1 + int(rng() % 20)); x < end; ++x)
                    srcWords[size_t(y * srcW + x)] = (alphaOf(cls) << 24) | (rng() & 0xFFFFFF);
            }
        }
        std::vector<uint32_t> destWords(size_t(destW * destH));
        for (uint32_t& w : destWords) {
            const uint32_t pick = rng() % 5;
            const uint32_t dA = pick < 4 ? (pick < 2    ? pick * 255
                                            : pick == 2 ? 1
                                                        : 254)
                                         : rng() % 256;
            w = (dA << 24) | (rng() & 0xFFFFFF);
        }
        // sx lies within the row, and count is at least 1 and stays within both source and
        // destination; dy is at most 2, which the two spare rows allow for.
        const int sx = int(rng() % uint32_t(srcW));
        const int count = 1 + int(rng() % uint32_t(srcW - sx));
        const int dx = int(rng() % uint32_t(destW - count + 1)), dy = int(rng() % 3);
        const auto expect = [&](const std::vector<uint32_t>& before, bool onOpaque) {
            // Starts from the old words, so comparing all of them also catches a write beside the
            // drawn rectangle.
            std::vector<uint32_t> want = before;
            for (int y = 0; y < rows; ++y) {
                for (int i = 0; i < count; ++i) {
                    const uint32_t s = srcWords[size_t(y * srcW + sx + i)];
                    uint32_t& d = want[size_t((dy + y) * destW + dx + i)];
                    d = onOpaque ? OverOpaque(s, d) : OverUntinted(s, d);
                }
            }
            return want;
        };

        auto src = MakeImage(srcW, rows, srcWords);
        const bool opaqueDest = trial % 2 == 0;
        std::vector<uint32_t> blitted = destWords;
        if (opaqueDest) {
            for (uint32_t& w : blitted)
                w |= 0xFF000000u;
        } else {
            // One translucent pixel is enough to set the flag, so the image can't count as opaque
            // by chance and the general form is used.
            blitted[0] = 0x80000000;
        }
        simdtest::ForEachIsa([&](simdtest::Isa isa) {
            auto dest = MakeImage(destW, destH, blitted);
            dest->BlitImage(src.get(), dx, dy, Rect(sx, 0, count, rows), kWhite, 0);
            // An ASSERT inside a lambda leaves just the lambda, so a failure here doesn't end the
            // test at once.
            ASSERT_EQ(Words(*dest), expect(blitted, opaqueDest))
                << "trial " << trial << " " << simdtest::IsaName(isa);
        });
        // Both forms, and the general form over pixels that all happen to be
        // opaque (groups that can leave out the division).
        std::vector<uint32_t> opaqueWords = destWords;
        for (uint32_t& w : opaqueWords)
            w |= 0xFF000000u;
        // The second form treats pixels of any alpha as opaque, which the formula mirrors by
        // ignoring d's alpha. before is a reference, so each run has to copy it first.
        const struct {
            const std::vector<uint32_t>& before;
            bool onOpaque;
            const char* name;
        } forms[] = {{destWords, false, " any "},
                     {destWords, true, " opaque "},
                     {opaqueWords, false, " any over opaque "}};
        for (const auto& form : forms) {
            const std::vector<uint32_t> want = expect(form.before, form.onOpaque);
            simdtest::ForEachIsa([&](simdtest::Isa isa) {
                std::vector<uint32_t> d = form.before;
                // Source and run lengths are shifted by the same sx, and strides are in words. A
                // run is counted to the end of the source row, so it can be longer than count and
                // has to be cut.
                pixel::BlendRowsUntinted(srcWords.data() + sx, src->GetAlphaRunLengths() + sx,
                                         size_t(srcW), d.data() + dy * destW + dx, size_t(destW),
                                         count, rows, form.onOpaque);
                ASSERT_EQ(d, want) << "trial " << trial << form.name << simdtest::IsaName(isa);
            });
        }
    }
}
