// The layer's utilities: grey copies, powers of two, guarded random and
// fitting helpers, fonts named in skins, and the capture's size check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

#include "support/test_app.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/utils.h"

namespace {

using namespace tavik::wendle;

// The colour (10, 20, 30) becomes 18 (0x12) in all three channels and its alpha 0x80 stays. Pure
// blue weighs a tenth: 255 * 0.1 = 25.5, stored as 25 (0x19).
TEST(LayerUtils, GreyKeepsAlphaAndWeighsGreenMost) {
    Velk::MemoryImage image;
    image.Create(2, 1);
    image.GetBits()[0] = 0x800A141Eu; // (128, 10, 20, 30)
    image.GetBits()[1] = 0xFF0000FFu; // blue
    convert_to_grey(image);
    EXPECT_EQ(image.GetBits()[0], 0x80121212u);
    EXPECT_EQ(image.GetBits()[1], 0xFF191919u); // 25.5 truncated
}

TEST(LayerUtils, NextPowerOfTwo) {
    // The function returns its answer and also writes to its argument, and the two can differ, so
    // each has its own column. 600 gives 1024 in both. Above 0x80000000 no higher power fits into
    // 32 bits: the answer is 0x80000000 and the argument keeps its value.
    const struct {
        uint32_t in, answer, written;
    } cases[] = {{600, 1024, 1024}, {1024, 1024, 1024}, {0, 1, 1}, {1, 1, 1}, {3, 4, 4},
                 {0x80000001u, 0x80000000u, 0x80000001u}};
    for (const auto& c : cases) {
        uint32_t n = c.in;
        EXPECT_EQ(next_power_of_two(n), c.answer) << c.in;
        EXPECT_EQ(n, c.written) << c.in;
    }
}

TEST(LayerUtils, RandomHelpersStayInRangeAndNeverDivideByZero) {
    // Reversed or equal limits give back the first one, so no span of zero or less is ever used as
    // a divisor.
    EXPECT_EQ(random_int(5, 4), 5);
    EXPECT_EQ(random_int(INT_MAX, INT_MIN), INT_MAX);
    EXPECT_EQ(random_between(3.0f, 3.0f), 3.0f);
    EXPECT_EQ(random_between(3.0f, 1.0f), 3.0f);
    for (int i = 0; i < 200; ++i) {
        const int n = random_int(INT_MIN, INT_MAX); // a span of 2^32 does not overflow
        (void)n;
        const int small = random_int(-2, 2);
        EXPECT_TRUE(small >= -2 && small <= 2) << small;
        // The upper limit is allowed here, while random_float() below must stay under its own.
        const float f = random_between(1.0f, 2.0f);
        EXPECT_TRUE(f >= 1.0f && f <= 2.0f) << f;
        const float g = random_float(-1.0f, 1.0f);
        EXPECT_TRUE(g >= -1.0f && g < 1.0f) << g;
    }
    set_random_base(77);
    EXPECT_EQ(random_base(), 77u);
}

// 400x100 in 800x600 can grow by 800/400 = 2 or 600/100 = 6. The smaller factor wins and gives
// 800x200, centred by the offset (600 - 200) / 2 = 200 in y. The starting offset of 9, 9 shows
// that both parts are overwritten.
TEST(LayerUtils, FitSizeKeepsTheAspectAndIgnoresEmptySizes) {
    tavik::math::Dimensions2<int> size{400, 100};
    tavik::math::Vector2<int> offset{9, 9};
    fit_size({800, 600}, size, offset);
    EXPECT_EQ(size.width, 800);
    EXPECT_EQ(size.height, 200);
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 200);

    // A zero on either side gives no aspect to keep, so size and offset must both come back
    // untouched.
    for (tavik::math::Dimensions2<int> empty : {tavik::math::Dimensions2<int>{0, 50},
                                                tavik::math::Dimensions2<int>{50, 0}}) {
        tavik::math::Dimensions2<int> kept = empty;
        tavik::math::Vector2<int> where{3, 4};
        fit_size({800, 600}, kept, where);
        EXPECT_EQ(kept.width, empty.width);
        EXPECT_EQ(kept.height, empty.height);
        EXPECT_EQ(where.x, 3);
        EXPECT_EQ(where.y, 4);
    }
    // The float overload needs its own check: dividing by zero would not trap there but put an
    // infinity or NaN into the results.
    tavik::math::Dimensions2<float> fsize{0, 10};
    tavik::math::Vector2<float> foffset{1, 2};
    fit_size({800, 600}, fsize, foffset);
    EXPECT_EQ(fsize.width, 0.0f);
    EXPECT_EQ(foffset.x, 1.0f);
}

TEST(LayerUtils, SmallMath) {
    // The tolerances are one per cent of the expected values, which leaves room for an
    // approximation.
    EXPECT_NEAR(inverse_sqrt(4.0f), 0.5f, 0.005f);
    EXPECT_NEAR(inverse_sqrt(100.0f), 0.1f, 0.001f);
    // 0.5 * 255 = 127.5 is rounded up to 128. Values outside 0 to 1 are clamped.
    EXPECT_EQ(white_with_alpha(0.5f).alpha, 128);
    EXPECT_EQ(white_with_alpha(-1.0f).alpha, 0);
    EXPECT_EQ(white_with_alpha(2.0f).alpha, 255);
    // NaN compares false with everything, so a plain pair of range checks could let it through to
    // the integer conversion.
    EXPECT_EQ(white_with_alpha(NAN).alpha, 0);
    EXPECT_NEAR(angle({0.0f, 2.0f}, {3.0f, 0.0f}), float(M_PI / 2), 1e-6f);
    // A vector of length zero has no direction; the answer is 0 instead of a division by that
    // length.
    EXPECT_EQ(angle({0.0f, 0.0f}, {3.0f, 0.0f}), 0.0f);
    const auto r = rotate({1.0f, 0.0f}, float(M_PI / 2));
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);

    Bounds a;
    bounds_add(a, 10, 10);
    bounds_add(a, 20, 30);
    EXPECT_TRUE(bounds_contain(a, 10, 10));
    EXPECT_FALSE(bounds_contain(a, 20, 15)) << "the max edge is outside";
    Bounds b;
    // Starts one unit inside the far corner of `a` at 20, 30, which is enough to overlap.
    bounds_add(b, 19, 29);
    bounds_add(b, 40, 40);
    EXPECT_TRUE(bounds_overlap(a, b));
    Bounds c;
    // Begins at x 20, exactly where `a` ends, and stops at y 5, above its first row at 10.
    bounds_add(c, 20, 0);
    bounds_add(c, 40, 5);
    EXPECT_FALSE(bounds_overlap(a, c));
}

TEST(LayerUtils, PathsAndSystemFontSpecs) {
    EXPECT_EQ(file_name("data/s/a.wav"), "a.wav");
    EXPECT_EQ(directory("data/s/a.wav"), "data/s/");
    EXPECT_EQ(stem("data/s/a.wav"), "a");

    // The spec may have text before "sys", and blanks around the face name are trimmed. A missing
    // size becomes 12 and 99 is cut to 50. Without both brackets it is not a system font.
    const struct {
        const char* spec;
        bool parsed;
        const char* face;
        int size;
    } cases[] = {
        {"sys(Arial, 14)", true, "Arial", 14},
        {"font: sys( Courier New )", true, "Courier New", 12},
        {"sys(Arial, 99)", true, "Arial", 50},
        {"sys(Arial", false, "", 0},
        {"Arial, 14)", false, "", 0},
        {"sys Arial", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string face;
        int size = 0;
        ASSERT_EQ(parse_sys_font(c.spec, face, size), c.parsed) << c.spec;
        if (!c.parsed)
            continue;
        EXPECT_EQ(face, c.face) << c.spec;
        EXPECT_EQ(size, c.size) << c.spec;
    }
    EXPECT_EQ(sys_font_from_spec("no font here"), nullptr);
}

TEST(LayerUtils, CaptureNeedsAnImageOfTheScreenSize) {
    qv_test::LayerApp app;
    app.mWidth = 800;
    app.mHeight = 600;
    Velk::MemoryImage image;
    image.Create(10, 10);
    // The 10x10 image does not match the 800x600 application, so the call has to throw before it
    // captures anything; FAIL() is reached only if it returns.
    try {
        capture_screen(image);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempt to capture the screen in the invalid size of the image");
    }
}

} // namespace
