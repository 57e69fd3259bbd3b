// Image spots and static images drawn into memory images.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/spots/ImageSpot.h"
#include "wendle/gui/statics/StaticImage.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::test::solid_image;
using namespace tavik::wendle;

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue, so these three are
// fully opaque.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// An 80 x 40 picture: red in its top-left 50 x 20, blue elsewhere.
std::shared_ptr<Velk::MemoryImage> quartered() {
    auto image = solid_image(80, 40, kBlue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            image->GetBits()[y * 80 + x] = kRed;
    // The pixels were written through the raw pointer, which the image cannot notice, so it has to
    // be told.
    image->BitsChanged();
    return image;
}

class ImageSpotTest : public ::testing::Test {
protected:
    // The row stride is the 200 pixel width of dest_. Coordinates are not checked and must lie in
    // 0 to 199.
    uint32_t at(int x, int y) { return dest_->GetBits()[y * 200 + x]; }
    int count(uint32_t colour) {
        int n = 0;
        // Counts exact matches, so a pixel blended even slightly with its neighbours is left out.
        for (int i = 0; i < 200 * 200; ++i)
            n += dest_->GetBits()[i] == colour;
        return n;
    }
    std::shared_ptr<Velk::MemoryImage> dest_ = solid_image(200, 200, kWhite);
    // g_ is built from dest_, so dest_ has to stay declared before it: members are initialised in
    // the order of declaration.
    Velk::Graphics g_{dest_.get()};
    ImageSpot spot_;
};

TEST_F(ImageSpotTest, AtScaleOneTheImageIsCutToTheSpot) {
    spot_.set_rect(10, 10, 60, 30);
    spot_.set_image(quartered());
    spot_.draw(g_);
    // The spot is 50 x 20, the size of the red part. 1000 red pixels and no blue one show that the
    // picture was cropped, not shrunk to fit.
    EXPECT_EQ(count(kRed), 50 * 20);
    EXPECT_EQ(count(kBlue), 0);
    EXPECT_EQ(at(10, 10), kRed);
    EXPECT_EQ(at(59, 29), kRed);
}

TEST_F(ImageSpotTest, AScaledImageKeepsItsCentreAndIsNotCut) {
    spot_.set_rect(10, 10, 60, 30);
    spot_.set_image(quartered());
    spot_.set_scale(0.5f);
    spot_.draw(g_);
    // Half of 80 x 40 is 40 x 20. The unscaled picture at 10,10 has its centre at 50,30, so the
    // scaled one covers x 30 to 69 and y 20 to 39, beyond the spot's right edge 60 and bottom edge
    // 30.
    EXPECT_EQ(count(kWhite), 200 * 200 - 40 * 20);
    EXPECT_NE(at(30, 20), kWhite);
    EXPECT_NE(at(69, 39), kWhite);
    EXPECT_EQ(at(29, 20), kWhite);
    EXPECT_EQ(at(70, 39), kWhite);
}

TEST_F(ImageSpotTest, CentredImagesRoundTowardTheTopLeft) {
    spot_.set_rect(10, 10, 110, 110);
    spot_.set_centered(true);
    spot_.set_image(solid_image(31, 31, kRed));
    spot_.draw(g_);
    // The free space is 100 - 31 = 69, and half of it, 34.5, is rounded down to 34. The picture
    // therefore starts at 10 + 34 = 44 and its last pixel is at 74.
    EXPECT_EQ(at(44, 44), kRed);
    EXPECT_EQ(at(43, 44), kWhite);
    EXPECT_EQ(at(74, 74), kRed);
    EXPECT_EQ(at(75, 74), kWhite);
}

TEST_F(ImageSpotTest, OnlyANonWhiteColourTintsAndTheContextIsRestored) {
    spot_.set_rect(0, 0, 10, 10);
    spot_.set_image(solid_image(10, 10, kRed));
    spot_.set_color(Velk::Color(255, 255, 255, 128));
    // An unusual colour in the context, so that a draw which fails to put it back is noticed
    // below.
    g_.SetColor(Velk::Color(1, 2, 3));
    spot_.draw(g_);
    const uint32_t half = at(5, 5);
    // Over white, red at alpha 128 leaves 127 (0x7F) of the background's green and blue. The mask
    // drops the red byte, which is 255 in both picture and background and says nothing about the
    // blend.
    EXPECT_EQ(half & 0xFF00FFFFu, 0xFF007F7Fu);
    EXPECT_EQ(g_.GetColor(), Velk::Color(1, 2, 3));
    EXPECT_FALSE(g_.GetTintImages());

    spot_.set_color(Velk::Color(255, 255, 255));
    // The rectangle moves to an area still white, so the earlier half-transparent result cannot
    // mix into this one. Opaque white gives the picture's own red.
    spot_.set_rect(20, 0, 30, 10);
    spot_.draw(g_);
    EXPECT_EQ(at(25, 5), kRed);
    spot_.hide();
    spot_.set_rect(40, 0, 50, 10);
    spot_.draw(g_);
    EXPECT_EQ(at(45, 5), kWhite);
}

TEST(ImageSpotSource, TheSourceRectangleIsStoredOrTheWholeImageOrEmpty) {
    ImageSpot spot;
    EXPECT_EQ(spot.source_rect(), Velk::Rect(0, 0, 0, 0));
    EXPECT_EQ(spot.image_size(), (Dimensions2<int>{0, 0}));
    spot.set_image(solid_image(8, 6, kRed));
    EXPECT_EQ(spot.source_rect(), Velk::Rect(0, 0, 8, 6));
    spot.set_source_rect(Velk::Rect(1, 2, 3, 4));
    EXPECT_EQ(spot.source_rect(), Velk::Rect(1, 2, 3, 4));
    // Without a stored rectangle the answer comes from the image, and with that gone too it is
    // empty again.
    spot.clear_source_rect();
    spot.set_image(nullptr);
    EXPECT_EQ(spot.source_rect(), Velk::Rect(0, 0, 0, 0));
}

class StaticImageTest : public WendleTest {};

TEST_F(StaticImageTest, SetImageSizesTheControlAndTheSpotFollows) {
    StaticImage image;
    image.set_image(solid_image(64, 32, kRed));
    EXPECT_EQ(image.dimensions(), (Dimensions2<int>{64, 32}));
    EXPECT_EQ(image.spot().dimensions(), (Dimensions2<int>{64, 32}));
    // Taking the image away leaves the control at its last size instead of shrinking it to 0 x 0.
    image.set_image(nullptr);
    EXPECT_EQ(image.dimensions(), (Dimensions2<int>{64, 32}));
    EXPECT_TRUE(image.is_property_editable());

    auto dest = solid_image(100, 100, kWhite);
    Velk::Graphics g(dest.get());
    image.set_image(solid_image(64, 32, kRed));
    image.on_draw(g);
    // Pixel 63,31 is the last one of the 64 x 32 picture; the next check looks one row lower, just
    // outside it.
    EXPECT_EQ(dest->GetBits()[31 * 100 + 63], kRed);
    EXPECT_EQ(dest->GetBits()[32 * 100 + 63], kWhite);
}

TEST_F(StaticImageTest, TheSkinGivesTheImageByPathOrByResourceId) {
    tavik::test::SkinFiles files(path("skin"));
    // The data folder is set through a free function and outlives this test's objects, so the end
    // of the test sets it to "data/".
    set_data_folder(files.folder());
    files.add_resource_image("root/pic", solid_image(12, 7, kRed));
    StaticImage by_id(nullptr, "root/pic");
    ASSERT_TRUE(by_id.image());
    EXPECT_EQ(by_id.image_size(), (Dimensions2<int>{12, 7}));

    StaticImage unnamed;
    EXPECT_FALSE(unnamed.image());
    unnamed.set_image_path("root/pic");
    EXPECT_TRUE(unnamed.image());
    // A path that finds nothing drops the image loaded before it; the old picture is not kept.
    unnamed.set_image_path("root/missing");
    EXPECT_FALSE(unnamed.image());
    set_data_folder("data/");
}

} // namespace
