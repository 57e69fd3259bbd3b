// The towns up the valley on the built pack: each location's farm and trader
// read by the game's own loaders, and the whole story played through the
// quest engine from the first town to the win at the last one.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/bouquets/BouquetOrder.h"
#include "game/common/CommonParam.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/farm/WeatherCoefficients.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/items/Skills.h"
#include "game/screens/QvBasicScreen.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "game/world/Trader.h"
#include "pack_properties.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestCollection.h"
#include "wendle/quests/QuestDialog.h"

namespace {

namespace q = tavik::wendle::quests;
using tavik::quorvanel::Game;
using tavik::quorvanel::game_makers;
using tavik::quorvanel::Town;
using tavik::quorvanel::Vegetation;

class ValleyOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_test::register_pack_property_managers();
        old_texts_ = tavik::wendle::language_texts_file();
        tavik::wendle::set_language_texts_file("xml/en/en.xml");
    }
    void TearDown() override {
        tavik::wendle::set_language_texts_file(old_texts_);
        tavik::wendle::set_property_manager_selecter(nullptr);
    }

    // Plays what a holder offers the way a player who does everything asked
    // plays it. A step without a question runs its actions. In a question,
    // the first answer that does something (the first answer when none
    // does) is taken once what its conditions ask for is there: the items
    // it wants are brought (they were not there before), the days it waits
    // for go by; the step's own actions follow, as when its dialog closes.
    // Returns the step played, or null when the holder offers nothing.
    static q::SubQuest* play_holder(Game& game, Town& town, const std::string& holder) {
        tavik::quorvanel::QuestManager& manager = town.quest_manager();
        tavik::quorvanel::SubQuestSet steps;
        if (!manager.holder_sub_quests(holder, steps))
            return nullptr;
        q::SubQuest* step = *steps.begin();
        q::QuestDialogQuestion* question = nullptr;
        if (step->dialog)
            for (int i = 0; i < step->dialog->size() && !question; ++i)
                question = step->dialog->question_at(i);
        if (question) {
            const bool any_acts = std::any_of(question->answers.begin(), question->answers.end(),
                                              [](const auto& a) { return !a->actions.empty(); });
            for (const auto& answer : question->answers) {
                if (answer->actions.empty() && any_acts)
                    continue;
                for (const q::QuestCommand& c : answer->active_if) {
                    if (c.name == "have_items" && c.attributes.at("name") != "money") {
                        EXPECT_FALSE(manager.check_condition(c)) << step->name << ": the items were there before";
                        q::QuestCommand give("add_items");
                        give.attributes = c.attributes;
                        manager.do_action(give);
                    } else if (c.name == "day_delay") {
                        manager.check_condition(c); // its first day is today
                        game.set_day(game.day() + std::stoi(c.attributes.at("delay")));
                    }
                }
                EXPECT_TRUE(answer->is_active(manager)) << step->name;
                answer->apply_actions(manager);
                break;
            }
        }
        step->apply_actions(manager);
        return step;
    }

    // Plays a town's quests to their end, holder by holder, in the order
    // they are offered; the steps played, as "quest/step".
    static std::vector<std::string> play_town(Game& game, const std::string& name) {
        game.set_current_location(name);
        Town& town = *game.town(name);
        std::vector<std::string> played;
        for (int guard = 0; guard < 40 && !town.quest_manager().quest_collection().all_quests_done(); ++guard) {
            town.quest_manager().update_quests();
            const std::set<std::string> holders = town.quest_manager().active_holders();
            if (holders.empty())
                break;
            if (const q::SubQuest* step = play_holder(game, town, *holders.begin()))
                played.push_back(step->quest->name + "/" + step->name);
        }
        game.set_current_location("");
        return played;
    }

    std::string old_texts_;
};

struct Location {
    const char* name;
    const char* first_holder;
    const char* second_holder;
    const char* trader;
};

const Location kValley[] = {
    {"location_2", "wenna", "corrin", "miller"},
    {"location_3", "pell", "marit", "beekeeper"},
    {"location_4", "oona", "bram", "fisher"},
};

// Each farm as the day reads it: its ridges, storages, well, seeds, bouquet
// orders and bug waves; each town's trader with goods to deal in, and
// its people offering a first step with its texts from the language file.
TEST_F(ValleyOnPack, EachLocationLoadsItsFarmTraderAndPeople) {
    Game game("adventure", game_makers());
    for (const Location& l : kValley) {
        SCOPED_TRACE(l.name);
        tavik::quorvanel::Farm& farm = *game.farm(l.name);
        EXPECT_EQ(farm.installed_ridge_count(), 3);
        EXPECT_EQ(farm.offered_ridges().size() + farm.hidden_ridges().size(), 3u);
        EXPECT_GT(farm.water_capacity(), 0);
        EXPECT_GT(farm.product_capacity(), 0);
        // The last farm has the stone well; each farm up the valley offers
        // the first town's seeds and at least one more, every one a plant the
        // game makes.
        EXPECT_EQ(farm.well_name(), std::string(l.name) == "location_4" ? "well_2" : "well_1");
        const std::list<std::string>& seeds = farm.buy_vegetation_set();
        ASSERT_GE(seeds.size(), 3u);
        EXPECT_EQ(seeds.front(), "romashka");
        for (const std::string& seed : seeds)
            EXPECT_TRUE(game.item_creator().has(seed)) << seed;
        EXPECT_EQ(farm.bouquet_order_count(), 4);
        EXPECT_GE(farm.bug_arriver().waves().size(), 3u);

        Town& town = *game.town(l.name);
        const tavik::quorvanel::Trader& trader = town.trader(l.trader);
        EXPECT_EQ(trader.name, l.trader);
        EXPECT_TRUE(trader.has_sell_goods());

        EXPECT_GE(town.quests().count(), 2);
        town.quest_manager().update_quests();
        EXPECT_EQ(town.quest_manager().active_holders(), std::set<std::string>{l.first_holder});
        tavik::quorvanel::SubQuestSet steps;
        ASSERT_TRUE(town.quest_manager().holder_sub_quests(l.first_holder, steps));
        ASSERT_EQ(steps.size(), 1u);
        ASSERT_NE((*steps.begin())->dialog, nullptr);
        EXPECT_NE((*steps.begin())->dialog->phrase_at(0)->text.find(L"Welcome"), std::wstring::npos);
    }
}

// The whole story from Bramblewick to Hollowmere: each town gives its farm
// and opens the next, the storm on the hill takes the farm's state, the
// purse, the helper and the lower valley away and gives them back, and the
// lighthouse at the last town wins the game. Every quest ends done.
TEST_F(ValleyOnPack, TheStoryRunsThroughTheFourTownsToTheWin) {
    Game game("adventure", game_makers());
    game.set_helper(nullptr);
    const std::vector<std::string> first = play_town(game, "location_1");
    EXPECT_EQ(first.back(), "festival/farewell");
    EXPECT_TRUE(game.is_town_enabled("location_2"));
    EXPECT_FALSE(game.has_mark("win")) << "the first town no longer ends the game";

    // Mossford: the farm, the helper, a full barrel; a seedling on an empty
    // bed; the ferry's fare opens the hill.
    ASSERT_TRUE(game.is_town_enabled("location_2"));
    tavik::quorvanel::Farm& river = *game.farm("location_2");
    const auto daisies = [&river] {
        int n = 0;
        for (const auto& ridge : river.ridges())
            n += ridge->vegetation() && std::string(ridge->vegetation()->id()) == "romashka";
        return n;
    };
    const int daisies_before = daisies();
    const std::vector<std::string> mossford = play_town(game, "location_2");
    EXPECT_EQ(mossford, (std::vector<std::string>{"mill_wheel/ask", "mill_wheel/bring", "river_crossing/ferry",
                                                  "river_crossing/fare", "mill_garden/seedling"}));
    EXPECT_NE(game.helper(), nullptr);
    EXPECT_GT(river.water_storage().installed_count(), 0);
    EXPECT_EQ(daisies(), daisies_before + 1) << "the seedling is planted";
    EXPECT_TRUE(game.is_town_enabled("location_3"));

    // Larkspur Hill, up to the storm.
    game.set_current_location("location_3");
    Town& hill = *game.town("location_3");
    tavik::quorvanel::QuestManager& manager = hill.quest_manager();
    manager.update_quests();
    for (const char* holder : {"pell", "pell"}) { // the farm, then the daisies
        manager.update_quests();
        manager.active_holders();
        ASSERT_NE(play_holder(game, hill, holder), nullptr) << holder;
    }
    manager.update_quests();
    EXPECT_EQ(manager.active_holders(), std::set<std::string>{"marit"});
    tavik::quorvanel::Farm& farm = *game.farm("location_3");
    const int32_t money = game.money();
    ASSERT_GT(money, 0);
    const int ridges = farm.installed_ridge_count();
    manager.do_action(q::QuestCommand("add_well")); // a well the storm may take
    // What the storm takes away and the road after it gives back.
    const auto expect_calm = [&](bool calm) {
        EXPECT_EQ(game.helper() != nullptr, calm);
        for (const char* lower : {"location_1", "location_2"}) {
            EXPECT_EQ(game.is_town_enabled(lower), calm) << lower;
            EXPECT_EQ(game.is_farm_enabled(lower), calm) << lower;
        }
        EXPECT_EQ(farm.manual_work(), calm);
        EXPECT_EQ(farm.can_buy_well(), calm);
        EXPECT_EQ(farm.can_buy_water(), calm);
        EXPECT_EQ(farm.well() != nullptr, calm);
        EXPECT_EQ(farm.bug_arriver().pests_key(), calm ? "" : "storm");
    };
    expect_calm(true);
    ASSERT_NE(play_holder(game, hill, "marit"), nullptr); // the storm comes
    EXPECT_EQ(game.money(), 0);
    expect_calm(false);
    EXPECT_EQ(manager.active_holders(), std::set<std::string>{"pell"}) << "Marit's step gave way to Pell's";
    // The storm lasts a day: Pell's clear sky is not on offer the day it
    // began, and is the day after.
    {
        tavik::quorvanel::SubQuestSet steps;
        ASSERT_TRUE(manager.holder_sub_quests("pell", steps));
        const q::QuestDialogQuestion* asked = (*steps.begin())->dialog->question_at(0);
        ASSERT_NE(asked, nullptr);
        const std::vector<q::QuestDialogAnswer*> answers{asked->answers[0].get(), asked->answers[1].get()};
        EXPECT_FALSE(answers[0]->is_active(manager)) << "the storm is over the moment it starts";
        EXPECT_TRUE(answers[1]->is_active(manager));
        game.set_day(game.day() + 1);
        EXPECT_TRUE(answers[0]->is_active(manager));
    }
    ASSERT_NE(play_holder(game, hill, "pell"), nullptr); // the storm is over
    EXPECT_EQ(game.money(), money);
    expect_calm(true);
    EXPECT_EQ(farm.installed_ridge_count(), ridges);
    EXPECT_TRUE(game.is_town_enabled("location_4"));
    game.set_current_location("");
    // The bees' shells: the snails drop them only while the quest asks.
    const std::vector<std::string> shells = play_town(game, "location_3");
    EXPECT_EQ(shells, (std::vector<std::string>{"bee_shells/shells", "bee_shells/bring_shells"}));
    EXPECT_FALSE(game.is_bug_item_enabled("snail_shell"));
    EXPECT_EQ(game.money(), money + 90);

    // Hollowmere: the shore well and Bram's beds, the lead boat, the lamp.
    const std::vector<std::string> shore = play_town(game, "location_4");
    EXPECT_EQ(shore, (std::vector<std::string>{"lake_bloom/ask", "lake_bloom/bring", "lake_feast/boats",
                                               "last_light/lighthouse"}));
    tavik::quorvanel::Farm& lake = *game.farm("location_4");
    EXPECT_NE(lake.well(), nullptr);
    EXPECT_EQ(lake.installed_ridge_count(), 4);
    // The sunbell seeds went to the boats and came back, at the end of the list.
    ASSERT_FALSE(lake.buy_vegetation_set().empty());
    EXPECT_EQ(lake.buy_vegetation_set().back(), "sunbell");
    EXPECT_EQ(std::count(lake.buy_vegetation_set().begin(), lake.buy_vegetation_set().end(), "sunbell"), 1);
    EXPECT_FALSE(game.has_mark("lead_boat"));

    for (const char* l : {"location_1", "location_2", "location_3", "location_4"}) {
        SCOPED_TRACE(l);
        EXPECT_TRUE(game.is_town_enabled(l));
        EXPECT_TRUE(game.is_farm_enabled(l));
        for (const auto& [name, quest] : game.town(l)->quests().quests())
            EXPECT_EQ(quest->status, 1) << name;
    }
    EXPECT_TRUE(game.all_quests_done());
    EXPECT_NE(game.helper(), nullptr);
    EXPECT_TRUE(game.has_mark("win"));
}

// The scenes behind the towns, the farms and the map follow the story's
// marks, as the common skin names them: Mossford's mill wheel stands still
// in the town, on the river farm and on the map until the sunbells for the
// mill wheel mend it, Larkspur's town shows the storm from Marit's shelter
// until Pell says it is over, and Hollowmere's lamp turns once lit, in
// the town and on the shore farm alike.
TEST_F(ValleyOnPack, TheScenesFollowTheStorysMarks) {
    const std::string old_common = tavik::wendle::common_skin_file();
    tavik::wendle::set_common_skin_file("xml/common_skin.xml");
    tavik::wendle::create_common_skin(nullptr);
    struct Restore {
        std::string file;
        ~Restore() {
            tavik::wendle::destroy_common_skin();
            tavik::wendle::set_common_skin_file(file);
        }
    } restore{old_common};
    Game game("adventure", game_makers());
    game.set_helper(nullptr);
    // The scene each node plays as the story stands.
    const auto scene = [&game](const std::string& node) {
        const std::string path = tavik::quorvanel::QvBasicScreen::marked_scene_path(node, &game);
        return tavik::wendle::common_skin()->string_value(path + "/backgroundA3D-image", "path", "");
    };
    const auto expect_mill = [&](bool mended) {
        EXPECT_EQ(scene("root/town_screen/location_2"),
                  mended ? "game/towns/location_2_mended.a3d" : "game/towns/location_2.a3d");
        EXPECT_EQ(scene("root/farms/location_2"),
                  mended ? "game/farms/location_2_mended.a3d" : "game/farms/location_2.a3d");
        EXPECT_EQ(scene("root/global_map"),
                  mended ? "game/global_map/global_map_mended.a3d" : "game/global_map/global_map_back.a3d");
    };
    play_town(game, "location_1");
    expect_mill(false);

    game.set_current_location("location_2");
    Town& mossford = *game.town("location_2");
    const auto next = [&game](Town& town, const char* holder, const char* step) {
        town.quest_manager().update_quests();
        town.quest_manager().active_holders();
        const q::SubQuest* played = play_holder(game, town, holder);
        ASSERT_NE(played, nullptr) << holder;
        EXPECT_EQ(played->name, step);
    };
    next(mossford, "wenna", "ask"); // the river farm and the helper
    expect_mill(false);
    next(mossford, "wenna", "bring"); // the sunbells for the mill wheel
    expect_mill(true);
    game.set_current_location("");
    play_town(game, "location_2");

    game.set_current_location("location_3");
    Town& hill = *game.town("location_3");
    next(hill, "pell", "ask");
    next(hill, "pell", "bring");
    EXPECT_EQ(scene("root/town_screen/location_3"), "game/towns/location_3.a3d");
    next(hill, "marit", "shelter");
    EXPECT_EQ(scene("root/town_screen/location_3"), "game/towns/location_3_storm.a3d");
    next(hill, "pell", "road"); // a day on: the storm is over
    EXPECT_EQ(scene("root/town_screen/location_3"), "game/towns/location_3.a3d");
    game.set_current_location("");
    play_town(game, "location_3");
    expect_mill(true);

    EXPECT_EQ(scene("root/town_screen/location_4"), "game/towns/location_4.a3d");
    EXPECT_EQ(scene("root/farms/location_4"), "game/farms/location_4.a3d");
    play_town(game, "location_4");
    EXPECT_EQ(scene("root/town_screen/location_4"), "game/towns/location_4_lit.a3d");
    EXPECT_EQ(scene("root/farms/location_4"), "game/farms/location_4_lit.a3d") << "the shore farm's lighthouse lit";
    EXPECT_EQ(scene("root/town_screen/location_1"), "game/towns/location_1.a3d");
}

// The farm actions of the hill's and the lake's quests, each checked right
// after the step that runs it, against what the quest file asks for: the
// boxes and barrels, the ridges, the well taken and given, the bouquet
// orders emptied, the bug item asked for and forgotten.
TEST_F(ValleyOnPack, TheStorysFarmActionsShowTheirEffect) {
    Game game("adventure", game_makers());
    game.set_helper(nullptr);
    play_town(game, "location_1");
    play_town(game, "location_2");
    ASSERT_TRUE(game.is_town_enabled("location_3"));
    // The ferry: <set_detail text="Corrin waits for the fare."/> <next_sub_quest name="fare"/>:
    // the fare's dialog waits for the player to ask Corrin again.
    const q::Quest& crossing = *game.town("location_2")->quests().quests().at("river_crossing");
    EXPECT_EQ(crossing.detail, L"Corrin waits for the fare.");
    EXPECT_FALSE(crossing.sub_quests.at("fare")->opened);
    EXPECT_FALSE(crossing.sub_quests.at("ferry")->opened);

    game.set_current_location("location_3");
    Town& hill = *game.town("location_3");
    tavik::quorvanel::QuestManager& manager = hill.quest_manager();
    tavik::quorvanel::Farm& farm = *game.farm("location_3");
    const auto next = [&](const char* holder, const char* step) {
        manager.update_quests();
        manager.active_holders();
        const q::SubQuest* played = play_holder(game, hill, holder);
        ASSERT_NE(played, nullptr) << holder;
        EXPECT_EQ(played->name, step);
    };

    // <set_max_boxes count="2"/> <set_boxes count="1"/>
    ASSERT_GT(farm.product_storage().level_count(), 2);
    EXPECT_NE(farm.product_storage().max_levels(), 2);
    next("pell", "ask");
    EXPECT_EQ(farm.product_storage().max_levels(), 2);
    EXPECT_EQ(farm.product_storage().level_limit(), 2);
    EXPECT_EQ(farm.product_storage().installed_count(), 1);
    next("pell", "bring");

    // The storm: <enable_buy_well enable="false"/> <remove_well/> <clear_bouquets/>
    manager.do_action(q::QuestCommand("add_well"));
    ASSERT_NE(farm.well(), nullptr) << "add_well installs the farm's well";
    ASSERT_TRUE(farm.can_buy_well());
    ASSERT_GT(farm.bouquet_order_count(), 0);
    tavik::quorvanel::BouquetOrder& order = farm.bouquet_order(0);
    ASSERT_GT(order.required_count(), 0);
    order.set_placed(0, order.required(0));
    q::QuestCommand plant("add_vegetation");
    plant.attributes["name"] = "romashka";
    manager.do_action(plant);
    ASSERT_GT(farm.planted_ridge_count(), 0);
    next("marit", "shelter");
    EXPECT_EQ(farm.planted_ridge_count(), 0) << "<remove_all_vegetations/>";
    EXPECT_EQ(farm.well(), nullptr);
    EXPECT_FALSE(farm.can_buy_well());
    for (int i = 0; i < farm.bouquet_order_count(); ++i)
        for (int k = 0; k < farm.bouquet_order(i).required_count(); ++k)
            EXPECT_EQ(farm.bouquet_order(i).placed(k), nullptr) << "order " << i << " place " << k;
    next("pell", "road");
    const q::Quest& honey_road = *hill.quests().quests().at("honey_road");
    EXPECT_EQ(honey_road.detail, L"The hill is calm again.");
    EXPECT_EQ(honey_road.status, 1) << "<set_quest_status status=\"done\"/>";

    // <enable_bug_item item="snail_shell" count="3"/>, then <reset_bug_item item="snail_shell"/>
    EXPECT_FALSE(game.is_bug_item_enabled("snail_shell"));
    next("marit", "shells");
    EXPECT_TRUE(game.is_bug_item_enabled("snail_shell"));
    EXPECT_EQ(game.bug_item_count("snail_shell"), 3);
    next("marit", "bring_shells");
    EXPECT_FALSE(game.is_bug_item_enabled("snail_shell"));
    EXPECT_EQ(game.bug_item_count("snail_shell"), 0);
    game.set_current_location("");

    // Hollowmere: <add_well/> <set_max_barrels count="2"/>
    // <set_ridges installed="4" not_installed="2"/>
    ASSERT_TRUE(game.is_town_enabled("location_4"));
    game.set_current_location("location_4");
    Town& shore = *game.town("location_4");
    tavik::quorvanel::Farm& lake = *game.farm("location_4");
    EXPECT_EQ(lake.well(), nullptr);
    EXPECT_NE(lake.installed_ridge_count(), 4);
    shore.quest_manager().update_quests();
    shore.quest_manager().active_holders();
    const q::SubQuest* ask = play_holder(game, shore, "oona");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->name, "ask");
    EXPECT_NE(lake.well(), nullptr);
    EXPECT_EQ(lake.water_storage().max_levels(), 2);
    // "Two barrels will hold the water": two, and full.
    EXPECT_EQ(lake.water_storage().installed_count(), 2);
    EXPECT_EQ(lake.inventory().count_of(tavik::quorvanel::Water()), lake.water_capacity());
    EXPECT_EQ(lake.installed_ridge_count(), 4);
    EXPECT_EQ(lake.available_ridge_count(), 6);

    // The lead boat: <remove_vegetation name="sunbell"/> <disable_buy_vegetation name="sunbell"/>
    // <set_mark mark="lead_boat"/>
    const auto sunbells = [&lake] {
        int n = 0;
        for (const auto& ridge : lake.ridges())
            n += ridge->vegetation() && std::string(ridge->vegetation()->id()) == "sunbell";
        return n;
    };
    for (const char* holder : {"oona"}) { // the flowers for the boats
        shore.quest_manager().update_quests();
        shore.quest_manager().active_holders();
        ASSERT_NE(play_holder(game, shore, holder), nullptr);
    }
    q::QuestCommand sow("add_vegetation");
    sow.attributes["name"] = "sunbell";
    shore.quest_manager().do_action(sow);
    const int before = sunbells();
    ASSERT_GT(before, 0);
    const auto& seeds = lake.buy_vegetation_set();
    ASSERT_NE(std::find(seeds.begin(), seeds.end(), "sunbell"), seeds.end());
    shore.quest_manager().update_quests();
    shore.quest_manager().active_holders();
    const q::SubQuest* boats = play_holder(game, shore, "oona");
    ASSERT_NE(boats, nullptr);
    EXPECT_EQ(boats->name, "boats");
    EXPECT_EQ(sunbells(), before - 1);
    EXPECT_EQ(std::find(seeds.begin(), seeds.end(), "sunbell"), seeds.end());
    EXPECT_TRUE(game.has_mark("lead_boat"));
    game.set_current_location("");
}

// Every hand-in (an answer that takes items or coins from the player)
// thanks the player before the dialog closes: its own dialog opens with a
// line of thanks, in the words the language file gives it.
TEST_F(ValleyOnPack, EveryHandInThanksThePlayer) {
    Game game("adventure", game_makers());
    int hand_ins = 0;
    for (const char* l : {"location_1", "location_2", "location_3", "location_4"}) {
        for (const auto& [name, quest] : game.town(l)->quests().quests())
            for (const auto& [step_name, step] : quest->sub_quests) {
                const q::QuestDialog* dialog = step->dialog.get();
                for (int i = 0; dialog && i < dialog->size(); ++i) {
                    const q::QuestDialogQuestion* question = dialog->question_at(i);
                    if (!question)
                        continue;
                    for (const auto& answer : question->answers) {
                        const bool takes = std::any_of(answer->actions.begin(), answer->actions.end(),
                                                       [](const q::QuestCommand& c) { return c.name == "remove_items"; });
                        if (!takes)
                            continue;
                        ++hand_ins;
                        SCOPED_TRACE(std::string(l) + " " + name + "/" + step_name);
                        ASSERT_NE(answer->dialog, nullptr) << "the hand-in closes the dialog without a word";
                        ASSERT_GT(answer->dialog->size(), 0);
                        const q::QuestDialogPhrase* said = answer->dialog->phrase_at(0);
                        ASSERT_NE(said, nullptr);
                        EXPECT_NE(said->text.find(L"Thank you"), std::wstring::npos) << std::string(said->text.begin(), said->text.end());
                    }
                }
            }
    }
    EXPECT_EQ(hand_ins, 6); // daisies, sunbells, fare, daisies, shells, flowers
}

// The words of a dialog as the player reads them: its phrases, its
// questions, and what each answer leads to.
void dialog_words(const q::QuestDialog* dialog, std::wstring& words) {
    for (int i = 0; dialog && i < dialog->size(); ++i) {
        if (const q::QuestDialogPhrase* phrase = dialog->phrase_at(i))
            words += phrase->text + L"\n";
        if (const q::QuestDialogQuestion* question = dialog->question_at(i)) {
            words += question->text + L"\n";
            for (const auto& answer : question->answers)
                dialog_words(answer->dialog.get(), words);
        }
    }
}

// The coins of the money a command list adds, one entry per action.
void coins_given(const q::QuestCommandList& commands, std::vector<int>& coins) {
    for (const q::QuestCommand& c : commands)
        if (c.name == "add_items" && c.attributes.count("name") && c.attributes.at("name") == "money")
            coins.push_back(std::stoi(c.attributes.at("count")));
}

// Every coin a quest gives is said: the money a step adds as its dialog
// closes is named in that dialog, and the money an answer adds in the
// dialog the answer opens.
TEST_F(ValleyOnPack, EveryRewardInCoinsIsSaidByItsGiver) {
    Game game("adventure", game_makers());
    int rewards = 0;
    for (const char* l : {"location_1", "location_2", "location_3", "location_4"})
        for (const auto& [name, quest] : game.town(l)->quests().quests())
            for (const auto& [step_name, step] : quest->sub_quests) {
                SCOPED_TRACE(std::string(l) + " " + name + "/" + step_name);
                const auto check = [&rewards](const q::QuestCommandList& actions, const q::QuestDialog* dialog) {
                    std::vector<int> coins;
                    coins_given(actions, coins);
                    std::wstring words;
                    dialog_words(dialog, words);
                    for (int n : coins) {
                        ++rewards;
                        EXPECT_NE(words.find(std::to_wstring(n) + L" coins"), std::wstring::npos)
                            << n << " coins, unsaid in: " << std::string(words.begin(), words.end());
                    }
                };
                check(step->actions, step->dialog.get());
                const q::QuestDialog* dialog = step->dialog.get();
                for (int i = 0; dialog && i < dialog->size(); ++i)
                    if (const q::QuestDialogQuestion* question = dialog->question_at(i))
                        for (const auto& answer : question->answers)
                            check(answer->actions, answer->dialog.get());
            }
    // 50, 120 and 30 in Bramblewick; 60 and 150 in Mossford; 70, 180 and 90
    // on Larkspur Hill; 80, 200, 40 and 50 in Hollowmere.
    EXPECT_EQ(rewards, 12);
}

// How long a thirsty plant lives after its drop shows, on each farm: a plant
// asks for water halfway through its thirst period and withers at its end,
// so the shortest period a farm's plants can draw decides the player's time
// to answer.
// The plant kinds a town's quests put on its farm or into its farm shop.
void add_quest_plants(const q::QuestCommandList& commands, std::set<std::string>& kinds) {
    for (const q::QuestCommand& c : commands)
        if (c.name == "add_vegetation" || c.name == "enable_buy_vegetation")
            kinds.insert(c.attributes.at("name"));
}

// Every kind that can grow on a farm: the seeds of its shop, the plants the
// game starts with (on the first farm) and the town's quests give, and what
// each of them turns into.
std::set<std::string> farm_plants(Game& game, const std::string& location) {
    std::set<std::string> kinds(game.farm(location)->buy_vegetation_set().begin(),
                                game.farm(location)->buy_vegetation_set().end());
    if (location == "location_1")
        for (const std::string& id : tavik::quorvanel::CommonParam::instance().vegetations_at_start())
            kinds.insert(id);
    for (const auto& [name, quest] : game.town(location)->quests().quests())
        for (const auto& [step_name, step] : quest->sub_quests) {
            add_quest_plants(step->actions, kinds);
            if (step->dialog)
                for (int i = 0; i < step->dialog->size(); ++i)
                    if (const q::QuestDialogQuestion* question = step->dialog->question_at(i))
                        for (const auto& answer : question->answers)
                            add_quest_plants(answer->actions, kinds);
        }
    for (std::set<std::string> next = kinds; !next.empty();) {
        std::set<std::string> grown;
        for (const std::string& id : next) {
            const auto plant = std::dynamic_pointer_cast<Vegetation>(game.item_creator().create(id));
            if (plant && !plant->upgrade_to().empty() && kinds.insert(plant->upgrade_to()).second)
                grown.insert(plant->upgrade_to());
        }
        next = std::move(grown);
    }
    return kinds;
}

// A number of a plant kind's table, as the plants read it.
int plant_number(const std::string& id, const char* name) {
    const auto node = tavik::wendle::property_manager("vegetation")->find_properties("root/vegetations/" + id);
    const auto property = node ? node->property(name) : nullptr;
    EXPECT_NE(property, nullptr) << id << ": " << name;
    return property ? std::stoi(property->effective_value()) : 0;
}

// A duration scaled as the plant scales it: rounded half up to whole seconds.
int round_half_up(float seconds) {
    return static_cast<int>(seconds + 0.5f);
}

// On the first two farms a thirsty plant lives at least 30 s after its drop
// shows, further up the valley at least 20 s: the shortest period is the
// kind's lower bound scaled by the slowest weather for thirst (each kind of
// weather can come after the first days) and by the watering skill of a new
// game, which only grows, rounded as the plant rounds it; the drop shows
// once less than half of it is left.
TEST_F(ValleyOnPack, EveryFarmGivesAThirstyPlantTimeToBeWatered) {
    Game game("adventure", game_makers());
    ASSERT_FLOAT_EQ(game.skills().value("hungry"), 1.0f);
    float weather = game.weather().hungry(0);
    for (int kind = 1; kind < 3; ++kind)
        weather = std::min(weather, game.weather().hungry(kind));
    // The weather of the first days, which every farm may meet on its first.
    const float first_days = game.weather().hungry(0);
    const struct {
        const char* location;
        float seconds;
    } farms[] = {{"location_1", 30.0f}, {"location_2", 30.0f}, {"location_3", 20.0f}, {"location_4", 20.0f}};
    for (const auto& farm : farms) {
        const std::set<std::string> kinds = farm_plants(game, farm.location);
        ASSERT_FALSE(kinds.empty()) << farm.location;
        for (const std::string& id : kinds) {
            ASSERT_NE(std::dynamic_pointer_cast<Vegetation>(game.item_creator().create(id)), nullptr)
                << farm.location << ": " << id;
            // The plant made, its kind's bounds stand in the table, given or
            // with their defaults.
            const int shortest = round_half_up(float(plant_number(id, "hunger_min")) * weather);
            EXPECT_GE(0.5f * float(shortest), farm.seconds)
                << farm.location << ": " << id << " withers " << 0.5f * float(shortest) << " s after its drop shows";
            // Left dry in the first days' weather, it still withers within
            // the day: a day teaches that water is needed.
            const int longest = round_half_up(float(plant_number(id, "hunger_max")) * first_days);
            EXPECT_LT(float(longest), game.farm(farm.location)->day_length())
                << farm.location << ": " << id << " left dry outlives the day";
        }
    }
    // The drops over a thirsty plant count its time down: when it asks, the
    // row holds half of max_hearts drops, each a share of the whole thirst,
    // and at least five of them go one by one before it withers.
    const auto row = tavik::wendle::language_property_manager()->find_properties("root/progresses/vegetation_hunger");
    ASSERT_NE(row, nullptr);
    EXPECT_GE(std::stoi(row->property("max_hearts")->effective_value()), 10);
    // The daisy and the sunbell grow on the first farm.
    EXPECT_EQ(farm_plants(game, "location_1"), (std::set<std::string>{"romashka", "sunbell"}));
}

} // namespace
