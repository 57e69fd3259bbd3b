// The game's flow between its screens, told in one place.
//
// DayCycle is the story of one adventure: the screens tell it what happened
// (the map or a town shown again, a town or farm picked on the map, the farm
// shop asked for, "Start the day", the town left) and it alone decides which
// screen shows next, asking FlowScreens to show it. The day's trip: the farm
// shop's "Start the day" closes the shop and asks for the day; the town,
// shown again, starts it (the farm entered, the day's screen, the next day);
// the end-of-day dialog's continue leaves the farm and closes the day
// (GameFlow::continue_after_day); the town, shown again, lets the day go and
// opens the farm shop again unless its quests have news or the player left
// the shop for the town. A game continued in a town comes back as its town,
// and on its farm as town, farm shop and the day's screen, paused.
//
// GameFlow answers what the session and its game raise (the new-or-continue
// question, the message box, a tutorial's balloon, the bouquets asked for in
// the shop, a town closed by the story, the weapon's cursor, the end of the
// day gone on from). The screens open and close their own dialogs; this file
// is where the game leads to a screen being pushed, switched to or popped.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/session/GameStarter.h"
#include "game/session/SessionScreens.h"

namespace tavik::quorvanel {

class Game;
class GameScreen;
class GlobalMapScreen;
class MessageScreen;
class ShopScreenFarm;
class TownScreen;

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
    // The town, its shop and its day are let go: the map shows again.
    virtual void let_go_of_town() = 0;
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

    // The map is shown again with no dialog of its own to open: the town
    // and day shown before are let go; the game menu's exit closes the map
    // (false); else a game continued in a town or on its farm comes back
    // (true: the map stays).
    bool map_shown();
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

private:
    Game& game() const;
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
};

// One adventure's screens over its map, shown as its story decides. It
// holds every screen it shows until it shows the next of its kind or lets
// it go.
class AdventureScreens : public FlowScreens {
public:
    explicit AdventureScreens(GameSession& session);
    ~AdventureScreens() override;

    DayCycle& story() { return story_; }
    const std::shared_ptr<TownScreen>& town() const { return town_; }
    const std::shared_ptr<ShopScreenFarm>& farm_shop() const { return shop_; }
    const std::shared_ptr<GameScreen>& day() const { return day_; }
    const std::shared_ptr<MessageScreen>& message() const { return message_; }

    void show_town() override;
    void show_farm_shop() override;
    std::optional<bool> closed_farm_shop() override;
    void show_day(DayOpens opens) override;
    void let_go_of_day() override;
    void let_go_of_town() override;
    void tell(const std::string& key) override;
    void close_top() override;

private:
    GameSession& session_;
    DayCycle story_;
    std::shared_ptr<TownScreen> town_;
    std::shared_ptr<ShopScreenFarm> shop_;
    std::shared_ptr<GameScreen> day_;
    std::shared_ptr<MessageScreen> message_;
};

class AdventureGameStarter : public GameStarter {
public:
    AdventureGameStarter();
    // Releases the map first, then the screens of its story.
    ~AdventureGameStarter() override;
    // Makes the adventure's story and its global map (releasing the ones
    // made before) and switches the application's screens to the map.
    void start(GameSession* session) override;

    const std::shared_ptr<GlobalMapScreen>& screen() const { return screen_; }
    // Null before start.
    AdventureScreens* flow() const { return flow_.get(); }

private:
    std::unique_ptr<AdventureScreens> flow_;
    std::shared_ptr<GlobalMapScreen> screen_;
};

class GameFlow : public SessionScreens {
public:
    // The new-or-continue dialog.
    std::shared_ptr<screens::Screen>
    ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) override;
    // A screen is on the application's stack.
    bool can_show_message(wendle::App& app) override;
    // The message screen with its OK button.
    void show_message(wendle::App& app, const std::wstring& text) override;
    // The tutorial screen of the id, with its pages.
    std::shared_ptr<screens::Screen> show_tutorial(GameSession& session, const std::string& id,
                                                   const math::Point2<int>* anchor,
                                                   const std::vector<std::string>& pages) override;
    // The bouquets screen, pushed.
    std::shared_ptr<screens::Screen> open_bouquets(GameSession& session) override;
    // Pops the top screen, the town's view.
    void close_town(GameSession& session) override;
    // Gives the application's cursors the weapon's cursor.
    void set_weapon_cursor(wendle::App& app, const std::string& cursor) override;
    // The farm is left; the end-of-day dialog and the day's screen under it
    // are popped in one command pass.
    void continue_after_day(GameSession& session) override;
};

// The program's flow, which the shell gives every session it makes.
GameFlow& game_flow();

GameStarter* create_adventure_game_starter();
// Adds "adventure" to the starters; true.
bool register_adventure_game_starter();

} // namespace tavik::quorvanel
