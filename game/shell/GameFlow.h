// The game's flow between its screens: the adventure starter opens the
// global map; GameFlow answers what the session and its game raise (the
// new-or-continue question, the message box, a tutorial's balloon, the
// bouquets asked for in the shop, a town closed by the story, the weapon's
// cursor) and starts the day on the farm; DayCycle says what follows what
// between a town, its farm shop and the day. It is the one place where the
// game's model leads to a screen being pushed or popped; the screens
// themselves open their dialogs.
#pragma once
#include <functional>
#include <memory>

#include "game/session/GameStarter.h"
#include "game/session/SessionScreens.h"

namespace tavik::quorvanel {

class Game;
class GameScreen;
class GlobalMapScreen;

class AdventureGameStarter : public GameStarter {
public:
    AdventureGameStarter();
    // Releases the map screen it made.
    ~AdventureGameStarter() override;
    // Makes a new global map for the session (releasing the one made before)
    // and switches the application's screens to it.
    void start(GameSession* session) override;

    const std::shared_ptr<GlobalMapScreen>& screen() const { return screen_; }

private:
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
    // The tutorial screen of the id.
    std::shared_ptr<screens::Screen> show_tutorial(GameSession& session, const std::string& id,
                                                   const math::Point2<int>* anchor) override;
    // The bouquets screen, pushed.
    std::shared_ptr<screens::Screen> open_bouquets(GameSession& session) override;
    // Pops the top screen, the town's view.
    void close_town(GameSession& session) override;
    // Gives the application's cursors the weapon's cursor.
    void set_weapon_cursor(wendle::App& app, const std::string& cursor) override;

    // The day on the farm: the player enters the farm of the game's current
    // location, its field is reset, a new day screen (held in screen, the
    // one before released) replaces the top screen, and the game's next day
    // starts.
    void start_day(GameSession& session, Game& game, std::shared_ptr<GameScreen>& screen);
};

// The farm's day cycle as a town's view goes through it. The farm shop's
// "start the day" asks for a day; the day starts (the start-day action) when
// the town is shown next. When the town is shown after the day's screen has
// closed, the day-finished action runs and the farm shop opens again, unless
// the town's quests have news for the player or the player left the shop for
// the town. A game continued on its farm counts as a running day.
class DayCycle {
public:
    using Action = std::function<void()>;

    // Either action may be empty.
    DayCycle(Action start_day, Action day_finished);

    void request_day_start() { day_start_requested_ = true; }
    // The farm shop closed; returned_to_town: the player left it for the
    // town.
    void on_shop_closed(bool returned_to_town);
    // The town is shown again with no dialog of its own to open: ends a day
    // that ran, then opens the shop again after it (open_shop, unless
    // has_news) or starts the day asked for. on_farm: the game is on its
    // farm.
    void on_town_shown(bool on_farm, const std::function<bool()>& has_news,
                       const Action& open_shop);

private:
    Action start_day_;
    Action day_finished_;
    bool day_running_ = false;
    bool day_start_requested_ = false;
    bool reopen_shop_ = false;
};

// The program's flow, which the shell gives every session it makes.
GameFlow& game_flow();

GameStarter* create_adventure_game_starter();
// Adds "adventure" to the starters; true.
bool register_adventure_game_starter();

} // namespace tavik::quorvanel
