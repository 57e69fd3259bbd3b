// The world map screen the starters open. So far the global map keeps its
// session. (The start-up's logo and loading screens are in
// game/screens/StartupScreens.h.)
#pragma once

#include "wendle/screens/ScreenSystem.h"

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

} // namespace tavik::quorvanel
