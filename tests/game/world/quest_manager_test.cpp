// The game's quest manager on a new game at "location_1": its conditions and
// actions, the active steps by holder, the stored farm state and the news.
#include <gtest/gtest.h>

#include "game/bugs/Helper.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/items/QuestItem.h"
#include "game/session/record_bytes.h"
#include "game/support/fake_game.h"
#include "platform/window/keys.h"
#include "quest_fixture.h"
#include "wendle/config/ConfigAttribute.h"

namespace quest_test {
namespace {

TEST_F(QuestTest, ItemAndMoneyConditions) {
    game_->set_money(0);
    // The condition asks for at least the given count, so 0 is met by an empty purse and 30 by
    // exactly 30.
    EXPECT_TRUE(check("have_items", {{"name", "money"}, {"count", "0"}}));
    EXPECT_FALSE(check("have_items", {{"name", "money"}, {"count", "1"}}));
    game_->set_money(30);
    EXPECT_TRUE(check("have_items", {{"name", "money"}, {"count", "30"}}));
    EXPECT_FALSE(check("have_items", {{"name", "money"}})); // count is required

    act("add_items", {{"name", "rose"}, {"count", "2"}});
    EXPECT_EQ(seeds("rose"), 2);
    EXPECT_TRUE(check("have_items", {{"name", "rose"}, {"count", "2"}}));
    EXPECT_FALSE(check("have_items", {{"name", "rose"}, {"count", "3"}}));
    // A count of 0 does not help an unknown name: the name has to lead to an item before anything
    // is counted.
    EXPECT_FALSE(check("have_items", {{"name", "nothing"}, {"count", "0"}}));

    // Farm products are not in the catalogue; the product table defines them.
    act("add_items", {{"name", "apple"}, {"count", "3"}});
    // The unknown name adds nothing and shows no box. remove_items without a count then takes one
    // apple, so 3 become 2.
    act("add_items", {{"name", "nothing"}, {"count", "3"}});
    act("remove_items", {{"name", "apple"}});
    EXPECT_EQ(count("product"), 2);
    EXPECT_TRUE(check("have_items", {{"name", "apple"}, {"count", "2"}}));
    EXPECT_FALSE(check("have_items", {{"name", "apple"}, {"count", "3"}}));

    game_->set_mark("m");
    EXPECT_TRUE(check("have_mark", {{"mark", "m"}}));
    EXPECT_FALSE(check("have_mark", {{"mark", "other"}}));
    // A missing mark attribute fails the condition quietly; boxes_ is still empty at the end.
    EXPECT_FALSE(check("have_mark"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(QuestTest, DayDelaysShareTheirFirstDay) {
    // The first check of an id records the current day, and a delay is met once the days since
    // then reach it. Here "d" starts on day 5, so a delay of 2 fails on day 6 (6 - 5 = 1) and
    // passes on day 7 (7 - 5 = 2).
    game_->set_day(5);
    const std::map<std::string, std::string> d2 = {{"id", "d"}, {"delay", "2"}};
    EXPECT_FALSE(check("day_delay", d2));
    game_->set_day(6);
    EXPECT_FALSE(check("day_delay", d2));
    EXPECT_TRUE(check("day_delay", {{"id", "d"}, {"delay", "1"}})); // same id, same first day
    game_->set_day(7);
    EXPECT_TRUE(check("day_delay", d2));
    game_->set_day(9);
    EXPECT_TRUE(check("day_delay", d2));
    // A new id with delay 0 passes in the very check that records it, as 9 - 9 = 0. Without a
    // delay attribute the same id fails.
    EXPECT_TRUE(check("day_delay", {{"id", "new"}, {"delay", "0"}}));
    EXPECT_FALSE(check("day_delay", {{"id", "new"}}));
    // A delay that has passed keeps its entry and its first day, so "d" still says 5 after passing
    // on days 7 and 9.
    EXPECT_EQ(manager().day_delays(), (std::map<std::string, int32_t>{{"d", 5}, {"new", 9}}));
}

// A quest's steps run on the roles its town is handed, here a fake game's:
// money and days in the wallet, places and marks on the map, the items a
// step hands out in the inventory.
TEST_F(QuestTest, StepsRunOnTheRolesTheirTownIsHanded) {
    // Declared before the town because locals are destroyed in reverse order, and the town works
    // on this game's roles until its end. The fixture's own game_ takes no part here.
    game_test::FakeGame game;
    SimpleTown town(game.roles());
    QuestManager& quests = town.quest_manager();

    game.set_money(40);
    EXPECT_FALSE(
        quests.check_condition(command("have_items", {{"name", "money"}, {"count", "50"}})));
    quests.do_action(command("add_items", {{"name", "money"}, {"count", "10"}}));
    EXPECT_TRUE(
        quests.check_condition(command("have_items", {{"name", "money"}, {"count", "50"}})));
    // 40 + 10 - 80 would be -30; the money stops at 0, the floor that FakeWallet::add_money keeps.
    quests.do_action(command("add_items", {{"name", "money"}, {"count", "-80"}}));
    EXPECT_EQ(game.money(), 0);
    quests.do_action(command("set_money", {{"count", "7"}}));
    EXPECT_EQ(game.money(), 7);

    game.set_day(3);
    // This failing check is needed: it records day 3 as the first day of "d", against which day 4
    // then meets a delay of 1.
    EXPECT_FALSE(quests.check_condition(command("day_delay", {{"id", "d"}, {"delay", "1"}})));
    game.set_day(4);
    EXPECT_TRUE(quests.check_condition(command("day_delay", {{"id", "d"}, {"delay", "1"}})));

    quests.do_action(command("set_mark", {{"mark", "met"}}));
    EXPECT_TRUE(quests.check_condition(command("have_mark", {{"mark", "met"}})));
    quests.do_action(command("reset_mark", {{"mark", "met"}}));
    EXPECT_FALSE(game.has_mark("met"));
    // One name attribute can carry several places separated by semicolons. Both towns open here,
    // so closing location_3 afterwards shows that disable_town touches only the town it names.
    quests.do_action(command("enable_town", {{"name", "location_2;location_3"}}));
    quests.do_action(command("enable_farm", {{"name", "location_2"}}));
    quests.do_action(command("disable_town", {{"name", "location_3"}}));
    EXPECT_TRUE(game.is_town_enabled("location_2"));
    EXPECT_FALSE(game.is_town_enabled("location_3"));
    EXPECT_TRUE(game.is_farm_enabled("location_2"));
    // No current location: the farm's actions do nothing and ask for no farm.
    quests.do_action(command("set_barrels", {{"count", "2"}}));

    QuestItem shell;
    shell.set_id("snail_shell");
    // The fake's item creator has to know the prototype before the step runs, since add_items
    // finds the item by its id. The same object then serves as the pattern for count_of.
    game.item_creator().add_prototype(shell);
    quests.do_action(command("add_items", {{"name", "snail_shell"}, {"count", "2"}}));
    EXPECT_EQ(game.items.count_of(shell), 2);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(QuestTest, MoneyAndItemActions) {
    game_->set_money(30);
    // A negative count takes money away, again no further than 0: 30 - 50 ends at 0.
    act("add_items", {{"name", "money"}, {"count", "-50"}});
    EXPECT_EQ(game_->money(), 0);
    act("add_items", {{"name", "money"}});
    EXPECT_EQ(game_->money(), 1); // count defaults to 1
    // Items differ from money here: a count of zero or less adds nothing and removes nothing.
    act("add_items", {{"name", "rose"}, {"count", "0"}});
    act("add_items", {{"name", "rose"}, {"count", "-3"}});
    EXPECT_EQ(seeds("rose"), 0);

    game_->set_money(10);
    act("add_items", {{"name", "rose"}, {"count", "3"}});
    // The count applies to each name in the list, not to the list as a whole: money goes from 10
    // to 8 and roses from 3 to 1. The unknown name is passed over without a box.
    act("remove_items", {{"name", "money;rose;unknown"}, {"count", "2"}});
    EXPECT_EQ(game_->money(), 8);
    EXPECT_EQ(seeds("rose"), 1);

    // Without a count set_money leaves the sum alone; it has no default, unlike add_items, which
    // takes 1.
    act("set_money");
    EXPECT_EQ(game_->money(), 8);
    act("set_money", {{"count", "77"}});
    EXPECT_EQ(game_->money(), 77);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(QuestTest, FarmActions) {
    Farm& f = farm();
    // The action can install no more barrels than the farm has: 2 are asked for and 1 is set. It
    // is also full afterwards, as the water held equals the capacity.
    act("set_barrels", {{"count", "2"}});
    EXPECT_EQ(f.water_storage().installed_count(), 1); // the fixture defines one barrel
    EXPECT_GT(f.water_capacity(), 0);
    EXPECT_EQ(count("water"), f.water_capacity());

    // Every ridge planted: a new plant has nowhere to go.
    auto planted = [&](const std::string& id) {
        int n = 0;
        // The null test must come first, because an empty ridge has no plant to ask for its id.
        // Each match adds 1 through the bool.
        for (const auto& r : f.ridges())
            n += r->vegetation() && id == r->vegetation()->id();
        return n;
    };
    // Fills only the ridges that are still empty, so that no ridge is free when add_vegetation is
    // tried below.
    for (int i = 0; i < f.installed_ridge_count(); ++i)
        if (!ridge(i).vegetation())
            plant("tulip", i);
    const int tulips = planted("tulip");
    ASSERT_GE(tulips, 1);
    const int before = seeds("rose");
    act("add_vegetation", {{"name", "rose"}});
    // seeds counts planted roses as well as those in the bag, so an unchanged number shows that
    // the rose was neither planted nor put into the inventory instead.
    EXPECT_EQ(seeds("rose"), before);
    act("remove_vegetation", {{"name", "tulip"}});
    EXPECT_EQ(planted("tulip"), tulips - 1); // one plant per name
    // The tulip just removed left one ridge free, and the rose that found no room before now takes
    // it.
    act("add_vegetation", {{"name", "rose"}});
    EXPECT_EQ(planted("rose"), 1);
    act("remove_all_vegetations");
    for (const auto& r : f.ridges())
        EXPECT_EQ(r->vegetation(), nullptr);

    // The list is copied on purpose, since the actions below change the farm's own list and the
    // test compares against the old one.
    const std::list<std::string> start = f.buy_vegetation_set();
    ASSERT_FALSE(start.empty());
    act("enable_buy_vegetation", {{"name", start.front()}});
    // Enabling a plant already on sale moves it to the end of the list rather than adding it
    // twice: the size stays the same and the former first entry is now last.
    EXPECT_EQ(f.buy_vegetation_set().back(), start.front());
    EXPECT_EQ(f.buy_vegetation_set().size(), start.size());
    act("disable_buy_vegetation", {{"name", "nothing"}});
    EXPECT_EQ(f.buy_vegetation_set().size(), start.size());

    // The value is matched by case: "True" leaves buying water off, while the lower-case "true"
    // below turns manual work on.
    act("enable_buy_water", {{"enable", "True"}});
    EXPECT_FALSE(f.can_buy_water());
    act("enable_manual_work", {{"enable", "true"}});
    EXPECT_TRUE(f.manual_work());
    act("set_pests_key", {{"key", "k"}});
    EXPECT_EQ(f.bug_arriver().pests_key(), "k");
    // The space after the semicolon is not part of the name; otherwise location_3 would not be
    // found open below.
    act("enable_farm", {{"name", "location_2; location_3"}});
    act("disable_town", {{"name", "location_1"}});
    EXPECT_TRUE(game_->is_farm_enabled("location_3"));
    EXPECT_FALSE(game_->is_town_enabled("location_1"));
    act("enable_helper");
    EXPECT_NE(game_->helper(), nullptr);
    act("disable_helper");
    EXPECT_EQ(game_->helper(), nullptr);
    act("set_mark", {{"mark", "x"}});
    EXPECT_TRUE(game_->has_mark("x"));
    act("reset_mark", {{"mark", "x"}});
    EXPECT_FALSE(game_->has_mark("x"));
    EXPECT_TRUE(boxes_.empty());
}

// A plant a quest takes off its bed is gone for the quest conditions at
// once, not only after the farm's next sweep, as items taken by remove_items.
TEST_F(QuestTest, PlantsTakenByAQuestAreNoLongerCounted) {
    // Clearing the beds first leaves room for both roses and takes planted ones out of the
    // starting count.
    act("remove_all_vegetations");
    const int before = seeds("rose");
    act("add_vegetation", {{"name", "rose"}});
    act("add_vegetation", {{"name", "rose"}});
    // Both roses are in the ground, yet the count rises by 2, because the inventory counts planted
    // items too. have_items therefore sees them as well.
    ASSERT_EQ(seeds("rose"), before + 2);
    const std::string two = std::to_string(before + 2);
    const std::string one = std::to_string(before + 1);
    EXPECT_TRUE(check("have_items", {{"name", "rose"}, {"count", two}}));
    // Takes one rose, not both, so the count falls to before + 1: the check for two fails while
    // the check for one still holds.
    act("remove_vegetation", {{"name", "rose"}});
    EXPECT_EQ(seeds("rose"), before + 1);
    EXPECT_FALSE(check("have_items", {{"name", "rose"}, {"count", two}}));
    EXPECT_TRUE(check("have_items", {{"name", "rose"}, {"count", one}}));
    act("remove_all_vegetations");
    EXPECT_EQ(seeds("rose"), before);
    EXPECT_FALSE(check("have_items", {{"name", "rose"}, {"count", one}}));
}

// Off the farm (on the map or in a town) the farm's actions do nothing and
// say nothing; the game's own still act.
TEST_F(QuestTest, FarmActionsWithoutAFarmDoNothing) {
    // The farm is fetched while the player stands on it; the same reference is read again after
    // the location is set back.
    Farm& f = farm();
    const bool manual = f.manual_work();
    const int barrels = f.water_storage().installed_count();
    const int ridges = f.installed_ridge_count();
    game_->set_current_location("");
    // One set of attributes serves all the actions, each reading what it needs. The value of
    // enable is the opposite of the present manual_work, so an action that reached the farm would
    // flip it and be noticed.
    const std::map<std::string, std::string> all{{"name", "rose"},      {"key", "k"},
                                                 {"enable", manual ? "false" : "true"},
                                                 {"count", "0"},        {"installed", "0"},
                                                 {"not_installed", "0"}, {"mark", "m"}};
    // set_mark is the one action here that needs no farm. Its mark must appear at the end, which
    // shows that the commands really ran and were not all dropped.
    for (const char* name :
         {"set_pests_key", "clear_bouquets", "remove_all_vegetations", "remove_vegetation", "add_vegetation",
          "enable_buy_vegetation", "disable_buy_vegetation", "remove_well", "add_well", "enable_buy_well",
          "enable_buy_water", "enable_manual_work", "set_max_barrels", "set_barrels", "set_max_boxes",
          "set_boxes", "set_ridges", "set_mark"})
        act(name, all);
    game_->set_current_location("location_1");
    EXPECT_EQ(f.bug_arriver().pests_key(), "");
    EXPECT_EQ(f.manual_work(), manual);
    EXPECT_EQ(f.water_storage().installed_count(), barrels);
    EXPECT_EQ(f.installed_ridge_count(), ridges);
    EXPECT_TRUE(game_->has_mark("m"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(QuestTest, UnknownCommandsShowTheirBox) {
    // Command names are matched by case, so "Add_items" is unknown although add_items exists.
    // Comparing the whole list also proves that exactly one box came up.
    act("Add_items", {{"name", "money"}});
    EXPECT_EQ(boxes_, std::vector<std::string>{"Can't find quest action: Add_items"});
    boxes_.clear();
    // An unknown condition counts as not met, besides showing its box.
    EXPECT_FALSE(check("have_money"));
    EXPECT_EQ(boxes_, std::vector<std::string>{"Can't find quest condition: have_money"});
}

TEST_F(QuestTest, DebugKeyPassesItemAndMarkConditions) {
    // This configuration belongs to the whole program, not to the fixture, so the setting and the
    // key have to be put back at the end or later tests would see them. init_values is called
    // after each change so that it takes effect.
    tavik::wendle::ConfigFile& app = tavik::wendle::application_config_file();
    app.set_bool("debug/@debug_quests", true);
    app.init_values();
    EXPECT_FALSE(check("have_mark", {{"mark", "absent"}})); // D is not held
    ::platform::set_key_down(0x44, true);
    EXPECT_TRUE(check("have_mark", {{"mark", "absent"}}));
    // The shortcut covers items as well as marks: the count is far beyond what the game holds, and
    // the condition still passes.
    EXPECT_TRUE(check("have_items", {{"name", "money"}, {"count", "999999"}}));
    ::platform::set_key_down(0x44, false);
    app.set_bool("debug/@debug_quests", false);
    app.init_values();
}

// Two of q's steps start enabled and "later" does not, so bob holds nothing at first. Quest q
// stands before a to show that the results are sorted, and a's step has no dialog at all.
const char* const kHolders = R"(
  <q enabled_sub_quests="s1;s2">
    <sub_quests>
      <s1 holder="ann"><dialog><phrase text="hi"/></dialog></s1>
      <s2 holder="ann"><dialog><question text="?"><answer text="a"/></question></dialog></s2>
      <later holder="bob"><dialog><phrase text="later"/></dialog></later>
    </sub_quests>
  </q>
  <a enabled_sub_quests="s"><sub_quests><s holder="ann"/></sub_quests></a>)";

TEST_F(QuestTest, ActiveStepsByHolder) {
    load_quests(kHolders);
    // Loading alone registers no steps here; this call makes the enabled ones active and files
    // them under their holders.
    manager().update_quests();
    EXPECT_EQ(manager().current_quests(), (std::list<std::string>{"a", "q"}));
    EXPECT_EQ(manager().active_holders(), std::set<std::string>{"ann"});
    SubQuestSet steps;
    ASSERT_TRUE(manager().holder_sub_quests("ann", steps));
    std::vector<std::string> order;
    for (const SubQuest* s : steps)
        order.push_back(s->quest->name + "/" + s->name);
    // Steps are ordered by quest name and then by step name, not by their place in the data: a/s
    // comes first although q was loaded first.
    EXPECT_EQ(order, (std::vector<std::string>{"a/s", "q/s1", "q/s2"}));
    EXPECT_FALSE(manager().holder_sub_quests("bob", steps));

    // A step that starts empty marks its quest done and is not registered.
    SubQuest* later = town_->quests().find("q")->find_sub_quest("later");
    // An emptied first phrase makes the step one that starts empty. Enabling it sets the status of
    // q to 1 and leaves bob without an entry.
    later->dialog->phrase_at(0)->text.clear();
    manager().on_sub_quest_enabled(later);
    EXPECT_EQ(town_->quests().find("q")->status, 1);
    EXPECT_EQ(manager().active_steps().count("bob"), 0u);
    // Puts the text and the status back, because "later" is enabled again at the end of the test
    // and must then count as a proper step.
    later->dialog->phrase_at(0)->text = L"later";
    town_->quests().find("q")->set_status(0);

    // A step whose first line lost its text is dropped when its holder is asked.
    SubQuest* s1 = town_->quests().find("q")->find_sub_quest("s1");
    town_->quests().find("q")->set_status(0);
    s1->dialog->phrase_at(0)->text.clear();
    ASSERT_TRUE(manager().holder_sub_quests("ann", steps));
    // The set is filled afresh on each call: it held 3 steps and now holds a/s and q/s2. A step
    // with no dialog, such as a/s, is not treated as empty and stays.
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(town_->quests().find("q")->status, 1);

    // Disabling the last steps removes the holder.
    manager().on_sub_quest_disabled(town_->quests().find("q")->find_sub_quest("s2"));
    manager().on_sub_quest_disabled(town_->quests().find("a")->find_sub_quest("s"));
    EXPECT_TRUE(manager().active_holders().empty());
    EXPECT_TRUE(manager().active_steps().empty());

    // With its text back the same step is registered this time, which gives bob an entry. The
    // opened flag is then looked up among the holder's active steps, and ann has none.
    manager().on_sub_quest_enabled(later);
    later->opened = true;
    EXPECT_TRUE(manager().holder_has_opened_sub_quest("bob"));
    EXPECT_FALSE(manager().holder_has_opened_sub_quest("ann"));
}

TEST_F(QuestTest, StoredStateComesBackOnce) {
    // These three values differ from what the actions below leave behind: 40 against 140 money,
    // the farm at location_2 open against closed, no helper against one. Each check after
    // restore_state can therefore fail.
    game_->set_money(40);
    game_->enable_farm("location_2");
    game_->set_helper(nullptr);
    act("store_state");
    act("add_items", {{"name", "money"}, {"count", "100"}});
    act("disable_farm", {{"name", "location_2"}});
    act("enable_town", {{"name", "location_3"}});
    act("enable_helper");
    act("restore_state");
    EXPECT_EQ(game_->money(), 40);
    EXPECT_TRUE(game_->is_farm_enabled("location_2"));
    EXPECT_TRUE(game_->is_town_enabled("location_3")); // nothing is disabled
    EXPECT_EQ(game_->helper(), nullptr);               // none when stored
    // Restoring uses the stored state up, so a second restore_state finds nothing and takes the
    // defaults instead.
    EXPECT_FALSE(manager().stored_state().present);

    // Nothing stored now: the defaults.
    farm().set_can_buy_well(false);
    farm().bug_arriver().set_pests_key("k");
    act("restore_state");
    EXPECT_EQ(farm().water_storage().max_levels(), 3);
    EXPECT_EQ(farm().product_storage().max_levels(), 3);
    for (const char* location : {"location_1", "location_2", "location_3", "location_4"}) {
        EXPECT_TRUE(game_->is_farm_enabled(location)) << location;
        EXPECT_TRUE(game_->is_town_enabled(location)) << location;
    }
    // The first restore left no helper, so this one comes from the defaults.
    EXPECT_NE(game_->helper(), nullptr);
    EXPECT_TRUE(farm().can_buy_well());
    EXPECT_EQ(farm().bug_arriver().pests_key(), "");
}

TEST_F(QuestTest, NewsSinceTheSnapshot) {
    // The two answers hang on the marks m1 and m2, which lets the test offer or withdraw each one
    // alone. Step t is not enabled at the start and is kept for the last check.
    load_quests(R"(<q enabled_sub_quests="s"><sub_quests><s holder="ann"><dialog>
      <question text="?">
        <answer text="one"><active_if><have_mark mark="m1"/></active_if></answer>
        <answer text="two"><active_if><have_mark mark="m2"/></active_if></answer>
      </question></dialog></s>
      <t holder="bob"><dialog><phrase text="t"/></dialog></t></sub_quests></q>)");
    manager().update_quests();
    EXPECT_TRUE(manager().has_news()); // a step became active
    game_->set_mark("m1");
    manager().record_news_snapshot();
    // The snapshot holds one flag for each answer, in the order of the data: m1 is set and m2 is
    // not, so it reads true, false.
    ASSERT_EQ(manager().news().at("q").at("s").offered, (std::vector<bool>{true, false}));
    EXPECT_FALSE(manager().has_news());
    game_->reset_mark("m1"); // an answer no longer offered is not news
    EXPECT_FALSE(manager().has_news());
    game_->set_mark("m2");
    EXPECT_TRUE(manager().has_news());
    // News is worked out against the snapshot each time and not remembered: once m2 is gone, the
    // news it brought is gone too.
    game_->reset_mark("m2");
    EXPECT_FALSE(manager().has_news());
    // t was not active when the snapshot was taken, so its becoming active is news without any
    // change in the marks.
    manager().on_sub_quest_enabled(town_->quests().find("q")->find_sub_quest("t"));
    EXPECT_TRUE(manager().has_news());
}

} // namespace
} // namespace quest_test

namespace quest_test {
namespace {

TEST_F(QuestTest, AStoredStateOfBadCountsRestoresWithinTheFarmsLimits) {
    using qv_test::le32;
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be written as one negated int literal.
    const int32_t kMin = -2147483647 - 1;
    const int32_t kMax = 2147483647;
    // The fields have no names or separators, so their order and widths must match what
    // QuestManager::read expects. Single bytes are added as characters, since a "\0" literal would
    // count as an empty string and add nothing.
    const std::string record = le32(1) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + '\0' +
                               le32(0)                                      // tables and news
                               + le32(1) + '\x01' + le32(-5) + le32(kMin) // barrels, limit
                               + le32(kMax) + le32(-1)                    // boxes, limit
                               + std::string(4, '\0') + le32(0)           // well flags, money
                               + le32(kMin) + le32(kMax)                  // ridges
                               + le32(0) + le32(0) + '\0' + std::string(8, '\0');
    qv_test::read_from([](tavik::io::IStream& s, QuestManager& m) { m.read(s); }, record, manager());
    // Reading must succeed despite the bad counts, or restore_state would take the defaults and
    // the checks below would test something else.
    ASSERT_TRUE(manager().stored_state().present);
    act("restore_state");
    Farm& f = farm();
    // Counts and limits below zero end at 0: -5 barrels under the lowest possible limit give none.
    // The boxes ask for the largest count, but their limit of -1 still leaves 0.
    EXPECT_EQ(f.water_storage().installed_count(), 0);
    EXPECT_EQ(f.water_storage().max_levels(), 0);
    EXPECT_EQ(f.product_storage().installed_count(), 0);
    EXPECT_GE(f.installed_ridge_count(), 0);
    // The ridge counts in the record are the two ends of the int32 range. Whatever the farm makes
    // of them, the installed ridges must not be negative or outnumber the available ones.
    EXPECT_GE(f.available_ridge_count(), f.installed_ridge_count());
}

} // namespace
} // namespace quest_test
