// The story of an adventure as the player meets it: what shows next when
// the map or a town shows again and when the player asks for the farm shop,
// the day, the next day or the way out, and what a new and a won game show
// over the map, told by the screens a fake keeps as a log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/session/DayCycle.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profile_env.h"
#include "game/session/profiles/GameSaveSlot.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/AppSessionScreens.h"
#include "game/shell/Factories.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "game/world/town_news_quests.h"
#include "support/test_app.h"

namespace {

using namespace tavik::quorvanel;
using Log = std::vector<std::string>;

// What the story asked the screens to show, in order.
class FakeScreens : public FlowScreens {
public:
    Log take() { return std::exchange(log_, {}); }
    // The player leaves the open farm shop by its way to the town.
    void leave_shop_for_town() { returned_to_town_ = true; }

    void show_town() override { log_.push_back("town"); }
    void show_farm_shop() override {
        shop_open_ = true;
        returned_to_town_ = false;
        log_.push_back("farm shop");
    }
    std::optional<bool> closed_farm_shop() override {
        if (!std::exchange(shop_open_, false))
            return std::nullopt;
        return returned_to_town_;
    }
    void show_day(DayOpens opens) override {
        log_.push_back(opens == DayOpens::running  ? "day"
                       : opens == DayOpens::paused ? "day, paused"
                                                   : "day at its end");
    }
    void let_go_of_day() override { log_.push_back("day let go"); }
    void close_day() override { log_.push_back("dialog and day closed"); }
    void back_to_map() override { log_.push_back("back to map"); }
    void show_high_scores(int32_t row, const HighScoreRecord& record) override {
        log_.push_back("high scores, row " + std::to_string(row));
        shown_record = record;
    }
    void show_comics() override { log_.push_back("comics"); }
    void tell(const std::string& key) override { log_.push_back("message " + key); }
    void close_top() override { log_.push_back("top closed"); }

    HighScoreRecord shown_record;

private:
    Log log_;
    bool shop_open_ = false;
    bool returned_to_town_ = false;
};

// A town's view with nothing of its own to open.
class FakeTown : public StoryTown {
public:
    bool on_top() const override { return top; }
    void forget_closed_dialogs() override {}
    bool open_chosen_step() override { return false; }
    bool has_step_to_open() const override { return false; }
    void show_people() override {}
    void covered_by_shop() override {}
    void leaving() override { left = true; }

    bool top = true;
    bool left = false;
};

using town_news_quests::kNewsAfterADay;
using town_news_quests::kQuiet;

class DayCycleTest : public qv_test::ProfilesTest {
protected:
    void SetUp() override {
        ProfilesTest::SetUp();
        session_.set_user(std::make_shared<User>("Ann", "0"));
        session_.slot()->new_game("adventure");
        game().enable_farm("location_1");
    }
    void TearDown() override {
        session_.set_user(nullptr);
        ProfilesTest::TearDown();
    }

    Game& game() { return *session_.game(); }
    void load_quests(const char* body) {
        const std::string path = qv_test::data_home() + "/day_cycle_quests.xml";
        qv_test::write_file(path, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><quests>") +
                                      body + "</quests>");
        ASSERT_TRUE(game().town("location_1")->quests().load(path));
        // As the town's view does when it is made.
        game().town("location_1")->quest_manager().update_quests();
    }
    // The map, then the first town, as a new game opens them.
    void into_town() {
        ASSERT_TRUE(story_.map_shown());
        story_.enter_town("location_1");
        screens_.take();
    }
    // The town shows again; what the story showed next.
    Log shown() {
        story_.town_shown(town_);
        return screens_.take();
    }
    // "Start the day" in the farm shop, which closes itself.
    void start_the_day() { story_.day_asked_for(); }
    // Continue on the end-of-day dialog, as the dialog tells the story.
    void continue_after_the_day() {
        story_.continue_pressed();
        EXPECT_EQ(screens_.take(), Log{"dialog and day closed"});
    }

    qv_test::LayerApp app_;
    GameSession session_{app_, game_makers(), std::make_unique<AppSessionScreens>()};
    FakeScreens screens_;
    FakeTown town_;
    DayCycle story_{session_, screens_};
};

TEST_F(DayCycleTest, ANewGameGoesFromTheMapToTheTownAndRoundTheDayToTheNextShop) {
    load_quests(kQuiet);
    // A new game: the map stays under its comics, the town it opened is
    // news no more.
    EXPECT_TRUE(story_.map_shown());
    EXPECT_EQ(screens_.take(), (Log{"back to map", "comics"}));
    EXPECT_FALSE(game().new_location_flag());

    story_.enter_town("location_1");
    EXPECT_EQ(screens_.take(), Log{"town"});
    EXPECT_TRUE(game().is_in_town());
    EXPECT_EQ(shown(), Log{}) << "nothing asked for yet";

    story_.open_farm_shop(town_);
    EXPECT_EQ(screens_.take(), Log{"farm shop"});
    const int day = game().day();
    start_the_day();
    EXPECT_EQ(shown(), Log{"day"});
    EXPECT_TRUE(game().is_on_farm());
    EXPECT_EQ(game().day(), day + 1);

    continue_after_the_day();
    EXPECT_FALSE(game().is_on_farm());
    EXPECT_EQ(shown(), (Log{"day let go", "farm shop"})) << "no news: the next shop at once";

    // The next day goes round the same way.
    start_the_day();
    EXPECT_EQ(shown(), Log{"day"});
    EXPECT_EQ(game().day(), day + 2);
    continue_after_the_day();
    EXPECT_EQ(shown(), (Log{"day let go", "farm shop"}));
}

TEST_F(DayCycleTest, NewsInTownAfterADayKeepThePlayerInTown) {
    load_quests(kNewsAfterADay);
    into_town();
    story_.open_farm_shop(town_);
    screens_.take();
    start_the_day();
    EXPECT_EQ(shown(), Log{"day"});
    continue_after_the_day();
    EXPECT_EQ(shown(), Log{"day let go"});
    EXPECT_EQ(shown(), Log{}) << "the player opens the shop when ready";
}

TEST_F(DayCycleTest, LeavingTheShopForTheTownOpensNothingMore) {
    load_quests(kQuiet);
    into_town();
    story_.open_farm_shop(town_);
    screens_.take();
    screens_.leave_shop_for_town();
    EXPECT_EQ(shown(), Log{});
    EXPECT_EQ(shown(), Log{});
    EXPECT_FALSE(game().is_on_farm());
    // The shop opened again: its day goes as any other.
    story_.open_farm_shop(town_);
    screens_.take();
    start_the_day();
    EXPECT_EQ(shown(), Log{"day"});
    continue_after_the_day();
    EXPECT_EQ(shown(), (Log{"day let go", "farm shop"}));
}

TEST_F(DayCycleTest, AGameContinuedOnItsFarmComesBackAsTownShopAndPausedDay) {
    load_quests(kQuiet);
    game().set_current_location("location_1");
    game().enter_town();
    game().enter_farm();
    game().set_comics_shown();
    const int day = game().day();
    EXPECT_TRUE(story_.map_shown());
    EXPECT_EQ(screens_.take(), (Log{"back to map", "town", "farm shop", "day, paused"}));
    EXPECT_EQ(game().day(), day) << "the day goes on, no new one";

    // The town, shown while the day runs, ends that day when it shows next.
    EXPECT_EQ(shown(), Log{});
    continue_after_the_day();
    EXPECT_EQ(shown(), Log{"day let go"});
    EXPECT_EQ(shown(), Log{});
}

TEST_F(DayCycleTest, AGameContinuedInTownComesBackInItsTown) {
    load_quests(kQuiet);
    game().set_current_location("location_1");
    game().enter_town();
    game().set_comics_shown();
    EXPECT_TRUE(story_.map_shown());
    EXPECT_EQ(screens_.take(), (Log{"back to map", "town"}));
}

TEST_F(DayCycleTest, TheGameMenusExitClosesTheMapAndTheTown) {
    load_quests(kQuiet);
    into_town();
    session_.set_exit_requested(true);
    EXPECT_EQ(shown(), Log{"top closed"});
    EXPECT_FALSE(story_.map_shown());
    EXPECT_EQ(screens_.take(), (Log{"back to map", "top closed"}));
}

TEST_F(DayCycleTest, AWonGameLeavesTheTownForTheMapsHighScores) {
    load_quests(kQuiet);
    into_town();
    game().set_mark("win");
    town_.top = false;
    EXPECT_EQ(shown(), Log{}) << "a dialog over the town waits";
    town_.top = true;
    EXPECT_EQ(shown(), Log{"top closed"});
    EXPECT_TRUE(town_.left);
    EXPECT_FALSE(game().is_in_town());

    // Once in the high scores, the town stays.
    story_.enter_town("location_1");
    screens_.take();
    game().set_mark("highscored");
    EXPECT_EQ(shown(), Log{});
}

TEST_F(DayCycleTest, ANewGamesComicsShowOnceAndTheMapWaitsUnderThem) {
    EXPECT_FALSE(story_.map_on_top()) << "nothing won";
    EXPECT_TRUE(story_.map_shown());
    EXPECT_EQ(screens_.take(), (Log{"back to map", "comics"}));
    EXPECT_TRUE(game().comics_shown());
    EXPECT_TRUE(story_.comics_open());
    // The comics closed: the map shows again, as itself.
    EXPECT_FALSE(story_.map_on_top());
    EXPECT_TRUE(story_.map_shown());
    EXPECT_EQ(screens_.take(), Log{"back to map"});
    EXPECT_FALSE(story_.comics_open());
}

TEST_F(DayCycleTest, AWonGameGoesIntoTheHighScoresThenItsEndIsTold) {
    game().set_comics_shown();
    game().set_mark("win");
    game().set_day(12);
    // The map on top: the win goes into the table, which shows.
    EXPECT_TRUE(story_.map_on_top());
    const Log scores = screens_.take();
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].rfind("high scores, row ", 0), 0u) << scores[0];
    EXPECT_TRUE(game().has_mark("highscored"));
    EXPECT_EQ(screens_.shown_record.name, "Ann");
    EXPECT_EQ(screens_.shown_record.days, 12);
    EXPECT_FALSE(screens_.shown_record.in_progress);
    const HighScoreTable& table = high_score_table("adventure");
    const int row = std::stoi(scores[0].substr(17));
    ASSERT_LT(row, table.size());
    EXPECT_EQ(table.at(row).name, "Ann");
    EXPECT_EQ(table.at(row).days, 12);

    // The table closed: the game's end is told; then the map is the map.
    EXPECT_TRUE(story_.map_on_top());
    EXPECT_EQ(screens_.take(), Log{"message root/tutorial/@game_fin"});
    EXPECT_FALSE(story_.map_on_top());
    EXPECT_EQ(screens_.take(), Log{});
    EXPECT_TRUE(story_.map_shown());
    EXPECT_EQ(screens_.take(), Log{"back to map"});

    // Scored once: a later map on top shows nothing more.
    EXPECT_FALSE(story_.map_on_top());
    EXPECT_EQ(screens_.take(), Log{});
}

TEST_F(DayCycleTest, AllQuestsDoneAreToldOnce) {
    load_quests(R"(<done_one enabled_sub_quests=""/>)");
    into_town();
    game().town("location_1")->quests().find("done_one")->set_status(1);
    EXPECT_EQ(shown(), Log{"message root/tutorial/@game_quests_done"});
    EXPECT_TRUE(game().has_mark("all_quests_done"));
    EXPECT_EQ(shown(), Log{});
}

TEST_F(DayCycleTest, ANewLocationSendsThePlayerToTheMap) {
    load_quests(kQuiet);
    into_town();
    game().enable_town("location_2");
    ASSERT_TRUE(game().new_location_flag());
    EXPECT_EQ(shown(), Log{"top closed"});
    EXPECT_FALSE(game().is_in_town());
}

TEST_F(DayCycleTest, AFarmPickedOnTheMapOpensItsDayAtItsEnd) {
    const int day = game().day();
    story_.enter_farm("location_1");
    EXPECT_EQ(screens_.take(), Log{"day at its end"});
    EXPECT_TRUE(game().is_on_farm());
    EXPECT_EQ(game().day(), day);
}

} // namespace
