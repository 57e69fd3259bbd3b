/*
 * Turns what the map, the town and the end-of-day dialog report into calls on FlowScreens. What
 * must last from one event to the next sits in marks on the game and in a few private flags.
 * town_shown is the hub of a day: its checks run in a fixed order, and an early return leaves the
 * day's flags for the next showing.
 */
#include "game/session/DayCycle.h"

#include <utility>

#include "game/farm/Farm.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"

namespace tavik::quorvanel {

FlowScreens::~FlowScreens() = default;

StoryTown::~StoryTown() = default;

// ---- the story of one adventure

DayCycle::DayCycle(GameSession& session, FlowScreens& screens)
    : session_(session), screens_(screens) {}

Game& DayCycle::game() const {
    return *session_.game();
}

// A win takes three calls: the first records the score and shows the table, the second finds
// scores_shown_ set and tells the end, the third returns false.
bool DayCycle::map_on_top() {
    if (won_and_not_scored()) {
        score_the_win();
        return true;
    }
    if (std::exchange(scores_shown_, false)) {
        tell_game_finished();
        return true;
    }
    return false;
}

void DayCycle::score_the_win() {
    // Marked at once, so that later checks no longer see an unscored win and no second record is
    // added.
    game().set_mark("highscored");
    HighScoreRecord record;
    record.name = session_.user() ? session_.user()->name() : std::string();
    record.days = game().day();
    record.money = game().money_earned();
    record.in_progress = false;
    const int32_t row = high_score_table(game().name()).add(record);
    screens_.show_high_scores(row, record);
    scores_shown_ = true;
}

void DayCycle::tell_game_finished() {
    screens_.tell("root/tutorial/@game_fin");
}

bool DayCycle::map_shown() {
    scores_shown_ = false;
    comics_open_ = false;
    screens_.back_to_map();
    if (!game().comics_shown())
        show_comics();
    if (session_.exit_requested()) {
        screens_.close_top();
        return false;
    }
    // Cleared before continue_game: with the flag still set, town_shown could leave the continued
    // town at once.
    if (game().new_location_flag())
        game().clear_new_location_flag();
    continue_game();
    return true;
}

void DayCycle::show_comics() {
    game().set_comics_shown();
    comics_open_ = true;
    screens_.show_comics();
}

void DayCycle::continue_game() {
    const bool in_town = game().is_in_town();
    if (in_town)
        show_town();
    if (game().is_on_farm()) {
        if (in_town)
            screens_.show_farm_shop();
        screens_.show_day(FlowScreens::DayOpens::paused);
    }
}

void DayCycle::enter_town(const std::string& location) {
    game().set_current_location(location);
    game().enter_town();
    show_town();
}

void DayCycle::enter_farm(const std::string& location) {
    game().set_current_location(location);
    game().enter_farm();
    game().current_farm()->reset_field();
    screens_.show_day(FlowScreens::DayOpens::over);
}

void DayCycle::show_town() {
    day_running_ = false;
    day_start_requested_ = false;
    reopen_shop_ = false;
    screens_.show_town();
}

void DayCycle::town_shown(StoryTown& town) {
    if (tell_all_quests_done())
        return;
    if (town.on_top() && won_and_not_scored()) {
        leave_town(town);
        return;
    }
    town.forget_closed_dialogs();
    note_closed_shop();
    // The game is not taken out of its town here; map_shown tests the same request before
    // continue_game could show the town again.
    if (session_.exit_requested()) {
        screens_.close_top();
        return;
    }
    if (town.open_chosen_step())
        return;
    // A town opened elsewhere: the map shows it, unless a step here opens
    // by itself first.
    if (game().new_location_flag() && town.on_top() && !town.has_step_to_open()) {
        leave_town(town);
        return;
    }
    follow_the_day(town);
    town.show_people();
}

// Dropping the mark while quests are open lets the message come again once later ones are done
// too.
bool DayCycle::tell_all_quests_done() {
    if (!game().all_quests_done()) {
        game().reset_mark("all_quests_done");
        return false;
    }
    if (game().has_mark("all_quests_done"))
        return false;
    screens_.tell("root/tutorial/@game_quests_done");
    game().set_mark("all_quests_done");
    return true;
}

bool DayCycle::won_and_not_scored() const {
    return game().has_mark("win") && !game().has_mark("highscored");
}

void DayCycle::note_closed_shop() {
    // No closed shop and a shop closed for another reason than going back to town both leave
    // reopen_shop_ as it is.
    if (std::optional<bool> returned_to_town = screens_.closed_farm_shop(); returned_to_town.value_or(false))
        reopen_shop_ = false;
}

// A day spans two showings: the first finds day_start_requested_, starts the day and sets
// day_running_ and reopen_shop_; the second lets the day's screen go and, without quest news,
// shows the shop. reopen_shop_ is cleared either way.
void DayCycle::follow_the_day(StoryTown& town) {
    if (day_running_) {
        day_running_ = false;
        finish_day();
    } else if (game().is_on_farm()) {
        // A game continued on its farm: its day is running.
        day_running_ = true;
    }
    if (reopen_shop_) {
        reopen_shop_ = false;
        if (!game().current_town()->quest_manager().has_news())
            show_farm_shop(town);
    } else if (day_start_requested_) {
        day_start_requested_ = false;
        start_day();
        day_running_ = true;
        reopen_shop_ = true;
    }
}

void DayCycle::start_day() {
    game().enter_farm();
    game().current_farm()->reset_field();
    screens_.show_day(FlowScreens::DayOpens::running);
    game().start_next_day();
}

void DayCycle::finish_day() {
    screens_.let_go_of_day();
}

// The farm is left before the screens close, since a town shown while is_on_farm still holds may
// take the day for a running one.
void DayCycle::continue_pressed() {
    game().leave_farm();
    screens_.close_day();
}

// The game leaves the town before the view closes; otherwise continue_game, run when the map
// shows, would open the town again.
void DayCycle::leave_town(StoryTown& town) {
    town.leaving();
    game().leave_town();
    screens_.close_top();
}

void DayCycle::open_farm_shop(StoryTown& town) {
    // The news after the day are those since the shop opened.
    game().current_town()->quest_manager().record_news_snapshot();
    show_farm_shop(town);
}

// Reopening after a day comes straight here without a new snapshot, so news still count from the
// last open_farm_shop.
void DayCycle::show_farm_shop(StoryTown& town) {
    screens_.show_farm_shop();
    town.covered_by_shop();
}

} // namespace tavik::quorvanel
