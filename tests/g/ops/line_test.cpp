/*
 * Checks line drawing, segment clipping and solid fills by comparing the pixels they leave with
 * exact expected sets. The helpers build a zero-filled image, let its context create an operation
 * with colour 1, dispatch it on that image and read back the coordinates that are no longer 0. The
 * expected sets fix the rounding, the dash phase and which rectangle edges count as inside. The
 * clipping and bounds functions are also called directly, without an image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "g/helpers.h"
#include "g/ops/ImageOp.h"
#include "g/ops/Segment.h"

namespace tavik::g {
namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// Pixels of an image that are not 0.
Pixels drawn(Image& image) {
    // The values come row by row, so with width 10 index 23 is pixel (3, 2). The set sorts by x
    // first, which makes begin() the leftmost pixel and rbegin() the rightmost.
    Pixels out;
    const auto values = test::get_pixels(image);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i])
            out.insert({int32_t(i % image.width()), int32_t(i / image.width())});
    return out;
}

void run(Image& image, Op& op, const Rect* rect = nullptr) {
    if (rect)
        op.dst_rect = *rect;
    image.dispatch(op);
}

Pixels line(float x0, float y0, float x1, float y1, int32_t w = 10, int32_t h = 10) {
    auto image = test::filled(pel_rgba8888, w, h, 0);
    run(*image, *image->context().create_line(1, SegmentF{x0, y0, x1, y1}, 0));
    return drawn(*image);
}

TEST(Lines, GeneralLines) {
    // Halves go to the lower coordinate: at x = 1 the exact y is 0.5 and row 0 is drawn. Swapping
    // the end points must give the same pixels.
    const Pixels x_major{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    EXPECT_EQ(line(0, 0, 4, 2), x_major);
    EXPECT_EQ(line(4, 2, 0, 0), x_major);
    EXPECT_EQ(line(0, 0, 2, 4), (Pixels{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}));
    EXPECT_EQ(line(3, 3, 3, 3), (Pixels{{3, 3}}));
    // The slope is 1/6 from x = -10, so y is 10/6 at column 0 and 19/6 at column 9, giving rows 1
    // and 3. Clipping must not shift the line.
    const Pixels clipped = line(-10, 0, 20, 5);
    ASSERT_FALSE(clipped.empty());
    EXPECT_EQ(*clipped.begin(), std::make_pair(0, 1));
    EXPECT_EQ(*clipped.rbegin(), std::make_pair(9, 3));
    EXPECT_TRUE(line(-10, -10, -1, -5).empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(line(nan, 0, 5, 5).empty());
    EXPECT_TRUE(line(0, 0, 5, nan).empty());
    // The pixels are ignored here; the calls only have to return.
    line(-inf, 3, inf, 3);
    line(-1e30f, -1e30f, 1e30f, 1e30f);
}

Pixels hline(int32_t x, int32_t y, int32_t length, uint32_t pattern, const Rect* rect = nullptr,
             int32_t w = 40) {
    auto image = test::filled(pel_rgb565, w, 10, 0);
    run(*image, *image->context().create_hline(1, Point{x, y}, length, pattern), rect);
    return drawn(*image);
}

Pixels vline(int32_t x, int32_t y, int32_t length, uint32_t pattern, const Rect* rect = nullptr) {
    auto image = test::filled(pel_rgb888, 10, 40, 0);
    run(*image, *image->context().create_vline(1, Point{x, y}, length, pattern), rect);
    return drawn(*image);
}

TEST(Lines, DashedHorizontalAndVertical) {
    // A length reaches |length| + 1 pixels, so 0 is one pixel, which takes bit 0. Pattern 2 has
    // that bit clear and draws nothing.
    EXPECT_EQ(hline(5, 2, 0, 1), (Pixels{{5, 2}}));
    EXPECT_TRUE(hline(5, 2, 0, 2).empty());
    EXPECT_TRUE(hline(5, 2, 10, 0).empty());
    EXPECT_EQ(hline(10, 1, -3, 0xFFFFFFFF), (Pixels{{7, 1}, {8, 1}, {9, 1}, {10, 1}}));
    // Column 7 takes bit 29, column 10 bit 0.
    EXPECT_EQ(hline(10, 1, -3, 1u << 29), (Pixels{{7, 1}}));
    EXPECT_EQ(hline(10, 1, -3, 1u), (Pixels{{10, 1}}));
    // Starting left of the clip: the first visible column takes bit
    // (left - x) mod 32.
    const Rect clip{4, 0, 40, 10};
    // Column 4 is 34 steps from x = -30, and 34 mod 32 is 2. The pattern repeats 32 columns later,
    // at 36.
    EXPECT_EQ(hline(-30, 0, 70, 1u << 2, &clip), (Pixels{{4, 0}, {36, 0}}));

    // Vertical from y = 5 with length -4: rows 1 to 5, row 1 bit 0.
    EXPECT_EQ(vline(2, 5, -4, 0xFFFFFFFF).size(), 5u);
    // Unlike a horizontal line of negative length, the pattern is counted from the top row and not
    // from the given start.
    EXPECT_EQ(vline(2, 5, -4, 1u), (Pixels{{2, 1}}));
    EXPECT_EQ(vline(2, 5, -4, 1u << 4), (Pixels{{2, 5}}));
    EXPECT_EQ(vline(2, 5, 4, 1u << 4), (Pixels{{2, 9}}));
    // In the last column of the clip, from above it, downwards.
    const Rect vclip{0, 3, 5, 8};
    EXPECT_EQ(vline(4, 0, 20, 0xFFFFFFFF, &vclip),
              (Pixels{{4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}));
    EXPECT_TRUE(vline(5, 0, 20, 0xFFFFFFFF, &vclip).empty());
}

TEST(Lines, StayInsideTheImage) {
    auto image = test::filled(pel_rgba8888, 8, 8, 0);
    const Rect op_rect{-10, -10, 50, 50};
    run(*image, *image->context().create_hline(1, Point{-100, 3}, 200, 0xFFFFFFFF), &op_rect);
    Pixels row3;
    for (int32_t x = 0; x < 8; ++x)
        row3.insert({x, 3});
    EXPECT_EQ(drawn(*image), row3);
    // Extreme lengths do not overflow.
    run(*image, *image->context().create_hline(1, Point{INT32_MAX, 0}, INT32_MAX, ~0u));
    // Both lines lie wholly off the image, so the row drawn earlier must be all that remains.
    run(*image, *image->context().create_vline(1, Point{0, INT32_MIN}, INT32_MIN, ~0u));
    EXPECT_EQ(drawn(*image), row3);

    Palette palette;
    ImageRow indexed(2, 2, PelFmt(pel_index8, &palette));
    EXPECT_THROW(run(indexed, *indexed.context().create_line(1, SegmentF{0, 0, 1, 1}, 0)),
                 tavik::Exception);
}

TEST(Segments, ClipAndBounds) {
    // A horizontal segment comes out left to right even when given right to left; the vertical one
    // below keeps its direction.
    Segment s{10, 2, -5, 2};
    ASSERT_TRUE(clip_segment(s, Rect{0, 0, 8, 8}));
    EXPECT_EQ(s.x0, 0);
    EXPECT_EQ(s.x1, 7);
    Segment up{3, 9, 3, -2};
    ASSERT_TRUE(clip_segment(up, Rect{0, 0, 8, 8}));
    EXPECT_EQ(up.y0, 7); // the start side stays first
    EXPECT_EQ(up.y1, 0);
    Segment miss{3, 8, 5, 8};
    EXPECT_FALSE(clip_segment(miss, Rect{0, 0, 8, 8}));

    // Right and bottom are exclusive: the largest x, 4, gives 5 and the largest y, 9, gives 10.
    EXPECT_EQ(segment_bounds(Segment{4, 5, 1, 9}), (Rect{1, 5, 5, 10}));
    EXPECT_EQ(segment_bounds_f(SegmentF{4.5f, 1.2f, 1.5f, 3.9f}), (Rect{1, 1, 5, 4}));

    // The right edge 10 clips to 9, the last pixel column, where y is 5 * 19 / 30 = 19/6.
    SegmentF f{-10, 0, 20, 5};
    ASSERT_TRUE(clip_segment_f(f, RectF{0, 0, 10, 10}));
    EXPECT_FLOAT_EQ(f.x0, 0);
    EXPECT_NEAR(f.y0, 5.0f / 3, 1e-5);
    EXPECT_FLOAT_EQ(f.x1, 9);
    EXPECT_NEAR(f.y1, 19.0f / 6, 1e-5);
}

TEST(Fill, StoresTheColourByPixelSize) {
    auto rgb = test::filled(pel_rgb888, 2, 1, 0);
    // Three-byte pixels keep the low 24 bits, lowest byte first, so 0xAA is dropped.
    rgb->fill(0xAA123456);
    Image::Lock lock(*rgb, nullptr, lock_read);
    EXPECT_EQ(std::vector<uint8_t>(lock.pixels, lock.pixels + 6),
              (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x56, 0x34, 0x12}));
    auto w16 = test::filled(pel_rgba4444, 2, 2, 0);
    w16->fill(0xFFFF1234);
    EXPECT_EQ(test::get_pixels(*w16), std::vector<uint32_t>(4, 0x1234));
    // A one-pixel-wide column on padded rows.
    test::PaddedImage padded(3, 4, pel_rgbx8888, 5);
    const Rect column{1, 0, 2, 4};
    padded.fill(0xFFFFFFFF, &column);
    EXPECT_TRUE(padded.padding_intact());
    EXPECT_EQ(test::get_pixels(padded),
              (std::vector<uint32_t>{0, ~0u, 0, 0, ~0u, 0, 0, ~0u, 0, 0, ~0u, 0}));
}

} // namespace
} // namespace tavik::g
