// The story of one adventure, told in one place.
//
// DayCycle is made once per game with the game's screens (the adventure's
// starter, which the session owns, holds both). The screens tell it what
// happened (the map or a town shown again, a town or farm picked on the
// map, the farm shop asked for, "Start the day", continue on the end-of-day
// dialog, the town left) and it alone decides which screen shows next,
// asking FlowScreens to show it. It names no screen and never touches the
// screen stack.
//
// A new game's map shows the intro comics once (show_comics). A won game,
// the map on top again, goes into the high-score table, which shows
// (score_the_win); when that closes, the game's end is told
// (tell_game_finished), and the map is the map again.
//
// The day's trip: the farm shop's "Start the day" closes the shop and asks
// for the day (day_asked_for); the town, shown again, starts it (the farm
// entered, the day's screen, the next day); continue on the end-of-day
// dialog leaves the farm and closes the dialog and the day's screen
// (continue_pressed); the town, shown again, lets the day go and opens the
// farm shop again unless its quests have news or the player left the shop
// for the town. A game continued in a town comes back as its town, and on
// its farm as town, farm shop and the day's screen, paused.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tavik::quorvanel {

class Game;
class GameSession;
struct HighScoreRecord;

// The screens as the story asks for them; each call shows, closes or lets
// go of screens on the application's stack.
class FlowScreens {
public:
    // How a day's screen opens: running, paused (a day continued from a
    // saved game) or at its end (its end-of-day dialog at once).
    enum class DayOpens { running, paused, over };

    virtual ~FlowScreens();
    // A new view of the game's current town, switched to.
    virtual void show_town() = 0;
    // The farm shop of the town's location, switched to over the town.
    virtual void show_farm_shop() = 0;
    // The farm shop shown last has closed: whether the player left it for
    // the town; the shop is let go. Empty when none closed since.
    virtual std::optional<bool> closed_farm_shop() = 0;
    // A new day's screen (the one before let go), switched to.
    virtual void show_day(DayOpens opens) = 0;
    // The day's screen has closed: it is let go.
    virtual void let_go_of_day() = 0;
    // The end-of-day dialog, the top screen, and the day's screen under it
    // close in one command pass.
    virtual void close_day() = 0;
    // Every screen shown over the map is let go (the town, its shop and
    // day, the messages, the high scores, the comics): the map shows again.
    virtual void back_to_map() = 0;
    // The high-score table of the game's mode with the record at `row`
    // picked out, pushed over the map.
    virtual void show_high_scores(int32_t row, const HighScoreRecord& record) = 0;
    // The intro comics, switched to over the map.
    virtual void show_comics() = 0;
    // The game's message of the language text `key`, with its OK button,
    // pushed over the top screen.
    virtual void tell(const std::string& key) = 0;
    // The top screen goes.
    virtual void close_top() = 0;
};

// What the story asks of a town's view when the town shows again. The view
// keeps its people, their dialogs and its buttons.
class StoryTown {
public:
    virtual ~StoryTown();
    // The view is the top screen.
    virtual bool on_top() const = 0;
    // Lets go of the dialogs that closed over the view and shows its farm
    // shop button as the farm allows.
    virtual void forget_closed_dialogs() = 0;
    // The step chosen in the choice that just closed opens its dialog; true
    // when a dialog opened.
    virtual bool open_chosen_step() = 0;
    // One of its people opens a step by themselves once shown.
    virtual bool has_step_to_open() const = 0;
    // Its people as the quests have them now, the next one featured.
    virtual void show_people() = 0;
    // The farm shop came over the view.
    virtual void covered_by_shop() = 0;
    // The player leaves the town: its stats panel goes.
    virtual void leaving() = 0;
};

class DayCycle {
public:
    // The session must have a game whenever an event comes.
    DayCycle(GameSession& session, FlowScreens& screens);

    // The map is the top screen again: a won game takes its next step over
    // it (its high score, then the game's end told); true when one shows,
    // and the map waits for it to close.
    bool map_on_top();
    // The map is shown again with no step of the won game to show: the
    // screens over it are let go and a new game's comics show; the game
    // menu's exit closes the map (false); else a game continued in a town
    // or on its farm comes back (true: the map stays).
    bool map_shown();
    // The comics showed at the map's last showing: the map waits under them.
    bool comics_open() const { return comics_open_; }
    // The player picks a town on the map.
    void enter_town(const std::string& location);
    // The player picks a farm on the map: its day opens at its end.
    void enter_farm(const std::string& location);
    // The town's view is shown again with no dialog of its own open.
    void town_shown(StoryTown& town);
    // The town's buttons: back to the map, and to the farm shop.
    void leave_town(StoryTown& town);
    void open_farm_shop(StoryTown& town);
    // "Start the day" in the farm shop, which has closed itself: the day
    // starts when the town shows again.
    void day_asked_for() { day_start_requested_ = true; }
    // A day asked for that has not started yet.
    bool day_asked() const { return day_start_requested_; }
    // The player went on from the end-of-day dialog: the farm is left and
    // the dialog and the day's screen close; the town, shown again, ends
    // the day.
    void continue_pressed();

private:
    Game& game() const;
    // The steps of a new and of a won game, each over the map.
    void show_comics();
    void score_the_win();
    void tell_game_finished();
    // A new town's view starts with no day of its own.
    void show_town();
    void show_farm_shop(StoryTown& town);
    // The game in a town and on its farm, as saved: town, shop and day.
    void continue_game();
    // All quests of the game done, told once: true when told now.
    bool tell_all_quests_done();
    // The win waits for the map's high scores.
    bool won_and_not_scored() const;
    void note_closed_shop();
    // After the town's own steps: ends a day that ran, then opens the shop
    // again after it or starts the day asked for.
    void follow_the_day(StoryTown& town);
    void start_day();
    void finish_day();

    GameSession& session_;
    FlowScreens& screens_;
    bool day_running_ = false;
    bool day_start_requested_ = false;
    bool reopen_shop_ = false;
    // The won game's high scores show: its end is told when they close.
    bool scores_shown_ = false;
    bool comics_open_ = false;
};

} // namespace tavik::quorvanel
