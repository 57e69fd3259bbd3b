// The saved game record: its layout, a round trip, older versions, the
// rebuilt state and damaged records.
#include <gtest/gtest.h>

#include "game/bugs/Helper.h"
#include "game/items/InventoryGroup.h"
#include "game/items/QuestItem.h"
#include "game/saving/StreamBindings.h"
#include "game/session/SkillEvents.h"
#include "game/shell/Factories.h"
#include "game_model_fixture.h"
#include "record_bytes.h"
#include "t/SharedStream.h"

namespace game_model_test {
namespace {

using tavik::test::le32;

// The record of a game without farms or towns, written field by field as a
// file of the given version has it.
std::string compose(int version, Game& game, const std::set<std::string>& marks) {
    game_test::Written w;
    auto& s = w.stream;
    tavik::io::write_int32(s, version);
    tavik::io::write_shared_ptr(s, game.game_holder());
    tavik::io::write_string(s, "adventure");
    tavik::io::write_int32(s, 0);
    tavik::io::write_int32(s, 0);
    write_location_record(s, game);
    write_inventory(s, game.inventory());
    std::shared_ptr<Weapon> none;
    tavik::io::write_shared_ptr(s, none);
    tavik::io::write_int32(s, 700); // money
    if (version >= 1)
        tavik::io::write_int32(s, 900);
    for (int v : {4, 5, 1, 1}) // day, experience, level, skill points
        tavik::io::write_int32(s, v);
    tavik::io::write_string_set(s, {"location_1"});
    tavik::io::write_string_set(s, {});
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
        ItemCreator catalogue;
        QuestItem only;
        only.set_id("saved_only");
        catalogue.add_prototype(only);
        write_item_creator(s, catalogue);
    }
    return w.bytes();
}

// The whole record of a new game of the fixture's data (no start money, five
// waters, the start plant "romashka" without data, so no plant goes onto a
// ridge), written out by hand row by row.
TEST_F(GameModelTest, NewGameSavedAtOnce) {
    using qv_test::f32;
    using qv_test::str;
    const std::unique_ptr<Game> game = new_game();
    ASSERT_EQ(gold_, 0);
    ASSERT_EQ(water_, 5);
    const std::string zero(1, '\0');
    const std::string one(1, '\1');
    // A 12-byte reference, a new factory name, a known factory id.
    auto ref = [](int32_t id) { return game_test::hex("01FFFFFF") + le32(id) + le32(0); };
    auto name = [](const std::string& text) { return le32(0) + str(text); };
    auto cls = [&](const std::string& text) { return name("class tavik::quorvanel::" + text); };
    // An object record with its body, then its count block ("long" is the
    // factory with id 2 from the game holder's block on).
    auto shared = [&](int32_t id, const std::string& factory, const std::string& body) {
        return ref(id) + factory + le32(static_cast<int32_t>(body.size())) + body + ref(id + 1) +
               le32(2) + le32(4) + le32(0);
    };
    const std::string item = le32(0) + zero; // the item base: version 0, not removed
    const std::string holder = ref(2) + ref(3);
    const std::string sword =
        le32(1) + item + str("simple_sword") + f32(2.5f) + le32(10) + str("sword");
    const std::string water_body = item;
    auto ridge = [&](int k, int x) {
        return le32(0) + le32(x + 25) + le32(325) + le32(50) + le32(50) + one +
               str("root/locations/location_1/farm/ridges/at_start/ridge_" + std::to_string(k)) +
               ref(0) + ref(0) + le32(0) + le32(x) + le32(300) + le32(50) + le32(50) +
               le32(-10000) + str("") + le32(0) + le32(0);
    };
    std::string waters;
    for (int32_t i = 0; i < 5; ++i)
        waters += shared(4 + 2 * i, i == 0 ? cls("Water") : le32(3), water_body);
    const std::string farm =
        le32(6) + str("location_1") + f32(60) + f32(60) + le32(0) + le32(0) + le32(0) + le32(0) +
        le32(2) + le32(1) + le32(0) + f32(0) + str("") + le32(0) + str("") + le32(0) + le32(0) +
        // The farm's inventory: no products, five waters.
        le32(0) + le32(2) + str("product") + le32(0) + le32(0) + str("water") + le32(0) + le32(1) +
        str("water") + le32(5) + waters +
        le32(0) + le32(0) + le32(0) // no controllers, no lying products
        + le32(2) + le32(0) + f32(0) + le32(0x7FFFFFFF) + le32(2) + le32(0) + f32(0) +
        le32(0x7FFFFFFF) + le32(0) + one + le32(0) + le32(2) + str("rose") + str("tulip") +
        one + one + one + zero + le32(0) + le32(3) + ridge(1, 100) + ridge(2, 250) +
        ridge(3, 400) + le32(0) + le32(0);
    // Skill events: none pending; three event queues from the skills document.
    const std::string events =
        le32(0) + le32(0) + le32(3) + str("attack_specific_mole") + le32(2) + le32(0) + f32(0) +
        le32(0) + le32(0) + f32(0) + le32(2) + str("one") + f32(0.01f) + str("two") +
        f32(0.02f) + str("gather_product") + le32(1) + le32(0) + f32(3) + le32(1) +
        str("new_product") + f32(0.02f) + str("kill_bugs_specific") + le32(1) + le32(0) + f32(2) +
        le32(1) + str("attack_specific") + f32(0.05f);
    const std::string romashka = le32(2) + item + str("romashka") + le32(0) + le32(0) + f32(-1) +
                                 str("") + le32(5) + le32(25) + le32(25) + le32(70) + f32(10) +
                                 f32(10) + le32(2) + le32(5) + le32(10) + str("") +
                                 le32(1) + le32(0) + le32(0) + le32(0) // no products
                                 + f32(0) + f32(0) + f32(0) + zero + zero + zero;
    // The catalogue in id order; the factories so far: 1 GameHolder, 2 long,
    // 3 Water, 4 Weapon.
    const std::string catalogue =
        le32(0) + le32(9) + str("club") +
        shared(16, le32(4), le32(1) + item + str("club") + f32(1) + le32(3) + str("attack")) +
        str("fence") + shared(18, cls("UpgradeFarmItem"), le32(0) + item + str("fence") + le32(25)) +
        str("product_storage") + shared(20, cls("ProductStorageItem"), le32(0) + item + holder) +
        str("romashka") + shared(22, cls("Vegetation"), romashka) + str("simple_sword") +
        shared(24, le32(4), sword) + str("water") + shared(26, le32(3), water_body) +
        str("water_storage") + shared(28, cls("WaterStorageItem"), le32(0) + item + holder) +
        str("well_1") +
        shared(30, cls("WellItem"),
               le32(0) + item + str("well_1") + str("pail_1") + le32(20) + le32(100) + le32(10) +
                   le32(10) + le32(3)) +
        str("well_2") +
        shared(32, le32(9),
               le32(0) + item + str("well_2") + str("") + le32(0) + le32(0) + le32(4) + le32(6) +
                   le32(1));
    const std::string expected =
        std::string("tavik::io::Stream") + le32(2) // header, lengths recorded
        + le32(3)                                  // version
        // The game holder (empty body) and its block, which names "long".
        + ref(2) + cls("GameHolder") + le32(4) + le32(0) + ref(3) + name("long") + le32(4) +
        le32(0) + str("adventure") + le32(1) + farm + le32(0) // one farm, no towns
        + le32(0) + str("") + zero + zero                      // no location, off farm, out of town
        // The game's inventory: the sword, then the weapon field's references.
        + le32(0) + le32(1) + str("weapon") + le32(0) + le32(1) + str("simple_sword") + le32(1) +
        shared(14, cls("Weapon"), sword) + ref(14) + ref(15) +
        le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) // money .. skill points
        + le32(1) + str("location_1")                             // towns open
        + le32(0) + le32(0) + le32(0)                             // farms, bug items, spare names
        // Skills: no values or totals, every option taken 0 times.
        + le32(0) + le32(0) + le32(0) + le32(3) + str("charm") + le32(0) + str("farmer") +
        le32(0) + str("helper_pour") + le32(0) + events + le32(0) // no marks
        // Tutorials: "town_talker" queued for "town_location_1", no anchors.
        + le32(0) + le32(1) + str("town_location_1") + le32(1) + str("town_talker") + le32(0) +
        zero + le32(0) + zero // comics not shown, no bug item totals, no helper
        + catalogue;
    EXPECT_EQ(expected.size(), 2731u);
    EXPECT_EQ(saved(*game), expected);
}

TEST_F(GameModelTest, RoundTripKeepsTheGame) {
    std::unique_ptr<Game> game = new_game();
    game->add_money(55);
    game->set_day(3);
    game->enable_farm("location_1");
    game->enable_bug_item("bell", 2);
    game->set_mark("win");
    game->town("location_1");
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
    EXPECT_EQ(back->game_holder()->game(), &back->roles());
    // The weapon field refers back to the weapon of the inventory.
    ASSERT_NE(back->weapon(), nullptr);
    EXPECT_EQ(back->inventory().find_group("weapon")->items().at("simple_sword").front().get(),
              static_cast<InventoryItem*>(back->weapon()));
    EXPECT_EQ(back->farm("location_1")->inventory().find_group("water")->count(),
              game->farm("location_1")->inventory().find_group("water")->count());
    EXPECT_EQ(saved(*back), bytes);
}

TEST_F(GameModelTest, OlderVersionsFillWhatTheyLack) {
    Game source{game_makers()};
    for (int version : {0, 1, 2, 3, 4}) {
        std::unique_ptr<Game> game = loaded(compose(version, source, {"debug", "seen"}));
        ASSERT_NE(game, nullptr) << version;
        EXPECT_EQ(game->money(), 700);
        EXPECT_EQ(game->money_earned(), version >= 1 ? 900 : 700) << version;
        EXPECT_EQ(game->bug_item_total("bell"), version >= 2 ? 5 : 0) << version;
        EXPECT_TRUE(game->has_mark("seen"));
        EXPECT_FALSE(game->has_mark("debug"));
        // Below version 3 the catalogue comes from the data and the counters.
        EXPECT_EQ(game->item_creator().has("simple_sword"), version < 3) << version;
        EXPECT_EQ(game->item_creator().has("bell"), version < 3) << version;
        EXPECT_EQ(game->item_creator().has("saved_only"), version >= 3) << version;
        EXPECT_EQ(saved(*game).find("debug"), std::string::npos);
    }
}

TEST_F(GameModelTest, HelperSavedOnAFarmGetsThatFarmWithoutMoving) {
    std::unique_ptr<Game> game = new_game();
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
    unknown.replace(25 + 20, 34, "class tavik::quorvanel::GameHolded");
    EXPECT_EQ(loaded(unknown), nullptr);
    // A farm record of version 7.
    std::string farm7 = bytes;
    farm7.replace(136, 4, le32(7));
    EXPECT_EQ(loaded(farm7), nullptr);
    // A town whose trader count passes the bytes left.
    const std::string town = le32(0) + le32(0) + le32(10) + "location_1" + le32(0);
    const std::size_t at = bytes.find(town);
    ASSERT_NE(at, std::string::npos);
    std::string trader = bytes;
    trader.replace(at + town.size() - 4, 4, le32(1000000));
    EXPECT_EQ(loaded(trader), nullptr);
}

} // namespace
} // namespace game_model_test
