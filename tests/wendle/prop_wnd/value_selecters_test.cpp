// Value selecters of the property window: the lists made from texts, and the
// position picker driven through the widget manager and drawn over black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/colour_match.h"
#include "support/game_area.h"
#include "t/Exception.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/Font.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/prop_wnd/PositionOnWindowPropertyValueSelecter.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyValueSelecter.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Point2;
using tavik::properties::make_strings_selecter;
using tavik::wendle::make_position_selecter;
using tavik::wendle::PositionOnWindowPropertyValueSelecter;

// Reads the list back through count() and item() and copies the texts into strings, so that a
// whole list can be compared at once.
std::vector<std::string> items(tavik::properties::StringListPropertyValueSelecter& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.count(); ++i)
        out.emplace_back(s.item(i));
    return out;
}

TEST(StringsSelecter, SplitsAtSemicolonsAndTrimsBlanks) {
    // One more item than there are semicolons comes out, blank or not: ";" gives two empty texts
    // and "" still gives one. Spaces, tabs and line ends are cut from both ends of an item.
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {" left ; center ;right", {"left", "center", "right"}},
        {"a;;b", {"a", "", "b"}},
        {"\ttop;\tbottom \n", {"top", "bottom"}},
        {"", {""}},
        {";", {"", ""}},
    };
    for (const auto& c : cases) {
        auto s = make_strings_selecter(c.text);
        EXPECT_EQ(items(*s), c.items) << c.text;
        EXPECT_TRUE(s->list_flag());
    }
    // The middle flag differs from its neighbours, so flags shifted by one place would show up.
    auto s = make_strings_selecter("left;center;right", true, false, true);
    EXPECT_TRUE(s->list_option_1());
    EXPECT_FALSE(s->list_option_2());
    EXPECT_TRUE(s->list_option_3());
    // Three items have the subscripts 0 to 2, so these are the nearest bad ones on either side.
    // ADD_FAILURE() reports an item() that returns instead of throwing and still lets the loop go
    // on to -1.
    for (int bad : {3, -1}) {
        try {
            s->item(bad);
            ADD_FAILURE() << bad;
        } catch (const tavik::Exception& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
}

class PositionSelecterTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        // The second text holds the node the selecter works on. stored_position() dereferences it
        // unchecked, so root/obj and its position must exist before a test moves the mouse.
        use_property_files("<root/>", "<root><obj position=\"1; 1\"/></root>");
    }
    void TearDown() override {
        // As a member the selecter would outlive TearDown(), so it is dropped by hand while the
        // property managers and the base fixture are still up.
        selecter_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }
    void draw() { area_.draw(0xFF000000u); }
    uint32_t at(int x, int y) { return area_.at(x, y); }
    // The first row (column) of the label's white box in the column (row).
    int first_white_row(int x) {
        // Only opaque, fully white pixels count, so blended ones are passed over; -1 means the
        // column has none.
        for (int y = 0; y < 600; ++y)
            if (at(x, y) == 0xFFFFFFFFu)
                return y;
        return -1;
    }
    int last_white_column(int y) {
        for (int x = 799; x >= 0; --x)
            if (at(x, y) == 0xFFFFFFFFu)
                return x;
        return -1;
    }
    std::string stored_position() {
        // Asks the manager and not the selecter, which shows what was really written to the node.
        auto node = tavik::wendle::common_property_manager()->find_properties("root/obj");
        return node->property("position")->effective_value();
    }

    // area_ has to be declared first, because app_ and wm_ bind to parts of it. The selecter is
    // also made here, before SetUp() supplies the property files.
    qv_test::GameArea area_;
    qv_test::LayerApp& app_ = area_.app;
    Velk::WidgetManager& wm_ = area_.wm;
    std::shared_ptr<PositionOnWindowPropertyValueSelecter> selecter_ =
        make_position_selecter(Point2<int>{100, 50}, "root/obj", true);
};

TEST_F(PositionSelecterTest, MovesFollowTheNodeAndAPressPicks) {
    EXPECT_STREQ(selecter_->selection(), "");
    EXPECT_FALSE(selecter_->has_selection());
    EXPECT_TRUE(selecter_->is_finished());

    const std::size_t widgets = wm_.GetChildren().size();
    selecter_->start_selection("30; 20");
    EXPECT_EQ(wm_.GetChildren().size(), widgets + 1);
    ASSERT_NE(selecter_->control(), nullptr);
    EXPECT_EQ(selecter_->control()->initial_point(), (Point2<int>{30, 20}));
    EXPECT_FALSE(selecter_->is_finished());
    // The stored value is the cursor less the origin: 130 - 100 = 30 and 70 - 50 = 20. A move
    // writes to the node at once, but the selecter reports no selection yet.
    wm_.MouseMove(130, 70);
    EXPECT_EQ(stored_position(), "30; 20");
    EXPECT_FALSE(selecter_->has_selection());
    EXPECT_STREQ(selecter_->selection(), "");
    // Left of and above the origin the values go negative and are not held at zero: 90 - 100 and
    // 40 - 50 both give -10.
    wm_.MouseMove(90, 40);
    EXPECT_EQ(stored_position(), "-10; -10");
    wm_.MouseDown(90, 40, 1);
    wm_.MouseUp(90, 40, 1);
    EXPECT_TRUE(selecter_->has_selection());
    EXPECT_STREQ(selecter_->selection(), "-10; -10");
    // A pick does not finish the selecter, so a caller has to watch has_selection() as well as
    // is_finished().
    EXPECT_FALSE(selecter_->is_finished());

    // Stopping also clears the picked text, so it must be read before this call.
    selecter_->stop_selection();
    EXPECT_EQ(selecter_->control(), nullptr);
    EXPECT_EQ(wm_.GetChildren().size(), widgets);
    EXPECT_STREQ(selecter_->selection(), "");
}

TEST_F(PositionSelecterTest, EscapeFinishesWithoutAResult) {
    selecter_->start_selection("");
    wm_.KeyDown(27);
    EXPECT_TRUE(selecter_->is_finished());
    EXPECT_FALSE(selecter_->has_selection());
    EXPECT_STREQ(selecter_->selection(), "");
}

TEST_F(PositionSelecterTest, ValueTextsThatAreNoPairStartAtZero) {
    const std::size_t widgets = wm_.GetChildren().size();
    // One bad half discards both: in "1;99999999999" the second number overflows and the 1 is not
    // kept. "5" fails for want of a second number.
    for (const char* text : {"abc", "5", "99999999999;1", "1;99999999999", ""}) {
        selecter_->start_selection(text);
        EXPECT_EQ(selecter_->control()->initial_point(), (Point2<int>{0, 0})) << text;
    }
    // Blanks around the numbers are skipped and a third part is ignored.
    selecter_->start_selection(" 7 ; -8 ;9");
    EXPECT_EQ(selecter_->control()->initial_point(), (Point2<int>{7, -8}));
    // Starting again replaced the control: one widget in the manager.
    EXPECT_EQ(wm_.GetChildren().size(), widgets + 1);
}

TEST_F(PositionSelecterTest, CursorsAreSwitchedOffAndTheFlagComesBack) {
    app_.SetCursor(3);
    app_.EnableCustomCursors(true);
    selecter_->start_selection("");
    EXPECT_EQ(app_.GetCursor(), 0);
    EXPECT_FALSE(app_.mCustomCursors);
    // A cursor set during the selection survives the stop: the flag is restored, but the earlier
    // cursor 3 is not.
    app_.SetCursor(5);
    selecter_->stop_selection();
    EXPECT_TRUE(app_.mCustomCursors);
    EXPECT_EQ(app_.GetCursor(), 5);
}

TEST_F(PositionSelecterTest, TheVeilTheCrossesAndTheLabelAreDrawn) {
    selecter_->start_selection("0; 0"); // the black cross at the origin (100, 50)
    wm_.MouseMove(400, 400);
    draw();
    // This point is far from both crosses and the label, so it shows the veil over black alone.
    // The next check spreads the blue byte upwards, 0x64 giving 0xFF646400, to prove that red and
    // green equal blue.
    EXPECT_NEAR(int(at(20, 580) & 0xFF), 0x64, 1);
    EXPECT_EQ(at(20, 580) & 0xFFFFFF00u, (at(20, 580) & 0xFF) * 0x01010100u | 0xFF000000u);
    // The framework's diagonal lines keep red one step short of 255.
    EXPECT_TRUE(tavik::test::near_colour(at(400, 400), 0xFFFF0000u));
    // Five pixels right and five up from the centre is still on an arm of the diagonal cross.
    EXPECT_TRUE(tavik::test::near_colour(at(405, 395), 0xFFFF0000u));
    EXPECT_EQ(at(400, 400) & 0xFFFFu, 0u);
    EXPECT_EQ(at(100, 50), 0xFF000000u);

    const auto font = tavik::wendle::sys_font("Courier New", 12);
    ASSERT_TRUE(font);
    // Near the top the label goes under the cursor: its box starts at y 15.
    wm_.MouseMove(300, 5);
    draw();
    EXPECT_EQ(first_white_row(300), 15);
    // Near the right edge it is pushed left to end at the last column.
    wm_.MouseMove(795, 300);
    draw();
    // The scanned row lies above the cursor, at a height that depends on the font's ascent, so
    // that it crosses the label's box.
    EXPECT_EQ(last_white_column(300 - 10 - font->GetAscent() + 1), 799);
}

} // namespace
