// Spots: the rectangle protocol and the visible flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace {


// The hooks append their names in call order, so one comparison with an expected list checks which
// of them ran, how often and in what sequence. Tests clear the log after setting up a spot, as
// set-up calls are logged too.
class LogSpot : public tavik::wendle::BasicSpot {
public:
    std::vector<std::string> log;

protected:
    void on_draw(Velk::Graphics&) override { log.push_back("draw"); }
    void on_position_changed() override { log.push_back("moved"); }
    void on_dimensions_changed() override { log.push_back("resized"); }
};

TEST(BasicSpotTest, PositionKeepsTheSizeAndAlwaysReports) {
    LogSpot s;
    s.set_dimensions({30, 20});
    // The same position set twice logs "moved" twice: set_position does not compare with the old
    // value, while set_dimensions with an unchanged size logs nothing.
    s.set_position({5, 7});
    s.set_position({5, 7});
    EXPECT_EQ((std::vector<std::string>{"resized", "moved", "moved"}), s.log);
    const auto& r = s.rect_record();
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(7, r.top);
    // Right and bottom are exclusive edges: 5 + 30 = 35 and 7 + 20 = 27.
    EXPECT_EQ(35, r.right);
    EXPECT_EQ(27, r.bottom);
    s.log.clear();
    s.set_dimensions({30, 20});
    EXPECT_TRUE(s.log.empty());
    s.set_dimensions({-4, 0}); // kept as given
    // A negative width puts the right edge left of the left one: 5 - 4 = 1.
    EXPECT_EQ(1, s.rect_record().right);
    EXPECT_EQ(7, s.rect_record().bottom);
}

TEST(BasicSpotTest, RectReportsWhatChanged) {
    struct Case {
        int l, t, r, b;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, 0, 10, 10, {}},
        {2, 3, 12, 13, {"moved"}},
        {0, 0, 20, 13, {"resized"}},
        {1, 0, 5, 5, {"moved", "resized"}},
    };
    for (const Case& c : cases) {
        LogSpot s;
        // Each case starts from the same 10 x 10 rectangle. The last one, 1,0 to 5,5, changes both
        // origin and size (now 4 x 5) and reports the move first.
        s.set_rect(0, 0, 10, 10);
        s.log.clear();
        s.set_rect(c.l, c.t, c.r, c.b);
        EXPECT_EQ(c.log, s.log) << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(c.r - c.l, s.dimensions().width);
        EXPECT_EQ(c.b - c.t, s.dimensions().height);
    }
}

TEST(BasicSpotTest, HiddenSpotDrawsNothing) {
    Velk::MemoryImage image;
    image.Create(4, 4);
    Velk::Graphics g(&image);
    LogSpot s;
    s.draw(g);
    s.hide();
    s.draw(g);
    // The one entry comes from the draw before hide().
    EXPECT_EQ(std::vector<std::string>{"draw"}, s.log);
    EXPECT_FALSE(s.update(1.0f));
}

} // namespace
