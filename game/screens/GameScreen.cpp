#include "game/screens/GameScreen.h"

#include "game/GameSession.h"
#include "wendle/App.h"
#include "wendle/ScreenSystem.h"

namespace tavik::quorvanel {

GameScreen::GameScreen(GameSession& session)
    : QvBasicScreen(session.app().screen_system(), "root/game_screen"), session_(session) {}

GameScreen::~GameScreen() = default;

} // namespace tavik::quorvanel
