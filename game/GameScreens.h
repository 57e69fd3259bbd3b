// The world map screen the starters open, and the start-up screens that come
// before the main menu. So far the global map keeps its session, and the
// logo and loading screens are stand-ins: show_logo_screen loads the group
// "Common" through the skin and goes straight to the main menu, and their
// release functions have nothing to release.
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

void show_logo_screen(GameSession& session);
void release_logo_screen();
void release_loading_screen();
void release_bugs_loading_screen();

} // namespace tavik::quorvanel
