// The well, the day clock and the text clock of the play screen.
#include <limits>
#include <memory>
#include <string>

#include "game/bugs/bug_fixture.h"
#include "game/controls/FieldControl.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/HintLayer.h"
#include "game/farm/field_fixture.h"
#include "game/farm/Storages.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/Water.h"
#include "game/farm/Well.h"
#include "game/items/InventoryManager.h"
#include "wendle/Events.h"
#include "wendle/Input.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"

using namespace bug_test;
using tavik::quorvanel::DayPanels;
using tavik::quorvanel::Well;
using tavik::quorvanel::WellControl;

namespace {

// Gives the pail_1 skin its pail, water and mask pictures before each test, then drives a Well
// both directly and through a WellControl. The field, the game and the skin files come from
// BugTest, whose SetUp therefore has to run before pictures are added.
class WellTest : public BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        // A 20 x 20 pail whose top-left 5 x 5 corner is transparent.
        auto pail = solid_image(20, 20, 0xFF808080u);
        // Rows are 20 pixels long, so y * 20 + x addresses one pixel. With the well at (100, 100),
        // a press at (102, 102) falls on local (2, 2), inside this corner, while (110, 110) falls
        // on the opaque (10, 10).
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                pail->GetBits()[y * 20 + x] = 0;
        pail->BitsChanged();
        skin_files_->add_image("root/pail_1/pail", pail);
        skin_files_->add_image("root/pail_1/water", solid_image(20, 20, 0xFF0000FFu));
        skin_files_->add_image("root/pail_1/mask", solid_image(20, 20, 0xFFFFFFFFu));
    }

    // The 4 is the pause in seconds after a use, which delay_left() reports once the well has been
    // emptied. By default the well takes 10 seconds to reach 5 portions.
    std::unique_ptr<Well> well(int fill_time = 10, int capacity = 5) {
        auto w = std::make_unique<Well>(field_.get(), "pail_1", 4, fill_time, capacity, 20);
        w->set_position({100, 100});
        return w;
    }
    // The well's control at the well's place, 20 x 20.
    std::unique_ptr<WellControl> control_of(Well& w) {
        auto c = std::make_unique<WellControl>(w, "");
        c->set_position({100, 100});
        c->set_dimensions({20, 20});
        return c;
    }
    // Barrels holding `capacity` portions in all.
    void barrels(int capacity) {
        field_->water_storage().add_level_definition("barrel_1", {600, 100}, 10, capacity, 0);
        field_->water_storage().add_level();
    }
    int waters() {
        const tavik::quorvanel::Water like;
        return game_->inventory_manager(like).count_of(like);
    }
    // The event reads the pointer from input_, so the position has to be set before the event is
    // sent. The result tells whether the control claimed the press, not whether it did anything.
    bool press(WellControl& w, Point at) {
        input_.set_position(at);
        tavik::wendle::SelectPressEvent e(&input_, false);
        return bool(w.handle_event(e));
    }

    tavik::wendle::Input input_;
};

} // namespace

TEST_F(WellTest, TheWellFillsLinearlyAndCountsFullBeforeTheEnd) {
    auto w = well();
    EXPECT_EQ(w->amount(), 0);
    const struct {
        float seconds;
        // After 3 s the linear fill is 3 / 10 * 5 = 1.5 and shows as 2; after 9.5 s it is 4.75 and
        // shows as 5. Truncation would give 1 and 4.
        int amount;
    } steps[] = {{3.0f, 2}, {6.5f, 5}, {5.0f, 5}};
    for (const auto& row : steps) {
        w->update(row.seconds);
        EXPECT_EQ(w->amount(), row.amount) << w->elapsed();
    }
    // The steps add up to 14.5 s, but the fill stops at the fill time.
    EXPECT_EQ(w->elapsed(), 10.0f);
    // The draw order is the well's y plus 50, here 100 + 50. AttachTest gets 250 for a well at y
    // 200 by the same rule.
    EXPECT_EQ(w->draw_order(), 150);
}

TEST_F(WellTest, APressMovesWhatTheStorageTakesAndEmptiesTheWell) {
    // Counting from what is already stored leaves room for exactly two more portions, so the
    // well's five cannot all go in.
    barrels(waters() + 2);
    auto w = well();
    auto c = control_of(*w);
    // A day reset fills the well at once, without any update.
    w->day_reset();
    ASSERT_EQ(w->amount(), 5);
    const int before = waters();
    EXPECT_FALSE(press(*c, {110, 110})); // never handled
    EXPECT_EQ(waters() - before, 2);
    // Two portions went into storage and the other three are lost: the well drops to 0, not to 3.
    EXPECT_EQ(w->amount(), 0);
    EXPECT_EQ(w->delay_left(), 4.0f);
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/well_use"), 1);
    // During the pause the well stays empty and shows no hand.
    w->update(3.0f);
    EXPECT_EQ(w->amount(), 0);
    input_.set_position({110, 110});
    tavik::wendle::PositionEvent move(&input_, {0, 0});
    c->handle_event(move);
    EXPECT_FALSE(c->hovered());

    // No room: nothing changes.
    w->day_reset();
    press(*c, {110, 110});
    EXPECT_EQ(w->amount(), 5);
    EXPECT_EQ(waters() - before, 2);
}

TEST_F(WellTest, APressOnATransparentCornerDoesNothing) {
    // There is room for the whole well, so an unchanged count can come only from the transparent
    // pixel and not from a full storage.
    barrels(waters() + 5);
    auto w = well();
    auto c = control_of(*w);
    w->day_reset();
    const int before = waters();
    press(*c, {102, 102});
    EXPECT_EQ(waters(), before);
    EXPECT_EQ(w->amount(), 5);
    input_.set_position({110, 110});
    tavik::wendle::PositionEvent move(&input_, {0, 0});
    c->handle_event(move);
    EXPECT_TRUE(c->hovered());
}

TEST_F(WellTest, TheRecordReadsBackToTheSameBytesAndMendsBadValues) {
    auto w = well();
    w->update(3.5f);
    tavik::test::Output out;
    w->write(out.stream);
    // This well knows only its farm. Its picture name, times, capacity and fill must come out of
    // the record for the second writing to match the first.
    Well back(field_.get());
    {
        tavik::test::Input in(out.bytes());
        back.read(in.stream);
        ASSERT_TRUE(in.stream.good());
    }
    tavik::test::Output again;
    back.write(again.stream);
    EXPECT_EQ(again.bytes(), out.bytes());
    ASSERT_TRUE(back.pail_picture());

    // A pause or fill that is not a number reads as 0; a fill beyond the
    // fill time is capped.
    std::string bytes = out.bytes();
    // The record ends with two 4-byte floats, first the pause and then the fill, so they start 8
    // bytes before its end. A field added behind them would shift these offsets.
    const std::size_t floats = bytes.size() - 8;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 1e9f;
    bytes.replace(floats, 4, std::string(reinterpret_cast<const char*>(&nan), 4));
    bytes.replace(floats + 4, 4, std::string(reinterpret_cast<const char*>(&big), 4));
    Well mended(field_.get());
    tavik::test::Input in(bytes);
    mended.read(in.stream);
    EXPECT_EQ(mended.delay_left(), 0.0f);
    EXPECT_EQ(mended.elapsed(), 10.0f);
}

TEST_F(WellTest, AWellWithoutFillTimeIsAlwaysFull) {
    // Dividing the elapsed time by the fill time would be 0 / 0 here, so a zero fill time has to
    // count as full in amount, ratio, update, reset and drawing alike.
    auto w = well(0, 5);
    EXPECT_EQ(w->amount(), 5);
    EXPECT_EQ(w->ratio(), 1.0f);
    w->update(1.0f);
    w->day_reset();
    auto screen = solid_image(200, 200, 0);
    Velk::Graphics g(screen.get());
    w->draw(&g);
    EXPECT_EQ(w->amount(), 5);
}

namespace {

class ClockTest : public BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        farm_test::add_clock_pictures(*skin_files_);
    }
};

} // namespace

TEST_F(ClockTest, TheLastSecondsTickOnceEachAndThePointerFollowsTheDay) {
    tavik::wendle::Control root;
    tavik::quorvanel::WhetherTimeControl clock(&root, "root/game_screen/whether_time_ctrl");
    clock.set_day_length(60.0f);
    for (const float left : {4.7f, 4.2f, 3.9f})
        clock.set_time_left(left);
    // 4.7 and 4.2 lie in the same second and give one tick; 3.9 enters the next second and gives
    // the other.
    EXPECT_EQ(occurrences(log_text(), "play_sound: data/sounds/tick"), 2);
    clock.set_time_left(0.0f);
    // The angle grows with the part of the day that has passed: no time left is a full turn of 2
    // pi, and all 60 seconds left is 0.
    EXPECT_NEAR(clock.pointer_angle(), 6.2831855f, 1e-5f);
    clock.set_time_left(60.0f);
    EXPECT_FLOAT_EQ(clock.pointer_angle(), 0.0f);
    // A day of no length shows the day's start.
    clock.set_day_length(0.0f);
    EXPECT_EQ(clock.pointer_angle(), 0.0f);
    auto screen = solid_image(100, 100, 0);
    Velk::Graphics g(screen.get());
    // The farm draws its weather as rand() % 3, so 7 is outside the known kinds. Drawing has to
    // get through it as well.
    for (const int kind : {0, 1, 2, 7})
        clock.set_weather_kind(static_cast<WeatherKind>(kind)), clock.on_draw(g);
}

// The clock takes its place in the corner of the play screen from its node;
// without it the clock sat at the screen's top-left with no size and drew
// nothing.
TEST_F(ClockTest, TheClockTakesThePlaceAndSizeOfItsNode) {
    tavik::wendle::WendlePropertyHolder node(tavik::wendle::kLangPropertyManagerId,
                                             "root/game_screen/whether_time_ctrl");
    // The returned strings are dropped: the calls are made to put these defaults into the node,
    // and that must happen before the clock is built and reads them.
    node.get_string("position", "696; 8");
    node.get_string("dimensions", "96; 96");
    tavik::wendle::Control root;
    root.set_dimensions({800, 600});
    tavik::quorvanel::WhetherTimeControl clock(&root, "root/game_screen/whether_time_ctrl");
    EXPECT_EQ(clock.position(), (tavik::math::Point2<int>{696, 8}));
    EXPECT_EQ(clock.dimensions(), (tavik::math::Dimensions2<int>{96, 96}));
}

TEST_F(ClockTest, TheTextClockShowsMinutesAndTwoDigitSeconds) {
    skin_files_->add_sys_font("root/time/font", "Sans", 12);
    tavik::wendle::Control root;
    tavik::quorvanel::TimeControl clock(&root, "");
    clock.set_time(125.4f);
    // 125 whole seconds are 2 * 60 + 5. Fractions are cut off, since rounding 59.9 would show a
    // full minute too early.
    EXPECT_EQ(clock.text(), L"2:05");
    clock.set_time(59.9f);
    EXPECT_EQ(clock.text(), L"0:59");
}

namespace {

// Adds the clock pictures and an 800 x 600 root to the well's art, because DayPanels puts the
// field, clock, stats and well controls under one parent.
class AttachTest : public WellTest {
protected:
    void SetUp() override {
        WellTest::SetUp();
        farm_test::add_clock_pictures(*skin_files_);
        root_.set_dimensions({800, 600});
    }
    bool has_child(tavik::wendle::Control* c) { return c && c->parent() == &root_; }

    tavik::wendle::Control root_;
};

} // namespace

TEST_F(AttachTest, ThePanelsMakeTheControlsPlaceTheWellAndLeaveItWhenTheyGo) {
    tavik::wendle::WendlePropertyHolder node(tavik::wendle::kLangPropertyManagerId,
                                             "root/game_screen/well_ctrl/pail_1");
    node.get_string("position", "300; 200");
    node.get_string("dimensions", "20; 20");
    // The panels show the game's current farm.
    Farm& farm = *game_->current_farm();
    farm.install_well("pail_1", 4, 10, 5, 20);
    auto plant = add_planted_ridge({300, 300}, "rose", &farm);
    // The second round shows that new panels can take over the same farm and root after the first
    // ones have gone.
    for (int round = 0; round < 2; ++round) {
        {
            DayPanels panels(&root_, *game_);
            EXPECT_EQ(farm.listener(), &panels);
            EXPECT_TRUE(has_child(panels.field()));
            EXPECT_TRUE(has_child(panels.clock()));
            EXPECT_TRUE(has_child(panels.stats()));
            ASSERT_TRUE(has_child(panels.well()));
            EXPECT_EQ(&panels.well()->well(), farm.well());
            EXPECT_EQ(panels.well()->position(), (Point{300, 200}));
            EXPECT_EQ(panels.well()->dimensions(), (tavik::math::Dimensions2<int>{20, 20}));
            // The node places the well on the field, now and on edits.
            EXPECT_EQ(farm.well()->position(), (Point{300, 200}));
            EXPECT_EQ(farm.well()->draw_order(), 250);
            // The plant was there before the panels, so if it is hungry its water bar has to be
            // made when they attach, not by a later hunger event.
            EXPECT_EQ(panels.field()->hint_layer().listener().water_bars().size(),
                      plant->is_hungry() ? 1u : 0u);
        }
        // The farm keeps a plain pointer to its listener, so the panels must take themselves off
        // or the farm would call a destroyed object.
        EXPECT_EQ(farm.listener(), nullptr);
        ASSERT_TRUE(farm.well());
        EXPECT_EQ(farm.well()->position(), (Point{300, 200}));
        // Events reach no hint layer now.
        game_->events().on_vegetation_hunger(plant.get());
    }
    DayPanels panels(&root_, *game_);
    const auto position =
        property(tavik::wendle::kLangPropertyManagerId, "root/game_screen/well_ctrl/pail_1",
                 "position");
    ASSERT_TRUE(position);
    position->set_value("310; 220");
    EXPECT_EQ(panels.well()->position(), (Point{310, 220}));
    EXPECT_EQ(farm.well()->position(), (Point{310, 220}));

    // A well taken away takes its control along; the farm going (with its
    // game) takes the rest.
    farm.install_well("pail_1", 4, 10, 5, 20);
    // The control was built on a reference to the old well, so it has to go when install_well
    // replaces that well. No control for the new well appears in its place.
    EXPECT_EQ(panels.well(), nullptr);
    EXPECT_TRUE(panels.field());
    field_.reset();
    game_.reset();
    EXPECT_EQ(panels.field(), nullptr);
    EXPECT_EQ(panels.clock(), nullptr);
    EXPECT_EQ(panels.stats(), nullptr);
}
