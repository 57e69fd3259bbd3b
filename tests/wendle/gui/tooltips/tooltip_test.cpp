// Tooltip frames: paddings from the border widths, the nine pieces drawn from
// the common skin's border image, mirroring and the tail offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/cell_font.h"
#include "support/colour_match.h"
#include "support/skin_files.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/raster/SwTriangle.h"
#include "wendle/config/PathManager.h"
#include "wendle/Events.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/tooltips/TextTooltip.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::test::near_colour;
using tavik::test::solid_image;
using namespace tavik::wendle;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kYellow = 0xFFFFFF00u, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// 30 x 30, white, with 10 x 10 corners red, green, blue and yellow.
std::shared_ptr<Velk::MemoryImage> frame_image() {
    auto image = solid_image(30, 30, kWhite);
    uint32_t* bits = image->GetBits();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            bits[y * 30 + x] = kRed;
            bits[y * 30 + x + 20] = kGreen;
            bits[(y + 20) * 30 + x] = kBlue;
            bits[(y + 20) * 30 + x + 20] = kYellow;
        }
    }
    image->BitsChanged();
    return image;
}

class TooltipFrame : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        // Mirrored pieces go through the software triangles, as in the game.
        Velk::InitSwTriangleTable();
        files_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        set_data_folder(files_->folder());
        files_->add_resource_image("root/tip", frame_image());
    }
    void TearDown() override {
        set_property_manager_selecter(nullptr);
        files_.reset();
        set_data_folder("data/");
        WendleTest::TearDown();
    }
    // The common property file holds the given nodes under "root".
    void properties(const std::string& nodes) {
        auto selecter = std::make_shared<PropertyManagerSelecter>();
        set_property_manager_selecter(selecter);
        selecter->register_property_manager(
            kCommonPropertyManagerId,
            write("common.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>" + nodes +
                                    "</root>"));
        selecter->register_property_manager(kLangPropertyManagerId, write("lang.xml", ""));
    }
    static std::shared_ptr<Control> content(int w, int h) {
        auto c = std::make_shared<Control>();
        c->set_dimensions({w, h});
        return c;
    }
    std::vector<uint32_t> draw(Tooltip& tip) {
        auto dest = solid_image(200, 100, kBlack);
        Velk::Graphics g(dest.get());
        tip.on_draw(g);
        return std::vector<uint32_t>(dest->GetBits(), dest->GetBits() + 200 * 100);
    }
    static uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[y * 200 + x]; }

    std::unique_ptr<tavik::test::SkinFiles> files_;
};

TEST_F(TooltipFrame, BordersGiveThePaddingsAndTheFrameFitsTheContent) {
    properties("<tip><border left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/></tip>");
    Tooltip tip("root/tip", content(100, 20));
    EXPECT_EQ(tip.padding_left(), 10);
    EXPECT_EQ(tip.padding_bottom(), 10);
    EXPECT_EQ(tip.dimensions(), (Dimensions2<int>{120, 40}));
    EXPECT_EQ(tip.content()->position(), (Point2<int>{10, 10}));
    EXPECT_EQ(tip.content_extent(), (Dimensions2<int>{120, 40}));
    EXPECT_EQ(tip.tail_offset(20), (Point2<int>{-100, -40}));
    tip.place_at({300, 200}, 20);
    EXPECT_EQ(tip.position(), (Point2<int>{200, 160}));
    tip.mirror_vertically();
    tip.mirror_horizontally();
    EXPECT_EQ(tip.tail_offset(20), (Point2<int>{-20, 0}));
}

TEST_F(TooltipFrame, TheNinePiecesAreDrawnAndMirroredAboutTheCentre) {
    properties("<tip><border left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/></tip>");
    Tooltip tip("root/tip", content(100, 20));
    const std::vector<uint32_t> first = draw(tip);
    EXPECT_TRUE(near_colour(at(first, 0, 0), kRed));
    EXPECT_TRUE(near_colour(at(first, 119, 0), kGreen));
    EXPECT_TRUE(near_colour(at(first, 0, 39), kBlue));
    EXPECT_TRUE(near_colour(at(first, 119, 39), kYellow));
    EXPECT_TRUE(near_colour(at(first, 60, 5), kWhite));
    EXPECT_TRUE(near_colour(at(first, 60, 20), kWhite));
    EXPECT_TRUE(near_colour(at(first, 120, 0), kBlack));
    EXPECT_TRUE(near_colour(at(first, 0, 40), kBlack));

    tip.mirror_horizontally();
    const std::vector<uint32_t> mirrored = draw(tip);
    EXPECT_TRUE(near_colour(at(mirrored, 0, 0), kGreen));
    EXPECT_TRUE(near_colour(at(mirrored, 119, 0), kRed));
    EXPECT_TRUE(near_colour(at(mirrored, 0, 39), kYellow));
    tip.mirror_vertically();
    EXPECT_TRUE(near_colour(at(draw(tip), 0, 0), kYellow));
    tip.mirror_vertically();
    tip.mirror_horizontally();
    EXPECT_EQ(draw(tip), first);
}

TEST_F(TooltipFrame, StillOnlyWhileTheFrameItDrewWouldBeDrawnAlike) {
    properties("<tip><border left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/></tip>");
    std::shared_ptr<Control> inside = content(100, 20);
    Tooltip tip("root/tip", inside);
    EXPECT_FALSE(tip.is_still()) << "never drawn";
    draw(tip);
    EXPECT_TRUE(tip.is_still());
    tip.set_position({30, 40});
    EXPECT_TRUE(tip.is_still()) << "a move changes the widget's area, not its picture";
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"mirrored", [&] { tip.mirror_horizontally(); }},
        {"mirrored upside down", [&] { tip.mirror_vertically(); }},
        {"its content grown", [&] { inside->set_dimensions({120, 30}); }},
        {"another frame picture", [&] { tip.set_border_image(frame_image()); }},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_FALSE(tip.is_still()) << c.what;
        draw(tip);
        EXPECT_TRUE(tip.is_still()) << c.what << ", drawn again";
    }
    EXPECT_EQ(tip.dimensions(), (Dimensions2<int>{140, 50})) << "the frame follows its content";
}

// The game's balloon borders over a 64 x 64 picture: the middle pieces
// stretch 20 columns and 22 rows, which many frame sizes do not divide.
TEST_F(TooltipFrame, EveryRowAndColumnOfAStretchedFrameIsPainted) {
    files_->add_resource_image("root/balloon", solid_image(64, 64, kWhite));
    properties("<balloon><border left=\"12\" top=\"12\" right=\"32\" bottom=\"30\"/>"
               "<padding left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/></balloon>");
    constexpr int kW = 140, kH = 280;
    const auto unpainted = [&](Tooltip& tip, int size, bool rows) {
        auto dest = solid_image(kW, kH, kBlack);
        Velk::Graphics g(dest.get());
        tip.on_draw(g);
        const uint32_t* px = dest->GetBits();
        // The first row (column) left black inside the frame, across its
        // left, middle and right (top, middle, bottom) pieces.
        const Dimensions2<int> d = tip.dimensions();
        for (int i = 0; i < size; ++i)
            for (int across : {2, (rows ? d.width : d.height) / 2, (rows ? d.width : d.height) - 3})
                if (px[rows ? i * kW + across : across * kW + i] == kBlack)
                    return i;
        return -1;
    };
    for (int mirror = 0; mirror < 4; ++mirror) {
        for (int content = 1; content <= kH - 42; ++content) {
            Tooltip tall("root/balloon", this->content(60, content));
            Tooltip wide("root/balloon", this->content(content % (kW - 44) + 1, 30));
            for (Tooltip* tip : {&tall, &wide}) {
                if (mirror & 1)
                    tip->mirror_horizontally();
                if (mirror & 2)
                    tip->mirror_vertically();
            }
            ASSERT_EQ(unpainted(tall, tall.dimensions().height, true), -1)
                << "height " << tall.dimensions().height << " mirrored " << mirror;
            ASSERT_EQ(unpainted(wide, wide.dimensions().width, false), -1)
                << "width " << wide.dimensions().width << " mirrored " << mirror;
        }
    }
}

// A balloon standing apart from what it explains stretches its tail to it:
// a wedge of the frame's fill from the tail's root to the point, outlined in
// the frame's edge colour, drawn past the tooltip's rectangle.
TEST_F(TooltipFrame, AStretchedTailReachesItsPointPastTheFrame) {
    // The game's balloon borders over a white picture whose outline column,
    // 2 pixels in, is red.
    auto picture = solid_image(64, 64, kWhite);
    for (int y = 0; y < 64; ++y)
        picture->GetBits()[y * 64 + 2] = kRed;
    picture->BitsChanged();
    files_->add_resource_image("root/balloon", picture);
    properties("<balloon><border left=\"12\" top=\"12\" right=\"32\" bottom=\"30\"/></balloon>");
    Tooltip tip("root/balloon", content(40, 20)); // 84 x 62, the tail's tip at (64, 62)
    EXPECT_EQ(tip.tail_tip(20), (Point2<int>{64, 62}));
    const std::vector<uint32_t> plain = draw(tip);
    EXPECT_EQ(at(plain, 122, 68), kBlack);

    tip.set_reach(Point2<int>{180, 95}, 20);
    EXPECT_FALSE(tip.is_still()) << "the picture changes";
    EXPECT_EQ(tip.tail_tip(20), (Point2<int>{180, 95}));
    const std::vector<uint32_t> reaching = draw(tip);
    EXPECT_EQ(at(reaching, 122, 68), kWhite) << "the wedge's middle, halfway to the point";
    EXPECT_EQ(at(reaching, 122, 40), kBlack) << "off the wedge";
    EXPECT_EQ(at(reaching, 195, 99), kBlack) << "past the point";
    int outline = 0;
    for (int x = 90; x < 160; ++x)
        outline += at(reaching, x, 68) == kRed;
    EXPECT_GE(outline, 2) << "both sides outlined";

    tip.set_reach(std::nullopt, 20);
    EXPECT_EQ(draw(tip), plain);
}

// A balloon whose tail reaches shows that tail alone: the short tail of the
// frame's picture is not drawn, and the frame's lower edge runs unbroken
// where that tail's root opened it.
TEST_F(TooltipFrame, AReachingBalloonDrawsNotTheFramesOwnTail) {
    // The game's balloon borders over a white body outlined in red on its
    // left edge (column 2, where the stretched tail takes its outline's
    // colour), its right edge (columns 61 to 63) and its lower edge (row
    // 46), which opens over columns 36 to 50 for a yellow
    // tail hanging at columns 40 to 47 (20 from the right edge), with
    // nothing else below the body.
    auto picture = solid_image(64, 64, 0);
    uint32_t* bits = picture->GetBits();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint32_t& p = bits[y * 64 + x];
            if (y < 46)
                p = x == 2 || x >= 61 ? kRed : kWhite;
            else if (y == 46)
                p = x >= 36 && x <= 50 ? kWhite : kRed;
            else if (y < 62 && x >= 40 && x <= 47)
                p = kYellow;
        }
    }
    picture->BitsChanged();
    files_->add_resource_image("root/balloon", picture);
    properties("<balloon><border left=\"12\" top=\"12\" right=\"32\" bottom=\"30\"/></balloon>");
    // 84 x 62: the lower right piece's pixels land 20 right and 2 up, the
    // frame's tail at columns 60 to 67, rows 45 to 59, its root at row 44.
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "upright");
        Tooltip tip("root/balloon", content(40, 20));
        if (mirrored) {
            tip.mirror_horizontally();
            tip.mirror_vertically();
        }
        // Upright pixels, reflected about the frame's centre when mirrored.
        const auto px = [mirrored](const std::vector<uint32_t>& drawn, int x, int y) {
            return mirrored ? at(drawn, 83 - x, 61 - y) : at(drawn, x, y);
        };
        const std::vector<uint32_t> plain = draw(tip);
        EXPECT_EQ(px(plain, 63, 52), kYellow) << "the frame's own tail";
        EXPECT_EQ(px(plain, 64, 44), kWhite) << "the tail's root";
        EXPECT_EQ(px(plain, 40, 44), kRed) << "the lower edge";

        // The stretched tail goes up and right, well away from the short one.
        tip.set_reach(mirrored ? Point2<int>{83 - 180, 61 - 20} : Point2<int>{180, 20}, 20);
        const std::vector<uint32_t> reaching = draw(tip);
        for (int y = 45; y < 60; ++y) {
            for (int x = 56; x < 72; ++x)
                ASSERT_EQ(px(reaching, x, y), kBlack) << "the frame's tail at " << x << ", " << y;
        }
        for (int x = 14; x < 80; ++x)
            ASSERT_EQ(px(reaching, x, 44), kRed) << "the lower edge at " << x;
        EXPECT_EQ(px(reaching, 82, 44), px(plain, 82, 44)) << "the corner beyond the tail";
        EXPECT_EQ(px(reaching, 82, 50), kBlack) << "nothing below the corner";
        EXPECT_EQ(px(reaching, 30, 50), kBlack);
        // It leaves the body through the right edge, outlined only from the
        // inside of the body's outline (3 pixels wide, 2 in from the sides:
        // column 80 the innermost), its own 3 pixels wide about that line.
        // The body's corners count as rounded, as the game's picture draws
        // them (its outline's inside 10.5 pixels about points 14 in from
        // the frame's sides): the rows and columns below, 1.5 pixels in
        // from that.
        const auto in_body = [](int x, int y) {
            const double cx = std::clamp(x + 0.5, 14.0, 70.0), cy = std::clamp(y + 0.5, 14.0, 32.0);
            return std::hypot(x + 0.5 - cx, y + 0.5 - cy) < 9;
        };
        int inside = 0, outside = 0;
        for (int y = 5; y < 42; ++y) {
            for (int x = 5; x < 79; ++x)
                inside += in_body(x, y) && px(reaching, x, y) == kRed;
            for (int x = 84; x < 110 && !mirrored; ++x) // mirrored: off the picture
                outside += at(reaching, x, y) == kRed;
        }
        EXPECT_EQ(inside, 0) << "outline over the body";
        EXPECT_GE(outside, mirrored ? 0 : 2) << "both sides outlined past the frame";

        // Up along the right edge: where the tail runs over the body's
        // outline (columns 81 to 83), its own outline takes that outline on.
        tip.set_reach(mirrored ? Point2<int>{83 - 88, 61} : Point2<int>{88, 0}, 20);
        const std::vector<uint32_t> along = draw(tip);
        for (int y = 16; y < 41; ++y) {
            for (int x = 81; x < 84; ++x)
                ASSERT_TRUE(near_colour(px(along, x, y), kRed)) << "the right edge at " << x << ", " << y;
        }

        tip.set_reach(std::nullopt, 20);
        EXPECT_EQ(draw(tip), plain);
    }
}

// The game's balloon: a body with corners rounded 12 pixels about its
// outline's middle, outlined 3 pixels wide in red, filled white, nothing
// around it; its short tail yellow. A stretched tail that leaves the body
// through a rounded corner joins its outline there: no pixel of the fill
// touches what lies around the balloon, at the corners where the tail
// leaves nor anywhere along it but its very tip.
TEST_F(TooltipFrame, AStretchedTailJoinsTheRoundedOutlineWithoutANotch) {
    auto picture = solid_image(64, 64, 0);
    uint32_t* bits = picture->GetBits();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double qx = std::abs(x + 0.5 - 32) - (30 - 12), qy = std::abs(y + 0.5 - 24) - (22 - 12);
            const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 12;
            uint32_t& p = bits[y * 64 + x];
            if (std::abs(d) <= 1.5)
                p = kRed;
            else if (d < 0)
                p = kWhite;
            else if (y > 47 && y < 62 && x >= 40 && x <= 47)
                p = kYellow;
        }
    }
    picture->BitsChanged();
    files_->add_resource_image("root/balloon", picture);
    properties("<balloon><border left=\"12\" top=\"12\" right=\"32\" bottom=\"30\"/></balloon>");
    const struct {
        const char* what;
        bool upside_down;
        Point2<int> reach;
    } cases[] = {
        {"down and right, out through the lower right corner", false, {150, 95}},
        {"up along the right edge, out through the upper right corner", false, {88, 0}},
        {"hung from the top, down and right through the lower right corner", true, {120, 95}},
        {"hung from the top, down and left through the lower left corner", true, {-2, 95}},
    };
    for (const auto& c : cases) {
        Tooltip tip("root/balloon", content(40, 20)); // 84 x 62
        if (c.upside_down)
            tip.mirror_vertically();
        tip.set_reach(c.reach, 20);
        const std::vector<uint32_t> drawn = draw(tip);
        int breaks = 0;
        for (int y = 1; y < 99; ++y)
            for (int x = 1; x < 199; ++x) {
                if (!near_colour(at(drawn, x, y), kWhite) || std::hypot(x - c.reach.x, y - c.reach.y) < 5)
                    continue;
                for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
                    if (at(drawn, nx, ny) == kBlack) {
                        ++breaks;
                        ADD_FAILURE() << c.what << ": the fill at " << x << ", " << y << " touches the outside";
                        break;
                    }
                if (breaks > 5)
                    break;
            }
        EXPECT_EQ(breaks, 0) << c.what;
    }
    // Where the tail leaves down and right through the lower right corner
    // (the shop's tips), its outline meets the arc's: no piece of either
    // pokes into the fill as a hook one pixel thin, the fill on both sides.
    Tooltip tip("root/balloon", content(40, 20));
    tip.set_reach(Point2<int>{150, 95}, 20);
    const std::vector<uint32_t> drawn = draw(tip);
    const auto fill = [&drawn](int x, int y) { return near_colour(at(drawn, x, y), kWhite); };
    for (int y = 30; y < 60; ++y)
        for (int x = 60; x < 90; ++x)
            if (at(drawn, x, y) == kRed && ((fill(x, y - 1) && fill(x, y + 1)) || (fill(x - 1, y) && fill(x + 1, y))))
                ADD_FAILURE() << "a hook of the outline at " << x << ", " << y;
}

TEST_F(TooltipFrame, PaddingsRoundTheBordersAndFollowTheMirroring) {
    properties("<tip><border left=\"12.5\"/></tip>"
               "<wide><border left=\"30\" right=\"30\"/><padding left=\"5\" right=\"5\"/></wide>"
               "<side><padding left=\"4\" right=\"8\"/></side>");
    Tooltip rounded("root/tip");
    EXPECT_EQ(rounded.padding_left(), 13);

    Tooltip wide("root/wide", content(10, 10));
    EXPECT_EQ(wide.dimensions().width, 60);

    Tooltip side("root/side", content(10, 10));
    side.mirror_horizontally();
    EXPECT_EQ(side.padding_left(), 8);
    EXPECT_EQ(side.padding_right(), 4);
    tavik::properties::PropertyManager* common = common_property_manager();
    common->find_properties("root/side/padding")->property("left")->set_value("6");
    EXPECT_EQ(side.padding_right(), 6);
    EXPECT_EQ(side.padding_left(), 8);
}

TEST_F(TooltipFrame, BadBordersCountAsZeroAndDrawNothingWrong) {
    struct Case {
        const char* borders;
        float left;
        int padding_left;
    } cases[] = {
        {"left=\"-4\" top=\"nan\" right=\"inf\" bottom=\"-inf\"", 0, 0},
        {"left=\"40\" top=\"40\" right=\"40\" bottom=\"40\"", 40, 40},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        properties(std::string("<tip><border ") + c.borders + "/></tip>");
        Tooltip tip("root/tip", content(20, 10));
        EXPECT_EQ(tip.border_left(), c.left) << c.borders;
        EXPECT_EQ(tip.padding_left(), c.padding_left) << c.borders;
        for (float b : {tip.border_top(), tip.border_right(), tip.border_bottom()})
            EXPECT_GE(b, 0.0f);
        tip.mirror_horizontally();
        draw(tip); // no piece without source area is drawn; no NaN transform
    }
    // Zero borders: only the centre piece, which stretches the whole image.
    properties("");
    Tooltip plain("root/tip", content(20, 10));
    EXPECT_TRUE(near_colour(at(draw(plain), 0, 0), kRed));
}

TEST_F(TooltipFrame, WithoutABorderImageOnlyTheContentCounts) {
    properties("<none><border left=\"3\" right=\"3\"/></none>");
    Tooltip tip("root/none", content(10, 10));
    EXPECT_EQ(tip.dimensions(), (Dimensions2<int>{16, 10}));
    const std::vector<uint32_t> px = draw(tip);
    EXPECT_TRUE(near_colour(at(px, 0, 0), kBlack));
    EXPECT_FALSE(tip.is_shown());
    tip.hide(); // not shown: nothing to take down
}

TEST_F(TooltipFrame, ATextTooltipWrapsTheLanguageTextInsideThePaddings) {
    // The application of the skin's pictures, 800 wide for this test.
    ASSERT_NE(Velk::gVelkApp, nullptr);
    const int width = Velk::gVelkApp->mWidth;
    Velk::gVelkApp->mWidth = 800;
    std::ofstream(files_->folder() + "/texts.xml")
        << "<root><tip><text>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj</text></tip></root>";
    properties("<tip><border left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/></tip>");
    files_->add_attribute("root/tip/text", "color", "0,0,0");
    auto tip = make_text_tooltip("root/tip", std::make_shared<tavik::test::CellFont>(), L"");
    EXPECT_EQ(tip->text(), L"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj");
    const Dimensions2<int> text = tip->static_text().dimensions();
    EXPECT_LE(text.width, 266);
    EXPECT_GT(text.height, 10); // more than one line
    EXPECT_EQ(tip->dimensions().width, text.width + 20);
    EXPECT_EQ(tip->static_text().position(), (Point2<int>{10, 10}));

    // A literal text, and a click that runs the handler only with one set.
    tip->set_text(L"not a path");
    EXPECT_EQ(tip->text(), L"not a path");
    tavik::wendle::Input input;
    input.set_position({5, 5});
    tavik::wendle::SelectPressEvent press(&input, false);
    EXPECT_TRUE(bool(tip->filter_event(press)));
    EXPECT_FALSE(bool(tip->handle_event(press)));
    int clicks = 0;
    tip->set_on_click([&] { ++clicks; });
    EXPECT_TRUE(bool(tip->handle_event(press)));
    EXPECT_EQ(clicks, 1);
    Velk::gVelkApp->mWidth = width;
}

} // namespace
