// The game's flow between its screens where the model asks for one: the
// adventure starter opens the global map, and GameFlow answers what the
// session and its game raise (the new-or-continue question, the message box,
// a tutorial's balloon, the bouquets asked for in the shop, a town closed by
// the story, the weapon's cursor). It is the one place where the game's model
// leads to a screen being pushed or popped; the screens themselves open their
// dialogs.
#pragma once
#include <memory>

#include "game/session/GameStarter.h"
#include "game/session/SessionScreens.h"

namespace tavik::quorvanel {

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
};

// The program's flow, which the shell gives every session it makes.
GameFlow& game_flow();

GameStarter* create_adventure_game_starter();
// Adds "adventure" to the starters; true.
bool register_adventure_game_starter();

} // namespace tavik::quorvanel
