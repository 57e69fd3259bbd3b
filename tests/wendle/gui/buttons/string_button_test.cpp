// String buttons: the label's colour by state, the shrunk face while
// pressed, the style's sound, live property changes and the mask hit test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/cell_font.h"
#include "support/colour_match.h"
#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/Input.h"
#include "wendle/pointer_input.h"
#include "wendle/properties/Properties.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::test::near_colour;
using tavik::test::solid_image;
using namespace tavik::wendle;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

// Any non-empty font name is the test font.
class CellLoader : public StringButtonFontLoader {
public:
    // The loader is made before the button it serves and so starts with null. It needs a button by
    // the time a non-empty name is loaded, because button() is used there without a check.
    CellLoader() : StringButtonFontLoader(nullptr) {}
    void load_normal_font(const std::string& name) const override {
        if (!name.empty())
            button()->set_normal_font(std::make_shared<tavik::test::CellFont>());
    }
    // Active and disabled fonts are left unset, so these tests draw their labels with the normal
    // font alone.
    void load_active_font(const std::string&) const override {}
    void load_disabled_font(const std::string&) const override {}
};

class StringButtonTest : public WendleTest, protected tavik::test::PointerInput {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        write("skin/texts.xml", "<root><ok>a</ok></root>");
        files_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        // The %state% part of the sound path is filled in with the name of the state when a sound
        // is played, which gives "snd/activated" in the first test.
        use_property_files("<root><button dimensions=\"80; 10\" button_style=\"root/style\"/>"
                           "<style normal_color=\"255; 0; 0\" active_color=\"0; 255; 0\" "
                           "normal_font=\"cells\" sound_path=\"snd/%state%\"/></root>");
    }
    // What the test installed goes first and the base fixture last, the reverse of SetUp. Clearing
    // the selecter keeps this test's property files from serving the next one.
    void TearDown() override {
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }
    // The button is built from the property files in force at the time of the call, so a test can
    // install other files and call this again.
    std::unique_ptr<StringButton> make() {
        auto b = std::make_unique<StringButton>(nullptr, "root/button", "root/style",
                                                std::make_shared<CellLoader>());
        b->set_label_key("root/ok");
        // Sounds are written down instead of played. The callback holds the fixture's pointer, so
        // the button must not be used after the fixture is gone.
        b->set_sound_player([this](const std::string& s) { sounds_.push_back(s); });
        return b;
    }
    // The button drawn alone into a black picture of its size.
    static std::shared_ptr<Velk::MemoryImage> frame(Control& c) {
        auto dest = solid_image(c.dimensions().width, c.dimensions().height, kBlack);
        Velk::Graphics g(dest.get());
        c.on_draw(g);
        return dest;
    }
    // This draws a whole new frame for each pixel; a test that wants several pixels of one drawing
    // keeps the result of frame() instead.
    static uint32_t pixel(Control& c, int x, int y) {
        return frame(c)->GetBits()[y * c.dimensions().width + x];
    }

    std::unique_ptr<tavik::test::SkinFiles> files_;
    std::vector<std::string> sounds_;
};

TEST_F(StringButtonTest, TheLabelTakesTheColourOfTheStateAndShrinksWhilePressed) {
    auto b = make();
    EXPECT_EQ(b->label_text(), L"a");
    EXPECT_EQ(b->dimensions(), (tavik::math::Dimensions2<int>{80, 10}));
    // The one-letter label fills only the 8 by 10 cell at the left of the 80 wide button, so (0,
    // 0) is its corner pixel.
    EXPECT_TRUE(near_colour(pixel(*b, 0, 0), kRed));

    move(*b, 40, 5);
    EXPECT_TRUE(near_colour(pixel(*b, 0, 0), kGreen));
    EXPECT_EQ(sounds_, (std::vector<std::string>{"snd/activated"}));

    press(*b, 40, 5);
    EXPECT_EQ(b->state(), BasicButton::State::selected);
    const auto pressed = frame(*b);
    // Shrinking pulls the label away from the corner, which leaves the background there, while (4,
    // 5), the middle of the cell, stays covered.
    EXPECT_TRUE(near_colour(pressed->GetBits()[0], kBlack));
    EXPECT_TRUE(near_colour(pressed->GetBits()[5 * 80 + 4], kGreen));

    // At scale 1 the pressed label is drawn directly.
    b->set_on_select_scale(1.0f);
    // The button is still held down, yet the corner is covered again, because at scale 1 nothing
    // shrinks.
    EXPECT_TRUE(near_colour(pixel(*b, 0, 0), kGreen));
}

TEST_F(StringButtonTest, ALiveAlignmentChangeRendersARotatedFaceAnew) {
    auto b = make();
    // The angle is not zero, so the label goes through a rotated face, yet it is so small that the
    // label stays on the pixels read below.
    b->set_angle(0.001f);
    // At the left the 8 wide label covers columns 0 to 7 and at the right 72 to 79, so columns 3
    // and 76 tell the two alignments apart.
    EXPECT_TRUE(near_colour(pixel(*b, 3, 5), kRed));
    EXPECT_TRUE(near_colour(pixel(*b, 76, 5), kBlack));
    // The change comes through the property, not a setter. A rotated face kept from the previous
    // draw would still show the label at the left.
    b->properties()->property("rect_alignment_hor")->set_value("right");
    EXPECT_TRUE(near_colour(pixel(*b, 3, 5), kBlack));
    EXPECT_TRUE(near_colour(pixel(*b, 76, 5), kRed));

    // Words outside the list keep the alignment.
    b->properties()->property("rect_alignment_hor")->set_value("far");
    EXPECT_TRUE(near_colour(pixel(*b, 76, 5), kRed));
}

TEST_F(StringButtonTest, AutoResizeIsOffOnlyForCentredText) {
    auto b = make();
    EXPECT_TRUE(b->auto_resize());
    // The first button is destroyed before its property files are replaced.
    b.reset();
    use_property_files("<root><button align=\"center\"/></root>");
    b = make();
    EXPECT_FALSE(b->auto_resize());
    EXPECT_EQ(b->align(), "center");
}

TEST_F(StringButtonTest, AMaskedBackImageHitsOnlyWhereItIsOpaque) {
    auto b = make();
    b->Control::set_position({100, 100});
    auto back = solid_image(40, 10, 0xFFFFFFFFu);
    // Only the first column loses its alpha and its colour stays white, so a hit test that looked
    // at colour instead of alpha would fail here.
    for (int y = 0; y < 10; ++y)
        back->GetBits()[y * 40] = 0x00FFFFFFu;
    back->BitsChanged();
    b->set_back_image(back);
    // Without the mask the whole rectangle counts, columns 100 to 179, whatever the image holds.
    EXPECT_TRUE(b->hit_test({101, 105}));
    EXPECT_TRUE(b->hit_test({150, 105})); // in the button, past the image
    // With the mask on, x - 100 is the image column: 101 is column 1 and opaque, 100 is the
    // cleared column 0, and 150 is column 50, past the 40 wide image.
    b->properties()->property("use_by_mask")->set_value("true");
    EXPECT_TRUE(b->hit_test({101, 105}));
    EXPECT_FALSE(b->hit_test({100, 105})); // transparent
    EXPECT_FALSE(b->hit_test({150, 105}));
    EXPECT_FALSE(b->hit_test({180, 105})); // right edge excluded
}

} // namespace

TEST_F(StringButtonTest, StillOnlyWhileWhatItDrawsIsAsDrawn) {
    auto b = make();
    EXPECT_FALSE(b->is_still()) << "never drawn";
    frame(*b);
    EXPECT_TRUE(b->is_still());
    struct Change {
        const char* what;
        std::function<void(StringButton&)> make;
    };
    // The changes pile up on one button. The state entry leaves the pointer on it, so the active
    // colour changed next is the one being drawn; changing the colour of a state not shown would
    // prove nothing here.
    const Change changes[] = {
        {"text", [](StringButton& s) { s.set_text(L"b"); }},
        {"state", [this](StringButton& s) { move(s, 40, 5); }},
        {"colour of the state", [](StringButton& s) { s.set_active_color(Velk::Color(1, 2, 3)); }},
        {"back offset", [](StringButton& s) { s.set_back_offset(1, 0); }},
        {"angle", [](StringButton& s) { s.set_angle(0.5f); }},
        {"size", [](StringButton& s) { s.set_dimensions(70, 10); }},
    };
    for (const Change& c : changes) {
        c.make(*b);
        EXPECT_FALSE(b->is_still()) << c.what;
        frame(*b);
        frame(*b); // a rotated face is made while drawing
        EXPECT_TRUE(b->is_still()) << c.what << ", drawn again";
    }
}
