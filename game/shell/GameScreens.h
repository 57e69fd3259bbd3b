// The game's screens as the session opens them: the adventure starter, which
// opens the global map, the new-or-continue question and the game's message
// box. register_game_screens gives them to the session.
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

class GameScreens : public SessionScreens {
public:
    // The new-or-continue dialog.
    std::shared_ptr<screens::Screen>
    ask_new_or_continue(wendle::App& app, std::function<void(NewOrContinueAnswer)> answer) override;
    // The message screen with its OK button.
    void show_message(wendle::App& app, const std::wstring& text) override;
    // The tutorial screen of the id.
    std::shared_ptr<screens::Screen> show_tutorial(GameSession& session, const std::string& id,
                                                   const math::Point2<int>* anchor) override;
};

GameStarter* create_adventure_game_starter();
// Adds "adventure" to the starters; true.
bool register_adventure_game_starter();
// Registers the adventure starter and sets the session's screens; further
// calls do nothing.
void register_game_screens();

} // namespace tavik::quorvanel
