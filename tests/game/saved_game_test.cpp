// The saved game record: its layout, a round trip, older versions, the
// rebuilt state and damaged records.
#include <gtest/gtest.h>

#include "game/Helper.h"
#include "game/InventoryGroup.h"
#include "game/QuestItem.h"
#include "game/SkillEvents.h"
#include "game/StreamBindings.h"
#include "game_model_fixture.h"
#include "t/SharedStream.h"

namespace game_model_test {
namespace {

using tavik::test::le32;

// The record of a game without farms or towns, written field by field as a
// file of the given version has it.
std::string compose(int version, Game& game, const std::set<std::string>& marks) {
    // The fields go out in sequence without names, so the order of these calls is the layout
    // itself; moving one shifts everything after it.
    game_test::Written w;
    auto& s = w.stream;
    tavik::io::write_int32(s, version);
    tavik::io::write_shared_ptr(s, game.game_holder());
    tavik::io::write_string(s, "adventure");
    // The two zeros are the counts of farms and towns, so no farm or town records follow.
    tavik::io::write_int32(s, 0);
    tavik::io::write_int32(s, 0);
    write_location_record(s, game);
    write_inventory(s, game.inventory());
    // The writer is handed a typed pointer variable; an empty one records a game without a weapon.
    std::shared_ptr<Weapon> none;
    tavik::io::write_shared_ptr(s, none);
    tavik::io::write_int32(s, 700); // money
    // 900 differs from the money of 700 so that a loaded game shows whether the amount earned was
    // read or filled in.
    if (version >= 1)
        tavik::io::write_int32(s, 900);
    for (int v : {4, 5, 1, 1}) // day, experience, level, skill points
        tavik::io::write_int32(s, v);
    tavik::io::write_string_set(s, {"location_1"});
    tavik::io::write_string_set(s, {});
    // This map says 2 for "bell" while the one added from version 2 on says 5, which tells the two
    // apart after loading.
    tavik::io::write_string_int_map(s, {{"bell", 2}});
    tavik::io::write_string_set(s, {});
    write_skills(s, game.skills());
    write_skill_events(s, game.skill_events());
    tavik::io::write_string_set(s, marks);
    write_tutorials(s, game.tutorials());
    tavik::io::write_bool(s, true);
    if (version >= 2)
        tavik::io::write_string_int_map(s, {{"bell", 5}});
    tavik::io::write_bool(s, false);
    if (version >= 3) {
        // The catalogue holds one made-up item and none from the data, so a load that rebuilt the
        // catalogue instead of reading it would be noticed.
        ItemCreator catalogue;
        QuestItem only;
        only.set_id("saved_only");
        catalogue.add_prototype(only);
        write_item_creator(s, catalogue);
    }
    return w.bytes();
}

TEST_F(GameModelTest, NewGameSavedAtOnce) {
    std::unique_ptr<Game> game = new_game();
    const std::string bytes = saved(*game);
    // The version follows the first 21 bytes; a new record is written as version 3.
    EXPECT_EQ(bytes.substr(21, 4), game_test::hex("03000000"));
    // The holder takes bytes 25 to 118, so the next field starts at 25 + 94 = 119.
    const std::string holder = bytes.substr(25, 94);
    EXPECT_EQ(holder.substr(0, 4), game_test::hex("01FFFFFF"));
    // 0x22 is 34, the length of the class name that follows.
    EXPECT_EQ(holder.substr(12, 8), game_test::hex("00000000 22000000"));
    EXPECT_EQ(holder.substr(20, 34), "class tavik::quorvanel::GameHolder");
    EXPECT_EQ(holder.substr(54, 8), game_test::hex("04000000 00000000"));
    // The length 9 and the nine letters make 13 bytes, which puts the farm count at 119 + 13 =
    // 132. The tests of damaged records rely on that offset.
    EXPECT_EQ(bytes.substr(119, 13), game_test::hex("09000000") + "adventure");
    EXPECT_EQ(bytes.substr(132, 4), le32(water_ > 0 ? 1 : 0));
    // Written again it gives the same bytes.
    EXPECT_EQ(saved(*game), bytes);
}

TEST_F(GameModelTest, RoundTripKeepsTheGame) {
    std::unique_ptr<Game> game = new_game();
    game->add_money(55);
    game->set_day(3);
    game->enable_farm("location_1");
    game->enable_bug_item("bell", 2);
    game->set_mark("win");
    // Asking for the town is enough to have it in the record, as the count of towns checked below
    // shows.
    game->town("location_1");
    // The location has to be set before the farm is entered, since it says which farm that is.
    game->set_current_location("location_1");
    game->enter_farm();
    const std::string bytes = saved(*game);

    std::unique_ptr<Game> back = loaded(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->money(), game->money());
    EXPECT_EQ(back->money_earned(), game->money_earned());
    EXPECT_EQ(back->day(), 3);
    EXPECT_EQ(back->current_location(), "location_1");
    EXPECT_TRUE(back->is_on_farm());
    EXPECT_TRUE(back->has_mark("win"));
    EXPECT_EQ(back->bug_item_total("bell"), 2);
    EXPECT_EQ(back->towns().count("location_1"), 1u);
    // The holder must lead to the loaded game, not to the one that was saved.
    EXPECT_EQ(back->game_holder()->game(), back.get());
    // The weapon field refers back to the weapon of the inventory.
    ASSERT_NE(back->weapon(), nullptr);
    // The cast brings the weapon to the pointer type that the group stores, so the comparison
    // tells whether both are one object and not two equal ones.
    EXPECT_EQ(back->inventory().find_group("weapon")->items().at("simple_sword").front().get(),
              static_cast<InventoryItem*>(back->weapon()));
    EXPECT_EQ(back->farm("location_1")->inventory().find_group("water")->count(),
              game->farm("location_1")->inventory().find_group("water")->count());
    // Comparing the whole record also covers the fields that are not checked one by one above.
    EXPECT_EQ(saved(*back), bytes);
}

TEST_F(GameModelTest, OlderVersionsFillWhatTheyLack) {
    // Only lends its inventory, skills, tutorials and other parts to compose(); the amounts
    // checked below are written there as plain numbers.
    Game source;
    for (int version : {0, 1, 2, 3, 4}) {
        std::unique_ptr<Game> game = loaded(compose(version, source, {"debug", "seen"}));
        ASSERT_NE(game, nullptr) << version;
        EXPECT_EQ(game->money(), 700);
        // Version 0 has no field for the amount earned, so it takes the money, 700.
        EXPECT_EQ(game->money_earned(), version >= 1 ? 900 : 700) << version;
        // Below version 2 the total is 0, although the older map of the record holds 2 for "bell".
        EXPECT_EQ(game->bug_item_total("bell"), version >= 2 ? 5 : 0) << version;
        EXPECT_TRUE(game->has_mark("seen"));
        EXPECT_FALSE(game->has_mark("debug"));
        // Below version 3 the catalogue comes from the data and the counters.
        EXPECT_EQ(game->item_creator().has("simple_sword"), version < 3) << version;
        EXPECT_EQ(game->item_creator().has("bell"), version < 3) << version;
        EXPECT_EQ(game->item_creator().has("saved_only"), version >= 3) << version;
        // The mark "debug" is dropped on loading, so it does not return when the game is saved
        // again.
        EXPECT_EQ(saved(*game).find("debug"), std::string::npos);
    }
}

TEST_F(GameModelTest, HelperSavedOnAFarmGetsThatFarmWithoutMoving) {
    std::unique_ptr<Game> game = new_game();
    // The helper is given no farm here; the loaded one has to get it from the place where the game
    // was saved.
    game->set_helper(std::make_shared<Helper>());
    game->set_current_location("location_1");
    game->enter_farm();
    std::unique_ptr<Game> back = loaded(saved(*game));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->helper(), nullptr);
    EXPECT_EQ(back->helper()->farm(), back->current_farm().get());
}

TEST_F(GameModelTest, DamagedRecordsFailTheStream) {
    std::unique_ptr<Game> game = new_game();
    game->town("location_1");
    const std::string bytes = saved(*game);
    // The whole record loads, so each failure below comes from the change made to it.
    ASSERT_NE(loaded(bytes), nullptr);

    // Cut short anywhere.
    for (std::size_t size : {std::size_t(30), std::size_t(130), bytes.size() / 2, bytes.size() - 1})
        EXPECT_EQ(loaded(bytes.substr(0, size)), nullptr) << size;
    // A farm count beyond the bytes left, and a negative one.
    for (int count : {100000, -1}) {
        std::string bad = bytes;
        bad.replace(132, 4, le32(count));
        EXPECT_EQ(loaded(bad), nullptr) << count;
    }
    // A holder class without factory.
    std::string unknown = bytes;
    // The name starts 20 bytes into the holder. The replacement is also 34 letters long, so the
    // length in front of it and all later offsets still hold.
    unknown.replace(25 + 20, 34, "class tavik::quorvanel::GameHolded");
    EXPECT_EQ(loaded(unknown), nullptr);
    // A farm record of version 7.
    std::string farm7 = bytes;
    // The first farm's record begins right after the farm count, with its version.
    farm7.replace(136, 4, le32(7));
    EXPECT_EQ(loaded(farm7), nullptr);
    // A town with a trader, which the town cannot hold.
    const std::string town = le32(0) + le32(0) + le32(10) + "location_1" + le32(0);
    const std::size_t at = bytes.find(town);
    ASSERT_NE(at, std::string::npos);
    std::string trader = bytes;
    // The last four bytes of the town's record are 0 for no trader; 1 announces one.
    trader.replace(at + town.size() - 4, 4, le32(1));
    EXPECT_EQ(loaded(trader), nullptr);
}

} // namespace
} // namespace game_model_test
