// Image push buttons, image check buttons and string push buttons: the face
// each state shows, with events going straight to the buttons' input steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/cell_font.h"
#include "support/colour_match.h"
#include "support/skin_files.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/widgets/WidgetContainer.h"
#include "wendle/config/PathManager.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/ImageCheckButton.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringPushButton.h"
#include "wendle/Input.h"
#include "wendle/pointer_input.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::test::near_colour;
using tavik::test::solid_image;
using namespace tavik::wendle;

// Alpha sits in the top byte and is 0xFF in all five. kBlack is also the background of pixel(), so
// a control that paints nothing at a spot reads as kBlack there.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kGrey = 0xFF808080u, kBlack = 0xFF000000u;

class ButtonFaces : public WendleTest, protected tavik::test::PointerInput {
protected:
    // The control drawn alone into a black picture of its size.
    static uint32_t pixel(Control& c, int x, int y) {
        // Each call draws the control again from scratch, so reading a pixel also counts as a
        // draw; the stillness test below relies on that. The index is row by row: (10, 10) in a 20
        // wide control is element 10 * 20 + 10 = 210. Nothing checks the range, so x and y must
        // lie inside the control.
        const Dimensions2<int> d = c.dimensions();
        auto dest = solid_image(d.width, d.height, kBlack);
        Velk::Graphics g(dest.get());
        // on_draw is called directly, with no parent or manager in between, so the face lands at
        // the picture's corner even when the button is placed at (100, 100).
        c.on_draw(g);
        return dest->GetBits()[y * d.width + x];
    }

};

// Four plain colours stand for the four faces, so one pixel in the middle tells which face was
// drawn. The steps build on each other: each expectation starts from the state the previous event
// left.
TEST_F(ButtonFaces, AnImagePushButtonShowsTheFaceOfItsState) {
    ImagePushButton b;
    b.set_position({100, 100});
    b.set_dimensions({20, 20});
    b.set_normal_image(solid_image(20, 20, kRed));
    b.set_active_image(solid_image(20, 20, kGreen));
    b.set_selected_image(solid_image(20, 20, kBlue));
    b.set_disabled_image(solid_image(20, 20, kGrey));
    int clicks = 0;
    b.set_on_click([&] { ++clicks; });
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kRed));
    // Events take the coordinates the button is placed in, while pixel() takes local ones: 110 -
    // 100 = 10, the same spot on the button.
    move(b, 110, 110);
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kGreen));
    press(b, 110, 110);
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kBlue));
    // The pointer is still over the button after the release, so the face goes back to active, not
    // to normal, and the click is counted once.
    release(b, 110, 110);
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kGreen));
    EXPECT_EQ(clicks, 1);
    move(b, 300, 300);
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kRed));
    b.disable();
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kGrey));
    // The button stays disabled here. With no disabled image of its own it falls back to the
    // normal face instead of drawing nothing.
    b.set_disabled_image(nullptr);
    EXPECT_TRUE(near_colour(pixel(b, 10, 10), kRed));
    EXPECT_TRUE(b.is_property_editable());
}

TEST_F(ButtonFaces, AnImagePushButtonIsStillOnlyWhileItsDrawnFaceShows) {
    ImagePushButton b;
    b.set_position({100, 100});
    b.set_dimensions({20, 20});
    b.set_normal_image(solid_image(20, 20, kRed));
    b.set_active_image(solid_image(20, 20, kGreen));
    b.set_disabled_image(solid_image(20, 20, kGrey));
    // Before the first draw there is no drawn face that the current one could match.
    EXPECT_FALSE(b.is_still()) << "never drawn";
    // The colour is thrown away; the call is made for the draw inside it.
    pixel(b, 0, 0);
    EXPECT_TRUE(b.is_still());
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The order matters, as each entry starts from what the one before left: "left" needs the
    // pointer on the button and "enabled" undoes "disabled". By the last entry the button is
    // enabled with the pointer away, so current_image() is the normal face.
    const Change changes[] = {
        {"pointed at", [&] { move(b, 110, 110); }},
        {"left", [&] { move(b, 300, 300); }},
        {"disabled", [&] { b.disable(); }},
        {"enabled", [&] { b.set_enabled(true); }},
        {"resized", [&] { b.set_dimensions({30, 20}); }},
        {"the pixels of its face", [&] {
             // The image is edited in place, so the button still holds the same object and only
             // its pixels differ. BitsChanged follows the write to announce it.
             auto* face = dynamic_cast<Velk::MemoryImage*>(b.current_image().get());
             face->GetBits()[0] = kBlue;
             face->BitsChanged();
         }},
    };
    for (const Change& c : changes) {
        // The draw in the middle does two jobs: it shows that the button comes to rest again, and
        // it sets the drawn face against which the next change is judged.
        c.make();
        EXPECT_FALSE(b.is_still()) << c.what;
        pixel(b, 0, 0);
        EXPECT_TRUE(b.is_still()) << c.what << ", drawn again";
    }
}

TEST_F(ButtonFaces, AnImagePushButtonTakesItsFacesFromTheSkin) {
    tavik::test::SkinFiles files(path("skin"));
    // The folder has to be set and the images added before the button is made, because the
    // constructor is what finds them, by its path plus the name of the face, as in root/b/normal.
    set_data_folder(files.folder());
    files.add_resource_image("root/b/normal", solid_image(4, 4, kRed));
    files.add_resource_image("root/b/active", solid_image(4, 4, kGreen));
    ImagePushButton b(nullptr, "root/b");
    ASSERT_TRUE(b.normal_image());
    // This compares pointers: with no event yet, the current image is the very object held as the
    // normal one.
    EXPECT_EQ(b.current_image(), b.normal_image());
    EXPECT_TRUE(b.active_image());
    EXPECT_FALSE(b.selected_image()); // missing faces are null and draw nothing
    b.set_dimensions({4, 4});
    // The press selects a button whose selected image is null. Here the normal image is not used
    // in its place, so the black background stays.
    press(b, 1, 1);
    EXPECT_TRUE(near_colour(pixel(b, 1, 1), kBlack));
    set_data_folder("data/");
}

TEST_F(ButtonFaces, AnImageCheckButtonFlipsOnAReleaseOverIt) {
    ImageCheckButton b(nullptr, "");
    b.set_dimensions({10, 10});
    b.set_normal_image(solid_image(10, 10, kRed));
    b.set_active_image(solid_image(10, 10, kGreen));
    b.set_selected_image(solid_image(10, 10, kBlue));
    // The checked faces are dark shades of the same three colours: 0x40 in the channel where the
    // unchecked face has 0xFF. A wrong colour therefore shows whether the check or the pointer
    // state was mistaken.
    b.set_checked_normal_image(solid_image(10, 10, 0xFF400000u));
    b.set_checked_active_image(solid_image(10, 10, 0xFF004000u));
    b.set_checked_selected_image(solid_image(10, 10, 0xFF000040u));
    std::vector<bool> changes;
    // Keeping the values in a list checks how often the callback ran as well as what it was told.
    b.set_on_changed([&](bool on) { changes.push_back(on); });
    EXPECT_TRUE(near_colour(pixel(b, 5, 5), kRed));
    move(b, 5, 5);
    press(b, 5, 5);
    // Pressing alone does not flip the button: it still shows the unchecked selected face, and the
    // flip waits for the release.
    EXPECT_TRUE(near_colour(pixel(b, 5, 5), kBlue));
    release(b, 5, 5);
    EXPECT_TRUE(b.is_checked());
    EXPECT_TRUE(near_colour(pixel(b, 5, 5), 0xFF004000u));
    EXPECT_EQ(changes, std::vector<bool>{true});
    // The button is already checked, so this is no change and the callback stays silent; the list
    // keeps its single entry.
    b.set_checked(true);
    EXPECT_EQ(changes, std::vector<bool>{true});
    move(b, 50, 50);
    EXPECT_TRUE(near_colour(pixel(b, 5, 5), 0xFF400000u));
    // A real change made from code is reported just like one made by a click.
    b.set_checked(false);
    EXPECT_TRUE(near_colour(pixel(b, 5, 5), kRed));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    // A release away only deselects.
    move(b, 5, 5);
    press(b, 5, 5);
    move(b, 50, 50);
    release(b, 50, 50);
    EXPECT_FALSE(b.is_checked());
}

TEST_F(ButtonFaces, AStringPushButtonRendersItsLabelIntoFourFaces) {
    StringPushButton b(nullptr);
    b.set_font(std::make_shared<tavik::test::CellFont>());
    b.set_normal_color(Velk::Color(255, 0, 0));
    b.set_active_color(Velk::Color(0, 255, 0));
    b.set_disabled_color(Velk::Color(128, 128, 128));
    b.set_label(L"abcdefghij");
    // Ten letters give 80 by 10, so a letter of the test font is a cell of 8 by 10.
    EXPECT_EQ(b.dimensions(), (Dimensions2<int>{80, 10}));
    EXPECT_TRUE(near_colour(pixel(b, 40, 5), kRed));

    move(b, 40, 5);
    EXPECT_TRUE(near_colour(pixel(b, 40, 5), kGreen));
    press(b, 40, 5);
    // This has to stop the test on failure, since the lines below read the selected face with a
    // fixed row length of 80.
    ASSERT_EQ(b.current_face(), b.selected_face());
    // The face's own bits are read here because pixel() draws over opaque black, where a
    // transparent pixel could not be told from a black one.
    const uint32_t* selected = b.selected_face()->GetBits();
    // 95 % of 80 is 76, which leaves 2 empty columns on each side, so column 0 of row 5 has no
    // alpha.
    EXPECT_EQ(selected[5 * 80 + 0] >> 24, 0u); // shrunk to 95 % about the centre
    EXPECT_TRUE(near_colour(selected[5 * 80 + 40], kGreen));
    release(b, 40, 5);
    EXPECT_EQ(b.current_face(), b.active_face());

    press(b, 40, 5);
    move(b, 200, 200);
    release(b, 200, 200);
    // A release away from the button ends in the normal face, unlike the release over it above,
    // which ended in the active one.
    EXPECT_EQ(b.current_face(), b.normal_face());
    b.disable();
    EXPECT_TRUE(near_colour(pixel(b, 40, 5), kGrey));

    // A new label is measured at once, even on a disabled button: 11 letters of 8 make 88.
    b.set_label(L"abcdefghijk");
    EXPECT_EQ(b.dimensions(), (Dimensions2<int>{88, 10}));
}

// "Buy" and "Cancel" of the farm shop's buy panel were bare words without a
// button face.
TEST_F(ButtonFaces, AStringPushButtonWithABackDrawsItsLabelCentredOnTheFace) {
    StringPushButton b(nullptr);
    b.set_font(std::make_shared<tavik::test::CellFont>());
    b.set_normal_color(Velk::Color(255, 0, 0));
    b.set_active_color(Velk::Color(0, 255, 0));
    b.set_back(solid_image(60, 30, kBlue));
    b.set_label(L"abc");
    // The picture's size while the label (24 by 10) fits in it with room.
    ASSERT_EQ(b.dimensions(), (Dimensions2<int>{60, 30}));
    // Two opposite corners of the face, both well outside the label, show that the back fills the
    // whole button.
    EXPECT_TRUE(near_colour(pixel(b, 2, 2), kBlue));
    EXPECT_TRUE(near_colour(pixel(b, 57, 27), kBlue));
    // The 24 by 10 label is centred in 60 by 30, so it starts at (60 - 24) / 2 = 18 and (30 - 10)
    // / 2 = 10. It covers columns 18 to 41 and rows 10 to 19: x = 30 is inside and x = 10 is not.
    EXPECT_TRUE(near_colour(pixel(b, 30, 15), kRed)) << "the label in the middle";
    EXPECT_TRUE(near_colour(pixel(b, 10, 15), kBlue)) << "left of the label";
    move(b, 30, 15);
    EXPECT_TRUE(near_colour(pixel(b, 30, 15), kGreen));
    // Only the label follows the state; the back keeps its colour.
    EXPECT_TRUE(near_colour(pixel(b, 2, 2), kBlue));
    // A longer label stretches the face: a margin of 10 each side.
    b.set_label(L"abcdefghij");
    // Ten letters are 80 wide, and 80 + 10 + 10 = 100. The height stays 30, as the label is no
    // taller than before.
    ASSERT_EQ(b.dimensions(), (Dimensions2<int>{100, 30}));
    EXPECT_TRUE(near_colour(pixel(b, 97, 15), kBlue));
    // The label now covers columns 10 to 89. It is red although the pointer was last moved onto
    // the button: after the new label the normal face shows.
    EXPECT_TRUE(near_colour(pixel(b, 12, 15), kRed));
}

TEST_F(ButtonFaces, AStringPushButtonStyleWithoutAFontRaisesAndLeavesNoChild) {
    tavik::test::SkinFiles files(path("skin"));
    set_data_folder(files.folder());
    Control parent;
    // The count is taken before the attempt, so the check holds whatever number of children the
    // parent starts with.
    const size_t children = parent.widget()->GetChildren().size();
    try {
        // The button is given its parent before the missing font raises. An entry left in the
        // parent's list would point to a button that was never finished.
        StringPushButton b(&parent, "root/button", "root/style");
        FAIL() << "no raise";
    } catch (const std::exception& e) {
        // The message has to name the full path that was looked up, the style's path plus "/font",
        // so that the missing entry can be found.
        EXPECT_NE(std::string(e.what()).find("Font resource not found: root/style/font"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(parent.widget()->GetChildren().size(), children);
    set_data_folder("data/");
}

} // namespace
