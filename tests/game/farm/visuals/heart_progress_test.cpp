// The hearts indicator: how many hearts, where, how large and how faded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/common/ResourceManager.h"
#include "game/farm/visuals/HeartProgress.h"
#include "game/session/game_fixture.h"
#include "velk/graphics/Graphics.h"
#include "velk/images/ImageLib.h"

namespace {

using tavik::quorvanel::HeartProgress;

// A destination that records what is drawn into it.
class RecordingImage : public Velk::Image {
public:
    // An unscaled blit passes no clip, so clip stays empty for it and means something only where
    // stretched is true.
    struct Draw {
        Velk::Rect dest;
        Velk::Color color;
        Velk::Rect clip;
        bool stretched;
    };
    // The 800 by 600 size is what the alpha test later expects back as the clip of a stretched
    // heart.
    RecordingImage() {
        width = 800;
        height = 600;
    }
    void BlitImage(Velk::Image* image, int x, int y, const Velk::Rect& src, const Velk::Color& c,
                   int) override {
        // A plain blit does not scale, so the source size is also the destination size. This lets
        // both kinds of draw be compared through dest.
        draws.push_back({Velk::Rect(x, y, src.width, src.height), c, {}, false});
        (void)image;
    }
    void BlitImageStretched(Velk::Image*, const Velk::Rect& dest, const Velk::Rect&,
                            const Velk::Rect& clip, const Velk::Color& c, int, bool) override {
        draws.push_back({dest, c, clip, true});
    }
    // Kept in call order, so an index is also a heart's place in the row, counted from the left.
    std::vector<Draw> draws;
};

class HeartProgressTest : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The path has no extension: the file is written with .png added, while the image property
        // names it without.
        picture_ = dir_ + "/heart";
        auto* bits = new uint32_t[20 * 20];
        for (int i = 0; i < 400; ++i)
            bits[i] = 0xFFFF0000u;
        ImageLib::Image image(20, 20, bits);
        ASSERT_TRUE(ImageLib::WritePNGImage(picture_ + ".png", &image));
    }
    void TearDown() override {
        // The manager is a shared instance that outlives the test, so pictures loaded here would
        // otherwise still be held when the next test runs.
        tavik::quorvanel::ResourceManager::instance().clear();
        GameTest::TearDown();
    }
    // Replaces the property tree with a single hearts node. The tests call it before constructing
    // a HeartProgress, which looks its node up by path.
    void node(const std::string& attributes) {
        make_selecter("", "", "<root><progresses><hearts " + attributes + "/></progresses></root>");
    }
    // The zero center offset leaves the expected rectangles depending only on position, value and
    // picture size.
    std::string hearts(int max_hearts) {
        return "max_hearts=\"" + std::to_string(max_hearts) + "\" center_offset=\"0; 0\" image=\"" +
               picture_ + "\"";
    }
    // Each call draws into a fresh destination, so the result holds one row only. Alpha is not
    // touched here and keeps whatever the test set before.
    std::vector<RecordingImage::Draw> draw(HeartProgress& h, float total, float value) {
        h.set_total(total);
        h.set_value(value);
        h.set_position({100, 50});
        RecordingImage destination;
        {
            // The inner scope ends the Graphics before the recorded draws are copied out of its
            // destination.
            Velk::Graphics g(&destination);
            h.draw(g);
        }
        return destination.draws;
    }
    std::string picture_;
};

TEST_F(HeartProgressTest, ReadsItsLookFromTheProperties) {
    node("max_hearts=\"5\" center_offset=\"3; -2\" image=\"" + picture_ + "\"");
    HeartProgress h("root/progresses/hearts");
    EXPECT_EQ(h.max_hearts(), 5);
    EXPECT_EQ(h.center_offset().x, 3);
    EXPECT_EQ(h.center_offset().y, -2);
    ASSERT_NE(h.image(), nullptr);
    EXPECT_EQ(h.image()->GetWidth(), 20);
    const auto d = draw(h, 4, 1.5f);
    ASSERT_EQ(d.size(), 2u);
    // Two hearts of 20 make a row 40 wide centred on x 100, so it starts at 80. The offset (3, -2)
    // then moves it to (83, 48).
    EXPECT_EQ(d[0].dest, Velk::Rect(83, 48, 20, 20));
}

TEST_F(HeartProgressTest, WholeHeartsThenTheShrunkLastOne) {
    node(hearts(5));
    HeartProgress h("root/progresses/hearts");
    // A total of 4 fits within five hearts, so each stands for 1. The value 2.5 gives two whole
    // hearts and a half one, in a row 60 wide starting at 100 - 30 = 70.
    auto d = draw(h, 4, 2.5f);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].dest, Velk::Rect(70, 50, 20, 20));
    EXPECT_EQ(d[1].dest, Velk::Rect(90, 50, 20, 20));
    EXPECT_FALSE(d[1].stretched);
    // The last heart's slot starts at 110. At half size it is 10 wide and stays centred in the
    // slot, hence 115 and 55.
    EXPECT_EQ(d[2].dest, Velk::Rect(115, 55, 10, 10));
    EXPECT_TRUE(d[2].stretched);

    // per heart 2, six hearts wide, five drawn, the fifth through the
    // stretched branch at full size.
    d = draw(h, 10, 10);
    ASSERT_EQ(d.size(), 5u);
    // The start of 40 is 100 minus half of the 120 reserved for six hearts, so a full row sits
    // left of centre.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d[static_cast<std::size_t>(i)].dest, Velk::Rect(40 + 20 * i, 50, 20, 20)) << i;
    EXPECT_TRUE(d[4].stretched);

    EXPECT_TRUE(draw(h, 10, 0).empty());
    EXPECT_TRUE(draw(h, 10, -1).empty());
}

TEST_F(HeartProgressTest, AlphaIsClampedAndModulatesByWhite) {
    node(hearts(5));
    HeartProgress h("root/progresses/hearts");
    h.set_alpha(1.7f);
    EXPECT_EQ(h.alpha(), 1.0f);
    h.set_alpha(-0.2f);
    EXPECT_EQ(h.alpha(), 0.0f);
    h.set_alpha(0.5f);
    const auto d = draw(h, 4, 2.5f);
    ASSERT_EQ(d.size(), 3u);
    // Half alpha comes out as 128, not 127, and applies to whole and shrunk hearts alike.
    for (const auto& one : d)
        EXPECT_EQ(one.color, Velk::Color(255, 255, 255, 128));
    EXPECT_EQ(d[0].dest, Velk::Rect(70, 50, 20, 20));
    EXPECT_EQ(d[2].dest, Velk::Rect(115, 55, 10, 10));
    EXPECT_EQ(d[2].clip, Velk::Rect(0, 0, 800, 600));
}

TEST_F(HeartProgressTest, DrawsNothingWithoutPictureOrHearts) {
    {
        node("max_hearts=\"5\"");
        HeartProgress no_picture("root/progresses/hearts");
        EXPECT_TRUE(draw(no_picture, 4, 2).empty());
    }
    {
        node(hearts(0));
        HeartProgress none("root/progresses/hearts");
        none.set_alpha(0);
        EXPECT_TRUE(draw(none, 4, 2).empty());
    }
    {
        // A negative count below the total would never finish a row.
        node(hearts(-1));
        HeartProgress negative("root/progresses/hearts");
        EXPECT_TRUE(draw(negative, 4, 2).empty());
    }
}

TEST_F(HeartProgressTest, FollowsChangedProperties) {
    node(hearts(5));
    HeartProgress h("root/progresses/hearts");
    // The change goes to the property and not to h, so an existing indicator has to pick it up
    // without being rebuilt.
    property(tavik::wendle::kLangPropertyManagerId, "root/progresses/hearts", "max_hearts")
        ->set_value("2");
    EXPECT_EQ(h.max_hearts(), 2);
    property(tavik::wendle::kLangPropertyManagerId, "root/progresses/hearts", "image")
        ->set_value("");
    EXPECT_EQ(h.image(), nullptr);
}

} // namespace
