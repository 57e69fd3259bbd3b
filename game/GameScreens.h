// The game screens the session and the starters open. So far each keeps what
// it is built with: the global map its session, the new-or-continue dialog
// its callback (answer() stands for the player's click). Their controls,
// drawing and input come with the front-end and world screens.
#pragma once
#include <cstdint>
#include <functional>

#include "wendle/screens/ScreenSystem.h"

namespace tavik::wendle {
class App;
}

namespace tavik::quorvanel {

class GameSession;

// The world map, the hub of a running game.
class GlobalMapScreen : public screens::Screen {
public:
    explicit GlobalMapScreen(GameSession& session);
    ~GlobalMapScreen() override;

    GameSession& session() const { return session_; }

private:
    GameSession& session_;
};

// Asks whether to start a new game, continue the saved one or go back.
class NewOrContinueGameScreen : public screens::Screen {
public:
    // 0 new game, 1 continue, 2 return.
    using Result = int32_t;
    using Callback = std::function<void(Result)>;

    NewOrContinueGameScreen(wendle::App& app, Callback callback);
    ~NewOrContinueGameScreen() override;

    // The player's choice: the callback is called once with it.
    void answer(Result result);
    wendle::App& app() const { return app_; }

private:
    wendle::App& app_;
    Callback callback_;
};

// The first screen of a start without the load progress. Until the main
// menu exists it switches to an empty screen, which keeps the window open
// until the player closes it.
void show_main_menu(wendle::App& app);

} // namespace tavik::quorvanel
