// The game model: a new game's content, money, experience and skill points,
// towns and farms, quest-item counters and the integer list helper.
#include <gtest/gtest.h>

#include "game/items/InventoryGroup.h"
#include "game/items/QuestItem.h"
#include "game/shell/AppSessionScreens.h"
#include "game/shell/Factories.h"
#include "game_model_fixture.h"
#include "support/test_app.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace game_model_test {
namespace {

// new_game() rebinds the start parameters before it fills gold_ and water_, which are 0 until
// then, so it has to run before the figures are compared.
TEST_F(GameModelTest, NewGameContent) {
    std::unique_ptr<Game> game = new_game();
    EXPECT_EQ(game->name(), "adventure");
    EXPECT_EQ(game->money(), gold_);
    EXPECT_EQ(game->money_earned(), gold_);
    EXPECT_EQ(game->day(), 0);
    EXPECT_EQ(game->level(), 0);
    EXPECT_EQ(game->skill_points(), 0);
    EXPECT_EQ(game->enabled_towns(), std::set<std::string>{"location_1"});
    EXPECT_TRUE(game->enabled_farms().empty());
    EXPECT_EQ(game->current_location(), "");
    EXPECT_FALSE(game->is_on_farm());
    EXPECT_FALSE(game->is_in_town());
    // The town enabled at the start already counts as a new location, although no current location
    // is set.
    EXPECT_TRUE(game->new_location_flag());
    EXPECT_FALSE(game->comics_shown());
    EXPECT_EQ(game->tutorials().queued().at("town_location_1"),
              std::list<std::string>{"town_talker"});
    ASSERT_NE(game->weapon(), nullptr);
    EXPECT_STREQ(game->weapon()->id(), "simple_sword");
    EXPECT_EQ(game->inventory().find_group("weapon")->count(), 1);
    ASSERT_NE(game->game_holder(), nullptr);
    EXPECT_EQ(game->game_holder()->game(), &game->roles());
    EXPECT_TRUE(game->item_creator().has("simple_sword"));
    EXPECT_EQ(game->shop_items().size(), 4u);
    // The start water went to the farm of "location_1"; no town was made.
    ASSERT_EQ(game->farms().size(), water_ > 0 ? 1u : 0u);
    if (water_ > 0) {
        EXPECT_EQ(game->farm("location_1")->inventory().find_group("water")->count(), water_);
    }
    // Enabling a town by name does not make its Town object: enabled_towns() holds "location_1"
    // while towns() is still empty.
    EXPECT_TRUE(game->towns().empty());
}

TEST_F(GameModelTest, MoneySaturatesAndNeverGoesBelowZero) {
    Game game{game_makers()};
    game.set_money(200);
    // 200 - 500 stops at 0 instead of reaching -300, and the earned total does not go below zero
    // either.
    game.add_money(-500);
    EXPECT_EQ(game.money(), 0);
    EXPECT_EQ(game.money_earned(), 0);
    game.add_money(0);
    EXPECT_EQ(game.money(), 0);
    game.add_money(300);
    EXPECT_EQ(game.money_earned(), 300);
    // This is the largest 32-bit int, so one more coin must leave the money where it is instead of
    // wrapping to a negative sum. The earned total, 300 a moment ago, has to stop at the same
    // limit when the whole maximum is added to it.
    game.set_money(2147483647);
    game.add_money(1);
    EXPECT_EQ(game.money(), 2147483647);
    game.add_money(2147483647);
    EXPECT_EQ(game.money_earned(), 2147483647);
}

TEST_F(GameModelTest, ExperienceLevelsAndSkillPoints) {
    Game game{game_makers()};
    game.experience_levels().set_thresholds({10, 20, 30});
    // 25 passes the thresholds 10 and 20 but not 30, which makes two levels and a skill point for
    // each.
    EXPECT_EQ(game.add_experience(25), 2);
    EXPECT_EQ(game.skill_points(), 2);
    // Spending more than there is gives -1 and takes nothing: the two points are still there for
    // the next call.
    EXPECT_EQ(game.spend_skill_points(3), -1);
    EXPECT_EQ(game.skill_points(), 2);
    EXPECT_EQ(game.spend_skill_points(2), 0);
    EXPECT_EQ(game.skill_points(), 0);
    // 25 - 20 = 5 lies below the first threshold, so both levels are lost and their points are
    // taken back although they are already spent: 0 - 2 = -2. The points are not held at zero as
    // money is.
    EXPECT_EQ(game.add_experience(-20), 0);
    EXPECT_EQ(game.skill_points(), -2);
}

TEST_F(GameModelTest, TownsAndLocationFlags) {
    Game game{game_makers()};
    game.attach(&session_);
    game.clear_new_location_flag();
    game.enable_town("location_1");
    EXPECT_TRUE(game.new_location_flag());
    game.clear_new_location_flag();
    game.enable_farm("location_1");
    // Unlike a town, a newly enabled farm does not raise the new-location flag.
    EXPECT_FALSE(game.new_location_flag());
    EXPECT_TRUE(game.all_quests_done());

    // A screen on the stack shows whether leaving the town pops it.
    tavik::screens::ScreenSystem& screens = *app_.screen_system();
    screens.switch_to(std::make_shared<tavik::screens::Screen>());
    screens.calculate();
    game.set_current_location("location_1");
    game.enter_farm();
    // The player is on the farm and not in the town here, so disabling the town must leave the
    // screen on the stack.
    game.disable_town("location_1");
    EXPECT_EQ(screens.pending_stack().size(), 1u);
    game.enable_town("location_1");
    game.enter_town();
    // Entering the town does not end the stay on the farm; both flags can be set at once.
    EXPECT_TRUE(game.is_on_farm());
    game.disable_town("location_1");
    EXPECT_FALSE(game.is_in_town());
    EXPECT_FALSE(game.is_town_enabled("location_1"));
    EXPECT_TRUE(game.is_farm_enabled("location_1"));
    // The stack is read without another calculate(), so the pop shows here while it is still
    // pending.
    EXPECT_TRUE(screens.pending_stack().empty());
    // Disabling takes the town off the enabled ones but keeps its Town object.
    EXPECT_EQ(game.towns().size(), 1u);
    EXPECT_TRUE(game.all_quests_done());

    // The same name keeps the animation cache but clears both flags.
    BugAnimationSelecter* cached = &game.bug_animation_selecter("move");
    // Disabling the town cleared this flag, so it is set again to give set_current_location()
    // something to clear.
    game.enter_town();
    game.set_current_location("location_1");
    EXPECT_FALSE(game.is_on_farm() || game.is_in_town());
    EXPECT_EQ(&game.bug_animation_selecter("move"), cached);
}

TEST_F(GameModelTest, WeaponCursorFollowsOnceAttached) {
    qv_test::InFolder<App> app;
    GameSession session(app, game_makers(), std::make_unique<AppSessionScreens>());
    // The game already has its weapon here, yet the cursor stays empty until attach() links it to
    // the session. Declared last, the game is also destroyed before the session and the
    // application it is attached to.
    std::unique_ptr<Game> game = new_game();
    EXPECT_EQ(app.cursor_manager().weapon_cursor(), "");
    game->attach(&session);
    EXPECT_EQ(app.cursor_manager().weapon_cursor(), "sword");
}

// The makers a game is made with make its shop items and the creatures of
// every farm it makes or reads, whatever another game was made with.
TEST_F(GameModelTest, EachGameMakesItsPartsWithItsOwnMakers) {
    Game made{game_makers()};
    Game bare{GameMakers{}};
    for (Game* game : {&made, &bare}) {
        game->set_current_location("location_1");
        // Without a maker for the creature this call adds nothing and does not fail, as the bare
        // game shows below.
        game->current_farm()->create_bug("ghost", {300, 20});
    }
    EXPECT_EQ(made.shop_items().size(), 4u);
    EXPECT_TRUE(made.current_farm()->has_bugs());
    EXPECT_TRUE(bare.shop_items().empty());
    EXPECT_FALSE(bare.current_farm()->has_bugs());

    // loaded() builds its game with the full makers, so the creature saved with the farm can be
    // made again on reading.
    const std::unique_ptr<Game> back = loaded(saved(made));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->shop_items().size(), 4u);
    EXPECT_TRUE(back->farm("location_1")->has_bugs());
}

TEST_F(GameModelTest, QuestItemCounters) {
    Game game{game_makers()};
    game.set_current_location("location_1");
    game.enable_bug_item("key", 2);
    EXPECT_TRUE(game.item_creator().has("key"));
    EXPECT_EQ(game.bug_item_total("key"), 2);
    auto key = game.item_creator().create("key");
    // Each key picked up lowers the count left: 2, then 1, then 0. At 0 the total goes back to 0
    // as well, and the key's entry is removed from bug_items_left().
    game.add_item(key);
    EXPECT_EQ(game.bug_item_count("key"), 1);
    game.add_item(game.item_creator().create("key"));
    EXPECT_EQ(game.bug_item_count("key"), 0);
    EXPECT_EQ(game.bug_item_total("key"), 0);
    EXPECT_EQ(game.bug_items_left().count("key"), 0u);

    game.enable_bug_item("bell", 3);
    auto bell = game.item_creator().create("bell");
    game.add_item(bell);
    game.add_item(game.item_creator().create("bell"));
    ASSERT_EQ(game.inventory().count_of(*bell), 2);
    // Resetting also takes the two bells already collected out of the inventory. The total keeps
    // an entry with the value 0, so at() still finds it.
    game.reset_bug_item("bell");
    EXPECT_EQ(game.inventory().count_of(*bell), 0);
    EXPECT_FALSE(game.is_bug_item_enabled("bell"));
    EXPECT_EQ(game.bug_items_total().at("bell"), 0);
    game.add_item(game.item_creator().create("bell"));
    // An item that is no longer enabled is still counted down, from 0 to -1.
    EXPECT_EQ(game.bug_item_count("bell"), -1);
}

TEST(ParseIntVector, SeparatorsAndBlanks) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"3,4", {3, 4}}, {"3;4", {3, 4}}, {"3 , 4", {3, 4}},      {"3 4", {3}},
        {"", {}},        {"x", {}},       {"-1;+2;3", {-1, 2, 3}}};
    for (const auto& [text, expected] : cases) {
        // The leftover 9 shows that the parser empties the list first, even when the text holds no
        // number. A blank alone does not separate numbers, so "3 4" ends after the 3, while blanks
        // around a comma are skipped.
        std::vector<int> values{9};
        parse_int_vector(values, text);
        EXPECT_EQ(values, expected) << text;
    }
}

} // namespace
} // namespace game_model_test
