// The image drawing functions drawn into a 20 x 20 opaque white image, and the
// colour filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/ImageDrawing.h"

namespace {

using tavik::test::solid_image;
using namespace tavik::wendle;

// A 20 x 20 opaque white destination with its context.
class ImageDrawing : public ::testing::Test {
protected:
    // The bitmap is indexed row by row with a width of 20. There is no bounds check, so x and y
    // must lie in 0 to 19.
    uint32_t at(int x, int y) { return dest_->GetBits()[y * 20 + x]; }
    // Pixels that are not white.
    int changed() {
        // Any difference counts, alpha included, so after a single non-white drawing the result is
        // the number of pixels it covered.
        int n = 0;
        for (int i = 0; i < 400; ++i)
            n += dest_->GetBits()[i] != 0xFFFFFFFFu;
        return n;
    }

    std::shared_ptr<Velk::MemoryImage> dest_ = solid_image(20, 20, 0xFFFFFFFFu);
    std::shared_ptr<Velk::MemoryImage> red_ = solid_image(10, 10, 0xFFFF0000u);
    // Built from dest_'s raw pointer, so dest_ must stay declared above it: members are
    // constructed in declaration order and destroyed in reverse.
    Velk::Graphics g_{dest_.get()};
};

const Velk::Color kWhite(255, 255, 255);

TEST_F(ImageDrawing, ClippedPlacesTheImageRoundedHalfUpAndCutsItToTheDestination) {
    // The expected left edge is -4, not -5. Ten pixels then cover -4 to 5, of which 0 to 5 are
    // visible, giving 6 x 6 = 36 changed pixels.
    draw_image_clipped(red_.get(), &g_, -5, -5, kWhite, 0);
    EXPECT_EQ(at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(at(6, 6), 0xFFFFFFFFu);
    EXPECT_EQ(changed(), 36);
}

TEST_F(ImageDrawing, ClippedInsideDrawsTheWholeImage) {
    // A positive whole position stays put: 5 to 14 is covered both ways, which is 10 x 10 = 100
    // pixels.
    draw_image_clipped(red_.get(), &g_, 5, 5, kWhite, 0);
    EXPECT_EQ(at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(at(14, 14), 0xFFFF0000u);
    EXPECT_EQ(changed(), 100);
}

TEST_F(ImageDrawing, NothingOutsideTheClipOrWithoutImageOrContext) {
    // The clip admits 0 to 3, so an image at 8 misses it although it lies inside the destination;
    // x = 30 misses the destination itself. One count at the end covers the five calls.
    g_.ClipRect(0, 0, 4, 4);
    draw_image_clipped(red_.get(), &g_, 8, 8, kWhite, 0);
    draw_image_clipped(red_.get(), &g_, 30, 0, kWhite, 0);
    draw_image_clipped(nullptr, &g_, 0, 0, kWhite, 0);
    draw_image_clipped(red_.get(), nullptr, 0, 0, kWhite, 0);
    draw_image_stretched(red_.get(), &g_, 0, 0, 0, 5);
    EXPECT_EQ(changed(), 0);
}

TEST_F(ImageDrawing, AlphaIsClampedAboveOneAndNothingAtOrBelowZero) {
    // These three calls must come before the visible drawings, because they share one destination
    // and the check expects it untouched.
    draw_image_alpha(red_.get(), &g_, 0, 0, 0.0f, 0);
    draw_image_alpha(red_.get(), &g_, 0, 0, -1.0f, 0);
    draw_image_alpha_scaled(red_.get(), &g_, 0, 0, 1.0f, 0.0f, 0);
    EXPECT_EQ(changed(), 0);
    draw_image_alpha(red_.get(), &g_, 0, 0, 0.5f, 0);
    // Alpha 128 over white: green and blue keep 127 of 255, red stays 255.
    EXPECT_EQ(at(3, 3), 0xFFFF7F7Fu);
    // Drawn over pixels that are still white, so the earlier half-transparent drawing cannot
    // influence the sample at (15, 15).
    draw_image_alpha(red_.get(), &g_, 10, 10, 2.0f, 0);
    EXPECT_EQ(at(15, 15), 0xFFFF0000u);
}

TEST_F(ImageDrawing, ScaledClippedStretchesFromTheTopLeft) {
    // Scale 0.5 turns 10 x 10 into 5 x 5, covering 2 to 6, hence 25 pixels. Scaling about the
    // centre would leave (2, 2) white.
    draw_image_alpha_scaled(red_.get(), &g_, 2, 2, 1.0f, 0.5f, 0);
    for (const uint32_t px : {at(2, 2), at(6, 6)})
        EXPECT_EQ(px, 0xFFFF0000u);
    EXPECT_EQ(at(7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(changed(), 25);
}

TEST(ColourFilter, ConvertsBetweenRgbAndHsi) {
    // Intensity is the mean of the channels: pure red gives 255 / 3 = 85. Greys and black have no
    // hue, and the expected value for it is 0.
    struct Case {
        double r, g, b, h, s, i;
    } cases[] = {
        {255, 0, 0, 0, 1, 85},
        {128, 128, 128, 0, 0, 128},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const double rgb[3] = {c.r, c.g, c.b};
        double hsi[3];
        rgb_to_hsi(hsi, rgb);
        EXPECT_NEAR(hsi[0], c.h, 1e-9) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(hsi[1], c.s, 1e-9);
        EXPECT_NEAR(hsi[2], c.i, 1e-9);
    }
    // Round trips for colours in the three sectors.
    for (const double* rgb : {(const double[]){200, 40, 10}, (const double[]){20, 180, 90},
                              (const double[]){30, 60, 220}}) {
        double hsi[3], back[3];
        // Both converters write their first argument and read the second, so hsi is filled here
        // before the next call reads it.
        rgb_to_hsi(hsi, rgb);
        hsi_to_rgb(back, hsi);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], rgb[k], 1e-3);
    }
}

TEST(ColourFilter, AdjustKeepsTransparentAndBlackPixelsAndShiftsTheRest) {
    // The fill has zero alpha but non-zero colour, so pixel 0 shows that a fully transparent pixel
    // keeps even its hidden colour.
    auto image = solid_image(4, 1, 0x00123456u);
    uint32_t* bits = image->GetBits();
    bits[1] = 0xFF000000u; // black
    bits[2] = 0x80FF0000u; // half-transparent red
    bits[3] = 0xFF808080u; // grey
    image->BitsChanged();
    auto out = adjust_hsi(image.get(), 0.3f, 0.5f, 40.0f);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetWidth(), 4);
    const uint32_t* o = out->GetBits();
    EXPECT_EQ(o[0], 0x00123456u);
    EXPECT_EQ(o[1], 0xFF000000u);
    // Alpha passes through unchanged while the colour below it moves.
    EXPECT_EQ(o[2] >> 24, 0x80u);
    EXPECT_NE(o[2] & 0xFFFFFFu, 0xFF0000u);
    // Grey gains saturation and intensity; no NaN reaches a channel.
    EXPECT_NE(o[3], 0xFF808080u);

    // Without deltas a colour comes back within rounding.
    auto same = adjust_hsi(image.get(), 0, 0, 0);
    EXPECT_NEAR(double((same->GetBits()[2] >> 16) & 0xFF), 255, 1);
    EXPECT_EQ(adjust_hsi(nullptr, 0, 0, 0), nullptr);
}

} // namespace
