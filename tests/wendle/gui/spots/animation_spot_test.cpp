// The animation spot: timing, frames, drawing paths, colour, clone and the
// skin loader.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "support/skin_files.h"
#include "t/Exception.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/drawing_target.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/property_trees_fixture.h"

using tavik::wendle::AnimationSpot;

using namespace wendle_test;

namespace {

// Frame colours of the strip: frame i is column i.
const uint32_t kFrameColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

// A 200 x 50 strip of 4 columns, each 50 x 50 of one colour.
std::shared_ptr<Velk::MemoryImage> strip() {
    auto image = std::make_shared<Velk::MemoryImage>();
    image->Create(200, 50);
    uint32_t* bits = image->GetBits();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x)
            bits[y * 200 + x] = kFrameColours[x / 50];
    image->BitsChanged();
    // This count is what divides the picture into frames: 200 / 4 = 50, so a spot showing it
    // measures 50 x 50.
    image->columns = 4;
    return image;
}

// Colours drawn over a cleared image keep each channel near the picture's
// (within 1 when blitted, within 8 when filtered through a transform).
::testing::AssertionResult drawn_as(uint32_t drawn, uint32_t expected, int within = 1) {
    // Compares channel by channel, alpha included, because a difference of one in a high channel
    // would be huge if the packed numbers were subtracted.
    const Velk::Color a(drawn), b(expected);
    if (std::abs(a.red - b.red) <= within && std::abs(a.green - b.green) <= within &&
        std::abs(a.blue - b.blue) <= within && std::abs(a.alpha - b.alpha) <= within)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << drawn << " is not " << expected;
}

// Counts pixels with any bit set, so the target must start out cleared to zero.
int drawn_pixels(Velk::MemoryImage& image) {
    int n = 0;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        n += image.GetBits()[i] != 0 ? 1 : 0;
    return n;
}

// A playing spot over the strip with a pass of 0.4 s (100 ms a frame).
void play(AnimationSpot& spot, bool looped) {
    spot.set_animation(strip());
    spot.set_play_time(0.4f);
    spot.set_looped(looped);
    // Starts the pass at time 0. Without it the spot is not playing and update returns false.
    spot.restart();
}

TEST(AnimationSpotTest, FramesFollowTheTimeAndAPassEndsOrWraps) {
    AnimationSpot spot;
    play(spot, false);
    EXPECT_EQ(spot.frame_count(), 4);
    EXPECT_EQ(spot.dimensions(), (tavik::math::Dimensions2<int>{50, 50}));
    EXPECT_EQ(spot.frame_time_ms(), 100);
    // The return value tells whether the shown frame changed. 100 ms at 100 ms a frame is frame 1,
    // whose rectangle starts at x = 50.
    EXPECT_TRUE(spot.update(0.1f));
    EXPECT_EQ(spot.current_frame(), 1);
    EXPECT_EQ(spot.frame_rect(), Velk::Rect(50, 0, 50, 50));
    EXPECT_FALSE(spot.update(0.04f)); // same frame
    // 400 / 100 would give index 4, one past the strip, so the index is held at 3.
    spot.set_time(0.4f);              // the end still shows the last frame
    EXPECT_EQ(spot.current_frame(), 3);

    // Past the end: finished, back at frame 0, nothing drawn.
    EXPECT_TRUE(spot.update(0.05f));
    EXPECT_TRUE(spot.is_finished());
    EXPECT_FALSE(spot.is_playing());
    EXPECT_EQ(spot.time_ms(), 0);
    EXPECT_EQ(spot.frame_rect(), Velk::Rect(0, 0, 50, 50));
    auto out = screen(60, 60);
    Velk::Graphics g(out.get());
    spot.draw(g);
    EXPECT_EQ(drawn_pixels(*out), 0);
    // Unless finished spots stay shown.
    spot.set_hide_when_finished(false);
    // Drawing changes nothing in the playing state: the spot is still finished, and the new
    // setting alone makes frame 0 appear.
    spot.draw(g);
    EXPECT_TRUE(drawn_as(at(*out, 0, 0), kFrameColours[0]));

    AnimationSpot looping;
    play(looping, true);
    looping.update(0.3f);
    looping.update(0.3f); // 600 ms: wraps to 0, not to the overshoot
    EXPECT_EQ(looping.time_ms(), 0);
    EXPECT_TRUE(looping.is_playing());
    EXPECT_EQ(looping.current_frame(), 0);
}

TEST(AnimationSpotTest, BackwardPlayAndUnknownDirections) {
    AnimationSpot spot;
    play(spot, false);
    // Backward play starts from the end; at time 0 the first update would already fall below zero
    // and finish the pass.
    spot.set_time(0.4f);
    spot.set_direction(1);
    // 400 - 150 = 250 ms, which is frame 2.
    spot.update(0.15f);
    EXPECT_EQ(spot.time_ms(), 250);
    EXPECT_EQ(spot.current_frame(), 2);
    // 250 - 300 is below zero, so a spot that does not loop finishes and its time is set to 0.
    spot.update(0.3f);
    EXPECT_TRUE(spot.is_finished());
    EXPECT_EQ(spot.time_ms(), 0);

    // The direction is still 1 from above, while the time starts again at 0. The update below
    // reaches -50, and the wrap lands on 400 itself, not on 350.
    play(spot, true);
    spot.update(0.05f); // below 0: wraps to the end
    EXPECT_EQ(spot.time_ms(), 400);

    // The setter accepts any number here; it is update that rejects an unknown direction.
    spot.set_direction(2);
    try {
        spot.update(0.01f);
        FAIL() << "no exception";
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

TEST(AnimationSpotTest, FrameTimeIsNeverZero) {
    struct Case {
        bool image;
        float seconds;
        int frame_time;
    };
    // 1000 ms over 4 frames is 250. For 0.001 s the division 1 / 4 yields 0 in whole milliseconds,
    // so the fallback of 100 applies, as it does for a play time of zero.
    const Case cases[] = {
        {true, 0.4f, 100},  {true, 0.0f, 100},  {true, 0.001f, 100},
        {true, 1.0f, 250},  {false, 0.4f, 100}, // no frame table: no division by zero frames
        {false, 0.0f, 100},
    };
    for (const Case& c : cases) {
        AnimationSpot spot;
        if (c.image)
            spot.set_animation(strip());
        spot.set_play_time(c.seconds);
        EXPECT_EQ(spot.frame_time_ms(), c.frame_time) << c.image << " " << c.seconds;
        EXPECT_EQ(spot.current_frame(), 0);
        EXPECT_FALSE(spot.update(1.0f)); // not started
    }
    AnimationSpot empty;
    // With no image there is nothing to play, so restart leaves the spot stopped and its bounds
    // stay empty.
    empty.restart();
    EXPECT_FALSE(empty.is_playing());
    EXPECT_EQ(empty.bounds().max_x, 0.0f);
}

TEST(AnimationSpotTest, PlainDrawingPlacesTintsAndBlends) {
    AnimationSpot spot;
    play(spot, true);
    // Moves off frame 0, so the drawing has to pick the right column of the strip and not merely
    // its left edge.
    spot.update(0.1f); // frame 1, green
    spot.set_position(tavik::math::Point2<int>{10, 5});
    auto out = screen(80, 60);
    Velk::Graphics g(out.get());
    spot.draw(g);
    EXPECT_TRUE(drawn_as(at(*out, 10, 5), kFrameColours[1]));
    // At (10, 5) a 50 x 50 frame covers x 10 to 59 and y 5 to 54. The probes take the first and
    // last pixel inside and their neighbours outside.
    EXPECT_TRUE(drawn_as(at(*out, 59, 54), kFrameColours[1]));
    EXPECT_EQ(at(*out, 9, 5), 0u);
    EXPECT_EQ(at(*out, 60, 54), 0u);
    EXPECT_EQ(drawn_pixels(*out), 50 * 50);

    // A tint colour takes part; the graphics state comes back as it was.
    g.SetBlendMode(2);
    g.SetColor(Velk::Color(1, 2, 3, 4));
    spot.set_color(Velk::Color(0, 128, 255, 255));
    spot.set_additive(true);
    out->Clear();
    spot.draw(g);
    // The frame is pure green, so the tint's red and blue meet zero channels, and green becomes
    // 255 x 128 / 255 = 128. Adding that to a cleared target leaves it unchanged.
    const Velk::Color drawn(at(*out, 30, 30)); // green tinted half, added to black
    EXPECT_EQ(drawn.red, 0);
    EXPECT_NEAR(drawn.green, 128, 1);
    EXPECT_EQ(drawn.blue, 0);
    EXPECT_EQ(g.GetBlendMode(), 2);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(g.GetColor().blue, 3);
}

TEST(AnimationSpotTest, AlphaAndColour) {
    AnimationSpot spot;
    EXPECT_EQ(spot.alpha(), 1.0f);
    // Alpha is clamped to 0 to 1 and stored in 8 bits: 0.5 x 255 = 127.5 rounds to 128. NaN has no
    // order, so it needs an outcome of its own, which is 0.
    const std::pair<float, int> cases[] = {{1.5f, 255}, {0.5f, 128}, {-1.0f, 0}, {NAN, 0}};
    for (const auto& [value, stored] : cases) {
        spot.set_alpha(value);
        EXPECT_EQ(spot.color().alpha, stored) << value;
    }
    spot.set_alpha(0.5f);
    // Reading goes through the stored byte, so 0.5 comes back as about 0.502.
    EXPECT_FLOAT_EQ(spot.alpha(), 128.0f / 255.0f);
}

TEST(AnimationSpotTest, FloatPositionKeepsFractionsUntilAnIntegerMove) {
    AnimationSpot spot;
    spot.set_position(tavik::math::Point2<float>{10.25f, -3.5f});
    // The whole-number position cuts toward zero: -3.5 becomes -3, where rounding down would give
    // -4.
    EXPECT_EQ(spot.position(), (tavik::math::Point2<int>{10, -3}));
    EXPECT_EQ(spot.float_position(), (tavik::math::Point2<float>{10.25f, -3.5f}));
    // The whole-number position is already (10, -3), so a shortcut for an unchanged position would
    // wrongly keep the fractions.
    spot.set_position(tavik::math::Point2<int>{10, -3}); // same point: fractions go
    EXPECT_EQ(spot.float_position(), (tavik::math::Point2<float>{10.0f, -3.0f}));
}

TEST(AnimationSpotTest, BoundsFollowScaleRotationAndTheExtraTransform) {
    AnimationSpot spot;
    play(spot, true);
    spot.set_position(tavik::math::Point2<int>{10, 5});
    const tavik::g::Box plain = spot.bounds();
    EXPECT_FLOAT_EQ(plain.min_x, 10);
    EXPECT_FLOAT_EQ(plain.min_y, 5);
    EXPECT_FLOAT_EQ(plain.max_x, 60);
    EXPECT_FLOAT_EQ(plain.max_y, 55);
    // This rectangle is relative to the spot and starts at 0, whereas bounds() includes the
    // position.
    EXPECT_EQ(spot.box_rect(), (tavik::wendle::EdgeRect{0, 0, 50, 50}));

    spot.set_scale(2.0f); // about the box centre (35, 30)
    // Half the size is 25, doubled to 50 about (35, 30): x starts at 35 - 50 = -15 and y ends at
    // 30 + 50 = 80.
    tavik::g::Box b = spot.bounds();
    EXPECT_FLOAT_EQ(b.min_x, -15);
    EXPECT_FLOAT_EQ(b.max_y, 80);

    spot.set_scale(1.0f);
    spot.set_rotation(std::numbers::pi_v<float> / 4);
    b = spot.bounds();
    // A square turned by 45 degrees is as wide as its diagonal, 50 x 1.414 or about 70.7, and its
    // centre does not move.
    EXPECT_NEAR(b.max_x - b.min_x, 50 * std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR((b.max_x + b.min_x) / 2, 35, 1e-3);

    // Scale and rotation are back to neutral, so the bounds below show the extra transform alone:
    // 10 + 100 = 110 and 60 + 100 = 160.
    spot.set_rotation(0);
    tavik::g::Matrix4x4 shift;
    shift.translate(100, 0, 0);
    spot.set_transform(shift);
    b = spot.bounds();
    EXPECT_FLOAT_EQ(b.min_x, 110);
    EXPECT_FLOAT_EQ(b.max_x, 160);
}

TEST(AnimationSpotTest, TransformedPathsDrawWhereTheMatrixSays) {
    auto out = screen(200, 80);
    Velk::Graphics g(out.get());
    // The 4x4 path: the frame moved 100 to the right.
    AnimationSpot moved;
    play(moved, true);
    moved.set_position(tavik::math::Point2<int>{10, 5});
    tavik::g::Matrix4x4 shift;
    shift.translate(100, 0, 0);
    moved.set_transform(shift);
    moved.draw(g);
    // The moved frame covers x 110 to 159. The next check samples its untransformed place, 10 to
    // 59, which must stay empty.
    EXPECT_TRUE(drawn_as(at(*out, 130, 30), kFrameColours[0], 8));
    EXPECT_EQ(at(*out, 30, 30), 0u);

    // The 2-D path: twice the size about the centre (35, 30).
    out->Clear();
    AnimationSpot scaled;
    play(scaled, true);
    scaled.set_position(tavik::math::Point2<int>{10, 5});
    scaled.set_scale(2.0f);
    scaled.draw(g);
    EXPECT_TRUE(drawn_as(at(*out, 35, 30), kFrameColours[0], 8));
    // Without scaling the frame would start at x = 10, so colour at 3 shows the enlargement, and
    // 90 lies past the far edge.
    EXPECT_TRUE(drawn_as(at(*out, 3, 30), kFrameColours[0], 8)); // inside -15..85
    EXPECT_EQ(at(*out, 90, 30), 0u);
}

TEST(AnimationSpotTest, CloneIsAStoppedUnmirroredWhiteCopy) {
    AnimationSpot source;
    // Gives the source values that differ from a fresh spot's, so the checks can tell what clone
    // copies from what it resets.
    play(source, true);
    source.update(0.2f);
    source.set_mirrored(true);
    source.set_color(Velk::Color(10, 20, 30, 77));
    source.set_additive(true);
    source.set_hide_when_finished(false);
    source.set_direction(1);
    source.set_position(tavik::math::Point2<float>{4.5f, 6.25f});
    source.set_rotation(0.5f);
    source.set_scale(1.5f);
    tavik::g::Matrix4x4 shift;
    shift.translate(3, 0, 0);
    source.set_transform(shift);
    source.hide();

    const std::unique_ptr<AnimationSpot> copy = source.clone();
    EXPECT_FALSE(copy->is_mirrored());
    EXPECT_EQ(copy->color().red, 255);
    EXPECT_EQ(copy->color().green, 255);
    EXPECT_EQ(copy->color().blue, 255);
    // Alpha is kept although the rest of the tint goes back to white.
    EXPECT_EQ(copy->color().alpha, 77);
    EXPECT_TRUE(copy->is_visible());
    // The play state is not carried over: the copy is stopped at time 0 and needs its own restart.
    // Settings such as looping, play time and direction are copied, as the checks below show.
    EXPECT_FALSE(copy->is_playing());
    EXPECT_FALSE(copy->is_finished());
    EXPECT_EQ(copy->time_ms(), 0);
    // The same image object is shared; its pixels are not duplicated.
    EXPECT_EQ(copy->image(), source.image());
    EXPECT_EQ(copy->play_time_ms(), 400);
    EXPECT_EQ(copy->frame_time_ms(), 100);
    EXPECT_TRUE(copy->is_looped());
    EXPECT_TRUE(copy->is_additive());
    EXPECT_FALSE(copy->hide_when_finished());
    EXPECT_EQ(copy->direction(), 1);
    EXPECT_EQ(copy->dimensions(), source.dimensions());
    EXPECT_EQ(copy->float_position(), source.float_position());
    EXPECT_EQ(copy->rotation(), 0.5f);
    EXPECT_EQ(copy->scale(), 1.5f);
    EXPECT_EQ(copy->transform(), shift);
}

using AnimationSpotSkinTest = PropertyTreesTest;

TEST_F(AnimationSpotSkinTest, LoadingTakesTheImageAndTheCommonProperties) {
    tavik::test::SkinFiles skin(path("skin"));
    skin.add_image("root/panel/glow", strip());
    tavik::wendle::WendlePropertyHolder node("root/panel/glow", true);
    // These calls serve as writes: asking for an absent property with a default creates it with
    // that text, which the loader then reads.
    node.get_string("position", "3; 4");
    node.get_string("play_time", "0.8");
    node.get_string("loop", "true");
    node.get_string("additive", "true");

    AnimationSpot spot;
    tavik::wendle::load_animation_spot(spot, "root/panel/glow");
    ASSERT_TRUE(spot.has_image());
    EXPECT_EQ(spot.frame_count(), 1); // a picture of the skin is one frame
    // The strip was built with 4 columns, but that count does not come through the skin, so the
    // frame is the full 200 x 50.
    EXPECT_EQ(spot.dimensions(), (tavik::math::Dimensions2<int>{200, 50}));
    EXPECT_EQ(spot.position(), (tavik::math::Point2<int>{3, 4}));
    EXPECT_EQ(spot.play_time_ms(), 800);
    EXPECT_TRUE(spot.is_looped());
    EXPECT_TRUE(spot.is_additive());

    AnimationSpot missing;
    try {
        tavik::wendle::load_animation_spot(missing, "root/panel/none");
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // Looks for the message as a part of the whole, so text around it does not break the test.
        EXPECT_NE(std::string(e.what()).find("Image resource not found: root/panel/none"),
                  std::string::npos)
            << e.what();
    }
}

} // namespace
