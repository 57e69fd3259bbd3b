// The towns up the valley on the built pack: each location's farm and trader
// read by the game's own loaders, and the story played through the quest
// engine from the first town's farewell to the win at the last town.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/Farm.h"
#include "game/Game.h"
#include "game/ItemCreator.h"
#include "game/QuestManager.h"
#include "game/Town.h"
#include "game/Trader.h"
#include "pack_properties.h"
#include "properties/PropertyManagerSelecter.h"
#include "wendle/gui/Skin.h"
#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestCollection.h"
#include "wendle/quests/QuestDialog.h"

namespace {

namespace q = tavik::wendle::quests;
using tavik::quorvanel::Game;
using tavik::quorvanel::Town;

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

    // Plays what a holder offers the way a player who brings everything
    // asked for plays it: a step without a question runs its actions; in a
    // question, the first answer that does something is taken once the
    // items its conditions ask for are in the player's hands. Returns the
    // step played, or null when the holder offers nothing that moves on.
    static q::SubQuest* play_holder(Town& town, const std::string& holder) {
        tavik::quorvanel::QuestManager& manager = town.quest_manager();
        tavik::quorvanel::SubQuestSet steps;
        if (!manager.holder_sub_quests(holder, steps))
            return nullptr;
        for (q::SubQuest* step : steps) {
            q::QuestDialogQuestion* question = nullptr;
            if (step->dialog)
                for (int i = 0; i < step->dialog->size() && !question; ++i)
                    question = step->dialog->question_at(i);
            if (!question) {
                step->apply_actions(manager);
                return step;
            }
            for (const auto& answer : question->answers) {
                if (answer->actions.empty())
                    continue;
                bool gives_only_items = true;
                for (const q::QuestCommand& c : answer->active_if)
                    gives_only_items = gives_only_items && c.name == "have_items";
                if (!gives_only_items)
                    continue;
                EXPECT_FALSE(answer->is_active(manager)) << step->name << ": open before the items came";
                for (const q::QuestCommand& c : answer->active_if) {
                    q::QuestCommand give("add_items");
                    give.attributes = c.attributes;
                    manager.do_action(give);
                }
                EXPECT_TRUE(answer->is_active(manager)) << step->name;
                answer->apply_actions(manager);
                EXPECT_FALSE(answer->is_active(manager)) << step->name << ": the items were not taken";
                return step;
            }
        }
        return nullptr;
    }

    // Plays a town's quests to their end, holder by holder, in the order
    // they are offered; the steps played, by name.
    static std::vector<std::string> play_town(Game& game, const std::string& name) {
        game.set_current_location(name);
        Town& town = *game.town(name);
        std::vector<std::string> played;
        for (int guard = 0; guard < 20 && !town.quest_manager().quest_collection().all_quests_done(); ++guard) {
            town.quest_manager().update_quests();
            const std::set<std::string> holders = town.quest_manager().active_holders();
            if (holders.empty())
                break;
            for (const std::string& holder : holders)
                if (const q::SubQuest* step = play_holder(town, holder))
                    played.push_back(step->name);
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
    Game game("adventure");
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

// From Bramblewick on, each town's last step opens the next town; each
// town's first step gives its farm; the last town's last step wins.
TEST_F(ValleyOnPack, TheStoryRunsFromTownToTownToTheWin) {
    Game game("adventure");
    play_town(game, "location_1");
    EXPECT_TRUE(game.is_town_enabled("location_2"));
    // The first town still ends its own chapter with the mark; the valley's
    // last step must set it again on its own.
    game.reset_mark("win");

    std::string previous = "location_1";
    for (const Location& l : kValley) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(game.is_town_enabled(l.name)) << "not opened by " << previous;
        EXPECT_FALSE(game.is_farm_enabled(l.name));
        const std::vector<std::string> played = play_town(game, l.name);
        ASSERT_EQ(played.size(), 3u);
        EXPECT_EQ(played[0], "ask");
        EXPECT_EQ(played[1], "bring");
        Town& town = *game.town(l.name);
        EXPECT_TRUE(town.quest_manager().quest_collection().all_quests_done());
        EXPECT_TRUE(game.is_farm_enabled(l.name));
        EXPECT_EQ(game.has_mark("win"), l.name == std::string("location_4"));
        previous = l.name;
    }
    EXPECT_TRUE(game.is_town_enabled("location_3"));
    EXPECT_TRUE(game.is_town_enabled("location_4"));
    EXPECT_TRUE(game.all_quests_done());
    EXPECT_TRUE(game.has_mark("win"));
}

} // namespace
