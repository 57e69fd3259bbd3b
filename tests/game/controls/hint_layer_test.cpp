// The hint layer over the field: bars, floating texts, the harvest and pour
// experience with its speed bonuses, the coin for bugs killed on a bare farm,
// the first no-water refill and the warning throttles, driven through the
// game's events and its per-frame update.
#include <algorithm>
#include <memory>
#include <string>

#include "field_control_fixture.h"
#include "game/bugs/FarmBugs.h"
#include "game/controls/FieldControl.h"
#include "game/controls/HintLayer.h"
#include "game/farm/Storages.h"
#include "game/farm/Water.h"
#include "game/items/InventoryManager.h"
#include "game/session/profiles/UserProfiles.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/text/StringSpot.h"

using namespace bug_test;
using tavik::quorvanel::FieldControl;
using tavik::quorvanel::HintLayer;

namespace {

// Fixture for the cases below: they raise events on the game, then read the outcome from the
// layer's listener, the game's money and experience, or the field. The fonts and texts set in
// SetUp let the floating texts be compared as strings.
class HintLayerTest : public FieldControlFixture {
protected:
    void SetUp() override {
        FieldControlFixture::SetUp();
        skin_files_->add_sys_font("root/float_points/font", "Sans", 12);
        skin_files_->add_sys_font("root/bonus_events_white/font", "Sans", 12);
        tavik::wendle::Skin* skin = tavik::wendle::skin();
        // Each bonus text is set to its own key, so a test can tell from the shown text which
        // bonus was chosen. The widening copies char by char, which is enough for these plain
        // ASCII names.
        for (const char* name : {"fast_gather", "fast_gather_good", "fast_gather_best",
                                 "fast_pour", "fast_pour_good", "fast_pour_best", "econom_pour"})
            skin->set_text(std::string("root/bonus_events/@") + name,
                           std::wstring(name, name + std::string(name).size()));
        skin->set_text("root/events/@no_water", L"No water");
        skin->set_text("root/events/@no_room", L"No room");
    }

    HintLayer::Impl& hints() { return field_control_->hint_layer().listener(); }
    tavik::quorvanel::GameEvents& events() { return game_->events(); }
    // Counts back from the newest text: 0 is the last one, 1 the one before it. The list must hold
    // more than from_end entries, or the iterator steps past its beginning.
    std::wstring last_text(int from_end = 0) {
        auto it = hints().floating_texts().end();
        std::advance(it, -1 - from_end);
        return it->text;
    }

    // The events take raw pointers, so the caller has to keep the returned pointer for as long as
    // the apple is in play.
    std::shared_ptr<Product> apple_at(Point p) {
        auto apple = std::make_shared<Product>();
        apple->reset_to("apple");
        apple->set_position(p);
        return apple;
    }
};

} // namespace

// The delay alone picks the factor, while the count shows only in the text: an apple worth 5 would
// pay 20, 15 and 10 in the three rows, though the last one reads x3.
TEST_F(HintLayerTest, FastHarvestsGiveBonusesThatCountUpUntilASecondPassesWithoutOne) {
    auto plant = add_planted_ridge({300, 300}, "rose");
    const struct {
        float delay;
        std::wstring text;
        int factor;
    } cases[] = {{0.2f, L"fast_gather_best", 4},
                 {0.6f, L"fast_gather_good x2", 3},
                 {0.9f, L"fast_gather x3", 2}};
    for (const auto& row : cases) {
        auto apple = apple_at({200, 200});
        events().on_product_appear(plant.get(), apple.get());
        // Runs the clock between the product's appearance and its harvest. The three waits add up
        // to 1.7 s, so the count reaches x3 only because every fast harvest starts its second
        // anew.
        events().update(row.delay);
        const int exp = game_->experience();
        events().on_product_harvest(plant.get(), apple.get());
        // A fast harvest adds two texts, the bonus first and the experience after it, so the bonus
        // is the last but one.
        EXPECT_EQ(last_text(1), row.text);
        EXPECT_EQ(last_text(), L"+" + std::to_wstring(apple->exp() * row.factor));
        EXPECT_EQ(game_->experience() - exp, apple->exp() * row.factor) << row.delay;
    }
    // A product left a whole second: the count starts again.
    auto late = apple_at({200, 200});
    events().on_product_appear(plant.get(), late.get());
    events().update(1.0f);
    // Exactly 1.0 s is already too late. The count falls back to 1, not 0, and does so in the
    // update, before the harvest is reported.
    EXPECT_EQ(hints().gather_combo(), 1);
    const int exp = game_->experience();
    events().on_product_harvest(plant.get(), late.get());
    EXPECT_EQ(last_text(), L"+" + std::to_wstring(late->exp()));
    EXPECT_EQ(game_->experience() - exp, late->exp());
}

TEST_F(HintLayerTest, AnEconomicalPourGivesDoubleExperienceAndTheWaterEffectWhoeverPoured) {
    field_->water_storage().add_level_definition("barrel_1", {600, 100}, 10, 5, 0);
    field_->water_storage().add_level();
    auto plant = add_planted_ridge({300, 300}, "rose");
    // Precondition of the case: the plant must have little hunger left when the pour comes.
    ASSERT_LE(plant->hunger_left(), 3.0f);
    hints().watch_plant(plant.get());
    const int exp = game_->experience();
    // Counted beforehand, so that the check below sees exactly one new effect, whatever the field
    // already holds.
    const auto effects = field_->effects().size();
    events().on_vegetation_update(plant.get(), 0); // the helper poured
    EXPECT_EQ(last_text(1), L"econom_pour");
    EXPECT_EQ(game_->experience() - exp, 2 * plant->exp_for_pour());
    EXPECT_EQ(field_->effects().size(), effects + 1);
}

TEST_F(HintLayerTest, APourInTheFirstSecondOfTheDayGivesNothing) {
    auto plant = add_planted_ridge({300, 300}, "rose");
    // No update has run yet, so the day still has its full length; this is what puts the pour in
    // the first second.
    ASSERT_EQ(field_->time_left(), field_->day_length());
    const int exp = game_->experience();
    events().on_vegetation_update(plant.get(), 1);
    EXPECT_TRUE(hints().floating_texts().empty());
    EXPECT_EQ(game_->experience(), exp);
}

// The same farm is used twice, first bare and then with a rose. Money is read anew in each pass,
// so the coin of the first pass does not count in the second.
TEST_F(HintLayerTest, ABugKilledOnABareFarmPaysOneCoin) {
    for (const bool planted : {false, true}) {
        if (planted)
            add_planted_ridge({300, 300}, "rose");
        auto bug = make_bug("ant", 100, 100);
        FarmBugs::of(*field_)->bugs().push_back(bug);
        const int money = game_->money();
        events().on_bug_die(bug.get());
        EXPECT_EQ(game_->money() - money, planted ? 0 : 1);
        // Experience is paid in both passes, and its text is the newest even when a coin was paid
        // too.
        EXPECT_EQ(last_text(), L"+" + std::to_wstring(bug->exp()));
    }
}

TEST_F(HintLayerTest, TheFirstNoWaterRefillsTheFirstBarrelThenWarningsAreThrottled) {
    field_->water_storage().add_level_definition("barrel_1", {600, 100}, 10, 4, 0);
    field_->water_storage().add_level();
    auto plant = add_planted_ridge({300, 300}, "rose");
    // Serves only as the sample item that picks the inventory and says what to count.
    const tavik::quorvanel::Water like;
    auto& waters = game_->inventory_manager(like);
    const int before = waters.count_of(like);
    // The refill stops once the storage is full.
    const int added = std::min(4, std::max(0, game_->current_farm()->water_capacity() - before));
    events().on_no_water(plant.get());
    EXPECT_TRUE(hints().floating_texts().empty());
    // The event only queues the refill; the updates below hand it out, and the whole of it is gone
    // within a second.
    EXPECT_EQ(hints().refill_left(), 4);
    for (int i = 0; i < 10; ++i)
        events().update(0.1f);
    EXPECT_EQ(hints().refill_left(), 0);
    // The queue runs down to 0 even when not all of it fits. With a capacity of 6 and 4 waters
    // held, only 2 are added, though refill_left still ends at 0.
    EXPECT_EQ(waters.count_of(like) - before, added);

    // Queued once: later events warn, at most once in 3 s of application steps.
    events().on_no_water(plant.get());
    // Still no warning: the second that passed above was game updates, and the throttle counts
    // application steps only.
    EXPECT_TRUE(hints().floating_texts().empty());
    hints().count_application_step(3000);
    events().on_no_water(plant.get());
    EXPECT_EQ(hints().floating_texts().size(), 1u);
    // The count starts again at the warning shown, so 2999 is one short. The refused event does
    // not restart it, as the single step below is enough. No update runs here, so no text expires
    // and the list's size equals the number of warnings.
    hints().count_application_step(2999);
    events().on_no_water(plant.get());
    EXPECT_EQ(hints().floating_texts().size(), 1u);
    hints().count_application_step(1);
    events().on_no_water(plant.get());
    EXPECT_EQ(hints().floating_texts().size(), 2u);
    EXPECT_EQ(last_text(), L"No water");
}

TEST_F(HintLayerTest, TextsStayInsideTheWindowAndRiseFiftyPixelsASecond) {
    auto right = add_planted_ridge({795, 300}, "rose");
    events().on_no_water(right.get()); // the tutorial's turn
    hints().count_application_step(3000);
    events().on_no_water(right.get());
    ASSERT_EQ(hints().floating_texts().size(), 1u);
    // The text is pushed back inside the window by an update; its right edge then lies exactly on
    // the window's, at 800.
    events().update(0.1f);
    const auto& text = hints().floating_texts().back();
    EXPECT_EQ(text.spot->position().x + text.spot->dimensions().width, 800);
    const int y = text.spot->position().y;
    events().update(0.5f);
    // Half a second at 50 pixels a second is 25 pixels, and y falls as the text rises.
    EXPECT_EQ(text.spot->position().y, y - 25);
    events().update(0.5f);
    // After 1.1 s in all the text is gone, so the reference taken above must not be used from here
    // on.
    EXPECT_TRUE(hints().floating_texts().empty());
}

// A text that would rise under the tutorial's balloon moves beside it, on
// the side nearer its middle, or the other one when the window has no room
// there, or above it when neither side has room; a balloon above its
// second's rise or beside it leaves it alone.
TEST_F(HintLayerTest, TextsRiseBesideTheTutorialsBalloonNeverUnderIt) {
    using Area = HintLayer::Impl::Area;
    const struct {
        const char* why;
        Point at;
        Area balloon;
        // Where the text's left edge ends: where it was (0), or the
        // balloon's right edge (-1) or left edge less the text's width (-2).
        int left;
        // Its top: where it was, or just above the balloon.
        bool above = false;
    } cases[] = {
        {"no room on either side: above", {400, 300}, {{40, 260}, {720, 80}}, 0, true},
        {"under its right half: to the right", {540, 300}, {{400, 260}, {200, 80}}, -1},
        {"under its left half: to the left", {420, 300}, {{400, 260}, {200, 80}}, -2},
        {"no room on the right: to the left", {760, 300}, {{600, 260}, {195, 80}}, -2},
        {"no room on the left: to the right", {40, 300}, {{10, 260}, {200, 80}}, -1},
        {"just below its rise: stays", {500, 300}, {{400, 180}, {200, 60}}, 0},
        {"beside it: stays", {700, 300}, {{400, 260}, {200, 80}}, 0},
    };
    auto first = add_planted_ridge({100, 100}, "rose");
    events().on_no_water(first.get()); // the tutorial's turn
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto plant = add_planted_ridge(c.at, "rose");
        // Opens the warning throttle again; without it only the first row would get a text.
        hints().count_application_step(3000);
        events().on_no_water(plant.get());
        ASSERT_FALSE(hints().floating_texts().empty());
        const auto& text = hints().floating_texts().back();
        const int width = text.spot->dimensions().width;
        // The layer also keeps texts inside the window, so the expected place is clamped as well:
        // a text 60 wide at x 760 would end at 740.
        const int before = std::clamp(text.spot->position().x, 0, 800 - width);
        const int top = text.spot->position().y;
        hints().keep_off({c.balloon});
        // Long enough for the layer to place the text, yet the rise is only half a pixel, so the
        // top is still expected where it was.
        events().update(0.01f);
        // For a balloon at x 400 and 200 wide, -1 gives 600 and -2 gives 400 less the text's
        // width.
        const int left = c.left == -1   ? c.balloon.at.x + c.balloon.size.width
                         : c.left == -2 ? c.balloon.at.x - width
                                        : before;
        EXPECT_EQ(text.spot->position().x, left);
        EXPECT_EQ(text.spot->position().y,
                  c.above ? c.balloon.at.y - text.spot->dimensions().height : top);
        // Lifts the balloon, so that it cannot shift the text of the next row.
        hints().keep_off({});
    }
}

TEST_F(HintLayerTest, ABugThatLeavesTheFieldWithoutDyingLosesItsBar) {
    auto bug = make_bug("ant", 100, 100);
    FarmBugs::of(*field_)->bugs().push_back(bug);
    events().on_bug_hit(bug.get(), 1.0f);
    ASSERT_EQ(hints().bug_bars().size(), 1u);
    FarmBugs::of(*field_)->bugs().clear();
    // The list and this pointer both held the bug; with both gone, the bar has outlived it.
    bug.reset();
    auto screen = solid_image(800, 600, 0);
    Velk::Graphics g(screen.get());
    // Drawing comes before the update here and after it for the plant below, so both orders are
    // tried with the owner gone.
    hints().draw(g);
    events().update(0.1f);
    EXPECT_TRUE(hints().bug_bars().empty());

    // A plant its ridge dropped goes the same way.
    auto plant = add_planted_ridge({300, 300}, "rose");
    events().on_vegetation_damaged(plant.get(), 1.0f);
    hints().watch_plant(plant.get());
    field_->ridges().back()->remove_vegetation();
    // The local pointer would otherwise keep the plant alive after its ridge dropped it.
    plant.reset();
    events().update(0.1f);
    hints().draw(g);
    EXPECT_TRUE(hints().plant_bars().empty());
    EXPECT_TRUE(hints().water_bars().empty());
}

TEST_F(HintLayerTest, TheFieldStopsListeningWhenItGoes) {
    auto plant = add_planted_ridge({300, 300}, "rose");
    // The game and its events outlive the control. hints() goes through the control, so it must
    // not be called after this.
    field_control_.reset();
    events().on_vegetation_hunger(plant.get()); // reaches no freed listener
    SUCCEED();
}
